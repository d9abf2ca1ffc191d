#pragma once

#include <QMainWindow>
#include <QStringList>
#include <memory>

class QAction;
class QLabel;
class QMdiArea;
class QMenu;
class QMdiSubWindow;
class QProgressBar;

namespace lumora {

class FtpChannel;
class PaperUpload;
class Recordset;

// The main window of the exam: an MDI parent whose children are the question
// windows, with the upload and submission commands and the status bar.
class frmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit frmMain(QWidget* parent = nullptr);
    ~frmMain() override;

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
    FtpChannel* Inet2;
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

    bool UploadConfirmed = false;
    bool SilentUpload = false;
    bool AboutShown = false;
    bool HelpShown = false;
    bool NoExitPrompt = false;

    // The help text put into the help window.
    static QString helpText();

    // Shows a question window by class name (created on first reference);
    // null when that window is not part of this build.
    QWidget* showQuestionWindow(const QString& windowName);

    // Packs and uploads the paper: menuSave, the clock and submission.
    void upload();

public Q_SLOTS:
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

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();
    void Form_Load();
    bool Form_Unload();
    // An upload or a send in progress holds the window open.
    bool busyWithServer() const;
    void fillOperationFiles(const QString& table, int count, const QString& column, bool trim);
    QMdiSubWindow* subWindowOf(QWidget* w) const;

    QLabel* panel1_;
    QLabel* panel2_;
    PaperUpload* paperUpload_;
    std::unique_ptr<Recordset> rs_;
};

} // namespace lumora
