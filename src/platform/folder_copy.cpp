/*
 * Copies, sizes and deletes folder trees with std::filesystem and raw POSIX calls, turning every
 * std::error_code or errno into an errnoError exception that carries the path as display text.
 * copyFolder builds a CopyRun with the cleaned leave-out set and recurses through
 * CopyRun::copyInto. That method dispatches each entry by its symlink_status: to folder creation,
 * to copyRegularFile (open, copyBytes through writeAll, then permissions and modification time),
 * or to a recreated link. The temporary-copy name rule is shared: copyInto skips such names and
 * removeTemporaryCopies deletes them. copyFileConsistent reuses copyRegularFile for one file and
 * then deletes its journal companions.
 */
#include "folder_copy.h"

#include "run_time_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <memory>

#include <cctype>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace lumora {

namespace fs = std::filesystem;

namespace {

// Paths travel as the bytes QFile::encodeName gives, so names that are invalid in the locale still
// reach the system unchanged; display turns them back only for messages.
fs::path native(const QString& path) {
    return fs::path(QFile::encodeName(path).toStdString());
}

QString display(const fs::path& path) {
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

// Treats the error_code's numeric value as the errno number for errnoError.
[[noreturn]] void fail(const std::error_code& ec, const fs::path& path) {
    throw errnoError(ec.value(), display(path));
}

// Used after every non-throwing filesystem call: it does nothing on success and otherwise throws
// for `path`.
void check(const std::error_code& ec, const fs::path& path) {
    if (ec)
        fail(ec, path);
}

[[noreturn]] void failErrno(int err, const fs::path& path) {
    throw errnoError(err, display(path));
}

// A descriptor closed on every path out.
struct Fd {
    // -1 means nothing to close; code that closes the descriptor itself sets this back to -1
    // first, so the destructor never closes it a second time.
    int fd = -1;
    ~Fd() {
        if (fd >= 0)
            ::close(fd);
    }
};

// O_NOFOLLOW makes the open fail with ELOOP on a symbolic link, so a link put in place after the
// entry's kind was checked is not read through; ELOOP counts as unreadable in copyInto.
int openForReading(const fs::path& path) {
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
}

// The bytes of `in` (the file `from`) into a new file `to`, with read and
// write: a short write or ENOSPC is reported as what it is (61), never as a
// read fault.
void copyBytes(const Fd& in, const fs::path& from, const fs::path& to) {
    // O_EXCL: the target was removed just before, so an entry that reappears in between makes the
    // copy fail instead of being written through. Mode 0600 keeps the file private until
    // copyRegularFile sets the real permissions.
    Fd out{::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)};
    if (out.fd < 0)
        failErrno(errno, to);
    // Sized by the file and left unfilled: a paper holds thousands of small
    // files, and zeroing a megabyte for each was most of a copy's time.
    struct stat st {};
    // A failed fstat or a negative size counts as 0.
    const qint64 known = ::fstat(in.fd, &st) == 0 && st.st_size >= 0 ? qint64(st.st_size) : 0;
    // Example: a 100-byte file gets 4096 bytes of buffer, a 10000-byte file 10001, and a 5 MB file
    // the 1 MiB ceiling.
    const std::size_t size = std::size_t(std::clamp<qint64>(known + 1, 4096, 1 << 20));
    const auto buffer = std::make_unique_for_overwrite<char[]>(size);
    for (;;) {
        const ssize_t n = ::read(in.fd, buffer.get(), size);
        // A read interrupted by a signal is retried, not reported.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            failErrno(errno, from);
        if (n == 0)
            break;
        // writeAll throws on any write failure; the destructor of `out` then closes the
        // descriptor, and copyRegularFile removes the partial file.
        writeAll(out.fd, QByteArrayView(buffer.get(), n), display(to));
    }
    // The descriptor is taken out of `out` before closing, so the destructor cannot close it
    // again, and a failing close is still reported.
    const int fd = out.fd;
    out.fd = -1;
    if (::close(fd) != 0)
        failErrno(errno, to);
}

// Replaces `to` (any kind but a folder) by a copy of the regular file `from`,
// open as `in`.
void copyRegularFile(const Fd& in, const fs::path& from, const fs::path& to, fs::perms perms) {
    std::error_code ec;
    fs::remove(to, ec); // also a read-only file: only the folder must be writable
    // A missing target is the usual case and no error.
    if (ec && ec != std::errc::no_such_file_or_directory)
        fail(ec, to);
    // Any failure while copying removes the partial target before the exception goes on, so no
    // half-written file stays under the final name.
    try {
        copyBytes(in, from, to);
    } catch (...) {
        fs::remove(to, ec);
        throw;
    }
    // Set only after the data is in: the bytes went through the 0600 descriptor, so even a
    // read-only source gets its contents copied.
    fs::permissions(to, perms, ec);
    check(ec, to);
    // The time is read from the source path, not from the open descriptor.
    const auto modified = fs::last_write_time(from, ec);
    check(ec, from);
    fs::last_write_time(to, modified, ec);
    check(ec, to);
}

// What this process may not read, as opposed to a fault of the disk.
bool unreadableError(int err) {
    // ENAMETOOLONG comes from the PATH_MAX test in copyInto, and ELOOP from O_NOFOLLOW meeting a
    // link.
    return err == EACCES || err == EPERM || err == ENAMETOOLONG || err == ELOOP;
}

// The state of one copyFolder call, shared by every level of copyInto: the cleaned relative paths
// to leave out, and the optional list that collects unreadable entries.
struct CopyRun {
    QSet<QString> leaveOut;
    QStringList* unreadable = nullptr;

