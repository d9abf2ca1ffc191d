#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace lumora::collect {

// What unpacking a paper archive gave.
struct UnpackedPaper {
    QString paperFolder; // the folder holding ExamStuDB.db, inside the scratch folder
    QString error;       // empty when the archive is a whole zip holding the database
};

// Reads the zip behind the archive's sh stub with libarchive (the archive is
// never run); every entry is read and its CRC checked. Written into
// `scratchFolder` are only ExamStuDB.db and the files named in `wanted`
// (paths inside the paper folder, such as data/prog.c), regular files only,
// under names that stay inside it. The paper folder is the shallowest folder
// holding ExamStuDB.db.
UnpackedPaper unpackPaper(const QString& archivePath, const QString& scratchFolder,
                          const QStringList& wanted = {});

// SHA-256 of a file in hex; empty when it cannot be read.
QByteArray sha256Hex(const QString& path);

} // namespace lumora::collect
