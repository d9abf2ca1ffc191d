// The student login on the login window: look-up, the one-machine rule,
// the login record and the notice to the exam server.
#include "admin/Form1.h"
#include "app/frmlog.h"
#include "platform/application.h"
#include "platform/ftp_channel.h"
#include "platform/run_time_error.h"
#include "platform/window_registry.h"
#include "session/exam_session.h"
#include "shell/frmMain.h"
#include "transfer/notice_file.h"
#include "transfer/server_transfer.h"

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace lumora {
namespace {

constexpr QChar Backspace(8);
constexpr QChar CarriageReturn(13);

NoticeValues noticeValues(const frmlog& w) {
    ExamSession& s = ExamSession::instance();
    return NoticeValues{s.StudentNo,         s.StudentName,          w.txtDANWEI->text(),
                        w.txtBANHAO->text(), s.identity().localIp(), s.identity().hostName(),
                        s.LocalMAC};
}

} // namespace

bool frmlog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == txtID && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Only keys that type a character reach the filter, as with a key press.
        if (key->key() == Qt::Key_Backspace)
            return txtID_KeyPress(Backspace);
        // Enter types a carriage return, which moves on to 确认 like any key.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            return txtID_KeyPress(CarriageReturn);
        const QString text = key->text();
        if (text.size() == 1 && text.at(0).isPrint())
            return txtID_KeyPress(text.at(0));
    }
    return QWidget::eventFilter(watched, event);
}

bool frmlog::txtID_KeyPress(QChar key) {
    const bool digit = key >= QLatin1Char('0') && key <= QLatin1Char('9');
    // Seven characters typed: any key moves on, whether it is kept or not.
    if (txtID->text().size() == 7)
        cmdIDok->setFocus();
    return !digit && key != Backspace;
}

void frmlog::txtID_Change() {
    cmdlog->setEnabled(false);
}

void frmlog::cmdIDok_Click() {
    const std::optional<Student> found =
        ExamSession::instance().store().studentByNumber(txtID->text().trimmed());
    if (!found) {
        ExamSession::instance().dialogs().message(
            QStringLiteral("没有该学号的学生记录，请仔细输入！"));
        txtID->setFocus();
        cmdlog->setEnabled(false);
        return;
    }
    // A Null in the roster shows as empty text.
    txtNAME->setText(found->name);
    txtDANWEI->setText(found->className);
    txtBANHAO->setText(found->teachClass);
    cmdlog->setEnabled(true);
    cmdlog->setFocus();
}

void frmlog::cmdlog_Click() {
    try {
        login();
    } catch (const RunTimeError& e) {
        loginError(e.number(), e.description());
    }
}

void frmlog::login() {
    ExamSession& s = ExamSession::instance();
    Dialogs& dialogs = s.dialogs();
    loginRecorded_ = false;

    s.startBatch(QStringLiteral("ustp.bat"));
    LinkState->setVisible(true);

    ExamStore store = s.store();
    if (store.parameters().submitted()) {
        dialogs.message(QStringLiteral("试卷已经交卷,不能再答题了!有问题请与监考教师联系"));
        return;
    }
    if (txtID->text().trimmed().isEmpty()) {
        txtID->setFocus();
        return;
    }
    s.StudentName = txtNAME->text().trimmed();
    s.StudentNo = txtID->text().trimmed();
    s.ClassName = txtDANWEI->text().trimmed();
    s.TeachClassNo = txtBANHAO->text().trimmed();

    // One paper, one student, one machine: the earliest login binds it.
    if (const std::optional<LoginRecord> bound = store.earliestLogin()) {
        if (bound->number.trimmed() != s.StudentNo || bound->localMac.trimmed() != s.LocalMAC) {
            reportViolation();
            return;
        }
    }

    const QString notice = NoticeFile::write(NoticeKind::Login, noticeValues(*this), s.clock());

    store.addLogin(LoginRecord{txtID->text(), txtNAME->text(), txtDANWEI->text(), txtBANHAO->text(),
                               s.clock().now(), s.identity().localIp(), s.identity().hostName(),
                               s.LocalMAC});
    loginRecorded_ = true;

    if (ServerTransfer::sortsAfterBlank(s.ServerIP)) {
        s.TransferOperand = ServerTransfer::loginNoticeName(
            TransferParty{s.TeachClassNo, s.StudentNo, s.LocalHostName});
        ServerTransfer::send(*Inet1, s.ServerIP,
                             ServerTransfer::noticeOperation(notice, s.TransferOperand));
    }
    waitUntil([this] { return !Inet1->stillExecuting(); });

    if (TransferDone) {
        if (openMainWindow())
            close();
        return;
    }
    // No confirmation from the server: say why, then ask whether to go on.
    const QString cause = LinkState->text().trimmed();
    dialogs.message(QStringLiteral("服务器没有确认收到登录信息：") +
                    (cause.isEmpty() ? QStringLiteral("没有设置服务器地址。") : cause));
    close();
    loginError(0, QString());
}