    // True when the entry is to be passed over and has been listed.
    bool passOver(int err, const QString& inner) const {
        // Without a list every error is a failure; with one, disk faults such as EIO are still
        // failures.
        if (!unreadable || !unreadableError(err))
            return false;
        unreadable->append(inner);
        return true;
    }

    void copyInto(const fs::path& from, const fs::path& to, const QString& relative);
};

// The template and isTemporaryCopy both depend on this exact layout: name, then the marker, then
// six random characters.
constexpr QByteArrayView kTemporaryMark(".lumora-");
constexpr int kTemporaryRandom = 6;

} // namespace

QByteArray temporaryCopyTemplate(const QByteArray& name) {
    // Example: "paper.db" gives ".paper.db.lumora-XXXXXX".
    return '.' + name + kTemporaryMark.toByteArray() + QByteArray(kTemporaryRandom, 'X');
}

bool isTemporaryCopy(QByteArrayView name) {
    // The tail is 8 marker characters plus 6, so 14; the name needs two more, the leading dot and
    // at least one name character. ".a.lumora-Q1w2E3" (16) passes, ".lumora-Q1w2E3" (14) does not.
    const qsizetype tail = kTemporaryMark.size() + kTemporaryRandom;
    if (name.size() < 2 + tail || name.front() != '.')
        return false;
    if (name.sliced(name.size() - tail, kTemporaryMark.size()) != kTemporaryMark)
        return false;
    // Only letters and digits pass; a template never filled in, ending in "XXXXXX", passes too.
    for (const char c : name.last(kTemporaryRandom))
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return false;
    return true;
}

QStringList removeTemporaryCopies(const QString& folder) {
    QStringList removed;
    std::error_code ec;
    // Folders it may not enter are skipped, and any iteration error ends the walk, so whatever was
    // removed so far is returned.
    fs::recursive_directory_iterator it(native(folder),
                                        fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!isTemporaryCopy(QByteArrayView(it->path().filename().native())))
            continue;
        std::error_code kind;
        // is_regular_file follows links, so the is_symlink test is what leaves a link with such a
        // name alone; errors in either test are ignored.
        if (!it->is_regular_file(kind) || it->is_symlink(kind))
            continue;
        std::error_code gone;
        // A file that cannot be removed stays and is not reported.
        if (fs::remove(it->path(), gone))
            removed << display(it->path());
    }
    return removed;
}

namespace {

// `relative` is the path of `from` below the copy's root (empty at the top), and it names entries
// for leaveOut and the unreadable list.
void CopyRun::copyInto(const fs::path& from, const fs::path& to, const QString& relative) {
    std::error_code ec;
    fs::directory_iterator it(from, ec);
    check(ec, from);
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path source = it->path();
        const fs::path target = to / source.filename();
        const QString name = display(source.filename());
        // Example: entry "img" under "a/b" becomes "a/b/img", the spelling QDir::cleanPath gives,
        // so "./a/b/img" in leaveOut matches too.
        const QString inner = relative.isEmpty() ? name : relative + u'/' + name;
        if (leaveOut.contains(inner) || isTemporaryCopy(QByteArrayView(source.filename().native())))
            continue;
        // The copy's own path may be the one too long for the system.
        if ((source.native().size() >= PATH_MAX || target.native().size() >= PATH_MAX) &&
            passOver(ENAMETOOLONG, inner))
            continue;
        // symlink_status, so a link is copied as a link and never followed to its target.
        const fs::file_status status = fs::symlink_status(source, ec);
        // passOver is tried first; when it declines, check turns the same error into a failure.
        if (ec && passOver(ec.value(), inner))
            continue;
        check(ec, source);
        switch (status.type()) {
        case fs::file_type::directory: {
            // Readable at all? Otherwise it is left out whole.
            fs::directory_iterator probe(source, ec);
            if (ec && passOver(ec.value(), inner))
                break;
            check(ec, source);
            // Writable while it is filled; its own permissions come last.
            fs::create_directory(target, ec);
            check(ec, target);
            // Owner rights are added so the subtree can be written even when the source folder is
            // read-only.
            fs::permissions(target, fs::perms::owner_all, fs::perm_options::add, ec);
            check(ec, target);
            copyInto(source, target, inner);
            // The source's own bits are set only now: a read-only folder set earlier would block
            // its own children.
            fs::permissions(target, status.permissions(), ec);
            check(ec, target);
            break;
        }
        case fs::file_type::regular: {
            // The open itself decides readability, not an earlier permission check.
            const Fd in{openForReading(source)};
            if (in.fd < 0) {
                // errno is saved first, because passOver may change it.
                const int err = errno;
                if (passOver(err, inner))
                    break;
                failErrno(err, source);
            }
            copyRegularFile(in, source, target, status.permissions());
            break;
        }
        case fs::file_type::symlink: {
            const fs::path link = fs::read_symlink(source, ec);
            if (ec && passOver(ec.value(), inner))
                break;
            check(ec, source);
            // The result is ignored: usually nothing is there, and whatever remains in the way
            // makes create_symlink fail below.
            fs::remove(target, ec);
            // The link text is copied as read, so a relative link resolves relative to its place
            // in the copy.
            fs::create_symlink(link, target, ec);
            check(ec, target);
            break;
        }
        // Pipes, sockets and devices are left out without being listed.
        default:
            break;
        }
    }
    // ec here holds the result of the last increment, so an error while listing `from` becomes a
    // failure.
    check(ec, from);
}

