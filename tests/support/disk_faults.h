#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumora::test {

// A small tmpfs mounted at `folder` for as long as it lives: a disk that
// fills up. Needs root (CI runs as root); mounted() is false otherwise.
class SmallDisk {
public:
    SmallDisk(const QString& folder, qint64 bytes) : folder_(QFile::encodeName(folder)) {
        QDir().mkpath(folder);
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
        mounted_ = ::mount("tmpfs", folder_.constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                           options.constData()) == 0;
    }
    ~SmallDisk() {
        if (mounted_)
            ::umount2(folder_.constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool mounted() const { return mounted_; }

private:
    QByteArray folder_;
    bool mounted_ = false;
};

// A file below `parent` whose full path is longer than PATH_MAX, made one
// folder at a time relative to the last; returns the first folder's name.
inline QString makeTooDeepFile(const QString& parent) {
    const QByteArray segment(200, 'd');
    int fd = ::open(QFile::encodeName(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int depth = 0; fd >= 0 && depth < 24; ++depth) {
        ::mkdirat(fd, segment.constData(), 0755);
        const int next = ::openat(fd, segment.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = next;
    }
    if (fd < 0)
        return QString();
    const int file = ::openat(fd, "deep.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (file >= 0) {
        (void)::write(file, "deep", 4);
        ::close(file);
    }
    ::close(fd);
    return QString::fromLatin1(segment);
}

// The bytes of the file at a path given as bytes (a name that is not UTF-8
// does not survive a QString); empty when it cannot be read.
inline QByteArray readRawPath(const QByteArray& path) {
    QByteArray bytes;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return bytes;
    char buffer[65536];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, n);
    ::close(fd);
    return bytes;
}

// Deletes a tree that may hold paths longer than PATH_MAX.
inline void removeDeepTree(const QString& path) {
    QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), path});
}

} // namespace lumora::test
