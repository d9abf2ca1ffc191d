#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>

// What the exam server's folder holds, as the client names and writes it:
// shared by the tools that read that folder.
namespace lumora::collect {

// Notices are small; anything larger is not one the client sent.
inline constexpr qint64 kMaxNoticeSize = 64 * 1024;

// A file or folder name as the server stored it (bytes), for showing: UTF-8,
// else GBK (the encoding the client sends names in), else with every byte
// that is not printable ASCII escaped as \xNN.
QString decodeServerName(const QByteArray& raw);

// What a name in a class folder stands for.
struct ServerFileName {
    enum class Kind {
        Other,
        Archive,         // NUMBER-HOST.exe
        PartialArchive,  // ….part: a send that did not complete
        Login,           // NUMBER-HOST.txt
        DoubleLogin,     // HOST-OneTest-TwoNum.txt
        RemovableStorage // HOST-USBwarn.txt
    };
    Kind kind = Kind::Other;
    QString studentNo; // Archive, Login; PartialArchive when it names one
    QString host;
};

// Sorts a decoded name into the kinds above (case-insensitive suffixes).
ServerFileName parseServerFileName(const QString& name);

// A notice the client sent: a login, a second number on one paper, a
// removable device. Its nine GBK lines, read as "label：value".
struct Notice {
    enum class Kind { Login, DoubleLogin, RemovableStorage };
    Kind kind = Kind::Login;
    QString room;        // the server folder's name, when the office has several
    QString classFolder; // decoded; "" for the server's top folder
    QString path;        // decoded, for showing
    QByteArray rawPath;  // the bytes the file is opened by
    QString host;
    QString studentNo; // from the notice's 学号 line, else from its name
    QString headline;
    QMap<QString, QString> values; // 学号, 姓名, 时间, IP地址, …
    QDateTime modified;
    QString error; // unreadable notice: the system's reason
};

// Fills kind, host and number from a notice's file name; false when the name
// is not a notice's.
bool noticeFromName(const QString& name, Notice& notice);

// Reads the file at notice.rawPath (else notice.path), at most kMaxNoticeSize
// bytes, into `notice`; on failure sets notice.error.
void readNotice(Notice& notice);

// Parses the nine notice lines into `notice`.
void readNoticeLines(Notice& notice, const QByteArray& bytes);

// The time of a notice's 时间 line (the workstation's short date format);
// invalid when there is none that reads as a time.
QDateTime noticeTime(const Notice& notice);

} // namespace lumora::collect
