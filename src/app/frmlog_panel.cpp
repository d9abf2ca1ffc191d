// The invigilator panel in the lower part of the login window: the hot key
// with the password, the server address, the question types, the submitted
// flag, the login records, the storage block and the roster.
#include "admin/frmPassinput.h"
#include "app/frmlog.h"
#include "exam_db/recordset.h"
#include "platform/key_events.h"
#include "platform/run_time_error.h"
#include "platform/text_number.h"
#include "platform/window_registry.h"
#include "session/exam_session.h"
#include "session/recordset_use.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <initializer_list>

namespace lumora {
namespace {

// Character code 8, the backspace that the number boxes let through so typed text can still be
// erased.
constexpr QChar Backspace(8);
} // namespace

bool isDottedServerAddress(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString& part : parts) {
        if (part.isEmpty())
            return false;
        for (const QChar c : part)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        if (part.toLongLong() > 255 || part.size() > 18)
            return false;
    }
    return true;
}

// Grows or shrinks the window and shows or hides all the panel's frames together with cmdquxiao,
// so hidden controls take no focus.
void frmlog::showPanel(bool show) {
    setHeightTwips(show ? PanelHeightTwips : LoginHeightTwips);
    for (QWidget* part :
         std::initializer_list<QWidget*>{Frame5, Frame3, Frame1, Frame2, Frame4, cmdquxiao})
        part->setVisible(show);
}

// Starts with the panel hidden; the key preview hands window keys to Form_KeyDown, and the server
// box's keys go through txtserIP_KeyPress.
void frmlog::connectPanel() {
    showPanel(false);
    new KeyPreview(
        this, [this](int key, Qt::KeyboardModifiers shift) { return Form_KeyDown(key, shift); });
    new KeyPressFilter(txtserIP, [this](QChar key) { return txtserIP_KeyPress(key); });
    connect(cmdset, &QPushButton::clicked, this, &frmlog::cmdset_Click);
    connect(cmdStuinfoIn, &QPushButton::clicked, this, &frmlog::cmdStuinfoIn_Click);
    connect(cmdpassok, &QPushButton::clicked, this, &frmlog::cmdpassok_Click);
    connect(CmdExamInfo, &QPushButton::clicked, this, &frmlog::CmdExamInfo_Click);
    connect(Command3, &QPushButton::clicked, this, &frmlog::Command3_Click);
    connect(cmdcls, &QPushButton::clicked, this, &frmlog::cmdcls_Click);
    connect(cmdUSBshow, &QPushButton::clicked, this, &frmlog::cmdUSBshow_Click);
    connect(cmdquxiao, &QPushButton::clicked, this, &frmlog::cmdquxiao_Click);
}

bool frmlog::Form_KeyDown(int KeyCode, Qt::KeyboardModifiers Shift) {
    if (KeyCode != Qt::Key_I || Shift != Qt::AltModifier)
        return false;
    switch (askInvigilatorPassword()) {
    case PasswordCheck::Accepted:
        showPanel(true);
        break;
    case PasswordCheck::Wrong:
        ExamSession::instance().dialogs().message(QStringLiteral("密码不正确"));
        break;
    case PasswordCheck::Cancelled:
    case PasswordCheck::Refused: // the prompt has said why
        break;
    }
    return true;
}

// Returns true to discard the key: what numberBoxKeeps keeps when given ".", and backspace, reach
// the box.
bool frmlog::txtserIP_KeyPress(QChar key) {
    return !numberBoxKeeps(key, u".") && key != Backspace;
}

// The address is trimmed back into the box before checking, so the stored and shown text agree. It
// goes into SeverIp of the ExamInfo record, and the session's ServerIP is read back from that
// record after update, so it holds what was stored.
void frmlog::cmdset_Click() {
    ExamSession& s = ExamSession::instance();
    txtserIP->setText(txtserIP->text().trimmed());
    if (txtserIP->text().isEmpty()) {
        s.dialogs().message(QStringLiteral("必须输入服务器的IP地址！"));
        return;
    }
    if (!isDottedServerAddress(txtserIP->text())) {
        s.dialogs().message(
            QStringLiteral("请输入正确的数字服务器IP地址，以三点分四段，各分段值不大于255"));
        return;
    }
    Recordset& rs = rsLogin();
    const RecordsetUse use(rs);
    rs.open(QStringLiteral("Select * From ExamInfo"));
    rs.setValue(QStringLiteral("SeverIp"), txtserIP->text().trimmed());
    rs.update();
    s.ServerIP = rs.value(QStringLiteral("SeverIp")).toString();
    rs.close();
    s.dialogs().message(QStringLiteral("参数更改成功！"));
}

