#include "paper_upload.h"

#include "platform/application.h"
#include "platform/file_use.h"
#include "platform/folder_copy.h"
#include "platform/ftp_channel.h"
#include "platform/paper_packer.h"
#include "platform/run_time_error.h"
#include "session/exam_session.h"
#include "session/pending_answers.h"
#include "shell/frmMain.h"
#include "transfer/server_transfer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QScopeGuard>

#include <atomic>
#include <cerrno>
#include <exception>
#include <optional>
#include <sys/stat.h>
#include <thread>

namespace lumora {

namespace {

// Numbers of the packing table that have no name elsewhere.
constexpr int kTypeMismatch = 13;
constexpr int kOutOfMemory = 12;

// Room left over beside the copy and the archive, for the answers to come.
constexpr qint64 kFreeSpaceMargin = 16 << 20;

const QString kBusyText = QStringLiteral("正在与服务器通讯，请稍候再执行本功能。");

// Runs `work` on a worker thread while events go on running here, so the
// window answers during long file operations; its failure is rethrown here.
void offUiThread(const std::function<void()>& work) {
    std::atomic<bool> done{false};
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        done.store(true);
    });
    waitUntil([&] { return done.load(); });
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
}

void makePrivateFolder(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0)
        throw errnoError(errno, path);
    // Whatever the umask: only the student's account may look inside.
    if (::chmod(native.constData(), 0700) != 0)
        throw errnoError(errno, path);
}

} // namespace

void PaperArchive::checkId() const {
    bool usable = !id.isEmpty() && id != QLatin1String(".") && id != QLatin1String("..") &&
                  !id.contains(u'/');
    for (const QChar c : id)
        usable = usable && c.unicode() >= 0x20;
    if (!usable)
        throw RunTimeError(RunTimeError::BadFileName,
                           QStringLiteral("学号不能用作文件夹名：%1").arg(id));
}

PaperUpload::PaperUpload(frmMain& window)
    : QObject(&window), w_(window), packer_(new PaperPacker(this)) {
    connect(packer_, &PaperPacker::progress, this, [this](qint64 done, qint64 total) {
        showProgress(total > 0 ? int(done * 100 / total) : 100);
    });
}

PaperUpload::~PaperUpload() = default;

