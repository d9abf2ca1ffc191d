/*
 * Walks a server folder and one level of class folders with opendir and lstat, sorting each
 * folder's entries by decoded name, and files every entry as an archive, a partial send, a notice,
 * another file or a problem. addEntry decides by the parsed file name before the file type, so an
 * entry named like a paper is listed as an archive even when it is not a regular file. scanRooms
 * scans each room on its own, tags its archives and notices with the room name, then merges the
 * lists.
 */
#include "inventory.h"
#include "texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace lumora::collect {
namespace {

struct Entry {
    QByteArray raw;
    QString name;
    struct stat st;
};

// Entries of a folder, not following symbolic links; sorted by name.
QList<Entry> listFolder(const QByteArray& path, QString* error) {
    QList<Entry> out;
    DIR* dir = ::opendir(path.constData());
    if (!dir) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return out;
    }
    // readdir gives no fixed order; the sort below makes every listing come out the same.
    while (const dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        // The decoded name is for showing and sorting; the raw bytes are kept to reach the entry
        // again.
        Entry entry{QByteArray(e->d_name), decodeServerName(QByteArray(e->d_name)), {}};
        // lstat reports a symbolic link as a link, not as its target. An entry lstat fails on is
        // left out of the list.
        if (::lstat((path + '/' + entry.raw).constData(), &entry.st) == 0)
            out << entry;
    }
    ::closedir(dir);
    std::sort(out.begin(), out.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return out;
}

QDateTime modifiedTime(const struct stat& st) {
    // Only whole seconds are kept; the nanoseconds part of the time is dropped.
    return QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec);
}

// One entry of the top folder or of a class folder. `folder` is the bytes of
// its folder's path, `shownFolder` the same decoded.
void addEntry(Inventory& inv, const QString& classFolder, const QByteArray& folder,
              const QString& shownFolder, const QByteArray& serverFolder, const Entry& e) {
    // Opened by the bytes the server stored, whatever they decode to.
    const QByteArray raw = folder + '/' + e.raw;
    const QString path = shownFolder + u'/' + e.name;
    const QString shown = classFolder.isEmpty() ? e.name : classFolder + u'/' + e.name;
    const ServerFileName parsed = parseServerFileName(e.name);
    const bool isFile = S_ISREG(e.st.st_mode);
    // Checked before the file type, so a folder named like a paper still becomes an archive, with
    // size 0 and the reason it is unusable.
    if (parsed.kind == ServerFileName::Kind::Archive) {
        ArchiveFile a{classFolder,
                      parsed.studentNo,
                      parsed.host,
                      path,
                      isFile ? qint64(e.st.st_size) : 0,
                      modifiedTime(e.st),
                      raw,
                      isFile ? QString() : notAFileReason(e.st.st_mode),
                      serverFolder + '/' + e.raw};
        inv.archives << a;
        return;
    }
    // Entries of any other type that are not regular files go under others, with their reason.
    if (!isFile) {
        inv.others << shown + QStringLiteral(" (%1)").arg(notAFileReason(e.st.st_mode));
        return;
    }
    if (parsed.kind == ServerFileName::Kind::PartialArchive) {
        inv.leftovers << shown;
        return;
    }
    Notice n;
    n.classFolder = classFolder;
    n.path = path;
    n.rawPath = raw;
    n.modified = modifiedTime(e.st);
    // A regular file whose name noticeFromName does not accept is listed under others; only
    // accepted ones are read and kept.
    if (!noticeFromName(e.name, n)) {
        inv.others << shown;
        return;
    }
    readNotice(n);
    inv.notices << n;
}

} // namespace

QString notAFileReason(unsigned mode) {
    switch (mode & S_IFMT) {
    case S_IFDIR:
        return Texts::tr("a folder, not a file");
    case S_IFLNK:
        return Texts::tr("a symbolic link, not a file");
    case S_IFIFO:
        return Texts::tr("a FIFO, not a file");
    case S_IFSOCK:
        return Texts::tr("a socket, not a file");
    case S_IFCHR:
    case S_IFBLK:
        return Texts::tr("a device, not a file");
    default:
        return Texts::tr("not a regular file");
    }
}

