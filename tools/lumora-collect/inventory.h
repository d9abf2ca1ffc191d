#pragma once

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include "notices/notices.h"

namespace lumora::collect {

// A paper archive on the server: CLASS/STUDENT-HOST.exe.
struct ArchiveFile {
    QString classFolder; // "" for the server's top folder
    QString studentNo;
    QString host;
    QString path;
    qint64 size = 0;
    QDateTime modified;
};

struct Inventory {
    QList<ArchiveFile> archives;
    QStringList leftovers; // .part files of sends that did not complete
    QList<Notice> notices;
    QStringList others;   // files that are none of the above
    QStringList problems; // folders or files that could not be read
};

// Lists the server folder: its files and those of its class folders (one
// level). Names are shown decoded as decodeServerName() does.
Inventory scanServerFolder(const QString& serverDir);

} // namespace lumora::collect
