/*
 * Runs the login. run checks that the paper is not submitted and that a number was typed, stores
 * the typed fields in the session, refuses any student or machine other than the earliest recorded
 * login, then writes and records the login notice and sends it through the FtpChannel. The
 * server's answer arrives later as the channel's finished signal, matched against sent_; finish
 * then emits confirmed, or shows the cause and goes on to fail. While waiting_ is set, lookUp and
 * logIn do nothing. fail picks its box by whether the error has a login text and whether this
 * login was recorded.
 */
#include "login_flow.h"

#include "platform/error_report.h"
#include "platform/run_time_error.h"
#include "session/exam_session.h"
#include "transfer/ftp_channel.h"
#include "transfer/notice_file.h"
#include "transfer/server_transfer.h"
#include "transfer/transfer_progress.h"

namespace lumora {
namespace {

NoticeValues noticeValues(const LoginFlow::Typed& t) {
    ExamSession& s = ExamSession::instance();
    return NoticeValues{s.StudentNo,  s.StudentName,          t.className,
                        t.teachClass, s.identity().localIp(), s.identity().hostName(),
                        s.LocalMAC};
}

} // namespace

LoginFlow::LoginFlow(FtpChannel& channel, QObject* parent) : QObject(parent), channel_(channel) {
    connect(&channel_, &FtpChannel::finished, this, [this](const TransferResult& r) {
        // A result is taken only while waiting and only for the very job sent; results of other
        // sends, such as a double-login report, are ignored.
        if (!waiting_ || !sent_ || !(r.job == *sent_))
            return;
        SendResult result;
        result.confirmed = r.completed;
        if (!r.completed) {
            result.errorNumber = r.responseCode;
            result.cause =
                transferFailureLine(r, ExamSession::instance().transferContext()).trimmed();
        }
        finish(result);
    });
}

std::optional<Student> LoginFlow::lookUp(const QString& number) {
    if (waiting_)
        return std::nullopt;
    ExamSession& s = ExamSession::instance();
    std::optional<Student> found = s.store().studentByNumber(number.trimmed());
    if (!found)
        s.dialogs().message(QStringLiteral("没有该学号的学生记录，请仔细输入！"));
    return found;
}

void LoginFlow::logIn(const Typed& typed) {
    if (waiting_)
        return;
    try {
        run(typed);
    } catch (const RunTimeError& e) {
        // The wait is cleared so that a later attempt is not turned away.
        waiting_ = false;
        fail(e);
    }
}

void LoginFlow::run(const Typed& t) {
    ExamSession& s = ExamSession::instance();
    // Both are reset per attempt, so fail and the finished handler judge this attempt alone.
    recorded_ = false;
    sent_.reset();

    s.startBatch(QStringLiteral("ustp.bat"));
    Q_EMIT started();

    ExamStore store = s.store();
    if (store.parameters().submitted()) {
        s.dialogs().message(QStringLiteral("试卷已经交卷,不能再答题了!有问题请与监考教师联系"));
        return;
    }
    if (t.number.trimmed().isEmpty()) {
        Q_EMIT numberNeeded();
        return;
    }
    s.StudentName = t.name.trimmed();
    s.StudentNo = t.number.trimmed();
    s.ClassName = t.className.trimmed();
    s.TeachClassNo = t.teachClass.trimmed();

    // One paper, one student, one machine: the earliest login binds it.
    if (const std::optional<LoginRecord> bound = store.earliestLogin()) {
        // Both values are trimmed before comparing; the same number on another MAC is refused too.
        if (bound->number.trimmed() != s.StudentNo || bound->localMac.trimmed() != s.LocalMAC) {
            reportViolation(t);
            return;
        }
    }

    const QString notice = NoticeFile::write(NoticeKind::Login, noticeValues(t), s.clock());
    store.addLogin(LoginRecord{t.number, t.name, t.className, t.teachClass, s.clock().now(),
                               s.identity().localIp(), s.identity().hostName(), s.LocalMAC});
    // From here on a failure offers to go on without the server instead of only warning.
    recorded_ = true;

    // Without a usable server address nothing is sent and finish runs at once with the cause.
    if (ServerTransfer::sortsAfterBlank(s.ServerIP)) {
        const SendOperation job =
            ServerTransfer::noticeSend(notice, ServerTransfer::loginNoticeName(TransferParty{
                                                   s.TeachClassNo, s.StudentNo, s.LocalHostName}));
        ServerTransfer::send(channel_, s.ServerIP, job);
        // The answer comes as the channel's result for this send.
        sent_ = job;
        waiting_ = true;
        return;
    }
    // Nothing sent: the wait is over at once.
    finish(SendResult{.cause = QStringLiteral("没有设置服务器地址。")});
}

void LoginFlow::finish(const SendResult& result) {
    waiting_ = false;
    sent_.reset();
    Q_EMIT noticeFinished(result);
    if (result.confirmed) {
        Q_EMIT confirmed();
        return;
    }
    // No confirmation from the server: say why, then ask whether to go on.
    ExamSession::instance().dialogs().message(QStringLiteral("服务器没有确认收到登录信息：") +
                                              result.cause);
    Q_EMIT closeRequested();
    // recorded_ is always set by this point, so unless the login routine has a text for error 0,
    // this ends in the yes/no question.
    fail(RunTimeError(0, QString()));
}

void LoginFlow::reportViolation(const Typed& t) {
    ExamSession& s = ExamSession::instance();
    s.dialogs().message(
        QStringLiteral("同一份试题只能在一台机器上用一个学号登录！请联系管理员解决。"));
    const QString notice = NoticeFile::write(NoticeKind::DoubleLogin, noticeValues(t), s.clock());
    // The double-login notice is written even when no server address is set; only the send is
    // skipped.
    if (!ServerTransfer::sortsAfterBlank(s.ServerIP))
        return;
    try {
        ServerTransfer::send(
            channel_, s.ServerIP,
            ServerTransfer::noticeSend(
                notice, ServerTransfer::doubleLoginNoticeName(
                            TransferParty{s.TeachClassNo, s.StudentNo, s.identity().hostName()})));
    } catch (const RunTimeError& e) {
        // The report of an earlier refused attempt is still on its way;
        // this attempt is refused all the same.
        if (e.number() != RunTimeError::TransferStillExecuting)
            throw;
    }
}

void LoginFlow::fail(const RunTimeError& e) {
    Dialogs& dialogs = ExamSession::instance().dialogs();
    if (findErrorText(ErrorRoutine::Login, e.number())) {
        reportError(dialogs, e, ErrorReport{.routine = ErrorRoutine::Login});
        return;
    }
    if (!recorded_) {
        // Nothing recorded this login: going on would open the paper without
        // the checks and the record that bind it to this student and machine.
        reportError(dialogs, e, ErrorReport{.icon = Dialogs::Icon::Warning, .hintTitle = true});
        return;
    }
    const auto answer =
        reportError(dialogs, e,
                    ErrorReport{.buttons = Dialogs::Buttons::YesNo,
                                .after = QStringLiteral("，考试结果无法上传，仍然继续登录？")});
    // Yes goes on without the server; No closes the window.
    if (answer == Dialogs::Answer::Yes)
        Q_EMIT goOnWithoutServer();
    else
        Q_EMIT closeRequested();
}

} // namespace lumora
