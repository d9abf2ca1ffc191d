#include "submission.h"

#include "platform/run_time_error.h"
#include "session/exam_session.h"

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
    Dialogs& dialogs = s.dialogs();
    const auto stop = Dialogs::Icon::Critical;
    // The fixed text says what kind of fault; the description which file.
    const auto withCause = [&e](const QString& fixed) {
        return e.description().isEmpty() ? fixed : fixed + u'\n' + e.description();
    };
    switch (e.number()) {
    case RunTimeError::FileNotFound:
    case RunTimeError::DbFileNotFound:
        dialogs.hint(withCause(QStringLiteral("文件不存在!")), Dialogs::Buttons::Ok, stop);
        break;
    case RunTimeError::DiskNotReady:
        dialogs.hint(withCause(QStringLiteral("驱动器未准备好!")), Dialogs::Buttons::RetryCancel,
                     stop);
        break;
    case RunTimeError::BadFileName:
        dialogs.hint(withCause(QStringLiteral("无法读磁盘!")), Dialogs::Buttons::RetryCancel, stop);
        break;
    case RunTimeError::PermissionDenied:
    case RunTimeError::DbDiskError:
        dialogs.hint(withCause(QStringLiteral("磁盘写保护或文件只读!")),
                     Dialogs::Buttons::RetryCancel, stop);
        break;
    case RunTimeError::TransferCannotConnect:
    case RunTimeError::TransferStillExecuting:
        dialogs.message(e.description() + u'\n' + QStringLiteral(" 不能连接到") + s.ServerIP +
                        QStringLiteral("服务器,上传失败!"));
        break;
    default:
        dialogs.hint(e.description() + QStringLiteral("其他错!"), Dialogs::Buttons::Ok, stop);
        break;
    }
}

} // namespace lumora
