#include "file_use.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace lumora {

namespace {

struct Holders {
    bool open = false;
    bool writing = false;
};

bool allDigits(const char* s) {
    if (*s == '\0')
        return false;
    for (; *s; ++s) {
        if (*s < '0' || *s > '9')
            return false;
    }
    return true;
}

// Access mode of an open descriptor, from the "flags:" line of its fdinfo.
bool openForWriting(const QByteArray& fdinfoPath) {
    QFile info(QString::fromLocal8Bit(fdinfoPath));
    if (!info.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = info.readAll().split('\n');
    for (const QByteArray& line : lines) {
        if (!line.startsWith("flags:"))
            continue;
        bool ok = false;
        const int flags = line.mid(6).trimmed().toInt(&ok, 8);
        const int mode = flags & O_ACCMODE;
        return ok && (mode == O_WRONLY || mode == O_RDWR);
    }
    return false;
}

// Walks the descriptors of every other process we may inspect. Processes of
// other users are not readable; their locks still show in /proc/locks.
Holders scanDescriptors(const QByteArray& target, bool stopAtFirstOpen) {
    Holders found;
    DIR* proc = opendir("/proc");
    if (!proc)
        return found;
    const QByteArray self = QByteArray::number(getpid());
    std::vector<char> link(target.size() + 2);
    while (const dirent* p = readdir(proc)) {
        if (!allDigits(p->d_name) || self == p->d_name)
            continue;
        const QByteArray base = QByteArray("/proc/") + p->d_name;
        DIR* fds = opendir(base + "/fd");
        if (!fds)
            continue;
        while (const dirent* f = readdir(fds)) {
            if (!allDigits(f->d_name))
                continue;
            const ssize_t n = readlinkat(dirfd(fds), f->d_name, link.data(), link.size());
            if (n != target.size() || std::memcmp(link.data(), target.constData(), n) != 0)
                continue;
            found.open = true;
            if (openForWriting(base + "/fdinfo/" + f->d_name))
                found.writing = true;
            if (found.writing || stopAtFirstOpen)
                break;
        }
        closedir(fds);
        if (found.writing || (found.open && stopAtFirstOpen))
            break;
    }
    closedir(proc);
    return found;
}

// A lock granted (not merely waited for) to another process on this inode.
// Lines look like "1: POSIX  ADVISORY  WRITE 4711 08:02:1234567 0 EOF";
// waiters carry "->" after the number.
bool lockedByOther(const struct stat& st) {
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return false;
    const QByteArray self = QByteArray::number(getpid());
    const QList<QByteArray> lines = locks.readAll().split('\n');
    for (const QByteArray& line : lines) {
        const QList<QByteArray> t = line.simplified().split(' ');
        if (t.size() < 6 || t.at(1) == "->")
            continue;
        if (t.at(4) == self)
            continue;
        const QList<QByteArray> id = t.at(5).split(':');
        if (id.size() != 3)
            continue;
        bool okMajor = false, okMinor = false, okInode = false;
        const unsigned maj = id.at(0).toUInt(&okMajor, 16);
        const unsigned min = id.at(1).toUInt(&okMinor, 16);
        const qulonglong ino = id.at(2).toULongLong(&okInode, 10);
        if (okMajor && okMinor && okInode && maj == major(st.st_dev) && min == minor(st.st_dev) &&
            ino == st.st_ino)
            return true;
    }
    return false;
}

const QString kLibreOfficePrefix = QStringLiteral(".~lock.");
const QString kOfficePrefix = QStringLiteral("~$");

// The document an office lock file stands for, or an empty string. Office
// shortens long names by their first characters; the extension stays.
QString documentOfLockFile(const QString& lockName) {
    if (lockName.startsWith(kLibreOfficePrefix) && lockName.endsWith(u'#'))
        return lockName.mid(kLibreOfficePrefix.size()).chopped(1);
    if (lockName.startsWith(kOfficePrefix))
        return lockName.mid(kOfficePrefix.size());
    return QString();
}

QByteArray canonicalNative(const QString& path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QByteArray() : QFile::encodeName(canonical);
}

// Another process has the file open or holds a lock on it.
bool heldByOther(const QString& path) {
    const QByteArray target = canonicalNative(path);
    if (target.isEmpty())
        return false;
    struct stat st {};
    if (::stat(target.constData(), &st) == 0 && lockedByOther(st))
        return true;
    return scanDescriptors(target, true).open;
}

// Office lock files outlive a crash or a power cut. One counts only while
// its writer may still be alive: an office program of this user runs, or a
// process holds the document or the lock file. Whether an office program
// runs is looked up once per question.
class LiveLocks {
public:
    bool live(const QString& lockPath, const QString& documentPath) {
        if (!officeRuns_)
            officeRuns_ = officeProgramRunning();
        return *officeRuns_ || heldByOther(lockPath) || heldByOther(documentPath);
    }

private:
    std::optional<bool> officeRuns_;
};

bool officeLockNames(const QString& path) {
    const QFileInfo info(path);
    const QString name = info.fileName();
    const QDir folder = info.dir();
    QStringList candidates{kLibreOfficePrefix + name + u'#', kOfficePrefix + name};
    if (name.size() > 2)
        candidates << kOfficePrefix + name.mid(2);
    LiveLocks locks;
    for (const QString& lock : candidates) {
        const QString lockPath = folder.filePath(lock);
        if (QFileInfo::exists(lockPath) && locks.live(lockPath, path))
            return true;
    }
    return false;
}

} // namespace

bool officeProgramRunning(const QString& procRoot) {
    // Process names as the kernel keeps them (at most 15 characters).
    static const QSet<QByteArray> office{
        "soffice.bin", "soffice",     "oosplash",  "wps",          "et",
        "wpp",         "WINWORD.EXE", "EXCEL.EXE", "POWERPNT.EXE", "DesktopEditors"};
    const QByteArray uid = QByteArray::number(getuid());
    const QDir proc(procRoot);
    const QStringList pids = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : pids) {
        if (!allDigits(pid.toLatin1().constData()))
            continue;
        QFile comm(proc.filePath(pid + QStringLiteral("/comm")));
        if (!comm.open(QIODevice::ReadOnly) || !office.contains(comm.readAll().trimmed()))
            continue;
        // "Uid:" real, effective, saved, filesystem.
        QFile status(proc.filePath(pid + QStringLiteral("/status")));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (!line.startsWith("Uid:"))
                continue;
            if (line.mid(4).simplified().split(' ').value(0) == uid)
                return true;
            break;
        }
    }
    return false;
}

