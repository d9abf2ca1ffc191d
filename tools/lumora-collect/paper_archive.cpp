/*
 * Opens a handed-in paper archive without following links and unpacks its database and chosen
 * files from the zip into a scratch folder, within size limits. PaperFile holds one read-only
 * descriptor that both unpackPaper() and sha256Hex() use, and unpackPaper() rewinds it before
 * libarchive reads. Each entry name is made relative by safeRelative() and filtered by isWanted().
 * Its data is then streamed through a 64 KiB buffer and checked against the per-entry and
 * per-archive limits before any of it is written. The result names the shallowest folder holding
 * the database, or the first error met.
 */
#include "paper_archive.h"
#include "texts.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>

#include "inventory.h"
#include "transfer/upload_receipt.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace lumora::collect {
namespace {

// An entry is taken as the database by its file name alone, at any depth.
const QString DatabaseName = QStringLiteral("ExamStuDB.db");

// A name from the archive as a relative path that stays inside the scratch
// folder; empty when it would leave it.
QString safeRelative(QString name) {
    // Backslashes count as separators, so Windows-style names are checked too: a\..\b becomes
    // a/../b and is rejected for its .. part.
    name.replace(u'\\', u'/');
    if (name.startsWith(u'/'))
        return QString();
    // Empty and . parts are dropped, so ./data//x.c gives data/x.c, while a name made only of .
    // parts gives empty.
    QStringList parts;
    for (const QString& part : name.split(u'/', Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".."))
            return QString();
        if (part != QLatin1String("."))
            parts << part;
    }
    return parts.join(u'/');
}

QString archiveError(struct archive* a, const QString& fallback) {
    // libarchive may hold no message, in which case the fallback names what failed.
    const char* text = archive_error_string(a);
    return text ? QString::fromUtf8(text) : fallback;
}

QString unreadable(int error) {
    return Texts::tr("cannot be read (%1)").arg(QString::fromLocal8Bit(std::strerror(error)));
}

} // namespace

PaperFile::PaperFile(const QByteArray& path) {
    struct stat st;
    // lstat looks at the name itself, so a symbolic link or a FIFO is refused before any open
    // could follow or block on it.
    if (::lstat(path.constData(), &st) != 0) {
        error_ = unreadable(errno);
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        error_ = notAFileReason(st.st_mode);
        return;
    }
    // O_NOFOLLOW and O_NONBLOCK still guard the open if the name changed after the lstat.
    // O_CLOEXEC keeps the descriptor out of child processes.
    fd_ = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        error_ = unreadable(errno);
        return;
    }
    // Swapped for something else between the look and the open.
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        error_ = notAFileReason(st.st_mode);
        ::close(fd_);
        // -1 is what isOpen() tests, so every later call sees the file as not open.
        fd_ = -1;
    }
}

PaperFile::~PaperFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

// Whether an entry is the database or a wanted file of a paper folder at
// any depth.
bool isWanted(const QString& relative, const QStringList& wanted) {
    // A wanted path matches whole or after a slash, so data/prog.c matches paper/data/prog.c but
    // not mydata/prog.c.
    if (QFileInfo(relative).fileName() == DatabaseName)
        return true;
    for (const QString& w : wanted)
        if (relative == w || relative.endsWith(u'/' + w))
            return true;
    return false;
}

