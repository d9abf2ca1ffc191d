#include "inventory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace lumora::collect {
namespace {

// Notices are small; anything larger is not one of ours.
constexpr qint64 kMaxNotice = 64 * 1024;

QString decodeName(const QByteArray& raw) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString name = utf8(raw);
    if (!utf8.hasError())
        return name;
    QStringDecoder gbk("GBK");
    return gbk.isValid() ? QString(gbk(raw)) : QFile::decodeName(raw);
}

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
        Entry entry{QByteArray(e->d_name), decodeName(QByteArray(e->d_name)), {}};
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

void readNotice(Notice& n) {
    QFile f(n.path);
    if (!f.open(QIODevice::ReadOnly)) {
        n.error = f.errorString();
        return;
    }
    readNoticeLines(n, f.read(kMaxNotice));
}

void addFile(Inventory& inv, const QString& classFolder, const QByteArray& folder, const Entry& e) {
    static const QRegularExpression archive(QStringLiteral("^(\\d+)-(.+)\\.exe$"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression login(QStringLiteral("^(\\d+)-(.+)\\.txt$"),
                                          QRegularExpression::CaseInsensitiveOption);
    // Opened by the bytes the server stored, whatever they decode to.
    const QString path = QFile::decodeName(folder + '/' + e.raw);
    const QString shown = classFolder.isEmpty() ? e.name : classFolder + u'/' + e.name;
    if (e.name.endsWith(QLatin1String(".part"), Qt::CaseInsensitive)) {
        inv.leftovers << shown;
        return;
    }
    if (const auto m = archive.match(e.name); m.hasMatch()) {
        inv.archives << ArchiveFile{classFolder, m.captured(1),        m.captured(2),
                                    path,        qint64(e.st.st_size), modifiedTime(e.st)};
        return;
    }
    Notice n;
    n.classFolder = classFolder;
    n.path = path;
    n.modified = modifiedTime(e.st);
    const QString twoNum = QStringLiteral("-OneTest-TwoNum.txt");
    const QString usb = QStringLiteral("-USBwarn.txt");
    if (e.name.endsWith(twoNum, Qt::CaseInsensitive)) {
        n.kind = Notice::Kind::DoubleLogin;
        n.host = e.name.chopped(twoNum.size());
    } else if (e.name.endsWith(usb, Qt::CaseInsensitive)) {
        n.kind = Notice::Kind::RemovableStorage;
        n.host = e.name.chopped(usb.size());
    } else if (const auto m = login.match(e.name); m.hasMatch()) {
        n.kind = Notice::Kind::Login;
        n.studentNo = m.captured(1);
        n.host = m.captured(2);
    } else {
        inv.others << shown;
        return;
    }
    if (e.st.st_size > kMaxNotice)
        n.error = QStringLiteral("too large for a notice");
    else
        readNotice(n);
    inv.notices << n;
}

} // namespace

void readNoticeLines(Notice& n, const QByteArray& bytes) {
    QStringDecoder gbk("GBK");
    const QString text = gbk.isValid() ? QString(gbk(bytes)) : QString::fromUtf8(bytes);
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("\\r?\\n")));
    n.headline = lines.value(0).trimmed();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(u'：');
        if (colon > 0)
            n.values.insert(lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed());
    }
    const QString number = n.values.value(QStringLiteral("学号"));
    if (!number.isEmpty())
        n.studentNo = number;
}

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
