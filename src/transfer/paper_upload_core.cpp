#include "paper_upload_core.h"

#include "exam_db/database.h"
#include "exam_db/exam_store.h"
#include "platform/clock.h"
#include "platform/folder_copy.h"
#include "platform/settings.h"
#include "transfer/ftp_channel.h"
#include "transfer/paper_packer.h"
#include "transfer/upload_receipt.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <functional>
#include <sys/stat.h>
#include <thread>

namespace lumora {

namespace {

// Room left over beside the copy and the archive, for the answers to come.
constexpr qint64 kFreeSpaceMargin = 16 << 20;

void makePrivateFolder(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0)
        throw errnoError(errno, path);
    // Whatever the umask: only the student's account may look inside.
    if (::chmod(native.constData(), 0700) != 0)
        throw errnoError(errno, path);
}

// The database's path inside the paper folder, or empty when it lies elsewhere.
QString databaseInPaper(const UploadRequest& r) {
    if (r.databaseFile.isEmpty())
        return QString();
    const QString relative = QDir(r.paperFolder).relativeFilePath(r.databaseFile);
    return relative.startsWith(QLatin1String("../")) ? QString() : relative;
}

// A damaged paper must never replace the last good copy on the server: the
// staged copy of the database is checked before it is packed.
RunTimeError damagedPaper(const QString& damage) {
    return RunTimeError(RunTimeError::DbCorrupt,
                        QStringLiteral("试卷数据库已损坏，本次没有上传，服务器上保留着上次上传"
                                       "的试卷。请立即举手联系监考老师处理，不要自行处理。\n"
                                       "损坏情况：%1")
                            .arg(damage));
}

void requireSound(const QStringList& faults) {
    if (faults.isEmpty())
        return;
    QString damage = faults.mid(0, 3).join(QStringLiteral("；"));
    if (faults.size() > 3)
        damage += QStringLiteral("……（共 %1 处）").arg(faults.size());
    throw damagedPaper(damage);
}

// Whether a database error means the file's content is damaged (rather than
// a full disk or a refused write).
bool isDamage(const RunTimeError& e) {
    return e.number() == RunTimeError::DbCorrupt || e.number() == RunTimeError::DbCannotOpen;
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

void PaperArchive::removeLeftStaging(const QString& root) {
    const QDir top(root);
    const QStringList folders =
        top.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks);
    for (const QString& id : folders) {
        const PaperArchive paper{root, id};
        const QStringList own{id, id + QStringLiteral(".exe"),
                              id + QStringLiteral(".exe") + QStringLiteral(".part")};
        const QStringList entries =
            QDir(paper.stagingFolder())
                .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        const bool staging =
            !entries.isEmpty() && std::all_of(entries.begin(), entries.end(),
                                              [&own](const QString& e) { return own.contains(e); });
        if (staging)
            removeTree(paper.stagingFolder());
    }
}

struct PaperUploadCore::Impl {
    PaperUploadCore* q;
    FtpChannel& channel;
    PaperPacker* packer = nullptr;
    UploadRequest request;
    UploadOutcome outcome;
    bool busy = false;
    bool packing = false;
    bool sending = false;
    std::thread worker;
    // Written by the worker, read back on this object's thread after it.
    QStringList unreadable;
    QByteArray sha256;

    Impl(PaperUploadCore* core, FtpChannel& c) : q(core), channel(c) {}
    ~Impl() {
        if (worker.joinable())
            worker.join();
    }

