#pragma once

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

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

// A notice the client sent: a login, a second number on one paper, a
// removable device. Its nine GBK lines, read as "label：value".
struct Notice {
    enum class Kind { Login, DoubleLogin, RemovableStorage };
    Kind kind = Kind::Login;
    QString classFolder;
    QString path;
    QString host;
    QString studentNo; // from the notice's 学号 line, else from its name
    QString headline;
    QMap<QString, QString> values; // 学号, 姓名, 时间, IP地址, …
    QDateTime modified;
    QString error; // unreadable notice
};

struct Inventory {
    QList<ArchiveFile> archives;
    QStringList leftovers; // .part files of sends that did not complete
    QList<Notice> notices;
    QStringList others;   // files that are none of the above
    QStringList problems; // folders or files that could not be read
};

// Lists the server folder: its files and those of its class folders (one
// level). Names are read as UTF-8, else as GBK (the names the client sends).
Inventory scanServerFolder(const QString& serverDir);

// Parses the nine notice lines into `notice`.
void readNoticeLines(Notice& notice, const QByteArray& bytes);

} // namespace lumora::collect
