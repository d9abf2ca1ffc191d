#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace lumora::collect {

// One successful store or rename in the exam server's vsftpd log (the
// vsftpd_log_file format that the shipped configuration writes:
// xferlog_enable=YES, xferlog_std_format=NO).
struct ServerLogEvent {
    enum class Kind { Upload, Rename };
    Kind kind = Kind::Upload;
    QDateTime time;
    QString address;
    QByteArray path; // as logged, from the anonymous root: "/1001/2301001-pc01.exe"
    QByteArray from; // Rename: the old name
};

struct ServerLog {
    QList<ServerLogEvent> events; // in the log's order
    int lines = 0;                // lines recognised as vsftpd's
};

// Parses a vsftpd log; lines of other kinds (CONNECT, LOGIN, FAIL …) are passed over.
ServerLog parseVsftpdLog(const QByteArray& bytes);

// A path as vsftpd logs it: every byte that is not printable ASCII becomes
// '?' (the log cannot tell GBK names apart beyond that).
QByteArray loggedPath(const QByteArray& path);

// Whether a rename is the client's own: NAME.part over NAME in one folder.
bool isClientRename(const ServerLogEvent& event);

// What the log shows of the paper stored at `paperPath` (from the anonymous
// root, raw bytes): every store or rename of it or of its .part from an
// address other than `address` (the workstation the student logged in at;
// empty: not known), and whether any event put it there at all.
QStringList paperTrailViolations(const ServerLog& log, const QByteArray& paperPath,
                                 const QString& address);

// Text of an event, for the report: "2025-01-06 09:30:00 from 10.0.0.9: stored /1001/x".
QString eventText(const ServerLogEvent& event);

} // namespace lumora::collect
