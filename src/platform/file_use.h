#pragma once

#include <QString>

namespace lumora {

// Whether files of the paper folder are in use by other programs. Stands in
// for the exclusive open that fails while another program holds a file.

// Suffix of a file still being written; it is renamed to its final name when
// complete, so a file is never seen half-written under its final name.
inline QString partialName(const QString& path) {
    return path + QStringLiteral(".part");
}

// True when another process has the file open (any mode; /proc/*/fd), holds a
// POSIX or flock lock on it (/proc/locks), or a live office lock file in its
// folder names it (LibreOffice ".~lock.NAME#", Office "~$NAME"). A lock file
// is live while an office program of this user runs or another process holds
// the document or the lock file; one left by a crash is ignored.
bool fileInUse(const QString& path);

// An office program (LibreOffice, WPS, Office under Wine) of this user runs;
// `procRoot` is /proc but for tests.
bool officeProgramRunning(const QString& procRoot = QStringLiteral("/proc"));

// True when another process holds a POSIX, OFD or flock lock (or a lease) on
// the file. Seen also for processes whose descriptors we may not inspect.
bool lockedByAnotherProcess(const QString& path);

// True when another process has the file open for writing, or the file is
// missing while its partial file exists: a send now would read an incomplete
// file.
bool fileBeingWritten(const QString& path);

// Office documents open in a folder (by their live lock files), by kind.
struct OpenOfficeDocuments {
    bool word = false;       // text documents: doc(x/m), dot(x), odt, fodt, rtf, wps, txt
    bool excel = false;      // spreadsheets: xls(x/m), xlt(x), ods, fods, csv, et
    bool powerpoint = false; // presentations: ppt(x/m), pps(x), pot(x), odp, fodp, dps
};
// Lock files are looked for in the folder and all its subfolders.
OpenOfficeDocuments openOfficeDocuments(const QString& folder);

} // namespace lumora