bool fileInUse(const QString& path) {
    return heldByOther(path) || officeLockNames(path);
}

bool lockedByAnotherProcess(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && lockedByOther(st);
}

namespace {

// No process at all has the file open for writing: the kernel grants a read
// lease only then. One call instead of a walk through the descriptors of
// every process, which a lab of sends starting at once made the slowest part
// of a send. False also where leases are not to be had (another owner, a
// network file system); the walk then decides.
bool noWriterAnywhere(const QByteArray& target) {
    // Non-blocking: a writer's lease on the file must not hold us up.
    const int fd = ::open(target.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    // A writer opening the file meanwhile breaks the lease with a signal;
    // SIGURG is ignored unless handled, where SIGIO would end the program.
    const bool free = ::fcntl(fd, F_SETSIG, SIGURG) == 0 && ::fcntl(fd, F_SETLEASE, F_RDLCK) == 0;
    if (free)
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
    ::close(fd);
    return free;
}

} // namespace

bool fileBeingWritten(const QString& path) {
    const QByteArray target = canonicalNative(path);
    if (target.isEmpty())
        return QFileInfo::exists(partialName(path));
    // Our own descriptors do not count, and the lease sees them: the walk,
    // which leaves them out, decides whenever anyone writes.
    return !noWriterAnywhere(target) && scanDescriptors(target, false).writing;
}

OpenOfficeDocuments openOfficeDocuments(const QString& folder) {
    static const QSet<QString> word{QStringLiteral("doc"),  QStringLiteral("docx"),
                                    QStringLiteral("docm"), QStringLiteral("dot"),
                                    QStringLiteral("dotx"), QStringLiteral("odt"),
                                    QStringLiteral("fodt"), QStringLiteral("rtf"),
                                    QStringLiteral("wps"),  QStringLiteral("txt")};
    static const QSet<QString> excel{
        QStringLiteral("xls"),  QStringLiteral("xlsx"), QStringLiteral("xlsm"),
        QStringLiteral("xlt"),  QStringLiteral("xltx"), QStringLiteral("ods"),
        QStringLiteral("fods"), QStringLiteral("csv"),  QStringLiteral("et")};
    static const QSet<QString> powerpoint{QStringLiteral("ppt"),  QStringLiteral("pptx"),
                                          QStringLiteral("pptm"), QStringLiteral("pps"),
                                          QStringLiteral("ppsx"), QStringLiteral("pot"),
                                          QStringLiteral("potx"), QStringLiteral("odp"),
                                          QStringLiteral("fodp"), QStringLiteral("dps")};
    OpenOfficeDocuments open;
    LiveLocks locks;
    QDirIterator it(
        folder,
        QStringList{kLibreOfficePrefix + QStringLiteral("*#"), kOfficePrefix + QStringLiteral("*")},
        QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QString document = documentOfLockFile(it.fileName());
        const QString suffix = QFileInfo(document).suffix().toLower();
        const bool known =
            word.contains(suffix) || excel.contains(suffix) || powerpoint.contains(suffix);
        if (!known || !locks.live(it.filePath(), it.fileInfo().dir().filePath(document)))
            continue;
        if (word.contains(suffix))
            open.word = true;
        else if (excel.contains(suffix))
            open.excel = true;
        else if (powerpoint.contains(suffix))
            open.powerpoint = true;
    }
    return open;
}

} // namespace lumora