void frmlog::cmdStuinfoIn_Click() {
    QWidget* roster = WindowRegistry::instance().get(QStringLiteral("frmStduinfo"));
    if (!roster) {
        ExamSession::instance().dialogs().message(
            QStringLiteral("学生名单管理窗口在本程序中不可用，无法导入学生名单。"));
        return;
    }
    roster->show();
    roster->raise();
    roster->activateWindow();
}

void frmlog::cmdpassok_Click() {
    // The password is not changed here: it is a setting of the workstation.
    txtPASSNEW->clear();
    txtPASSNEW2->clear();
    ExamSession::instance().dialogs().message(
        QStringLiteral("监考密码不在这里修改。\n请用 lumora --hash-password 生成密码设置行，"
                       "写入 /etc/lumora/lumora.conf（admin/password_hash）。"));
}

// Each question type maps its name in QuestionStyle to the box that ticks it and the session count
// it sets; Check3 alone governs the four practical types.
void frmlog::CmdExamInfo_Click() {
    ExamSession& s = ExamSession::instance();
    const std::pair<QString, std::pair<QCheckBox*, qint16 ExamSession::*>> types[] = {
        {tables::DXT, {Check1, &ExamSession::NumDXT}},
        {tables::DUOXT, {Check2, &ExamSession::NumDUOXT}},
        {tables::TKT, {Check4, &ExamSession::NumTKT}},
        {tables::PDT, {Check5, &ExamSession::NumPDT}},
        {tables::JianDa, {Check3, &ExamSession::NumJianDa}},
        {tables::OFFICE, {Check3, &ExamSession::NumOFFICE}},
        {tables::ChengXuSJ, {Check3, &ExamSession::NumChengXuSJ}},
        {tables::SheJiCZ, {Check3, &ExamSession::NumSheJiCZ}},
    };
    Recordset& rs = rsLogin();
    const RecordsetUse use(rs);
    // All or nothing, and the counts follow only what was stored: a failure
    // part-way would leave some types changed and others not.
    Database::Transaction changing(rs.database());
    // Counts wait here and reach the session only after the commit: a ticked type with 数量 20 gets
    // 20, and an unticked one gets 0. Rows whose name matches no type are updated unchanged, and
    // if a name occurs twice, the later row's count wins.
    QList<std::pair<qint16 ExamSession::*, qint16>> counts;
    rs.open(QStringLiteral("Select * From QuestionStyle"));
    while (!rs.eof()) {
        const QString name = rs.value(QStringLiteral("题型名称")).toString();
        for (const auto& [typeName, type] : types) {
            if (typeName != name)
                continue;
            const auto [check, num] = type;
            const bool ticked = check->isChecked();
            rs.setValue(QStringLiteral("可用"), ticked);
            counts.append(
                {num, ticked ? qint16(rs.value(QStringLiteral("数量")).toInt()) : qint16(0)});
        }
        rs.update();
        rs.moveNext();
    }
    rs.close();
    changing.commit();
    for (const auto& [num, count] : counts)
        s.*num = count;
    s.dialogs().message(QStringLiteral("试卷参数修改成功。"));
}

// Writes the trimmed 结束否 text into ExamInfo; a value of T makes the login refuse the student as
// already submitted.
void frmlog::Command3_Click() {
    Recordset& rs = rsLogin();
    const RecordsetUse use(rs);
    rs.open(QStringLiteral("Select * From ExamInfo"));
    rs.setValue(QStringLiteral("结束否"), txtend->text().trimmed());
    // Stored first: a failed write must not read as success.
    rs.update();
    rs.close();
    ExamSession::instance().dialogs().message(QStringLiteral("修改成功"));
    showPanel(false);
}

// Answering No keeps the records. The login binds the paper to the LoginInfo row with the earliest
// 进入时间, so clearing them lets the next student and machine that log in become the bound ones.
void frmlog::cmdcls_Click() {
    Dialogs& dialogs = ExamSession::instance().dialogs();
    if (dialogs.message(QStringLiteral("确定要清理登陆信息？"), Dialogs::Buttons::YesNo) ==
        Dialogs::Answer::No)
        return;
    Recordset& rs = rsLogin();
    const RecordsetUse use(rs);
    // All or nothing: a clear broken off half-way would leave a later login
    // as the one the paper is bound to.
    Database::Transaction clearing(rs.database());
    rs.open(QStringLiteral("Select * From LoginInfo "));
    while (rs.recordCount() >= 1) {
        rs.deleteCurrent();
        rs.moveNext();
    }
    rs.close();
    clearing.commit();
    dialogs.message(QStringLiteral("清理登陆信息完毕。"));
}

// Runs the ushow.bat batch through the session, as the login does with ustp.bat.
void frmlog::cmdUSBshow_Click() {
    ExamSession::instance().startBatch(QStringLiteral("ushow.bat"));
}

void frmlog::cmdquxiao_Click() {
    showPanel(false);
}

} // namespace lumora
