#pragma once

#include <QString>
#include <QStringList>

namespace lumora {

class Clock;

enum class NoticeKind {
    Login,            // StuLogin: a successful login
    DoubleLogin,      // examwarn: a second student number on this paper
    RemovableStorage, // usbwarn: a removable device arrived
};

// The values a notice reports, as the sender has them.
struct NoticeValues {
    QString studentNo;
    QString studentName;
    QString className;    // 班名
    QString teachClassNo; // 教学班号 (the removable-storage notice writes "0" for none)
    QString ipAddress;    // the workstation's, or the device watch's report address
    QString hostName;
    QString macAddress;
};

// The nine-line notice files in the root folder (the client's drive C): a
// headline and eight "label：value" lines, GBK, each line ended by CR LF.
struct NoticeFile {
    // <root folder>/StuLogin, /examwarn or /usbwarn.
    static QString path(NoticeKind kind);
    // The nine lines; the time is the clock's date and time for a login
    // (yyyy-MM-dd HH:mm:ss, whatever the locale: the server's readers parse
    // it), its time of day otherwise.
    static QStringList lines(NoticeKind kind, const NoticeValues& values, const Clock& clock);
    // Writes the notice afresh and closes it; it appears under its name only
    // when complete. Returns the path. Throws RunTimeError (errno numbers).
    static QString write(NoticeKind kind, const NoticeValues& values, const Clock& clock);
    // GBK bytes of the lines, each ended by CR LF.
    static QByteArray encode(const QStringList& lines);
};

} // namespace lumora
