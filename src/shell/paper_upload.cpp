#include "paper_upload.h"

#include "platform/application.h"
#include "platform/error_report.h"
#include "platform/file_use.h"
#include "platform/run_time_error.h"
#include "session/exam_session.h"
#include "session/pending_answers.h"
#include "shell/main_window.h"
#include "transfer/ftp_channel.h"
#include "transfer/paper_upload_core.h"
#include "transfer/server_transfer.h"
#include "transfer/upload_receipt.h"

#include <QDir>
#include <QFileInfo>
#include <QProgressBar>
#include <QScopeGuard>

namespace lumora {

namespace {

const QString kBusyText = QStringLiteral("正在与服务器通讯，请稍候再执行本功能。");

} // namespace

PaperUpload::PaperUpload(MainWindow& window)
    : QObject(&window), w_(window), core_(new PaperUploadCore(*window.uploadChannel, this)) {
    connect(core_, &PaperUploadCore::progress, this, &PaperUpload::showProgress);
    // The completion handler of uploadChannel compares its operand with this.
    connect(core_, &PaperUploadCore::aboutToSend, this,
            [](const QString& operand) { ExamSession::instance().TransferOperand = operand; });
}

PaperUpload::~PaperUpload() = default;

bool PaperUpload::packing() const {
    return core_->packing();
}

bool PaperUpload::running() const {
    return depth_ > 0 || core_->busy();
}

void PaperUpload::run(bool submission) {
    // Text typed but not yet stored belongs in this archive. A submission
    // stops when it could not be stored (the window has said why): the
    // freeze after it would lose that text.
    if (!storePendingAnswers(&w_) && submission)
        return;
    ExamSession& s = ExamSession::instance();
    // Read once: a clock tick while this upload waits sets it for its own run.
    const bool silent = w_.SilentUpload;
    // One upload at a time: a second one would rebuild the folder the first
    // packs, or take the first one's confirmation for its own.
    if (running() || w_.uploadChannel->stillExecuting()) {
        if (!silent)
            s.dialogs().message(kBusyText);
        w_.SilentUpload = false;
        return;
    }
    if (operationFilesOpen(silent))
        return;

    ++depth_;
    const auto over = qScopeGuard([this] {
        if (--depth_ == 0)
            hideProgress();
    });
    // A confirmation left from an earlier upload says nothing about this one.
    w_.UploadConfirmed = false;
    w_.setPanelText(1, QStringLiteral("正在上传，请稍等。"));
    const UploadOutcome outcome = upload(s.AppPath, s.ServerIP, submission);
    if (outcome.packError) {
        reportPackError(*outcome.packError);
    } else if (outcome.sendError) {
        reportUploadError(*outcome.sendError);
        return;
    } else if (outcome.sent && !silent) {
        hideProgress(); // the work is over while a box waits for OK
        if (w_.UploadConfirmed)
            s.dialogs().message(successText(outcome, submission));
        else // the status line already holds the cause; the student waits for a box
            s.dialogs().hint(QStringLiteral("上传失败！") + w_.panelText(1));
        if (!outcome.unreadable.isEmpty())
            s.dialogs().hint(unreadableText(outcome.unreadable));
    }
    if (outcome.receiptError)
        reportReceiptError(*outcome.receiptError);
    w_.SilentUpload = false;
}

// The submission's box carries the receipt code the office can compare
// with the server's copy.
QString PaperUpload::successText(const UploadOutcome& outcome, bool submission) {
    QString text = QStringLiteral("文件传输成功！");
    const QString code = receiptCode(outcome.sha256);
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

// The core's upload of this session's paper, waited for with events running.
UploadOutcome PaperUpload::upload(const QString& programFolder, const QString& serverIp,
                                  bool submission) {
    ExamSession& s = ExamSession::instance();
    UploadRequest request;
    request.paperFolder = QDir(programFolder).filePath(QStringLiteral("dbf"));
    request.databaseFile = s.ConnString;
    request.database = s.ExamDatabase.get();
    request.paper = PaperArchive{s.ArchiveRoot, s.StudentNo};
    request.serverIp = serverIp;
    request.party = TransferParty{s.TeachClassNo, s.StudentNo, s.LocalHostName};
    request.submission = submission;
    request.clock = &s.clock();
    core_->start(request);
    waitUntil([this] { return !core_->busy(); });
    return core_->outcome();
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

// Only a send that could not start ends here (35754, 35764): the core
// reports every other failure as a pack error or in the channel's states.
void PaperUpload::reportUploadError(const RunTimeError& e) {
    ExamSession& s = ExamSession::instance();
    const ErrorReport how{.after = ServerTransfer::cannotConnectText(s.ServerIP)};
    // The send never started: the status line must not go on saying it runs.
    w_.setPanelText(1, errorMessage(e, how));
    reportError(s.dialogs(), e, how);
}

void PaperUpload::reportPackError(const RunTimeError& e) {
    const ErrorReport how{.routine = ErrorRoutine::Packing, .hintTitle = true};
    reportError(ExamSession::instance().dialogs(), e, how);
    // Nothing is sent after a failed pack: the panel must not go on saying
    // that an upload runs.
    w_.setPanelText(1, errorMessage(e, how));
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
