/*
 * Keeps an append-only log of upload receipts in the paper folder and reads back the newest valid
 * one. Each receipt is one text line holding a timestamp, a short code, the archive size, its
 * SHA-256 hex and its kind. Hashes come from OpenSSL over the file, read in 1 MiB pread chunks.
 * appendReceipt guards against a torn last line, flushes with fdatasync and syncs the folder when
 * it creates the log. lastReceipt reads only the tail and skips lines that do not parse, so a
 * damaged line falls back to an earlier one.
 */
#include "upload_receipt.h"

#include "platform/clock.h"
#include "platform/folder_copy.h"
#include "platform/run_time_error.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>

#include <openssl/evp.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace lumora {

namespace {

const QString kLogName = QStringLiteral("upload-receipts.log");
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
const QString kSubmission = QStringLiteral("submission");
const QString kUpload = QStringLiteral("upload");
// The tail read for the last receipt: many lines, whatever grew before it.
constexpr qint64 kTailBytes = 64 << 10;

bool isSha256Hex(QByteArrayView hex) {
    if (hex.size() != 64)
        return false;
    for (const char c : hex) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

std::optional<UploadReceipt> parseLine(const QString& line) {
    // date, time, code, size, sha256, kind
    const QStringList f = line.split(u' ', Qt::SkipEmptyParts);
    if (f.size() != 6)
        return std::nullopt;
    UploadReceipt r;
    r.time = QDateTime::fromString(f[0] + u' ' + f[1], kTimeFormat);
    r.sha256 = f[4].toLatin1();
    bool number = false;
    r.size = f[3].toLongLong(&number);
    r.submission = f[5] == kSubmission;
    // The code column must equal the code recomputed from the hash, so damage to either rejects
    // the line, and the kind must be exactly "submission" or "upload".
    if (!r.time.isValid() || !isSha256Hex(r.sha256) || !number || r.size < 0 || f[2] != r.code() ||
        (!r.submission && f[5] != kUpload))
        return std::nullopt;
    return r;
}

} // namespace

QString UploadReceipt::code() const {
    return receiptCode(sha256);
}

QString receiptCode(const QByteArray& sha256Hex) {
    // For example, hex starting "3fa9c01b" gives "3fa9-c01b"; fewer than 8 characters give an
    // empty code.
    if (sha256Hex.size() < 8)
        return QString();
    const QString digits = QString::fromLatin1(sha256Hex.left(8)).toLower();
    return digits.left(4) + u'-' + digits.mid(4);
}

QByteArray fileSha256Hex(int fd) {
    // OpenSSL's SHA-256 uses the processor's SHA instructions where there are
    // any: several times the speed of a portable one on large archives.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
        return QByteArray();
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    // pread reads at an explicit offset without moving the file position; EINTR retries the same
    // offset, and a read of 0 ends the loop at end of file.
    for (off_t offset = 0;;) {
        const ssize_t n = ::pread(fd, buffer.data(), size_t(buffer.size()), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return QByteArray();
        if (n == 0)
            break;
        if (EVP_DigestUpdate(ctx.get(), buffer.constData(), size_t(n)) != 1)
            return QByteArray();
        offset += n;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest, &size) != 1)
        return QByteArray();
    return QByteArray(reinterpret_cast<const char*>(digest), int(size)).toHex();
}

QByteArray fileSha256Hex(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw errnoError(errno, path);
    const auto closing = qScopeGuard([fd] { ::close(fd); });
    // errno is cleared so that a failure inside OpenSSL that sets no errno is reported as EIO.
    errno = 0;
    const QByteArray hex = fileSha256Hex(fd);
    if (hex.isEmpty())
        throw errnoError(errno ? errno : EIO, path);
    return hex;
}

QString receiptLogPath(const QString& paperFolder) {
    return QDir(paperFolder).filePath(kLogName);
}

void appendReceipt(const QString& paperFolder, const UploadReceipt& receipt) {
    const QString path = receiptLogPath(paperFolder);
    const QByteArray native = QFile::encodeName(path);
    bool created = true;
    // O_EXCL tells whether this call created the log. An existing log is reopened read-write so
    // that its last byte can be checked.
    int fd = ::open(native.constData(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && errno == EEXIST) {
        created = false;
        fd = ::open(native.constData(), O_RDWR | O_APPEND | O_CLOEXEC);
    }
    if (fd < 0)
        throw errnoError(errno, path);
    bool closed = false;
    const auto closing = qScopeGuard([&] {
        if (!closed)
            ::close(fd);
    });

    QByteArray line =
        QStringLiteral("%1 %2 %3 %4 %5\n")
            .arg(isoDateTime(receipt.time), receipt.code())
            .arg(receipt.size)
            .arg(QString::fromLatin1(receipt.sha256), receipt.submission ? kSubmission : kUpload)
            .toUtf8();
    // A line torn by a power cut ends where this one would begin.
    struct stat st {};
    // For example, a log ending in "...upload" with no newline gets one before the new line, so
    // the torn line stays on its own and fails to parse.
    if (!created && ::fstat(fd, &st) == 0 && st.st_size > 0) {
        char last = '\n';
        if (::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n')
            line.prepend('\n');
    }
    writeAll(fd, line, path);
    if (::fdatasync(fd) != 0)
        throw errnoError(errno, path);
    // This is set before close so the guard never closes the descriptor a second time, even when
    // close fails.
    closed = true;
    if (::close(fd) != 0)
        throw errnoError(errno, path);
    // Only a new file adds a folder entry that needs to be made durable.
    if (created)
        syncFolderOf(path);
}

std::optional<UploadReceipt> lastReceipt(const QString& paperFolder) {
    QFile log(receiptLogPath(paperFolder));
    if (!log.open(QIODevice::ReadOnly))
        return std::nullopt;
    // For a larger log only the last 64 KiB are read, so the first piece may begin mid-line.
    if (log.size() > kTailBytes && !log.seek(log.size() - kTailBytes))
        return std::nullopt;
    const QList<QByteArray> lines = log.readAll().split('\n');
    // Lines are tried newest first; the empty piece after the final newline parses to nothing and
    // is passed over.
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        if (auto receipt = parseLine(QString::fromUtf8(*it).trimmed()))
            return receipt;
    }
    return std::nullopt;
}

} // namespace lumora
