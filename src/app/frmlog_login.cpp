// The student login on the login window: look-up, the one-machine rule,
// the login record and the notice to the exam server.
#include "admin/Form1.h"
#include "app/frmlog.h"
#include "exam_db/recordset.h"
#include "platform/application.h"
#include "platform/ftp_channel.h"
#include "platform/key_events.h"
#include "platform/run_time_error.h"
#include "platform/text_number.h"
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
        // Enter types a carriage return, which moves on to 确认 like any key.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            return txtID_KeyPress(CarriageReturn);
        // Only keys that type a character reach the filter, as with a key press.
        if (const std::optional<QChar> typed = typedCharacter(*key))
            return txtID_KeyPress(*typed);
    }
    return QWidget::eventFilter(watched, event);
}

bool frmlog::txtID_KeyPress(QChar key) {
    const bool digit = numberBoxKeeps(key);
    // Seven characters typed: any key moves on, whether it is kept or not.
    if (txtID->text().size() == 7)
        cmdIDok->setFocus();
    return !digit && key != Backspace;
}

void frmlog::txtID_Change() {
    cmdlog->setEnabled(false);
}

void frmlog::cmdIDok_Click() {
    Recordset& rs = rsLogin();
    if (rs.isOpen())
        rs.close();
    rs.open(QStringLiteral("Select * From StuInfo where 学号=?"), {txtID->text().trimmed()});
    if (rs.recordCount() < 1) {
        ExamSession::instance().dialogs().message(
            QStringLiteral("没有该学号的学生记录，请仔细输入！"));
        txtID->setFocus();
        cmdlog->setEnabled(false);
    } else {
        rs.moveFirst();
        // A Null in the roster shows as empty text.
        txtNAME->setText(rs.value(QStringLiteral("姓名")).toString());
        txtDANWEI->setText(rs.value(QStringLiteral("班名")).toString());
        txtBANHAO->setText(rs.value(QStringLiteral("教学班号")).toString());
        cmdlog->setEnabled(true);
        cmdlog->setFocus();
    }
    rs.close();
}

void frmlog::cmdlog_Click() {
    try {
        login();
    } catch (const RunTimeError& e) {
        if (rsLogin_ && rsLogin_->isOpen()) {
            rsLogin_->cancelUpdate();
            rsLogin_->close();
        }
        loginError(e.number(), e.description());
    }
}

void frmlog::login() {
    ExamSession& s = ExamSession::instance();
    Dialogs& dialogs = s.dialogs();
    loginRecorded_ = false;

    s.startBatch(QStringLiteral("ustp.bat"));
    LinkState->setVisible(true);

    Recordset& rs = rsLogin();
    if (rs.isOpen())
        rs.close();
    rs.open(QStringLiteral("Select * From ExamInfo"));
    if (rs.value(QStringLiteral("结束否")).toString() == QLatin1String("T")) {
        dialogs.message(QStringLiteral("试卷已经交卷,不能再答题了!有问题请与监考教师联系"));
        rs.close();
        return;
    }
    if (txtID->text().trimmed().isEmpty()) {
        txtID->setFocus();
        rs.close();
        return;
    }
    rs.close();
    s.StudentName = txtNAME->text().trimmed();
    s.StudentNo = txtID->text().trimmed();
    s.ClassName = txtDANWEI->text().trimmed();
    s.TeachClassNo = txtBANHAO->text().trimmed();

    // One paper, one student, one machine: the earliest login binds it.
    rs.open(QStringLiteral("Select * From LoginInfo order by 进入时间"));
    if (rs.recordCount() > 0) {
        rs.moveFirst();
        const QString boundNo = rs.value(QStringLiteral("学号")).toString().trimmed();
        const QString boundMac = rs.value(QStringLiteral("LocalMAC")).toString().trimmed();
        if (boundNo != s.StudentNo || boundMac != s.LocalMAC) {
            rs.close();
            reportViolation();
            return;
        }
    }

    const QString notice = NoticeFile::write(NoticeKind::Login, noticeValues(*this), s.clock());

    rs.addNew();
    rs.setValue(QStringLiteral("姓名"), txtNAME->text());
    rs.setValue(QStringLiteral("学号"), txtID->text());
    rs.setValue(QStringLiteral("班名"), txtDANWEI->text());
    rs.setValue(QStringLiteral("教学班号"), txtBANHAO->text());
    rs.setValue(QStringLiteral("进入时间"), isoDateTime(s.clock().now()));
    rs.setValue(QStringLiteral("LocalIP"), s.identity().localIp());
    rs.setValue(QStringLiteral("LocalHost"), s.identity().hostName());
    rs.setValue(QStringLiteral("LocalMAC"), s.LocalMAC);
    rs.update();
    loginRecorded_ = true;
    rs.moveFirst();
    rs.close();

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
