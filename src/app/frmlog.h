#pragma once

#include "platform/text_number.h"
#include "session/exam_startup.h"

#include <QVariant>
#include <QWidget>
#include <memory>

class QCheckBox;
class QDateTimeEdit;
class QGroupBox;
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
class frmlog : public QWidget {
    Q_OBJECT
public:
    // `programFolder` holds dbf/; `anotherCopyRunning` refuses the start.
    frmlog(const QString& programFolder, bool anotherCopyRunning, QWidget* parent = nullptr);
    ~frmlog() override;

    // True when start-up refused to run (another copy); the program ends.
    bool refused() const { return refused_; }
    // The login, which waits for the server without holding the window.
    LoginFlow& loginFlow() const { return *login_; }

    // Heights of the window: the login area only, and with the invigilator panel.
    static constexpr int LoginHeightTwips = 4750;
    static constexpr int PanelHeightTwips = 9000;
    static constexpr int WidthTwips = 7200;
    void setHeightTwips(int twips);

    bool TransferDone = false;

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
    FtpChannel* Inet1;

    // The invigilator panel's controls (filled by start-up; its buttons are
    // the panel's own)
    QGroupBox* Frame5;
    QLabel* LabelIP;
    QLineEdit* txtserIP;
    QPushButton* cmdset;
    QPushButton* cmdStuinfoIn;
    QGroupBox* Frame3;
    QLabel* Label19;
    QLineEdit* txtPASSNEW;
    QLabel* Label20;
    QLineEdit* txtPASSNEW2;
    QPushButton* cmdpassok;
    QGroupBox* Frame1;
    QLabel* Label8;
    QLineEdit* txtnumdx;
    QCheckBox* Check1;
    QLabel* Label17;
    QLineEdit* txtnumduox;
    QCheckBox* Check2;
    QLabel* Label9;
    QLineEdit* txtnumtk;
    QCheckBox* Check4;
    QLabel* Label10;
    QLineEdit* txtnumpd;
    QCheckBox* Check5;
    QLabel* Label11;
    QLineEdit* txtnumopt;
    QCheckBox* Check3;
    QPushButton* CmdExamInfo;
    QGroupBox* Frame2;
    QLabel* Label5;
    QDateTimeEdit* DTPdate;
    QLabel* Label6;
    QLineEdit* txtlong;
    QLabel* Label16;
    QLabel* Label13;
    QLineEdit* txtfolderup;
    QGroupBox* Frame4;
    QGroupBox* Frame7;
    QLineEdit* txtend;
    QLabel* Label2;
    QPushButton* Command3;
    QPushButton* cmdcls;
    QPushButton* cmdUSBshow;
    QPushButton* cmdquxiao;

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
