#pragma once

#include <QByteArray>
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
    QString path; // decoded, for showing
    qint64 size = 0;
    QDateTime modified;
    QByteArray rawPath;    // the bytes the file is opened by
    QString unusable;      // why an entry named like a paper is not one (a folder, …)
    QByteArray serverPath; // from the server folder, as the FTP server names it: "/1001/…"
    QString room;          // the server folder's name (--server NAME=DIR)
};

struct Inventory {
    QList<ArchiveFile> archives;
    QStringList leftovers; // .part files of sends that did not complete
    QList<Notice> notices;
    QStringList others;   // files that are none of the above
    QStringList problems; // folders or files that could not be read
};

// Why an entry of this type cannot be a paper: "a folder, not a file", ….
QString notAFileReason(unsigned mode);

// Lists the server folder: its files and those of its class folders (one
// level). Names are shown decoded as decodeServerName() does.
// A class folder that holds folders but no paper or notice is a problem:
// most likely a folder of several rooms' server folders given as one.
Inventory scanServerFolder(const QString& serverDir);

// One room: its server folder and the name the report gives it.
struct Room {
    QString name;
    QString dir;
};

// "NAME=DIR", or a bare DIR named after its folder.
Room parseRoom(const QString& argument);

// The rooms' folders scanned and put together, each file marked with its room.
Inventory scanRooms(const QList<Room>& rooms);

} // namespace lumora::collect
