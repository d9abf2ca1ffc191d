#include "questions/practical/result_file.h"

#include "platform/folder_copy.h"
#include "platform/run_time_error.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumora {
namespace {

RunTimeError lastError(const QString& path) {
    return errnoError(errno, path);
}

} // namespace

void replaceFileAtomically(const QString& source, const QString& target) {
    // Without O_NONBLOCK the open of a FIFO waits for a writer, and the UI
    // thread with it; only a regular file is copied (a pipe or a device may
    // block or never end).
    const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (in < 0)
        throw lastError(source);
    const auto closeIn = qScopeGuard([in] { ::close(in); });
    struct stat st {};
    if (::fstat(in, &st) != 0)
        throw lastError(source);
    if (!S_ISREG(st.st_mode))
        throw RunTimeError(RunTimeError::FileAccess, source);

    const QFileInfo info(target);
    QByteArray temp = QFile::encodeName(info.absolutePath()) + '/' +
                      temporaryCopyTemplate(QFile::encodeName(info.fileName()));
    int out = ::mkostemp(temp.data(), O_CLOEXEC);
    if (out < 0)
        throw lastError(target);
    bool renamed = false;
    const auto cleanUp = qScopeGuard([&] {
        if (out >= 0)
            ::close(out);
        if (!renamed)
            ::unlink(temp.constData());
    });

    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw lastError(source);
        }
        if (n == 0)
            break;
        writeAll(out, QByteArrayView(buffer, n), target);
    }
    // The file the student hands in is readable like the rest of the paper.
    if (::fchmod(out, 0644) != 0 || ::fsync(out) != 0)
        throw lastError(target);
    const int fd = out;
    out = -1;
    if (::close(fd) != 0)
        throw lastError(target);
    if (::rename(temp.constData(), QFile::encodeName(target).constData()) != 0)
        throw lastError(target);
    renamed = true;
    // The rename itself reaches the disk with its folder.
    syncFolderOf(target);
}

QString resultExtension(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    QString ext = dot < 0 ? name : name.mid(dot + 1);
    return ext.remove(QLatin1Char(' '));
}

} // namespace lumora