void PaperUpload::run() {
    // Text typed but not yet stored belongs in this archive.
    storePendingAnswers(&w_);
    ExamSession& s = ExamSession::instance();
    // Read once: a clock tick while this upload waits sets it for its own run.
    const bool silent = w_.SilentUpload;
    // One upload at a time: a second one would rebuild the folder the first
    // packs, or take the first one's confirmation for its own.
    if (running() || w_.Inet2->stillExecuting()) {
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
    try {
        // A confirmation left from an earlier upload says nothing about this one.
        w_.UploadConfirmed = false;
        w_.setPanelText(1, QStringLiteral("正在上传，请稍等。"));
        const PaperArchive paper{s.ArchiveRoot, s.StudentNo};
        // An address of blanks alone names no server either.
        const bool haveServer =
            ServerTransfer::sortsAfterBlank(s.ServerIP) && !s.ServerIP.trimmed().isEmpty();
        if (PackPaper(s.AppPath) && haveServer) {
            sendPaper(paper);
            hideProgress(); // the work is over while a box waits for OK
            if (!silent && w_.UploadConfirmed) {
                s.dialogs().message(QStringLiteral("文件传输成功！"));
            } else if (!silent) {
                // The status line already holds the cause; the student was
                // told to wait for a box.
                s.dialogs().hint(QStringLiteral("上传失败！") + w_.panelText(1));
            }
            if (!unreadable_.isEmpty() && !silent)
                s.dialogs().hint(unreadableText());
        }
    } catch (const RunTimeError& e) {
        reportUploadError(e);
        return;
    }
    w_.SilentUpload = false;
}

QString PaperUpload::unreadableText() const {
    QStringList shown = unreadable_.mid(0, 20);
    if (unreadable_.size() > shown.size())
        shown << QStringLiteral("……（共 %1 个）").arg(unreadable_.size());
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
    const int first = s.NumOFFICE + 1;
    const int last = s.NumOFFICE + s.NumChengXuSJ + s.NumSheJiCZ;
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

bool PaperUpload::PackPaper(const QString& ProgramFolder) {
    ExamSession& s = ExamSession::instance();
    const PaperArchive paper{s.ArchiveRoot, s.StudentNo};
    packing_ = true;
    const auto over = qScopeGuard([this] { packing_ = false; });
    unreadable_.clear();
    bool staged = false;
    try {
        paper.checkId();
        staged = true;
        const QString source = QDir(ProgramFolder).filePath(QStringLiteral("dbf"));
        stage(paper, source);
        // Always the built-in packer: a rar.exe in the paper folder is the
        // student's to change.
        runPacker(paper);
        checkArchive(paper, source);
        return true;
    } catch (const RunTimeError& e) {
        // A staging copy left behind can fill the disk the answers go to.
        if (staged) {
            try {
                removeTree(paper.stagingFolder());
            } catch (const RunTimeError&) {
            }
        }
        reportPackError(e);
        return false;
    }
}

// The archive must be a zip holding this paper's database before it may
// replace the last good copy on the server.
void PaperUpload::checkArchive(const PaperArchive& paper, const QString& source) {
    ExamSession& s = ExamSession::instance();
    const QString database = QDir(source).relativeFilePath(s.ConnString);
    const QByteArray expected = QFile::encodeName(paper.id + u'/' + database);
    const QList<QByteArray> names = zipEntryNames(paper.archive());
    if (!names.contains(expected))
        throw RunTimeError(RunTimeError::FileNotFound,
                           QStringLiteral("%1 中没有考试数据库 %2")
                               .arg(paper.archive(), QFile::decodeName(expected)));
}

// The staging folder made anew, with a copy of the paper folder in it.
void PaperUpload::stage(const PaperArchive& paper, const QString& source) {
    ExamSession& s = ExamSession::instance();
    // The database is copied apart, between two of its updates.
    const QString database = QDir(source).relativeFilePath(s.ConnString);
    const bool inPaper = !s.ConnString.isEmpty() && !database.startsWith(QLatin1String("../"));
    QStringList leaveOut;
    if (inPaper) {
        for (const char* suffix : {"", "-journal", "-wal", "-shm"})
            leaveOut << database + QLatin1String(suffix);
    }
    const QString staging = paper.stagingFolder();
    const QString copy = paper.copyFolder();
    QStringList unreadable;
    offUiThread([&] {
        removeTree(staging);
        // Room for the copy and the archive, which is at most about as large.
        requireFreeSpace(paper.root, 2 * treeSize(source) + kFreeSpaceMargin);
        makePrivateFolder(staging);
        copyFolder(source, copy, leaveOut, &unreadable);
    });
    unreadable_ = unreadable;
    if (!inPaper)
        return;
    const QString from = QDir(source).filePath(database);
    const QString to = QDir(copy).filePath(database);
    // Looked up again: events ran while the folder was copied.
    if (Database* db = s.ExamDatabase.get()) {
        const Database::Transaction hold(*db); // no update can start until the copy is done
        copyFileConsistent(from, to);
    } else {
        copyFileConsistent(from, to); // closed: nobody writes it
    }
}

void PaperUpload::runPacker(const PaperArchive& paper) {
    bool finished = false;
    std::optional<RunTimeError> failure;
    const QMetaObject::Connection connection = connect(
        packer_, &PaperPacker::finished, this, [&](bool ok, int number, const QString& error) {
            finished = true;
            if (!ok)
                failure.emplace(number, error);
        });
    const auto disconnect = qScopeGuard([&connection] { QObject::disconnect(connection); });
    showProgress(0);
    if (!packer_->start(paper.copyFolder(), paper.archive()))
        throw RunTimeError(RunTimeError::FileInUse,
                           QStringLiteral("试卷正在打包：%1").arg(paper.archive()));
    waitUntil([&] { return finished; });
    if (failure)
        throw *failure;
}

// Step 5: the paper command on Inet2, waited for with events running; its
// state handler sets UploadConfirmed when this transfer ends.
void PaperUpload::sendPaper(const PaperArchive& paper) {
    ExamSession& s = ExamSession::instance();
    s.TransferOperand = ServerTransfer::paperOperand({s.TeachClassNo, s.StudentNo, s.LocalHostName},
                                                     paper.archive());
    w_.UploadConfirmed = false;
    ServerTransfer::send(*w_.Inet2, s.ServerIP, ServerTransfer::paperOperation(s.TransferOperand));
    showProgress(-1);
    waitUntil([this] { return !w_.Inet2->stillExecuting(); });
}

void PaperUpload::reportUploadError(const RunTimeError& e) {
    ExamSession& s = ExamSession::instance();
    Dialogs& dialogs = s.dialogs();
    const auto retryOrCancel = [&](const QString& text) {
        dialogs.hint(text, Dialogs::Buttons::RetryCancel);
        w_.UploadConfirmed = false; // either answer ends the routine
    };
    switch (e.number()) {
    case RunTimeError::FileNotFound:
    case RunTimeError::DbFileNotFound:
        dialogs.hint(QStringLiteral("文件不存在!"));
        w_.UploadConfirmed = false;
        break;
    case RunTimeError::DiskNotReady:
        retryOrCancel(QStringLiteral("驱动器未准备好!"));
        break;
    case RunTimeError::BadFileName:
        retryOrCancel(QStringLiteral("无法读磁盘!"));
        break;
    case RunTimeError::PermissionDenied:
    case RunTimeError::DbDiskError:
        retryOrCancel(QStringLiteral("磁盘写保护或文件只读!"));
        break;
    case RunTimeError::TransferCannotConnect:
    case RunTimeError::TransferStillExecuting: {
        const QString text = e.description() + u'\n' + QStringLiteral(" 不能连接到") + s.ServerIP +
                             QStringLiteral("服务器,上传失败!");
        // The send never started: the status line must not go on saying it runs.
        w_.setPanelText(1, text);
        dialogs.message(text);
        break;
    }
    default:
        dialogs.hint(e.description() + QStringLiteral("其他错!"));
        break;
    }
}

void PaperUpload::reportPackError(const RunTimeError& e) {
    QString text;
    switch (e.number()) {
    case kTypeMismatch:
    case RunTimeError::DbFileNotFound:
        text = QStringLiteral("文件不存在!");
        break;
    case RunTimeError::BadFileName:
        // Which name is wrong is what the invigilator needs to know.
        text = QStringLiteral("错误的文件号!") + u'\n' + e.description();
        break;
    case RunTimeError::DeviceIo:
    case kOutOfMemory:
        text = QStringLiteral("无法读磁盘!");
        break;
    case RunTimeError::DiskNotReady:
        text = QStringLiteral("驱动器未准备好!");
        break;
    case RunTimeError::DiskFull:
        text = QStringLiteral("磁盘已满，无法打包试卷！请联系监考老师。\n") + e.description();
        break;
    default:
        text = e.description();
        break;
    }
    ExamSession::instance().dialogs().hint(text);
    // Nothing is sent after a failed pack: the panel must not go on saying
    // that an upload runs.
    w_.setPanelText(1, text);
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