UnpackedPaper unpackPaper(const PaperFile& archive, const QString& scratchFolder,
                          const QStringList& wanted, const ExtractionLimits& limits) {
    UnpackedPaper out;
    if (!archive.isOpen()) {
        out.error = archive.error();
        return out;
    }
    // The descriptor is shared with sha256Hex, so reading starts at the beginning whatever was
    // read from it before.
    if (::lseek(archive.fd(), 0, SEEK_SET) != 0) {
        out.error = unreadable(errno);
        return out;
    }
    std::unique_ptr<struct archive, decltype(&archive_read_free)> reader(archive_read_new(),
                                                                         &archive_read_free);
    struct archive* a = reader.get();
    // The seekable reader finds the central directory at the end, behind any
    // stub in front; nothing but a zip is accepted.
    archive_read_support_format_zip_seekable(a);
    // Reads in 64 KiB blocks. Any open failure, including an archive that is not a zip, ends here.
    if (archive_read_open_fd(a, archive.fd(), 1 << 16) != ARCHIVE_OK) {
        out.error =
            Texts::tr("not a zip archive (%1)").arg(archiveError(a, QStringLiteral("unreadable")));
        return out;
    }
    struct stat st;
    // If fstat fails, the size is 0 and only the floor applies.
    const qint64 archiveSize = ::fstat(archive.fd(), &st) == 0 ? qint64(st.st_size) : 0;
    // What this archive may unpack in all: the total cap, and the ratio's.
    const qint64 allowed = std::min<qint64>(
        limits.totalBytes,
        std::max<qint64>(limits.ratioFloorBytes, qint64(limits.ratio * double(archiveSize))));
    const QString overEntry =
        Texts::tr("the limit of %1 MB per entry").arg(limits.entryBytes >> 20);
    // The message names whichever bound set allowed. With the defaults, a 10 MB archive may unpack
    // 1000 MB, a 100 KB one 64 MB (the floor) and a 50 MB one 2048 MB (the total cap).
    const QString overPaper =
        allowed == limits.totalBytes
            ? Texts::tr("the limit of %1 MB per paper").arg(limits.totalBytes >> 20)
            : Texts::tr("the compression ratio limit of %1 (%2 MB for this archive)")
                  .arg(limits.ratio)
                  .arg(allowed >> 20);
    qint64 unpacked = 0;
    const QDir scratch(scratchFolder);
    QString best; // shallowest database found
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    int r;
    struct archive_entry* entry = nullptr;
    // Any header result but ARCHIVE_OK ends the loop, and anything but ARCHIVE_EOF afterwards is
    // an error, so a libarchive warning also rejects the archive.
    while ((r = archive_read_next_header(a, &entry)) == ARCHIVE_OK) {
        const char* utf8 = archive_entry_pathname_utf8(entry);
        // Names that have no UTF-8 form are decoded as local file names.
        const QString name =
            utf8 ? QString::fromUtf8(utf8) : QFile::decodeName(archive_entry_pathname(entry));
        const QString relative = safeRelative(name);
        const auto type = archive_entry_filetype(entry);
        // Links, devices and other entry types are skipped silently. Only an escaping name other
        // than empty or / is an error, and it ends the whole paper.
        if (relative.isEmpty() || (type != AE_IFREG && type != AE_IFDIR)) {
            if (relative.isEmpty() && !name.isEmpty() && name != QLatin1String("/"))
                out.error = Texts::tr("entry '%1' points outside the paper").arg(name);
            if (archive_read_data_skip(a) != ARCHIVE_OK && out.error.isEmpty())
                out.error = archiveError(a, name);
            if (!out.error.isEmpty())
                return out;
            continue;
        }
        // Folders are only made as parents of kept files.
        if (type == AE_IFDIR)
            continue;
        const QString target = scratch.filePath(relative);
        // Entries nobody reads are still read whole, for their CRC.
        QFile file(target);
        // Unwanted entries get no file, but their bytes still count toward the limits.
        const bool keep = isWanted(relative, wanted);
        if (keep) {
            QDir().mkpath(QFileInfo(target).absolutePath());
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                out.error = Texts::tr("cannot write %1 (%2)").arg(target, file.errorString());
                return out;
            }
        }
        // Counted before anything is written: what passes a limit never lands.
        qint64 entryBytes = 0;
        const QString* over = nullptr;
        // A declared size over the entry limit is refused before reading. Otherwise the running
        // count below catches entries whose data outgrows their declared size or that declare
        // none.
        if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > limits.entryBytes)
            over = &overEntry;
        while (!over) {
            const la_ssize_t n = archive_read_data(a, buffer.data(), size_t(buffer.size()));
            if (n == 0)
                break;
            if (n < 0) {
                out.error = Texts::tr("entry '%1': %2").arg(name, archiveError(a, name));
                return out;
            }
            entryBytes += n;
            if (entryBytes > limits.entryBytes)
                over = &overEntry;
            else if (unpacked + entryBytes > allowed)
                over = &overPaper;
            else if (keep && file.write(buffer.constData(), n) != n) {
                out.error = Texts::tr("cannot write %1 (%2)").arg(target, file.errorString());
                return out;
            }
        }
        if (over) {
            // The partly written file is removed so nothing of an over-limit entry stays. Its
            // remaining data is skipped to reach the next header.
            if (keep)
                file.remove();
            out.overLimit << Texts::tr("entry '%1' left out: over %2").arg(name, *over);
            if (archive_read_data_skip(a) != ARCHIVE_OK) {
                out.error = archiveError(a, name);
                return out;
            }
            continue;
        }
        // Unwanted entries are added too, since they were read in full.
        unpacked += entryBytes;
        // The tail still in QFile's buffer fails here on a full disk, not in write().
        if (keep && !file.flush()) {
            out.error = Texts::tr("cannot write %1 (%2)").arg(target, file.errorString());
            return out;
        }
        // The database with the fewest slashes wins; on a tie, the first one read stays.
        if (QFileInfo(relative).fileName() == DatabaseName &&
            (best.isEmpty() || relative.count(u'/') < best.count(u'/')))
            best = relative;
    }
    if (r != ARCHIVE_EOF) {
        out.error = archiveError(a, Texts::tr("damaged archive"));
        return out;
    }
    if (best.isEmpty()) {
        out.error = Texts::tr("the archive holds no %1").arg(DatabaseName);
        return out;
    }
    // The paper folder is the database's parent folder, as an absolute path.
    out.paperFolder = QFileInfo(scratch.filePath(best)).absolutePath();
    return out;
}

QByteArray sha256Hex(const PaperFile& file) {
    // A file that failed to open yields an empty hash.
    return file.isOpen() ? fileSha256Hex(file.fd()) : QByteArray();
}

} // namespace lumora::collect
