#include "single_instance.h"

#include "settings.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumora {
namespace {

// Opens the lock file, creating it readable by everyone; -1 when it cannot
// be used (folder missing or not writable, or a file we may not read).
int openLockFile(const QByteArray& path) {
    int fd = ::open(path.constData(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) {
        ::fchmod(fd, 0644); // whatever the umask: every user must be able to open it
        return fd;
    }
    if (errno != EEXIST)
        return -1;
    fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

SingleInstance::SingleInstance(const QString& sharedFolder, const QString& fallbackFolder,
                               const QString& name) {
    if (tryFolder(sharedFolder, name))
        return;
    if (!tryFolder(fallbackFolder.isEmpty() ? runtimeFolder() : fallbackFolder, name))
        // No lock can be had at all: better one unchecked copy than no exam.
        acquired_ = true;
}

SingleInstance::~SingleInstance() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool SingleInstance::tryFolder(const QString& folder, const QString& name) {
    if (folder.isEmpty() || !QDir(folder).exists())
        return false;
    const QString path = QDir(folder).filePath(name + QStringLiteral(".lock"));
    const int fd = openLockFile(QFile::encodeName(path));
    if (fd < 0)
        return false;
    fd_ = fd;
    path_ = path;
    acquired_ = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    return true;
}

} // namespace lumora
