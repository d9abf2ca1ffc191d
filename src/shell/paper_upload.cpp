#include "paper_upload.h"

#include "platform/error_report.h"
#include "platform/file_use.h"
#include "platform/run_time_error.h"
#include "session/exam_session.h"
#include "session/pending_answers.h"
#include "shell/main_window.h"
#include "transfer/ftp_channel.h"
#include "transfer/paper_upload_core.h"
#include "transfer/server_transfer.h"
#include "transfer/transfer_progress.h"
#include "transfer/upload_receipt.h"

#include <QDir>
#include <QFileInfo>
#include <QProgressBar>

namespace lumora {

namespace {

const QString kBusyText = QStringLiteral("正在与服务器通讯，请稍候再执行本功能。");

} // namespace

PaperUpload::PaperUpload(MainWindow& window)
    : QObject(&window), w_(window), core_(new PaperUploadCore(*window.uploadChannel, this)) {
    connect(core_, &PaperUploadCore::progress, this, &PaperUpload::showProgress);
    connect(core_, &PaperUploadCore::finished, this, &PaperUpload::ended);
}

PaperUpload::~PaperUpload() = default;

bool PaperUpload::packing() const {
    return core_->packing();
}

bool PaperUpload::running() const {
    return core_->busy();
}

bool PaperUpload::run(UploadKind kind) {
    const bool silent = kind == UploadKind::Automatic;
    // Text typed but not yet stored belongs in this archive. A submission
    // stops when it could not be stored (the window has said why): the
    // freeze after it would lose that text.
    if (!storePendingAnswers(&w_) && kind == UploadKind::Submission)
        return false;
    ExamSession& s = ExamSession::instance();
    // One upload at a time: a second one would rebuild the folder the first
    // packs, or take the first one's confirmation for its own.
    if (running() || w_.uploadChannel->stillExecuting()) {
        if (!silent)
            s.dialogs().message(kBusyText);
        return false;
    }
    if (operationFilesOpen(silent))
        return false;

    kind_ = kind;
    w_.setPanelText(1, QStringLiteral("正在上传，请稍等。"));
    UploadRequest request;
    request.paperFolder = QDir(s.AppPath).filePath(QStringLiteral("dbf"));
    request.databaseFile = s.ConnString;
    request.database = s.ExamDatabase.get();
    request.paper = PaperArchive{s.ArchiveRoot, s.StudentNo};
    request.serverIp = s.ServerIP;
    request.party = TransferParty{s.TeachClassNo, s.StudentNo, s.LocalHostName};
    request.submission = kind == UploadKind::Submission;
    request.clock = &s.clock();
    core_->start(request);
    return true;
}

void PaperUpload::ended() {
    hideProgress();
    outcome_ = core_->outcome();
    const UploadOutcome& o = outcome_;
    SendResult result;
    result.confirmed = o.sent && o.confirmed;
    if (result.confirmed) {
        result.receipt = receiptCode(o.sha256);
    } else if (const RunTimeError* e = stopError()) {
        result.errorNumber = e->number();
        result.cause = errorMessage(*e, stopReport());
        // Nothing is being sent: the panel must not go on saying that an upload runs.
        w_.setPanelText(1, result.cause);
    } else if (o.sent) {
        result.errorNumber = o.responseCode;
        result.cause = transferFailureLine(TransferResult{o.send, false, o.responseCode,
                                                          o.responseInfo, o.failedCommand},
                                           ExamSession::instance().transferContext())
                           .trimmed();
    }
    result_ = result;
    Q_EMIT finished(kind_, result);
}

void PaperUpload::reportOutcome() {
    const UploadOutcome& o = outcome_;
    const bool silent = kind_ == UploadKind::Automatic;
    if (const RunTimeError* e = stopError()) {
        reportError(ExamSession::instance().dialogs(), *e, stopReport());
        if (o.sendError)
            return;
    } else if (o.sent && !silent) {
        if (o.confirmed)
            ExamSession::instance().dialogs().message(
                successText(result_.receipt, kind_ == UploadKind::Submission));
        else
            ExamSession::instance().dialogs().hint(QStringLiteral("上传失败！") + result_.cause);
        if (!o.unreadable.isEmpty())
            ExamSession::instance().dialogs().hint(unreadableText(o.unreadable));
    }
    if (o.receiptError)
        reportReceiptError(*o.receiptError);
}

// The submission's box carries the receipt code the office can compare
// with the server's copy.
QString PaperUpload::successText(const QString& code, bool submission) {
    QString text = QStringLiteral("文件传输成功！");
    if (submission && !code.isEmpty())
        text += QStringLiteral("\n回执码：") + code;
    return text;
}

// The paper is on the server all the same; the student should know that
// the workstation's disk refused the note of it.
void PaperUpload::reportReceiptError(const RunTimeError& e) {
    ErrorReport how;
    how.hintTitle = true;
    how.before = QStringLiteral("试卷已上传到服务器，但上传回执没有记下，请告诉监考老师。\n");
    reportError(ExamSession::instance().dialogs(), e, how);
}

QString PaperUpload::unreadableText(const QStringList& unreadable) {
    QStringList shown = unreadable.mid(0, 20);
    if (unreadable.size() > shown.size())
        shown << QStringLiteral("……（共 %1 个）").arg(unreadable.size());
    return QStringLiteral("以下文件无法读取，没有上传（请检查它们的权限）：\n") + shown.join(u'\n');
}

// Step 1 of the routine: true when the upload must not go on.
bool PaperUpload::operationFilesOpen(bool silent) {
    ExamSession& s = ExamSession::instance();
    Dialogs& dialogs = s.dialogs();
    if (s.CourseStyle == QLatin1String("JiChu")) {
        if (silent)
            return false;
        const OpenOfficeDocuments open = openOfficeDocuments(s.DbfPath);
        const std::pair<bool, QString> kinds[] = {
            {open.word, QStringLiteral("上传未成功! 因为存在打开的WORD文件，请确保没有打开状态的"
                                       "操作文件后再执行上传操作。")},
            {open.excel, QStringLiteral("上传未成功! 因为存在打开的EXCEL文件，请确保没有打开状态"
                                        "的操作文件后再执行上传操作。")},
            {open.powerpoint, QStringLiteral("上传未成功! 因为存在打开的PPT文件，请确保没有打开状"
                                             "态的操作文件后再执行上传操作。")},
        };
        bool found = false;
        for (const auto& [isOpen, text] : kinds) {
            if (!isOpen)
                continue;
            dialogs.message(text, Dialogs::Buttons::Ok, Dialogs::Icon::Warning);
            found = true;
        }
        return found;
    }
    // The result files of the programming and design-operation questions.
    const int first = s.officeCount + 1;
    const int last = s.officeCount + s.programmingCount + s.designCount;
    for (int i = first; i <= last; ++i) {
        const QString path = s.DataPath + w_.operationFile(i);
        if (QFileInfo(path).isFile() && fileInUse(path)) {
            dialogs.message(QStringLiteral("操作文件打开时不允许上传，请先保存操作题文件并关闭它后"
                                           "再执行上传操作。"));
            return true;
        }
    }
    return false;
}

// What stopped the upload before anything was sent: a failed pack, or a
// send that could not start (35754, 35764); every other failure comes in the
// channel's result.
const RunTimeError* PaperUpload::stopError() const {
    if (outcome_.packError)
        return &*outcome_.packError;
    return outcome_.sendError ? &*outcome_.sendError : nullptr;
}

// How that failure is worded, in its box and in the result's cause alike.
ErrorReport PaperUpload::stopReport() const {
    if (outcome_.packError)
        return ErrorReport{.routine = ErrorRoutine::Packing, .hintTitle = true};
    return ErrorReport{.after =
                           ServerTransfer::cannotConnectText(ExamSession::instance().ServerIP)};
}

void PaperUpload::showProgress(int percent) {
    QProgressBar* bar = w_.ProgressBar1;
    if (percent < 0) {
        bar->setRange(0, 0);
    } else {
        bar->setRange(0, 100);
        bar->setValue(qBound(0, percent, 100));
    }
    bar->show();
}

void PaperUpload::hideProgress() {
    w_.ProgressBar1->hide();
    w_.ProgressBar1->reset();
}

} // namespace lumora
