#include "folder_copy.h"

#include "run_time_error.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <filesystem>

namespace lumora {

namespace fs = std::filesystem;

namespace {

fs::path native(const QString& path) {
    return fs::path(QFile::encodeName(path).toStdString());
}

QString display(const fs::path& path) {
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}

[[noreturn]] void fail(const std::error_code& ec, const fs::path& path) {
    throw errnoError(ec.value(), display(path));
}

void check(const std::error_code& ec, const fs::path& path) {
    if (ec)
        fail(ec, path);
}

// Replaces `to` (any kind but a folder) by a copy of the regular file `from`.
void copyRegularFile(const fs::path& from, const fs::path& to, fs::perms perms) {
    std::error_code ec;
    fs::remove(to, ec); // also a read-only file: only the folder must be writable
    if (ec && ec != std::errc::no_such_file_or_directory)
        fail(ec, to);
    fs::copy_file(from, to, ec);
    check(ec, from);
    fs::permissions(to, perms, ec);
    check(ec, to);
    const auto modified = fs::last_write_time(from, ec);
    check(ec, from);
    fs::last_write_time(to, modified, ec);
    check(ec, to);
}

void copyInto(const fs::path& from, const fs::path& to, const QString& relative,
              const QSet<QString>& leaveOut) {
    std::error_code ec;
    fs::directory_iterator it(from, ec);
    check(ec, from);
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path source = it->path();
        const fs::path target = to / source.filename();
        const QString name = display(source.filename());
        const QString inner = relative.isEmpty() ? name : relative + u'/' + name;
        if (leaveOut.contains(inner))
            continue;
        const fs::file_status status = fs::symlink_status(source, ec);
        check(ec, source);
        switch (status.type()) {
        case fs::file_type::directory: {
            // Writable while it is filled; its own permissions come last.
            fs::create_directory(target, ec);
            check(ec, target);
            fs::permissions(target, fs::perms::owner_all, fs::perm_options::add, ec);
            check(ec, target);
            copyInto(source, target, inner, leaveOut);
            fs::permissions(target, status.permissions(), ec);
            check(ec, target);
            break;
        }
        case fs::file_type::regular:
            copyRegularFile(source, target, status.permissions());
            break;
        case fs::file_type::symlink: {
            const fs::path link = fs::read_symlink(source, ec);
            check(ec, source);
            fs::remove(target, ec);
            fs::create_symlink(link, target, ec);
            check(ec, target);
            break;
        }
        default:
            break;
        }
    }
    check(ec, from);
}

void removeTreeAt(const fs::path& path) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    if (status.type() == fs::file_type::not_found)
        return;
    check(ec, path);
    if (status.type() == fs::file_type::directory) {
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

void copyFolder(const QString& source, const QString& destination, const QStringList& leaveOut) {
    QSet<QString> skipped;
    for (const QString& path : leaveOut)
        skipped.insert(QDir::cleanPath(path));
    const fs::path from = native(source);
    const fs::path to = native(destination);
    std::error_code ec;
    if (!fs::is_directory(from, ec))
        fail(ec ? ec : std::make_error_code(std::errc::no_such_file_or_directory), from);
    fs::create_directories(to, ec);
    check(ec, to);
    copyInto(from, to, QString(), skipped);
}

void removeTree(const QString& path) {
    removeTreeAt(native(path));
}

void copyFileConsistent(const QString& source, const QString& destination) {
    const fs::path from = native(source);
    const fs::path to = native(destination);
    std::error_code ec;
    const fs::file_status status = fs::status(from, ec);
    check(ec, from);
    copyRegularFile(from, to, status.permissions());
    for (const char* companion : {"-journal", "-wal", "-shm"}) {
        fs::path stale = to;
        stale += companion;
        fs::remove(stale, ec);
        if (ec && ec != std::errc::no_such_file_or_directory)
            fail(ec, stale);
    }
}

} // namespace lumora
