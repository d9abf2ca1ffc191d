/*
 * Mirrors an exam server folder into RoomState using inotify. start opens a non-blocking inotify
 * descriptor, hooks a QSocketNotifier to readEvents and rebuilds everything with rescanAll. Each
 * subfolder of the server folder is a class folder; it is watched and listed, and folders_ maps
 * each watch descriptor to its path and class folder. Every entry goes through updateFile, which
 * classifies it by name and puts it into the state or removes it, and emits paperArrived for
 * archives. readEvents drains the queue, updates single names, rescans on overflow and emits
 * changed once per batch.
 */
#include "folder_watch.h"

#include <QDir>
#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumora::monitor {
namespace {

// IN_CLOSE_WRITE and IN_MOVED_TO mark finished files, and IN_MOVED_FROM and IN_DELETE mark
// vanished ones. IN_ONLYDIR and IN_DONT_FOLLOW refuse to watch anything but a real folder.
constexpr uint32_t FileEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE |
                                IN_CREATE | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

// Seconds and nanoseconds become milliseconds: 10 s and 345678901 ns give 10345.
QDateTime modifiedTime(const struct stat& st) {
    return QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 +
                                          st.st_mtim.tv_nsec / 1000000);
}

} // namespace

// cleanPath drops a trailing slash, as in "/srv/ftp/" becoming "/srv/ftp". Without it, the
// equality with folder.path in updateFile would not hold.
FolderWatch::FolderWatch(QString serverDir, QString room, RoomState& state, QObject* parent)
    : QObject(parent), serverDir_(QFile::encodeName(QDir::cleanPath(serverDir))),
      room_(std::move(room)), state_(state) {}

// Closing the descriptor ends all of its watches.
FolderWatch::~FolderWatch() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool FolderWatch::start(QString* error) {
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // This add only proves the folder can be watched. rescanAll adds the same folder again and
    // records it in folders_.
    if (::inotify_add_watch(fd_, serverDir_.constData(), FileEvents) < 0) {
        *error = QStringLiteral("%1: %2").arg(QFile::decodeName(serverDir_),
                                              QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &FolderWatch::readEvents);
    rescanAll();
    return true;
}

void FolderWatch::watchFolder(const QByteArray& path, const QString& classFolder) {
    // Watched before it is listed, so nothing written in between is missed.
    const int wd = ::inotify_add_watch(fd_, path.constData(), FileEvents);
    // A folder that vanished or cannot be watched is skipped, and its files are not listed.
    if (wd < 0)
        return;
    const Folder folder{path, classFolder};
    folders_.insert(wd, folder);
    scan(folder);
}

// Every watch is dropped and the tree is rebuilt from the server folder down. This is the recovery
// path after lost events.
void FolderWatch::rescanAll() {
    for (const int wd : folders_.keys())
        ::inotify_rm_watch(fd_, wd);
    folders_.clear();
    watchFolder(serverDir_, QString());
}

void FolderWatch::scan(const Folder& folder) {
    DIR* dir = ::opendir(folder.path.constData());
    if (!dir)
        return;
    while (const dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            updateFile(folder, QByteArray(e->d_name));
    }
    ::closedir(dir);
}

// lstat does not follow links, so a symbolic link is not regular and gets removed. A failing lstat
// means the name is gone.
void FolderWatch::updateFile(const Folder& folder, const QByteArray& raw) {
    const QByteArray path = folder.path + '/' + raw;
    const QString name = collect::decodeServerName(raw);
    struct stat st;
    if (::lstat(path.constData(), &st) != 0) {
        state_.remove(room_, folder.classFolder, name);
        return;
    }
    if (S_ISDIR(st.st_mode)) {
        // Class folders are one level below the server folder, no deeper.
        if (folder.classFolder.isEmpty() && folder.path == serverDir_)
            watchFolder(path, name);
        return;
    }
    const collect::ServerFileName parsed = collect::parseServerFileName(name);
    // Non-regular files, unrecognised names and partial archives are kept out of the state. A file
    // renamed over one of them therefore drops the old entry.
    if (!S_ISREG(st.st_mode) || parsed.kind == FileKind::Other ||
        parsed.kind == FileKind::PartialArchive) {
        state_.remove(room_, folder.classFolder, name);
        return;
    }
    ServerFile file;
    file.kind = parsed.kind;
    file.room = room_;
    file.classFolder = folder.classFolder;
    file.name = name;
    file.studentNo = parsed.studentNo;
    file.host = parsed.host;
    file.size = st.st_size;
    file.modified = modifiedTime(st);
    file.rawPath = path;
    // Only names that noticeFromName accepts get the notice's location, time and a readNotice
    // call.
    if (collect::noticeFromName(name, file.notice)) {
        file.notice.room = room_;
        file.notice.classFolder = folder.classFolder;
        file.notice.path = collect::decodeServerName(path);
        file.notice.rawPath = path;
        file.notice.modified = file.modified;
        collect::readNotice(file.notice);
    }
    // Stored before the signal, so handlers of paperArrived already find the file in the state.
    state_.put(file);
    if (file.kind == FileKind::Archive)
        Q_EMIT paperArrived(file);
}

void FolderWatch::readEvents() {
    alignas(inotify_event) char buffer[64 * 1024];
    bool any = false;
    for (;;) {
        // The descriptor is non-blocking, so the loop ends when read returns -1 once the queue is
        // empty.
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n <= 0)
            break;
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            // The offset moves on before the event is handled, so every continue below still
            // reaches the next event.
            at += ssize_t(sizeof(inotify_event) + e->len);
            any = true;
            if (e->mask & IN_Q_OVERFLOW) {
                // Events were lost: read everything again.
                rescanAll();
                continue;
            }
            const auto it = folders_.find(e->wd);
            if (it == folders_.end())
                continue;
            // The folder was deleted or its watch removed, so everything recorded under its class
            // folder goes.
            if (e->mask & IN_IGNORED) {
                state_.removeFolder(room_, it->classFolder);
                folders_.erase(it);
                continue;
            }
            // An event with no name concerns the watched folder itself, not an entry in it.
            if (e->len == 0)
                continue;
            // A file only being created is not complete yet; its close or
            // rename follows. A folder is watched at once.
            if ((e->mask & IN_CREATE) && !(e->mask & IN_ISDIR))
                continue;
            // The name is padded with NUL bytes. QByteArray from a const char* stops at the first
            // one.
            updateFile(*it, QByteArray(e->name));
        }
    }
    // Emitted once per drained batch, not once per event.
    if (any)
        Q_EMIT changed();
}

} // namespace lumora::monitor
