/*
 * Runs the submission in two halves. begin asks for the student's yes, refuses while another
 * transfer is busy, and starts the upload. finish gets the upload's result later: a failure shows
 * the upload's boxes and then the not-sent message, while a confirmed result marks the paper
 * submitted, then freezes, reports and closes. A RunTimeError in either half ends up in
 * reportError, and nothing is rethrown.
 */
#include "submission.h"

#include "platform/error_report.h"
#include "platform/run_time_error.h"
#include "session/exam_session.h"
#include "transfer/server_transfer.h"

namespace lumora {

namespace {
// Shared by begin, when the upload is refused, and by finish, when the result is not confirmed.
const QString kNotSent = QStringLiteral("可能没有传输成功，请再尝试交卷或者联系监考老师解决");
} // namespace

bool Submission::begin(const Begin& steps) {
    ExamSession& s = ExamSession::instance();
    Dialogs& dialogs = s.dialogs();
    if (dialogs.message(QStringLiteral("你确定交卷么？"), Dialogs::Buttons::OkCancel,
                        Dialogs::Icon::None, QStringLiteral("交卷")) != Dialogs::Answer::Ok)
        return false;
    // Only this submission's own transfer may decide.
    if (steps.busy()) {
        dialogs.message(QStringLiteral("正在与服务器通讯，请稍候再执行本功能。"));
        return false;
    }
    try {
        if (steps.upload())
            return true;
        // Refused before anything was sent (the reason is on screen).
        dialogs.message(kNotSent);
        return false;
    } catch (const RunTimeError& e) {
        reportError(e);
        return false;
    }
}

void Submission::finish(const SendResult& result, const Finish& steps) {
    ExamSession& s = ExamSession::instance();
    try {
        if (!result.confirmed) {
            steps.report();
            s.dialogs().message(kNotSent);
            return;
        }
        // The server holds the submission: the paper says so before anything
        // can interrupt (a box left open, a crash).
        s.store().setSubmitted();
        s.phase().submit();
        steps.freeze();
        // The receipt boxes come only after the freeze, so answering has stopped while they show.
        steps.report();
        s.startBatch(QStringLiteral("ushow.bat"));
        steps.close();
    } catch (const RunTimeError& e) {
        reportError(e);
    }
}

void Submission::reportError(const RunTimeError& e) {
    ExamSession& s = ExamSession::instance();
    // Connection failures get the server-address hint; every other number gets the generic upload
    // report.
    if (e.number() == RunTimeError::TransferCannotConnect ||
        e.number() == RunTimeError::TransferStillExecuting) {
        lumora::reportError(s.dialogs(), e,
                            ErrorReport{.after = ServerTransfer::cannotConnectText(s.ServerIP)});
        return;
    }
    lumora::reportError(s.dialogs(), e,
                        ErrorReport{.routine = ErrorRoutine::Upload,
                                    .icon = Dialogs::Icon::Critical,
                                    .hintTitle = true,
                                    .after = QStringLiteral("其他错!")});
}

} // namespace lumora
