#include "inventory.h"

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
    while (const dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        Entry entry{QByteArray(e->d_name), decodeServerName(QByteArray(e->d_name)), {}};
        if (::lstat((path + '/' + entry.raw).constData(), &entry.st) == 0)
            out << entry;
    }
    ::closedir(dir);
    std::sort(out.begin(), out.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return out;
}

QDateTime modifiedTime(const struct stat& st) {
    return QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec);
}

void addFile(Inventory& inv, const QString& classFolder, const QByteArray& folder, const Entry& e) {
    // Opened by the bytes the server stored, whatever they decode to.
    const QByteArray raw = folder + '/' + e.raw;
    const QString path = QFile::decodeName(raw);
    const QString shown = classFolder.isEmpty() ? e.name : classFolder + u'/' + e.name;
    const ServerFileName parsed = parseServerFileName(e.name);
    if (parsed.kind == ServerFileName::Kind::PartialArchive) {
        inv.leftovers << shown;
        return;
    }
    if (parsed.kind == ServerFileName::Kind::Archive) {
        inv.archives << ArchiveFile{classFolder, parsed.studentNo,     parsed.host,
                                    path,        qint64(e.st.st_size), modifiedTime(e.st)};
        return;
    }
    Notice n;
    n.classFolder = classFolder;
    n.path = path;
    n.rawPath = raw;
    n.modified = modifiedTime(e.st);
    if (!noticeFromName(e.name, n)) {
        inv.others << shown;
        return;
    }
    readNotice(n);
    inv.notices << n;
}

} // namespace

Inventory scanServerFolder(const QString& serverDir) {
    Inventory inv;
    const QByteArray top = QFile::encodeName(QDir::cleanPath(serverDir));
    QString error;
    const QList<Entry> entries = listFolder(top, &error);
    if (!error.isEmpty()) {
        inv.problems
            << QStringLiteral("%1: cannot read the server folder (%2)").arg(serverDir, error);
        return inv;
    }
    for (const Entry& e : entries) {
        if (S_ISREG(e.st.st_mode)) {
            addFile(inv, QString(), top, e);
        } else if (S_ISDIR(e.st.st_mode)) {
            const QByteArray sub = top + '/' + e.raw;
            const QString subPath = QFile::decodeName(sub);
            QString subError;
            const QList<Entry> files = listFolder(sub, &subError);
            if (!subError.isEmpty())
                inv.problems << QStringLiteral("%1: cannot read the class folder (%2)")
                                    .arg(subPath, subError);
            for (const Entry& f : files) {
                if (S_ISREG(f.st.st_mode))
                    addFile(inv, e.name, sub, f);
                else
                    inv.others << e.name + u'/' + f.name;
            }
        }
    }
    return inv;
}

} // namespace lumora::collect