Inventory scanServerFolder(const QString& serverDir) {
    Inventory inv;
    const QString topShown = QDir::cleanPath(serverDir);
    const QByteArray top = QFile::encodeName(topShown);
    QString error;
    const QList<Entry> entries = listFolder(top, &error);
    if (!error.isEmpty()) {
        inv.problems << Texts::tr("%1: cannot read the server folder (%2)").arg(serverDir, error);
        return inv;
    }
    for (const Entry& e : entries) {
        if (!S_ISDIR(e.st.st_mode)) {
            // Top-level entries get an empty class folder and an empty server folder, so an
            // archive's serverPath is "/NAME"; in a class folder it becomes "/CLASS/NAME".
            addEntry(inv, QString(), top, topShown, QByteArray(), e);
            continue;
        }
        // A folder named like a paper is one that cannot be read.
        if (parseServerFileName(e.name).kind == ServerFileName::Kind::Archive) {
            addEntry(inv, QString(), top, topShown, QByteArray(), e);
            continue;
        }
        const QByteArray sub = top + '/' + e.raw;
        const QString subShown = topShown + u'/' + e.name;
        QString subError;
        const QList<Entry> files = listFolder(sub, &subError);
        // An unreadable class folder is reported and scanning goes on with its next sibling.
        if (!subError.isEmpty())
            inv.problems
                << Texts::tr("%1: cannot read the class folder (%2)").arg(subShown, subError);
        // Counts only archives, notices and leftovers: a folder holding just the subfolders room1
        // and room2 adds two entries under others, the count stays the same, and the problem below
        // is reported.
        const qsizetype before = inv.archives.size() + inv.notices.size() + inv.leftovers.size();
        bool folders = false;
        for (const Entry& f : files) {
            folders = folders || S_ISDIR(f.st.st_mode);
            addEntry(inv, e.name, sub, subShown, '/' + e.raw, f);
        }
        if (folders && inv.archives.size() + inv.notices.size() + inv.leftovers.size() == before)
            inv.problems << Texts::tr("%1: holds folders but no papers; for several rooms give "
                                      "each server folder with --server")
                                .arg(subShown);
    }
    return inv;
}

Room parseRoom(const QString& argument) {
    // The '=' must come after at least one character: "A=/srv/x" gives name "A" and dir "/srv/x",
    // while "=x" is taken as a bare folder.
    const qsizetype eq = argument.indexOf(u'=');
    // A folder whose name holds '=' is given as NAME=DIR.
    if (eq > 0)
        return {argument.left(eq), argument.mid(eq + 1)};
    // cleanPath drops a trailing slash first, so "/srv/room1/" is named "room1", not an empty
    // name.
    return {QFileInfo(QDir::cleanPath(argument)).fileName(), argument};
}

Inventory scanRooms(const QList<Room>& rooms) {
    Inventory all;
    for (const Room& room : rooms) {
        // A missing room is reported and skipped; the other rooms are still scanned.
        if (!QFileInfo(room.dir).isDir()) {
            all.problems << Texts::tr("%1: no such server folder").arg(room.dir);
            continue;
        }
        Inventory inv = scanServerFolder(room.dir);
        // Only archives and notices carry a room; leftovers, others and problems are plain
        // strings, merged as they are.
        for (ArchiveFile& a : inv.archives)
            a.room = room.name;
        for (Notice& n : inv.notices)
            n.room = room.name;
        all.archives << inv.archives;
        all.leftovers << inv.leftovers;
        all.notices << inv.notices;
        all.others << inv.others;
        all.problems << inv.problems;
    }
    return all;
}

} // namespace lumora::collect