void frmlog::reportViolation() {
    ExamSession& s = ExamSession::instance();
    s.dialogs().message(
        QStringLiteral("同一份试题只能在一台机器上用一个学号登录！请联系管理员解决。"));
    const QString notice =
        NoticeFile::write(NoticeKind::DoubleLogin, noticeValues(*this), s.clock());
    if (ServerTransfer::sortsAfterBlank(s.ServerIP)) {
        s.TransferOperand = ServerTransfer::doubleLoginNoticeName(
            TransferParty{s.TeachClassNo, s.StudentNo, s.identity().hostName()});
        try {
            ServerTransfer::send(*Inet1, s.ServerIP,
                                 ServerTransfer::noticeOperation(notice, s.TransferOperand));
        } catch (const RunTimeError& e) {
            // The report of an earlier refused attempt is still on its way;
            // this attempt is refused all the same.
            if (e.number() != RunTimeError::TransferStillExecuting)
                throw;
        }
    }
}

void frmlog::loginError(int number, const QString& description) {
    Dialogs& dialogs = ExamSession::instance().dialogs();
    switch (number) {
    case RunTimeError::PermissionDenied:
    case RunTimeError::DbDiskError:
        dialogs.hint(QStringLiteral("磁盘写保护!"));
        return;
    case RunTimeError::DiskNotReady:
        dialogs.hint(QStringLiteral("驱动器未准备好!"));
        return;
    case RunTimeError::DeviceIo:
        dialogs.hint(QStringLiteral("磁盘坏!"));
        return;
    case RunTimeError::DeviceUnavailable:
        return;
    default:
        break;
    }
    if (!loginRecorded_) {
        // Nothing recorded this login: going on would open the paper without
        // the checks and the record that bind it to this student and machine.
        dialogs.hint(QString::number(number) + QLatin1Char(' ') + description, Dialogs::Buttons::Ok,
                     Dialogs::Icon::Warning);
        return;
    }
    const auto answer = dialogs.message(QString::number(number) + description +
                                            QStringLiteral("，考试结果无法上传，仍然继续登录？"),
                                        Dialogs::Buttons::YesNo);
    if (answer == Dialogs::Answer::Yes)
        openMainWindow();
    else
        close();
}

bool frmlog::openMainWindow() {
    WindowRegistry& windows = WindowRegistry::instance();
    try {
        auto* main = windows.find<frmMain>(QStringLiteral("frmMain"));
        if (!main) {
            main = new frmMain();
            main->setAttribute(Qt::WA_DeleteOnClose);
            windows.put(QStringLiteral("frmMain"), main);
        }
        main->setPanelText(1, LinkState->text());
        main->show();
        // The student's values are in the session now: the device watch can start.
        Form1::load(main);
        return true;
    } catch (const RunTimeError& e) {
        // Reported here, once: the login itself is recorded.
        ExamSession::instance().dialogs().message(QString::number(e.number()) + QLatin1Char(' ') +
                                                  e.description());
        return false;
    }
}

} // namespace lumora
