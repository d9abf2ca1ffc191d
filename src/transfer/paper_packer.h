#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace lumora {

// The built-in stand-in for a self-extracting archiver. The archive is a
// POSIX sh script followed by a zip archive whose offsets count from the start
// of the file, so unzip, bsdtar and Python's zipfile read it as it is. The zip
// holds the source folder under its own name: packing ".../2023001" gives
// entries "2023001/...", and unpacking gives a folder 2023001.
//
// Unpacking: `sh ARCHIVE [FOLDER]` extracts into the current folder (or
// FOLDER) with unzip, bsdtar or `python3 -m zipfile`, whichever exists.
//
// Markers unpack it with unzip or bsdtar; it is never run on a marker's
// machine, since it comes from a student's.
//
// File data is deflated, except data that is already compressed (known
// signatures or near-random bytes), which is stored. Regular files, folders
// (empty ones too) and symbolic links are packed with their permissions and
// modification times; other kinds are passed over. Names are stored as the
// bytes they are on disk, flagged UTF-8 only when they are. Zip64 records
// are written when an offset, a size or the entry count needs them.

// Packs synchronously on the calling thread into partialName(archivePath),
// synced to disk and then renamed to archivePath; an archive already at
// archivePath is deleted first, so a failed run never leaves an old archive
// looking like a new one. `progress` gets the bytes of file data packed so far
// and in all, and may return false to cancel. Throws RunTimeError (errno
// numbers, the path in the description); the partial file is deleted then.
using PackProgress = std::function<bool(qint64 done, qint64 total)>;
void writeSelfExtractingArchive(const QString& sourceFolder, const QString& archivePath,
                                const PackProgress& progress = {});

// Runs writeSelfExtractingArchive on a worker thread; signals arrive on the
// thread the packer lives in (the UI thread).
class PaperPacker : public QObject {
    Q_OBJECT
public:
    explicit PaperPacker(QObject* parent = nullptr);
    // A pack still running is cancelled and its partial file deleted; no
    // signal follows.
    ~PaperPacker() override;

    // Returns false, doing nothing, while a pack is running.
    bool start(const QString& sourceFolder, const QString& archivePath);
    bool running() const;

Q_SIGNALS:
    // Bytes of file data packed so far and in all; at most every 50 ms.
    void progress(qint64 done, qint64 total);
    // After the archive is complete under its final name, or after a failure
    // (errorNumber and error as RunTimeError's number and description).
    void finished(bool ok, int errorNumber, const QString& error);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The entry names of a zip archive (also behind a stub such as ours), read
// from its central directory. Throws RunTimeError 75 when the file is no
// complete zip archive.
QList<QByteArray> zipEntryNames(const QString& archivePath);

} // namespace lumora
