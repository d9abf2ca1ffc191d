#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace lumora::collect {

// How much one archive may unpack: a small archive of huge entries (a zip
// bomb) must not fill the disk. The defaults pass papers of several hundred MB.
struct ExtractionLimits {
    qint64 entryBytes = 1024LL << 20; // one entry, unpacked
    qint64 totalBytes = 2048LL << 20; // all entries of one archive, unpacked
    // Unpacked bytes per byte of archive, once more than ratioFloorBytes are out.
    double ratio = 100;
    qint64 ratioFloorBytes = 64LL << 20;
};

// What unpacking a paper archive gave.
struct UnpackedPaper {
    QString paperFolder; // the folder holding ExamStuDB.db, inside the scratch folder
    QString error;       // empty when the archive is a whole zip holding the database
    // Entries left out for going over a limit; the rest is unpacked and marked.
    QStringList overLimit;
};

// A paper archive opened for reading by the bytes of its name: a regular
// file only, never through a symbolic link, never blocking on a FIFO. When
// it cannot be opened, error() says why in the system's words.
class PaperFile {
public:
    explicit PaperFile(const QByteArray& path);
    ~PaperFile();
    PaperFile(const PaperFile&) = delete;
    PaperFile& operator=(const PaperFile&) = delete;
    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    const QString& error() const { return error_; }

private:
    int fd_ = -1;
    QString error_;
};

// Reads the zip behind the archive's sh stub with libarchive (the archive is
// never run); every entry is read and its CRC checked. Written into
// `scratchFolder` are only ExamStuDB.db and the files named in `wanted`
// (paths inside the paper folder, such as data/prog.c), regular files only,
// under names that stay inside it. The paper folder is the shallowest folder
// holding ExamStuDB.db. An entry that would take the archive over a limit
// is left out (its data skipped, nothing of it kept) and listed.
UnpackedPaper unpackPaper(const PaperFile& archive, const QString& scratchFolder,
                          const QStringList& wanted = {}, const ExtractionLimits& limits = {});

// SHA-256 of the whole file in hex; empty when it cannot be read.
QByteArray sha256Hex(const PaperFile& file);

} // namespace lumora::collect
