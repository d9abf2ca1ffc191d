#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

namespace lumora {

// Folder operations of the paper upload. Failures throw RunTimeError with the
// client's number for the errno (53 missing, 70 no permission, 61 disk full,
// 57 other input/output errors) and the path in the description. Safe to call
// from a worker thread. Names are kept as the bytes they are on disk.

// The hidden file a result file is written to before it is renamed over its
// own name: "." + name + ".lumora-" + six letters or digits. As a mkstemp
// template (ending in "XXXXXX") for `name`:
QByteArray temporaryCopyTemplate(const QByteArray& name);
// True for a name made from that template. One left behind by a copy cut
// off (kill -9, power cut) is never copied or packed.
bool isTemporaryCopy(QByteArrayView name);
// Deletes the temporary copies (regular files) below `folder`, not following
// links; returns their paths. Call only while no copy can be running.
QStringList removeTemporaryCopies(const QString& folder);

// Copies the contents of `source` into `destination` (created when missing),
// overwriting: regular files with their bytes, permissions and modification
// times, subfolders (empty ones too) with their permissions, symbolic links
// as links. Other kinds (pipes, sockets, devices) are passed over: reading a
// pipe would block. Paths in `leaveOut` (relative to `source`) are not
// copied; give the database file there and copy it with copyFileConsistent.
// Temporary copies (above) are never copied.
// With `unreadable` given, entries this process may not read (no permission,
// a path too long for the system) are passed over and listed there,
// relative to `source`; without it they are failures. File data is copied
// with read and write, so a full disk fails as 61 wherever it happens.
void copyFolder(const QString& source, const QString& destination, const QStringList& leaveOut = {},
                QStringList* unreadable = nullptr);

// Bytes of file data below `path` (regular files, links not followed);
// entries that cannot be read count nothing.
qint64 treeSize(const QString& path);

// Throws RunTimeError 61 unless the file system of `folder` has `bytes` free
// for this user.
void requireFreeSpace(const QString& folder, qint64 bytes);

// Writes all of `bytes` to `fd` (open on `path`), going on after
// interruptions and short writes.
void writeAll(int fd, QByteArrayView bytes, const QString& path);

// Syncs the folder holding `path`, so that a file just created or renamed
// there is still there after a power cut. Best effort: a folder that cannot
// be opened is passed over.
void syncFolderOf(const QString& path);

// Deletes `path` and everything below it, read-only files and folders
// included. A missing path is no error.
void removeTree(const QString& path);

// Copies a SQLite database file so that the copy is a state between two
// updates. With a rollback journal, while no other connection can write, the
// file on disk is complete; in write-ahead-log mode only once the log has
// been checkpointed into it (Database::saveCopy does both). Hold the write
// lock around the call, on the connection's own thread, e.g.
//
//     {
//         Database::Transaction hold(db); // BEGIN IMMEDIATE: no one can write
//         copyFileConsistent(db.path(), copy);
//     } // rolled back: nothing was changed
//
// The copy runs to its end without letting events run, so no update of the
// same connection can slip in. (Closing our descriptor drops this process's
// POSIX locks on the file, a POSIX rule; harmless, as no other process opens
// the database and the transaction's end unlocks anyway.) Journal files ("-journal", "-wal",
// "-shm") beside `destination` are deleted: opened with a stale journal, the copy would be rolled
// back into an older state.
void copyFileConsistent(const QString& source, const QString& destination);

} // namespace lumora
