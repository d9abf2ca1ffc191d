/*
 * Reads and copies the files a description names through POSIX calls, so the checks and the read
 * concern the same open file. openSource opens without following a final symbolic link and without
 * blocking. It then uses fstat on that descriptor to require a regular file within the cap.
 * readPieces reads in 64 KiB pieces and counts bytes again in case the file grows. Source failures
 * throw SourceError; copySourceFile's target failures are PaperError.
 */
#include "source_file.h"

#include "texts.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumora::paper {
namespace {

[[noreturn]] void refuse(const QString& where, const QString& path, const QString& why) {
    // An empty where drops the prefix, leaving only "cannot read 'x' (…)".
    throw SourceError((where.isEmpty() ? QString() : where + QStringLiteral(": ")) +
                      Texts::tr("cannot read '%1' (%2)").arg(path, why));
}

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Opens `path` for reading when it is a regular file of at most `cap` bytes;
// never blocks on a FIFO.
int openSource(const QString& path, const QString& where, qint64 cap) {
    // A link could carry any file of this machine (/etc/shadow) to every workstation.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    // O_NOFOLLOW makes open fail with ELOOP when the last path component is a link, which is
    // reported as a symbolic link.
    if (fd < 0)
        refuse(where, path, errno == ELOOP ? Texts::tr("a symbolic link") : systemError(errno));
    struct stat st;
    // The type comes from the open descriptor, so the file cannot be swapped between this check
    // and the read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        refuse(where, path, Texts::tr("not a regular file"));
    }
    if (st.st_size > cap) {
        ::close(fd);
        // cap >> 20 shows whole megabytes rounded down; the default 256 << 20 shows 256.
        refuse(where, path, Texts::tr("larger than %1 MB").arg(cap >> 20));
    }
    return fd;
}

// Reads the file in pieces, handing each to `take`; stops past the cap.
template <typename Take>
void readPieces(int fd, const QString& path, const QString& where, qint64 cap, Take take) {
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), size_t(buffer.size()));
        // A read interrupted by a signal is retried.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // errno is saved before close can change it.
            const int error = errno;
            ::close(fd);
            refuse(where, path, systemError(error));
        }
        if (n == 0)
            break;
        total += n;
        // A second count catches a file that grows past the cap after fstat; the piece that
        // crosses the cap is not handed on.
        if (total > cap) {
            ::close(fd);
            refuse(where, path, Texts::tr("larger than %1 MB").arg(cap >> 20));
        }
        take(buffer.constData(), qint64(n));
    }
    ::close(fd);
}

} // namespace

QByteArray readSourceFile(const QString& path, const QString& where, qint64 cap) {
    const int fd = openSource(path, where, cap);
    QByteArray bytes;
    readPieces(fd, path, where, cap, [&](const char* data, qint64 n) { bytes.append(data, n); });
    return bytes;
}

void copySourceFile(const QString& from, const QString& to, const QString& where, qint64 cap) {
    const int fd = openSource(from, where, cap);
    // QSaveFile writes to a temporary file and replaces to only on commit, so a failed copy leaves
    // the old target in place.
    QSaveFile target(to);
    if (!target.open(QIODevice::WriteOnly)) {
        ::close(fd);
        throw PaperError(Texts::tr("cannot write '%1' (%2)").arg(to, target.errorString()));
    }
    bool written = true;
    readPieces(fd, from, where, cap, [&](const char* data, qint64 n) {
        // After a short write, later pieces are still read, so the cap and read errors are still
        // checked, but nothing more is written.
        written = written && target.write(data, n) == n;
    });
    // readPieces has already closed the descriptor by this point.
    if (!written || !target.commit())
        throw PaperError(Texts::tr("cannot write '%1' (%2)").arg(to, target.errorString()));
}

} // namespace lumora::paper