    // `work` on the worker thread, then `then` back on this object's thread;
    // a failure of either goes to `failed`, by default a packing failure.
    void offThread(std::function<void()> work, std::function<void()> then,
                   std::function<void(const RunTimeError&)> failed = {}) {
        if (!failed)
            failed = [this](const RunTimeError& e) { packFailed(e, true); };
        if (worker.joinable())
            worker.join();
        worker = std::thread(
            [this, work = std::move(work), then = std::move(then), failed = std::move(failed)] {
                std::exception_ptr failure;
                try {
                    work();
                } catch (...) {
                    failure = std::current_exception();
                }
                QMetaObject::invokeMethod(
                    q,
                    [this, failure, then, failed] {
                        worker.join();
                        try {
                            if (failure)
                                std::rethrow_exception(failure);
                            then();
                        } catch (const RunTimeError& e) {
                            failed(e);
                        } catch (const std::exception& e) {
                            failed(RunTimeError(RunTimeError::DeviceIo,
                                                QString::fromLocal8Bit(e.what())));
                        }
                    },
                    Qt::QueuedConnection);
            });
    }

    void end() {
        packing = sending = busy = false;
        Q_EMIT q->finished();
    }

    // A staging copy left behind could fill the disk the answers go to.
    void packFailed(const RunTimeError& e, bool staged) {
        if (staged) {
            try {
                removeTree(request.paper.stagingFolder());
            } catch (const RunTimeError&) {
            }
        }
        outcome.packError = e;
        end();
    }

    // On a worker thread: the staging folder made anew with a copy of the
    // paper folder, all but the database.
    void stage() {
        const UploadRequest& r = request;
        QStringList leaveOut;
        const QString database = databaseInPaper(r);
        if (!database.isEmpty()) {
            for (const char* suffix : {"", "-journal", "-wal", "-shm"})
                leaveOut << database + QLatin1String(suffix);
        }
        removeTree(r.paper.stagingFolder());
        // Room for the copy and the archive, which is at most about as large.
        requireFreeSpace(r.paper.root, 2 * treeSize(r.paperFolder) + kFreeSpaceMargin);
        makePrivateFolder(r.paper.stagingFolder());
        unreadable.clear();
        copyFolder(r.paperFolder, r.paper.copyFolder(), leaveOut, &unreadable);
    }

    // Back on the connection's thread: the database between two of its
    // updates, then the packer.
    void staged() {
        const UploadRequest& r = request;
        const QString database = databaseInPaper(r);
        if (!database.isEmpty()) {
            const QString from = QDir(r.paperFolder).filePath(database);
            const QString to = QDir(r.paper.copyFolder()).filePath(database);
            QStringList faults;
            try {
                if (r.database) {
                    // Its log checkpointed, the copy in rollback-journal mode,
                    // checked and marked through this connection: no key
                    // derivation on the UI thread.
                    r.database->saveCopy(to, [&] {
                        faults = r.database->damage(QStringLiteral("copy"));
                        if (faults.isEmpty() && r.submission)
                            ExamStore(*r.database).setAttachedCopySubmitted();
                    });
                } else {
                    // Closed: nobody writes it, and a closed paper is one file.
                    copyFileConsistent(from, to);
                    const std::unique_ptr<Database> copy =
                        Database::open(to, settings::databaseKey());
                    faults = copy->damage();
                    if (faults.isEmpty() && r.submission)
                        ExamStore(*copy).setSubmitted();
                }
            } catch (const RunTimeError& e) {
                if (!isDamage(e))
                    throw;
                faults = {e.description()};
            }
            requireSound(faults);
        }
        if (!packer->start(r.paper.copyFolder(), r.paper.archive()))
            throw RunTimeError(RunTimeError::FileInUse,
                               QStringLiteral("试卷正在打包：%1").arg(r.paper.archive()));
    }

    // The archive must be a zip holding this paper's database before it may
    // replace the last good copy on the server.
    void checkArchive() {
        const UploadRequest& r = request;
        const QString database = databaseInPaper(r);
        const QString archive = r.paper.archive();
        const QList<QByteArray> names = zipEntryNames(archive);
        if (!database.isEmpty()) {
            const QByteArray expected = QFile::encodeName(r.paper.id + u'/' + database);
            if (!names.contains(expected))
                throw RunTimeError(RunTimeError::FileNotFound,
                                   QStringLiteral("%1 中没有考试数据库 %2")
                                       .arg(archive, QFile::decodeName(expected)));
        }
        outcome.archiveSize = QFileInfo(archive).size();
    }

