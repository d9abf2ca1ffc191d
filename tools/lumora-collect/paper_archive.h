#pragma once

#include <QByteArray>
#include <QString>

namespace lumora::collect {

// What unpacking a paper archive gave.
struct UnpackedPaper {
    QString paperFolder; // the folder holding ExamStuDB.db, inside the scratch folder
    QString error;       // empty when the archive is a whole zip holding the database
};

// Reads the zip behind the archive's sh stub with libarchive (the archive is
// never run) into `scratchFolder`: regular files and folders only, names that
// stay inside it; every entry's CRC is checked. The paper folder is the
// shallowest folder holding ExamStuDB.db.
UnpackedPaper unpackPaper(const QString& archivePath, const QString& scratchFolder);

// SHA-256 of a file in hex; empty when it cannot be read.
QByteArray sha256Hex(const QString& path);

} // namespace lumora::collect
