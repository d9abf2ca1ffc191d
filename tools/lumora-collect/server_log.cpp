/*
 * Turns the bytes of a vsftpd log into a list of successful stores and renames, and checks one
 * paper's path against that list. parseVsftpdLog matches each line against one regular expression
 * and keeps only OK UPLOAD and RENAME lines; a rename's single path field is split into its old
 * and new names. paperTrailViolations puts the paper's path into the form the log shows it in,
 * using loggedPath, so that raw names can be compared with logged ones. It then walks the events
 * in log order, and eventText renders each event it reports.
 */
#include "server_log.h"
#include "texts.h"

#include <QLocale>
#include <QRegularExpression>

namespace lumora::collect {
namespace {

// Sun Dec 13 12:43:02 2026 [pid 16216] [ftp] OK UPLOAD: Client "127.0.0.1", "/1001/a.part", …
const QRegularExpression& lineFormat() {
    static const QRegularExpression re(
        QStringLiteral(R"re(^\w{3} (\w{3}) +(\d+) (\d\d:\d\d:\d\d) (\d{4}) \[pid \d+\] )re"
                       R"re((?:(?:\[[^\]]*\] )?(OK|FAIL) )?([A-Z]+): Client "([^"]*)")re"
                       R"re((?:, "(.*?)")?(?:, .*)?$)re"));
    return re;
}

// The day may be one digit after two spaces, as in "Dec  5". Padding makes it "Dec 05 09:30:00
// 2025" so that "dd" matches, and the C locale parses English month names whatever the user's
// locale is.
QDateTime logTime(const QRegularExpressionMatch& m) {
    return QLocale::c().toDateTime(QStringLiteral("%1 %2 %3 %4")
                                       .arg(m.captured(1), m.captured(2).rightJustified(2, u'0'),
                                            m.captured(3), m.captured(4)),
                                   QStringLiteral("MMM dd HH:mm:ss yyyy"));
}

QString plainAddress(QString address) {
    if (address.startsWith(QLatin1String("::ffff:")))
        address.remove(0, 7);
    return address;
}

} // namespace

ServerLog parseVsftpdLog(const QByteArray& bytes) {
    ServerLog log;
    for (const QByteArray& raw : bytes.split('\n')) {
        // Names may hold bytes of no encoding; Latin-1 keeps each one.
        const QString line = QString::fromLatin1(raw).trimmed();
        const auto m = lineFormat().match(line);
        if (!m.hasMatch())
            continue;
        // Counted before the OK check, so FAIL and other recognised lines add to lines but never
        // to events.
        ++log.lines;
        if (m.captured(5) != QLatin1String("OK"))
            continue;
        ServerLogEvent e;
        e.time = logTime(m);
        e.address = plainAddress(m.captured(7));
        // Back to Latin-1, which gives exactly the bytes that were logged.
        const QByteArray path = m.captured(8).toLatin1();
        if (m.captured(6) == QLatin1String("UPLOAD")) {
            e.kind = ServerLogEvent::Kind::Upload;
            e.path = path;
        } else if (m.captured(6) == QLatin1String("RENAME")) {
            // "OLD NEW", both from the root: the new one starts at the last " /".
            const qsizetype split = path.lastIndexOf(" /");
            // For "/1001/a.part /1001/a", split is 12: from is "/1001/a.part" and path is
            // "/1001/a". A field with no " /", or one that starts with it, is dropped.
            if (split <= 0)
                continue;
            e.kind = ServerLogEvent::Kind::Rename;
            e.from = path.left(split);
            e.path = path.mid(split + 1);
        } else {
            continue;
        }
        log.events << e;
    }
    return log;
}

QByteArray loggedPath(const QByteArray& path) {
    QByteArray out = path;
    for (char& c : out) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b >= 0x7f)
            c = '?';
    }
    return out;
}

bool isClientRename(const ServerLogEvent& e) {
    return e.kind == ServerLogEvent::Kind::Rename && e.from == e.path + ".part";
}

QString eventText(const ServerLogEvent& e) {
    const QString when = e.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (e.kind == ServerLogEvent::Kind::Upload)
        return Texts::tr("%1 from %2: stored %3").arg(when, e.address, QString::fromLatin1(e.path));
    return Texts::tr("%1 from %2: renamed %3 to %4")
        .arg(when, e.address, QString::fromLatin1(e.from), QString::fromLatin1(e.path));
}

// An event touches the paper when its old or new name is the paper or its .part. Only an event
// whose new name is the paper itself counts as storing it. With an empty address only the
// missing-store check applies, and that message is put first.
QStringList paperTrailViolations(const ServerLog& log, const QByteArray& paperPath,
                                 const QString& address) {
    const QByteArray paper = loggedPath(paperPath);
    const QByteArray part = paper + ".part";
    QStringList out;
    bool stored = false;
    for (const ServerLogEvent& e : log.events) {
        const bool toPaper = e.path == paper;
        const bool touches = toPaper || e.path == part || e.from == paper || e.from == part;
        if (!touches)
            continue;
        stored = stored || toPaper;
        if (!address.isEmpty() && e.address != address)
            out << Texts::tr("%1, not from the workstation's %2").arg(eventText(e), address);
    }
    if (!stored)
        out.prepend(Texts::tr("%1: no store or rename of it in the server's log")
                        .arg(QString::fromLatin1(paper)));
    return out;
}

} // namespace lumora::collect