    // The receipt names the bytes that are sent: hashed before the send,
    // from the archive nobody writes any more.
    void hashAndSend() {
        offThread([this] { sha256 = fileSha256Hex(request.paper.archive()); },
                  [this] {
                      outcome.sha256 = sha256;
                      send();
                  });
    }

    // Only once the server holds the archive, and off the UI thread: the
    // sync can wait for the disk to take the copy just packed. A receipt
    // that cannot be written leaves the upload confirmed.
    void writeReceiptAndEnd() {
        const UploadRequest& r = request;
        UploadReceipt receipt;
        receipt.time = r.clock ? r.clock->now() : QDateTime::currentDateTime();
        receipt.sha256 = outcome.sha256;
        receipt.size = outcome.archiveSize;
        receipt.submission = r.submission;
        offThread([this, receipt] { appendReceipt(request.paperFolder, receipt); },
                  [this] { end(); },
                  [this](const RunTimeError& e) {
                      outcome.receiptError = e;
                      end();
                  });
    }

    void send() {
        const UploadRequest& r = request;
        try {
            outcome.send = ServerTransfer::paperSend(r.party, r.paper.archive());
            Q_EMIT q->progress(-1);
            sending = true;
            ServerTransfer::send(channel, r.serverIp, outcome.send);
        } catch (const RunTimeError& e) {
            outcome.sendError = e;
            end();
        }
    }
};

PaperUploadCore::PaperUploadCore(FtpChannel& channel, QObject* parent)
    : QObject(parent), d(std::make_unique<Impl>(this, channel)) {
    d->packer = new PaperPacker(this);
    connect(d->packer, &PaperPacker::progress, this, [this](qint64 done, qint64 total) {
        Q_EMIT progress(total > 0 ? int(done * 100 / total) : 100);
    });
    connect(d->packer, &PaperPacker::finished, this,
            [this](bool ok, int number, const QString& error) {
                if (!d->busy)
                    return;
                try {
                    if (!ok)
                        throw RunTimeError(number, error);
                    d->checkArchive();
                } catch (const RunTimeError& e) {
                    d->packFailed(e, true);
                    return;
                }
                d->packing = false;
                // An address of blanks alone names no server either.
                const QString& ip = d->request.serverIp;
                if (!ServerTransfer::sortsAfterBlank(ip) || ip.trimmed().isEmpty()) {
                    d->end();
                    return;
                }
                d->hashAndSend();
            });
    connect(&channel, &FtpChannel::finished, this, [this](const TransferResult& result) {
        // Only this upload's own send decides; a notice on the same channel does not.
        if (!d->sending || !(result.job == d->outcome.send))
            return;
        UploadOutcome& o = d->outcome;
        o.sent = true;
        o.confirmed = result.completed;
        d->sending = false;
        if (o.confirmed) {
            d->writeReceiptAndEnd();
            return;
        }
        o.responseCode = result.responseCode;
        o.responseInfo = result.responseInfo;
        o.failedCommand = result.failedCommand;
        d->end();
    });
}

PaperUploadCore::~PaperUploadCore() = default;

bool PaperUploadCore::busy() const {
    return d->busy;
}

bool PaperUploadCore::packing() const {
    return d->packing;
}

const UploadOutcome& PaperUploadCore::outcome() const {
    return d->outcome;
}

bool PaperUploadCore::start(const UploadRequest& request) {
    if (d->busy)
        return false;
    d->busy = d->packing = true;
    d->request = request;
    d->outcome = UploadOutcome{};
    try {
        request.paper.checkId();
    } catch (const RunTimeError& e) {
        // Reported after start() returns, as every other ending.
        QMetaObject::invokeMethod(
            this, [this, e] { d->packFailed(e, false); }, Qt::QueuedConnection);
        return true;
    }

    Q_EMIT progress(0);
    d->offThread([this] { d->stage(); },
                 [this] {
                     d->outcome.unreadable = d->unreadable;
                     d->staged();
                 });
    return true;
}

} // namespace lumora
