#pragma once

#include "session/send_result.h"
#include "shell/paper_upload.h"

#include <QMainWindow>
#include <QStringList>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QMdiArea;
class QMenu;
class QMdiSubWindow;
class QProgressBar;
class QTimer;

namespace lumora {

class ExamClock;
class FtpChannel;
class RunTimeError;
class UploadRetry;
class UnlockWindow;
class AnswerStopWindow;

// The main window of the exam: an MDI parent whose children are the question
// windows, with the upload and submission commands and the status bar.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    QMdiArea* mdiArea;
    QAction* menuDXT;
    QAction* menuDUOXT;
    QAction* menuTKT;
    QAction* menuPDT;
    QAction* menuJDT;
    QAction* menuOFFICE;
    QAction* menuCXSJ;
    QAction* menuSJCZ;
    QAction* menuSave;
    QAction* menuJiaojuan;
    QMenu* menuw;
    QAction* menuarrang;
    QAction* menup1;
    QAction* menup2;
    QAction* menup3;
    QAction* menuhelp;
    QAction* menuAbout;
    QAction* menuexit;
    QMenu* menu_admin;
    QAction* menuUSB;
    QAction* mnu_min;
    FtpChannel* uploadChannel;
    QStatusBar* StatusBar1;
    // In the status bar while an upload packs and sends; hidden otherwise.
    QProgressBar* ProgressBar1;

    // Panels of StatusBar1, numbered from 1: 1 messages, 2 remaining time.
    void setPanelText(int panel, const QString& text);
    QString panelText(int panel) const;

    // The file name of each practical question, from position 1: office
    // questions, then programming, then design operation.
    QStringList OperationFiles;
    QString operationFile(int position) const { return OperationFiles.value(position - 1); }

    bool AboutShown = false;
    bool HelpShown = false;
    bool NoExitPrompt = false;

    // The help text put into the help window.
    static QString helpText();

    // Shows a question window by class name (created on first reference);
    // null when that window is not part of this build.
    QWidget* showQuestionWindow(const QString& windowName);

    // Packs and uploads the paper: menuSave, the clock and submission. True
    // when the upload started; its end comes as uploadFinished().
    bool upload(UploadKind kind = UploadKind::Manual);

    // The exam clock: one tick a second from load, stopped at time-up and
    // at submission, restarted when the invigilator extends the time.
    QTimer* Timer1;
    static constexpr int TickMs = 1000;
    ExamClock& clock() const { return *clock_; }
    // Panel 2 for R seconds remaining: 离考试结束时间还有：12分钟(34秒).
    static QString remainingText(qint64 R);
    // The answer-stop window and the time extension window (one each per run).
    AnswerStopWindow& stopWindow();
    UnlockWindow& unlockWindow();
    // Time extended: the question windows again, the answer stop away, the
    // clock running.
    void resumeAnswering();
    // Ends the program at once after the clock failed; tests replace it.
    std::function<void()> EndProgram;

public Q_SLOTS:
    void Timer1_Timer();
    void menuJiaojuan_Click();
    void menuSave_Click();
    void menuarrang_Click();
    void menup1_Click();
    void menup2_Click();
    void menup3_Click();
    void menuhelp_Click();
    void menuAbout_Click();
    void mnu_min_Click();
    void menuexit_Click();
    void menuUSB_Click();

Q_SIGNALS:
    // An upload has ended and its boxes have been shown.
    void uploadFinished(lumora::UploadKind kind, const lumora::SendResult& result);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildMenus();
    void Form_Load();
    bool Form_Unload();
    // An upload or a send in progress holds the window open.
    bool busyWithServer() const;
    void fillOperationFiles(const QString& table, int count, bool trim);
    QMdiSubWindow* subWindowOf(QWidget* w) const;
    // Question menus (and with `helpToo` help and About) off, the question
    // windows take no input, AnswerStopWindow in front.
    void stopAnswering(bool helpToo);
    // A silent upload for the clock or a catch-up try; a failure schedules
    // the next try.
    void automaticUpload();
    // One second of the clock: a catch-up try when one is due.
    void catchUp();
    // An upload's end: the submission's steps, the boxes, the catch-up schedule.
    void onUploadFinished(UploadKind kind, const SendResult& result);

    QLabel* panel1_;
    QLabel* panel2_;
    PaperUpload* paperUpload_;
    AnswerStopWindow* stop_ = nullptr;
    UnlockWindow* unlock_ = nullptr;
    ExamClock* clock_;
    std::unique_ptr<UploadRetry> retry_;
    QString lastConfirmed_;      // panel 1 after the last confirmed upload
    bool stoppedAtLoad_ = false; // the paper was past its time when the window loaded
    bool shownOnce_ = false;
};

} // namespace lumora