// Goes depth first and uses symlink_status, so a link is removed itself and its target is never
// touched.
void removeTreeAt(const fs::path& path) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    // Returns before check, since a missing path also comes with an error code.
    if (status.type() == fs::file_type::not_found)
        return;
    check(ec, path);
    if (status.type() == fs::file_type::directory) {
        // Owner rights are added first, so a read-only folder can be listed and emptied.
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
        check(ec, path);
        fs::directory_iterator it(path, ec);
        check(ec, path);
        for (; it != fs::directory_iterator(); it.increment(ec))
            removeTreeAt(it->path());
        check(ec, path);
    }
    fs::remove(path, ec);
    check(ec, path);
}

} // namespace

void copyFolder(const QString& source, const QString& destination, const QStringList& leaveOut,
                QStringList* unreadable) {
    CopyRun run;
    run.unreadable = unreadable;
    for (const QString& path : leaveOut)
        run.leaveOut.insert(QDir::cleanPath(path));
    const fs::path from = native(source);
    const fs::path to = native(destination);
    std::error_code ec;
    // A path that exists but is no folder sets no error code, and is reported as ENOENT.
    if (!fs::is_directory(from, ec))
        fail(ec ? ec : std::make_error_code(std::errc::no_such_file_or_directory), from);
    // Creates the destination and any missing parents; an existing folder is fine.
    fs::create_directories(to, ec);
    check(ec, to);
    run.copyInto(from, to, QString());
}

qint64 treeSize(const QString& path) {
    qint64 total = 0;
    std::error_code ec;
    fs::recursive_directory_iterator it(native(path), fs::directory_options::skip_permission_denied,
                                        ec);
    // The walk stops at the first iteration error, and the total then covers only what came
    // before.
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code sizeEc;
        // The is_symlink test keeps the targets of links from being counted.
        if (it->is_regular_file(sizeEc) && !it->is_symlink(sizeEc)) {
            const auto size = it->file_size(sizeEc);
            if (!sizeEc)
                total += qint64(size);
        }
    }
    return total;
}

void requireFreeSpace(const QString& folder, qint64 bytes) {
    struct statvfs fsInfo {};
    if (::statvfs(QFile::encodeName(folder).constData(), &fsInfo) != 0)
        throw errnoError(errno, folder);
    // Blocks free to unprivileged users, times the fragment size.
    const qint64 available = qint64(fsInfo.f_bavail) * qint64(fsInfo.f_frsize);
    // Example: 1,500,000 bytes needed shows as 2 MB (rounded up), and 1,000,000 available shows as
    // 0 MB (rounded down).
    if (available < bytes)
        throw RunTimeError(RunTimeError::DiskFull,
                           QStringLiteral("%1: 磁盘空间不足（需要 %2 MB，只有 %3 MB）")
                               .arg(folder)
                               .arg((bytes + (1 << 20) - 1) >> 20)
                               .arg(available >> 20));
}

void writeAll(int fd, QByteArrayView bytes, const QString& path) {
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw errnoError(errno, path);
        // A zero-byte write would loop forever; it is reported as ENOSPC, the disk-full case.
        if (n == 0)
            throw errnoError(ENOSPC, path);
        done += n;
    }
}

void syncFolderOf(const QString& path) {
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    // Best effort: the result of fsync is not checked.
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

void removeTree(const QString& path) {
    removeTreeAt(native(path));
}

void copyFileConsistent(const QString& source, const QString& destination) {
    const fs::path from = native(source);
    const fs::path to = native(destination);
    std::error_code ec;
    // The permissions come from here, and the open below does the reading.
    const fs::file_status status = fs::status(from, ec);
    check(ec, from);
    // With O_NOFOLLOW, a source that is itself a link fails here with ELOOP.
    const Fd in{openForReading(from)};
    if (in.fd < 0)
        failErrno(errno, from);
    copyRegularFile(in, from, to, status.permissions());
    // Removed after the main file is in place; a missing companion is the usual case.
    for (const char* companion : {"-journal", "-wal", "-shm"}) {
        fs::path stale = to;
        stale += companion;
        fs::remove(stale, ec);
        if (ec && ec != std::errc::no_such_file_or_directory)
            fail(ec, stale);
    }
}

} // namespace lumora
