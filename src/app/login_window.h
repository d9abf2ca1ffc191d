#pragma once

#include "session/exam_startup.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace lumora {

class FtpChannel;
class InvigilatorPanel;
class LoginFlow;
class RunTimeError;

// The login window: the first window of the run. Its creation runs start-up
// (paths, the exam database, exam parameters into the session); its load
// shows the student notice over the login area.
class LoginWindow : public QWidget {
    Q_OBJECT
public:
    // `programFolder` holds dbf/; `anotherCopyRunning` refuses the start.
    LoginWindow(const QString& programFolder, bool anotherCopyRunning, QWidget* parent = nullptr);
    ~LoginWindow() override;

    // True when start-up refused to run (another copy); the program ends.
    bool refused() const { return refused_; }
    // The login, which waits for the server without holding the window.
    LoginFlow& loginFlow() const { return *login_; }
    // The invigilator panel below the login area.
    InvigilatorPanel& panel() const { return *panel_; }

    // Heights of the window: the login area only, and with the invigilator panel.
    static constexpr int LoginHeightTwips = 4750;
    static constexpr int PanelHeightTwips = 9000;
    static constexpr int WidthTwips = 7200;
    void setHeightTwips(int twips);

    // Login area
    QPlainTextEdit* txtWARN;
    QPushButton* Command1;
    QLabel* Label1[3];
    QLabel* Label18;
    QLineEdit* txtID;
    QPushButton* cmdIDok;
    QLineEdit* txtNAME;
    QLineEdit* txtDANWEI;
    QLineEdit* txtBANHAO;
    QPushButton* cmdlog;
    QPushButton* cmdexit;
    QLabel* lblExamname;
    QLabel* LinkState;
    QLabel* Image1;
    FtpChannel* noticeChannel;

    // The notice shown to the student at load.
    static QString noticeText();

public Q_SLOTS:
    void Command1_Click();
    void cmdexit_Click();
    void txtID_Change();
    void cmdIDok_Click();
    void cmdlog_Click();

    // Filters the keys typed into the student number; true when discarded.
    bool txtID_KeyPress(QChar key);

    // Invigilator panel: the hot key; the buttons are the panel's own.
    bool Form_KeyDown(int KeyCode, Qt::KeyboardModifiers Shift);
    void cmdset_Click();
    void CmdExamInfo_Click();
    void Command3_Click();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildLoginArea();
    void buildPanel();
    void showPanel(bool show);
    void startup(const QString& programFolder);
    void showStartup(const ExamStartup::Result& r);
    void Form_Load();
    bool Form_Unload();
    void connectLogin();
    // Shows the main window; false (after a message) when it cannot load.
    bool openMainWindow();

    bool refused_ = false;
    LoginFlow* login_ = nullptr;
    InvigilatorPanel* panel_ = nullptr;
};

} // namespace lumora
