#include "submission.h"

#include "platform/error_report.h"
#include "platform/run_time_error.h"
#include "session/exam_session.h"
#include "transfer/server_transfer.h"

namespace lumora {

void Submission::run(const Steps& steps) {
    ExamSession& s = ExamSession::instance();
    Dialogs& dialogs = s.dialogs();
    if (dialogs.message(QStringLiteral("你确定交卷么？"), Dialogs::Buttons::OkCancel,
                        Dialogs::Icon::None, QStringLiteral("交卷")) != Dialogs::Answer::Ok)
        return;
    // Only this submission's own transfer may decide; one already under way
    // would leave its result in the flag.
    if (steps.busy()) {
        dialogs.message(QStringLiteral("正在与服务器通讯，请稍候再执行本功能。"));
        return;
    }
    try {
        if (!steps.upload()) { // waits until the archive's transfer has ended
            dialogs.message(QStringLiteral("可能没有传输成功，请再尝试交卷或者联系监考老师解决"));
            return;
        }
        steps.freeze();
        s.store().setSubmitted();
        steps.endExam();
        s.startBatch(QStringLiteral("ushow.bat"));
        steps.close();
    } catch (const RunTimeError& e) {
        reportError(e);
    }
}

void Submission::reportError(const RunTimeError& e) {
    ExamSession& s = ExamSession::instance();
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
