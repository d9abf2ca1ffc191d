/*
 * Exercises the exam-room monitor at three levels: RoomState is fed hand-built ServerFile records
 * and its rows, alarms and counts are checked at a clock time given per case; FolderWatch follows
 * a temporary server folder written with raw POSIX calls, so non-UTF-8 names and .part renames
 * reach it as they would from the server; MonitorServer is probed over plain sockets,
 * QNetworkAccessManager and TLS for its routes, token access and limits. The helpers build notice
 * contents through NoticeFile with a SettableClock, so the times inside a file match the times it
 * claims. End-to-end cases start the built lumora-monitor binary and a headless browser, and skip
 * when the browser, openssl or network namespaces are unavailable. The server shares the test
 * thread, so every wait has to turn the event loop.
 */
#include "lumora-monitor/access.h"
#include "lumora-monitor/folder_watch.h"
#include "lumora-monitor/monitor_server.h"
#include "lumora-monitor/room_state.h"
#include "platform/clock.h"
#include "support/browser.h"
#include "transfer/notice_file.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebSocket>
#include <algorithm>
#include <optional>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace lumora;
using namespace lumora::monitor;
using lumora::test::chromium;

namespace {

// Every `seconds` argument of the helpers below counts from this fixed start: seconds 300 gives
// 09:05 on the same day.
const QDateTime Start(QDate(2025, 1, 6), QTime(9, 0));
// Handed to MonitorServer directly, not loaded through loadOrCreateToken; accessNeedsTheToken
// builds a wrong token from it that differs only in the case of its last letter.
const QByteArray Token = "t0k3n-of-the-test-0123456789abcdefghij";

// Three students, all in class folder 1001, so every RoomState built from this exam yields three
// roster rows, whatever files it is given.
Exam exam() {
    Exam e;
    e.courseName = QStringLiteral("计算机应用基础");
    e.start = Start;
    e.minutes = 30;
    e.roster = {{"2301001", "张伟", "计科2301", "1001"},
                {"2301002", "李娜", "计科2301", "1001"},
                {"2301003", "王芳", "计科2301", "1001"}};
    return e;
}

const QHash<QString, std::pair<QString, QString>> People{
    {"2301001", {"张伟", "10.0.0.1"}},
    {"2301002", {"李娜", "10.0.0.2"}},
    {"2301003", {"王芳", "10.0.0.3"}},
};

// The bytes the client writes for a notice, at `t`.
QByteArray noticeBytes(NoticeKind kind, const QString& number, const QString& host,
                       const QDateTime& t) {
    // The notice lines take their time from this clock, so the encoded text says `t` rather than
    // the wall clock.
    SettableClock clock;
    clock.set(t);
    // With an empty number, as for a removable-device notice known only by host, the name and
    // address written are empty.
    const auto person = People.value(number);
    const NoticeValues values{number,        person.first, QStringLiteral("计科2301"), "1001",
                              person.second, host,         "00-1A-2B-3C-4D-5E"};
    return NoticeFile::encode(NoticeFile::lines(kind, values, clock));
}

// Files as the server would hold them, `seconds` after the start.
ServerFile notice(FileKind kind, const QString& number, const QString& host, int seconds) {
    // Any kind other than Login or DoubleLogin becomes a removable-storage notice, so passing
    // Archive here would build one too.
    const NoticeKind noticeKind = kind == FileKind::Login         ? NoticeKind::Login
                                  : kind == FileKind::DoubleLogin ? NoticeKind::DoubleLogin
                                                                  : NoticeKind::RemovableStorage;
    // Only a login's file name carries the number: 2301001 on pc01 gives 2301001-pc01.txt, while
    // the other two kinds are named by host alone.
    const QString name = kind == FileKind::Login         ? number + u'-' + host + ".txt"
                         : kind == FileKind::DoubleLogin ? host + "-OneTest-TwoNum.txt"
                                                         : host + "-USBwarn.txt";
    ServerFile f;
    f.kind = kind;
    f.classFolder = "1001";
    f.name = name;
    f.host = host;
    f.modified = Start.addSecs(seconds);
    // Only logins get a studentNo, so the other notices must be tied to a student through their
    // host or the number read from their contents.
    f.studentNo = kind == FileKind::Login ? number : QString();
    // The name is parsed first and the contents read over it; with no number only a headline is
    // set and the notice has no values, which is the "by host only" case in rows_data.
    collect::noticeFromName(name, f.notice);
    if (!number.isEmpty())
        collect::readNoticeLines(f.notice, noticeBytes(noticeKind, number, host, f.modified));
    else
        f.notice.headline = QStringLiteral("该机器使用了移动设备！");
    return f;
}

ServerFile login(const QString& number, const QString& host, int seconds) {
    return notice(FileKind::Login, number, host, seconds);
}

// A paper as listed by name, size and time, without facts, so the copy and hand-in judgements in
// RoomState have nothing read from it.
ServerFile paper(const QString& number, const QString& host, int seconds, qint64 size = 4096) {
    ServerFile f;
    f.kind = FileKind::Archive;
    f.classFolder = "1001";
    f.name = number + u'-' + host + ".exe";
    f.studentNo = number;
    f.host = host;
    f.size = size;
    f.modified = Start.addSecs(seconds);
    return f;
}

// A paper as the collector's reader found it: handed in or not, first
// logged in `firstLogin` seconds after the start.
ServerFile readPaper(const QString& number, const QString& host, int seconds, bool submitted,
                     int firstLogin) {
    ServerFile f = paper(number, host, seconds);
    // Facts with an empty error, the given hand-in flag and a first-login time `firstLogin`
    // seconds after Start.
    f.facts = PaperFacts{true, QString(), submitted, Start.addSecs(firstLogin)};
    return f;
}

// A notice named like a login that could not be read (too large, …).
ServerFile unreadableLogin(const QString& number, const QString& host, int seconds) {
    // Keeps the login's kind, name and time but drops every value and the headline and sets an
    // error; rows_data expects such a notice not to count as a login.
    ServerFile f = login(number, host, seconds);
    f.notice.values.clear();
    f.notice.headline.clear();
    f.notice.error = QStringLiteral("too large for a notice");
    return f;
}

// A copy: the rows are often a temporary that ends with the statement.
std::optional<Row> rowOf(const QList<Row>& rows, const QString& number) {
    // Returns a copy, so the result outlives the list it was found in; the first row with that
    // number wins.
    for (const Row& r : rows)
        if (r.student.studentNo == number)
            return r;
    return std::nullopt;
}

// By the bytes of its name, which need not be UTF-8.
void writeFile(const QByteArray& path, const QByteArray& bytes) {
    // O_TRUNC makes a second write to the same name replace the file, as the server does with a
    // login notice. A QVERIFY failure here returns only from this helper; the failure is still
    // recorded and the caller goes on.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    QVERIFY2(fd >= 0, path.constData());
    QCOMPARE(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
    ::close(fd);
}

// A paper arrives as the server receives it: written as .part, renamed.
void sendPaper(const QByteArray& folder, const QByteArray& name, qint64 size) {
    // The watcher sees either no paper or the whole one, because a rename within one folder
    // replaces the name in a single step.
    writeFile(folder + '/' + name + ".part", QByteArray(size, 'x'));
    QVERIFY(::rename(folder + '/' + name + ".part", folder + '/' + name) == 0);
}

// A paper description with two students, starting in an hour.
void writeDescription(const QString& path) {
    // The exam date is set an hour ahead of the wall clock, so the monitor started on it finds
    // nobody absent yet.
    QFile paper(path);
    QVERIFY(paper.open(QIODevice::WriteOnly));
    paper.write(QStringLiteral(R"({"ExamInfo": {"CourseName": "计算机应用基础", "时长": 30,
                                 "考试日期": "%1"},
                   "StuInfo": [{"学号": "2301001", "姓名": "张伟", "教学班号": "1001"},
                               {"学号": "2301002", "姓名": "李娜", "教学班号": "1001"}]})")
                    .arg(QDateTime::currentDateTime().addSecs(3600).toString("yyyy-MM-dd HH:mm:ss"))
                    .toUtf8());
}

QString monitorBinary() {
    // Depends on LUMORA_BINARY_DIR; if it is unset the path starts at "/tools" and QProcess fails
    // to start it.
    return qEnvironmentVariable("LUMORA_BINARY_DIR") + "/tools/lumora-monitor/lumora-monitor";
}

// Talks to a page of the browser through its DevTools socket: evaluates
// expressions in the page and returns their values.
class PageProbe {
public:
    // Blocks in a local event loop until the socket connects, fails, or 20 seconds pass, and
    // reports success by the socket state. The reply collector stays connected after this returns,
    // so evaluate finds answers that arrived between calls.
    bool open(const QUrl& url) {
        QEventLoop loop;
        QObject::connect(&socket_, &QWebSocket::connected, &loop, &QEventLoop::quit);
        QObject::connect(&socket_, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error),
                         &loop, &QEventLoop::quit);
        // The socket itself is the connection's context, so the collector lives exactly as long as
        // the socket.
        QObject::connect(&socket_, &QWebSocket::textMessageReceived, &socket_,
                         [this](const QString& m) { replies_ << m; });
        socket_.open(url);
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        loop.exec();
        return socket_.state() == QAbstractSocket::ConnectedState;
    }
    // returnByValue asks the browser for the result as JSON rather than a remote object handle.
    // Replies are matched by id: ids start at 1 and a message without an id reads as 0, so
    // unrelated messages are left in the list. After 200 rounds of 50 ms, ten seconds, it gives up
    // and returns an undefined value.
    QJsonValue evaluate(const QString& expression) {
        const int id = ++lastId_;
        socket_.sendTextMessage(QString::fromUtf8(
            QJsonDocument(QJsonObject{{"id", id},
                                      {"method", "Runtime.evaluate"},
                                      {"params", QJsonObject{{"expression", expression},
                                                             {"returnByValue", true}}}})
                .toJson(QJsonDocument::Compact)));
        for (int waited = 0; waited < 200; ++waited) {
            for (qsizetype i = 0; i < replies_.size(); ++i) {
                const QJsonObject reply = QJsonDocument::fromJson(replies_[i].toUtf8()).object();
                if (reply.value("id").toInt() == id) {
                    replies_.removeAt(i);
                    // The protocol nests the answer twice: the message's result holds a result
                    // object whose value is the evaluated value.
                    return reply.value("result").toObject().value("result").toObject().value(
                        "value");
                }
            }
            // qWait turns the event loop, which is what delivers textMessageReceived into
            // replies_.
            QTest::qWait(50);
        }
        return QJsonValue();
    }

private:
    QWebSocket socket_;
    QStringList replies_;
    int lastId_ = 0;
};

// What the page shows: per row its number, classes and cell texts; and how
// many elements came from outside text (none may).
const QString ShownRows = QStringLiteral(R"(JSON.stringify({
  rows: Array.from(document.querySelectorAll('#rows tr')).map(tr => ({
    no: tr.dataset.no, cls: tr.className,
    cells: Array.from(tr.cells).map(td => td.textContent)})),
  notices: Array.from(document.querySelectorAll('#notices li')).map(li => li.textContent),
  foreign: document.querySelectorAll('#rows *:not(tr):not(td), #notices *:not(li)').length,
  version: Number(document.body.dataset.version || 0)}))");

// Parsed view of ShownRows. foreign starts at -1 so a failed read is never mistaken for zero
// foreign elements; row and cell return empty values for a missing number or column.
struct Shown {
    QJsonArray rows;
    QStringList notices;
    int foreign = -1;
    int version = 0;
    QJsonObject row(const QString& number) const {
        for (const QJsonValue& r : rows)
            if (r.toObject().value("no").toString() == number)
                return r.toObject();
        return {};
    }
    QString cell(const QString& number, int column) const {
        return row(number).value("cells").toArray().at(column).toString();
    }
};

// The script returns JSON.stringify output, so the value arrives as a string and is parsed a
// second time. If evaluate times out, the string is empty, rows stay empty, foreign stays -1 and
// version is 0.
Shown shown(PageProbe& page) {
    const QJsonObject o =
        QJsonDocument::fromJson(page.evaluate(ShownRows).toString().toUtf8()).object();
    Shown s;
    s.rows = o.value("rows").toArray();
    for (const QJsonValue& n : o.value("notices").toArray())
        s.notices << n.toString();
    s.foreign = o.value("foreign").toInt(-1);
    s.version = o.value("version").toInt();
    return s;
}

// One HTTP exchange over a plain socket, as a client that need not be
// polite would have it: what the server answered before it closed or went
// quiet for `quietMs`.
struct Exchange {
    // Everything received, status line and headers included, exactly as the bytes came.
    QByteArray answer;
    bool closed = false;
    // Reads the three digits after "HTTP/1.1 ": for "HTTP/1.1 431 ..." that is 431; an empty
    // answer gives 0.
    int status() const { return answer.mid(9, 3).toInt(); }
    // Searches only up to the blank line; each line is split on LF and trimmed, which also drops
    // the CR. The match ignores case and the first matching line wins. Without a blank line,
    // indexOf gives -1 and the whole answer is searched.
    QByteArray header(const QByteArray& name) const {
        for (const QByteArray& line : answer.left(answer.indexOf("\r\n\r\n")).split('\n'))
            if (line.toLower().startsWith(name.toLower() + ':'))
                return line.mid(name.size() + 1).trimmed();
        return {};
    }
};

// The server runs in this thread: every wait turns the event loop.
Exchange exchange(quint16 port, const QByteArray& request, int quietMs = 1500) {
    // Writes at most 64 KiB per round while nothing has been answered and less than 256 KiB is
    // queued. It stops on close, or once the request is fully sent or an answer has begun and
    // nothing new has come for quietMs. For a 20 MB request answered early, writing stops at the
    // answer and the loop ends at the close or after quietMs of silence.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    Exchange e;
    if (!socket.waitForConnected(5000)) // the kernel completes it: no event loop needed
        return e;
    qsizetype sent = 0;
    QElapsedTimer quiet;
    quiet.start();
    for (;;) {
        // In pieces, as a slow client sends a large request; none after an answer.
        if (e.answer.isEmpty() && sent < request.size() && socket.bytesToWrite() < (256 << 10) &&
            socket.state() == QAbstractSocket::ConnectedState) {
            socket.write(request.mid(sent, 64 << 10));
            // The count may pass the size on the last piece: a 100 KiB request writes 64 KiB, then
            // the remaining 36 KiB, leaving sent at 128 KiB, and every test of it uses >= or <.
            sent += 64 << 10;
        }
        // Five milliseconds of event loop per round is what lets the server, on this same thread,
        // read and answer at all.
        QTest::qWait(5);
        const QByteArray got = socket.readAll();
        if (!got.isEmpty()) {
            e.answer += got;
            quiet.restart();
        }
        if (socket.state() == QAbstractSocket::UnconnectedState)
            break;
        if ((sent >= request.size() || !e.answer.isEmpty()) && quiet.elapsed() > quietMs)
            break;
        // While the request is still going out unanswered, the silence clock keeps restarting, so
        // a long upload is never cut short as a quiet server.
        if (sent < request.size() && e.answer.isEmpty())
            quiet.restart();
    }
    // Bytes that arrived between the last read and the end of the loop.
    e.answer += socket.readAll();
    e.closed = socket.state() == QAbstractSocket::UnconnectedState;
    return e;
}

// Each extra header must already end in CRLF; the final CRLF is the blank line that ends the
// request.
QByteArray get(const QByteArray& path, const QByteArray& headers = {}) {
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n";
}

// Columns of the page's table.
enum Column { No, Name, TeachClass, Room, State, Host, Address, Login, Paper, Size, Age, Alarms };

} // namespace

// A QTest suite: each private slot is one test, run in declaration order, and rows takes its cases
// from rows_data.
class TestMonitor : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // One case per row: the files put into RoomState, the clock in seconds after Start, and the
    // student whose state and alarm bits are checked. The state is stored as an int and compared
    // after a cast; alarms is a bitwise OR of Row flags.
    void rows_data() {
        QTest::addColumn<QList<ServerFile>>("files");
        QTest::addColumn<int>("now"); // seconds after the start
        QTest::addColumn<QString>("student");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("alarms");

        using S = Row::State;
        const auto usb = [](const QString& number, const QString& host, int seconds) {
            return notice(FileKind::RemovableStorage, number, host, seconds);
        };
        const auto twoNum = [](const QString& number, const QString& host, int seconds) {
            return notice(FileKind::DoubleLogin, number, host, seconds);
        };
        // At -300 the exam has not started, so even a student with no files is only waiting.
        QTest::newRow("before the start")
            << QList<ServerFile>{} << -300 << "2301001" << int(S::Waiting) << 0;
        QTest::newRow("absent after the start") << QList<ServerFile>{login("2301002", "pc02", 0)}
                                                << 60 << "2301001" << int(S::Absent) << 0;
        QTest::newRow("logged in") << QList<ServerFile>{login("2301001", "pc01", 0)} << 300
                                   << "2301001" << int(S::LoggedIn) << 0;
        QTest::newRow("paper received")
            << QList<ServerFile>{login("2301001", "pc01", 0), paper("2301001", "pc01", 300)} << 600
            << "2301001" << int(S::PaperReceived) << 0;
        // The paper came at 300 and the clock reads 960: 660 seconds, exactly eleven minutes,
        // raises no alarm.
        QTest::newRow("eleven minutes without a paper is still fine")
            << QList<ServerFile>{login("2301001", "pc01", 0), paper("2301001", "pc01", 300)}
            << 300 + 660 << "2301001" << int(S::PaperReceived) << 0;
        // One second later, 661 seconds since the paper, the silence alarm is raised: the limit is
        // strictly more than 660 seconds.
        QTest::newRow("more than eleven minutes without a new paper")
            << QList<ServerFile>{login("2301001", "pc01", 0), paper("2301001", "pc01", 300)}
            << 300 + 661 << "2301001" << int(S::PaperReceived) << int(Row::NoNewPaper);
        // With no paper at all, the eleven minutes count from the login: 720 - 0 = 720 > 660.
        QTest::newRow("no first paper for more than eleven minutes")
            << QList<ServerFile>{login("2301001", "pc01", 0)} << 720 << "2301001"
            << int(S::LoggedIn) << int(Row::NoNewPaper);
        // The later login at 600 leaves 720 - 600 = 120 seconds of silence, well inside the limit.
        QTest::newRow("a new login restarts the eleven minutes")
            << QList<ServerFile>{login("2301001", "pc01", 0), login("2301001", "pc01", 600)} << 720
            << "2301001" << int(S::LoggedIn) << 0;
        QTest::newRow("paper from another host")
            << QList<ServerFile>{login("2301001", "pc01", 0), paper("2301001", "pc07", 300)} << 400
            << "2301001" << int(S::PaperReceived) << int(Row::UnexpectedHost);
        // The host is taken from the newest login, pc02 at 120, so the paper from pc02 raises
        // nothing.
        QTest::newRow("paper from the host of the latest login")
            << QList<ServerFile>{login("2301001", "pc01", 0), login("2301001", "pc02", 120),
                                 paper("2301001", "pc02", 300)}
            << 400 << "2301001" << int(S::PaperReceived) << 0;
        QTest::newRow("removable device, by number")
            << QList<ServerFile>{login("2301001", "pc01", 0), usb("2301001", "pc01", 60)} << 120
            << "2301001" << int(S::LoggedIn) << int(Row::RemovableStorage);
        QTest::newRow("removable device, by host only")
            << QList<ServerFile>{login("2301001", "pc01", 0), usb("", "pc01", 60)} << 120
            << "2301001" << int(S::LoggedIn) << int(Row::RemovableStorage);
        // A removable-device notice on pc02 says nothing of a student who logged in on pc01.
        QTest::newRow("removable device on another host")
            << QList<ServerFile>{login("2301001", "pc01", 0), usb("", "pc02", 60)} << 120
            << "2301001" << int(S::LoggedIn) << 0;
        // A second-number notice marks the student whose login holds the host, and the next case
        // shows the number inside the notice is marked too.
        QTest::newRow("second number: the student logged in on the host")
            << QList<ServerFile>{login("2301001", "pc01", 0), twoNum("2301002", "pc01", 60)} << 120
            << "2301001" << int(S::LoggedIn) << int(Row::SecondNumber);
        // The number that tried stays Absent: the clock is past the start and the notice is no
        // login of its own.
        QTest::newRow("second number: the number that tried")
            << QList<ServerFile>{login("2301001", "pc01", 0), twoNum("2301002", "pc01", 60)} << 120
            << "2301002" << int(S::Absent) << int(Row::SecondNumber);
        // The clock at 3000 is far past eleven minutes from the paper at 600, but a handed-in
        // paper ends the silence alarm.
        QTest::newRow("handed in: no silence alarm")
            << QList<ServerFile>{login("2301001", "pc01", 0),
                                 readPaper("2301001", "pc01", 600, true, 0)}
            << 3000 << "2301001" << int(S::HandedIn) << 0;
        // The newest paper, from pc02 at 700, decides: not handed in, and from a host that is not
        // the login's. Only 20 seconds have passed since it, so no silence alarm.
        QTest::newRow("an older paper handed in, the latest not")
            << QList<ServerFile>{login("2301001", "pc01", 0),
                                 readPaper("2301001", "pc01", 600, true, 0),
                                 readPaper("2301001", "pc02", 700, false, 0)}
            << 720 << "2301001" << int(S::PaperReceived) << int(Row::UnexpectedHost);
        QTest::newRow("a paper without a login")
            << QList<ServerFile>{paper("2301001", "pc01", 300)} << 400 << "2301001"
            << int(S::PaperReceived) << int(Row::PaperWithoutLogin);
        QTest::newRow("an unreadable notice is no login")
            << QList<ServerFile>{unreadableLogin("2301001", "pc01", 0),
                                 paper("2301001", "pc01", 300)}
            << 400 << "2301001" << int(S::PaperReceived) << int(Row::PaperWithoutLogin);
        // The unreadable notice from pc09 does not become the login, so the host stays pc01 and
        // the device notice on pc01 still matches.
        QTest::newRow("a later unreadable notice leaves the login and its host")
            << QList<ServerFile>{login("2301001", "pc01", 0),
                                 unreadableLogin("2301001", "pc09", 60), usb("", "pc01", 120)}
            << 200 << "2301001" << int(S::LoggedIn) << int(Row::RemovableStorage);
        // The paper's first login at 1200 is later than the earlier login at 0, so it is a fresh
        // copy.
        QTest::newRow("second copy: first logged in after an earlier login")
            << QList<ServerFile>{login("2301001", "pc01", 0), login("2301001", "pc01", 1200),
                                 readPaper("2301001", "pc01", 1500, false, 1200)}
            << 1600 << "2301001" << int(S::PaperReceived) << int(Row::SecondCopy);
        // The paper's first login at 0 comes before the only login the room holds, at 1200, so it
        // is the same copy and no alarm is raised.
        QTest::newRow("the same copy logged in again")
            << QList<ServerFile>{login("2301001", "pc01", 1200),
                                 readPaper("2301001", "pc01", 1500, false, 0)}
            << 1600 << "2301001" << int(S::PaperReceived) << 0;
        // Facts with an error are ignored for copies, even with a first login at 1200 that would
        // otherwise suggest one.
        QTest::newRow("an unreadable paper says nothing of copies")
            << QList<ServerFile>{login("2301001", "pc01", 0),
                                 [] {
                                     ServerFile f = readPaper("2301001", "pc01", 300, false, 1200);
                                     f.facts.error = "not a zip archive";
                                     return f;
                                 }()}
            << 400 << "2301001" << int(S::PaperReceived) << 0;
        // Three bits at once: the paper comes from pc09 rather than pc03, a device notice on pc03,
        // and 2000 - 60 = 1940 seconds since the paper.
        QTest::newRow("alarms add up")
            << QList<ServerFile>{login("2301003", "pc03", 0), paper("2301003", "pc09", 60),
                                 usb("2301003", "pc03", 100)}
            << 2000 << "2301003" << int(S::PaperReceived)
            << int(Row::UnexpectedHost | Row::RemovableStorage | Row::NoNewPaper);
    }

    void rows() {
        QFETCH(QList<ServerFile>, files);
        QFETCH(int, now);
        QFETCH(QString, student);
        // A fresh room per case, so no file from another case can leak into the rows.
        RoomState room(exam());
        for (const ServerFile& f : files)
            room.put(f);
        const QList<Row> rows = room.rows(Start.addSecs(now));
        // Every roster student has a row even without files, so three rows each time.
        QCOMPARE(rows.size(), 3);
        const std::optional<Row> row = rowOf(rows, student);
        QVERIFY(row);
        QTEST(int(row->state), "state");
        QTEST(row->alarms, "alarms");
        // One text per alarm bit: three set flags must give three texts.
        QCOMPARE(row->alarmTexts.size(), qPopulationCount(quint32(row->alarms)));
        // Rows that need an invigilator come first.
        if (row->alarms)
            QVERIFY(rows.first().alarms != 0);
        // Sorted by need: an unalarmed row is never followed by an alarmed one.
        for (qsizetype i = 1; i < rows.size(); ++i)
            QVERIFY(rows[i - 1].alarms != 0 || rows[i].alarms == 0);
    }

    void rowsShowLoginAndPaper() {
        RoomState room(exam());
        room.put(login("2301001", "pc01", 0));
        // Two papers under the same name, 1000 bytes at 300 and 2000 bytes at 600; the row should
        // report the newer one's time and size.
        room.put(paper("2301001", "pc01", 300, 1000));
        room.put(paper("2301001", "pc01", 600, 2000));
        const std::optional<Row> row = rowOf(room.rows(Start.addSecs(700)), "2301001");
        QVERIFY(row);
        QCOMPARE(row->host, "pc01");
        QCOMPARE(row->address, "10.0.0.1");
        // The login at Start shows as 09:00.
        QCOMPARE(row->loginTime.time().hour(), 9);
        QCOMPARE(row->loginTime.time().minute(), 0);
        QCOMPARE(row->paperTime, Start.addSecs(600));
        QCOMPARE(row->paperSize, 2000);
        // The newer paper replaced by the older name: the rows follow the files.
        room.remove("", "1001", "2301001-pc01.exe");
        QCOMPARE(rowOf(room.rows(Start.addSecs(700)), "2301001")->state, Row::State::LoggedIn);
        // Removing the class folder takes the login too, so the student becomes absent at 700
        // seconds, past the start.
        room.removeFolder("", "1001");
        QCOMPARE(rowOf(room.rows(Start.addSecs(700)), "2301001")->state, Row::State::Absent);
    }

    void numbersOffTheRosterComeLast() {
        RoomState room(exam());
        // Logged in first, so the only thing that sets this row apart is its number being off the
        // roster.
        room.put(login("2309999", "pc09", 0)); // a paper without a login would be an alarm
        room.put(paper("2309999", "pc09", 60));
        room.put(login("2301001", "pc01", 0));
        const QList<Row> rows = room.rows(Start.addSecs(120));
        // Three roster rows plus one for the unknown number, which must sort after them.
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows.last().student.studentNo, "2309999");
        QVERIFY(!rows.last().onRoster);
        QCOMPARE(rows.last().state, Row::State::PaperReceived);
    }

    // The login notice the server holds is replaced at each login: the
    // earlier one is remembered, so a fresh copy's paper read later is told.
    // A rescan of an unchanged paper keeps what was read of it; a replaced
    // paper's old reading is dropped.
    void secondCopyAfterTheNoticeWasReplaced() {
        RoomState room(exam());
        // Both logins share the file name 2301001-pc01.txt, so the second stands for the server
        // overwriting the first.
        room.put(login("2301001", "pc01", 0));
        room.put(login("2301001", "pc01", 1200)); // the same name, the first notice gone
        const ServerFile sent = paper("2301001", "pc01", 1500);
        room.put(sent);
        // Without facts nothing can be said about copies yet.
        QCOMPARE(rowOf(room.rows(Start.addSecs(1600)), "2301001")->alarms, 0);
        // The paper's first login at 1200 is later than the remembered login at 0, even though
        // that notice has been replaced.
        room.putFacts(sent, PaperFacts{true, QString(), false, Start.addSecs(1200)});
        QCOMPARE(rowOf(room.rows(Start.addSecs(1600)), "2301001")->alarms, int(Row::SecondCopy));

        // Putting the same file again must keep the facts already read for it.
        room.put(sent); // listed again
        QCOMPARE(rowOf(room.rows(Start.addSecs(1600)), "2301001")->alarms, int(Row::SecondCopy));
        // A paper with the same name but a new time stands for a new upload.
        ServerFile replaced = paper("2301001", "pc01", 1800);
        room.put(replaced);
        // Facts for the old file arrive after its replacement and must not attach to the new
        // paper, which has no facts of its own.
        room.putFacts(sent, PaperFacts{true, QString(), true, Start}); // too late: replaced
        // 100 seconds after the new paper at 1800, so no silence alarm either.
        const std::optional<Row> row = rowOf(room.rows(Start.addSecs(1900)), "2301001");
        QCOMPARE(row->state, Row::State::PaperReceived);
        QCOMPARE(row->alarms, 0);
    }

    // The page's figures are the rows': a paper without a login and an
    // unreadable notice are no logins; off-roster numbers are not counted.
    void countsMatchTheRows() {
        RoomState room(exam());
        // Tally expected at 400: roster 3 without the off-roster 2309999; in 1, only 2301001 with
        // a readable login; papers 2, from 2301001 and 2301002; done 1; absent 1, 2301003 with
        // only an unreadable notice.
        room.put(login("2301001", "pc01", 0));
        room.put(readPaper("2301001", "pc01", 300, true, 0));
        room.put(paper("2301002", "pc02", 300));
        room.put(unreadableLogin("2301003", "pc03", 0));
        room.put(login("2309999", "pc09", 0));
        const QJsonObject snapshot = room.snapshot(Start.addSecs(400));
        const QJsonObject counts = snapshot.value("counts").toObject();
        QCOMPARE(counts.value("roster").toInt(), 3);
        QCOMPARE(counts.value("in").toInt(), 1);
        QCOMPARE(counts.value("paper").toInt(), 2);
        QCOMPARE(counts.value("done").toInt(), 1);
        QCOMPARE(counts.value("absent").toInt(), 1);
        QCOMPARE(counts.value("alarms").toInt(), 1); // 2301002's paper without a login
        // The unreadable count comes from 2301003's notice, and it must also appear in the notice
        // list flagged and carrying its error text.
        QCOMPARE(counts.value("unreadable").toInt(), 1);
        bool listed = false;
        for (const QJsonValue& n : snapshot.value("notices").toArray())
            listed = listed || (n.toObject().value("unreadable").toBool() &&
                                n.toObject().value("headline").toString().contains("too large"));
        QVERIFY(listed);
    }

    // Two rooms may use the same workstation and file names: each room's
    // files stay its own, and a notice marks only the student of its room.
    void roomsKeepTheirOwnFiles() {
        RoomState room(exam());
        // Copies the file and sets only its room, so one helper output can be placed in either
        // room.
        const auto in = [](ServerFile f, const QString& name) {
            f.room = name;
            return f;
        };
        room.put(in(login("2301001", "pc01", 0), "A"));
        // The same host pc01 in rooms A and B, with different students.
        room.put(in(login("2301002", "pc01", 10), "B"));
        room.put(in(paper("2301003", "pc03", 60, 1000), "A"));
        room.put(in(paper("2301003", "pc03", 120, 2000), "B"));
        // A device notice on pc01 in room B marks the pc01 login of room B alone.
        room.put(in(notice(FileKind::RemovableStorage, "", "pc01", 60), "B"));
        const QList<Row> rows = room.rows(Start.addSecs(200));
        QCOMPARE(rowOf(rows, "2301001")->room, "A");
        QCOMPARE(rowOf(rows, "2301001")->alarms, 0);
        QCOMPARE(rowOf(rows, "2301002")->room, "B");
        QCOMPARE(rowOf(rows, "2301002")->alarms, int(Row::RemovableStorage));
        // No login: the room of the newest paper.
        QCOMPARE(rowOf(rows, "2301003")->room, "B");
        QCOMPARE(rowOf(rows, "2301003")->paperSize, 2000);
        // Two logins and one device notice; papers are not counted among notices.
        QCOMPARE(room.notices().size(), 3);
        // A paper from the same host name in the other room is not the login's host.
        room.put(in(paper("2301001", "pc01", 150), "B"));
        QCOMPARE(rowOf(room.rows(Start.addSecs(200)), "2301001")->alarms, int(Row::UnexpectedHost));
        // Only room B's files go: its login and device notice leave A's login as the one notice,
        // and 2301003 falls back to room A's paper.
        room.removeFolder("B", "1001");
        QCOMPARE(room.notices().size(), 1);
        QCOMPARE(rowOf(room.rows(Start.addSecs(200)), "2301003")->room, "A");
    }

    // The tool takes today's folder and --server rooms together and serves
    // one page; rooms it cannot tell apart are refused.
    void commandWatchesSeveralRooms() {
        QTemporaryDir dir;
        for (const char* room : {"/lab1/1001", "/b/lab2/1001", "/c/lab2/1001"})
            QVERIFY(QDir().mkpath(dir.path() + room));
        const QDateTime now = QDateTime::currentDateTime();
        writeFile(QFile::encodeName(dir.path() + "/lab1/1001/2301001-pc01.txt"),
                  noticeBytes(NoticeKind::Login, "2301001", "pc01", now));
        writeFile(QFile::encodeName(dir.path() + "/b/lab2/1001/2301002-pc01.txt"),
                  noticeBytes(NoticeKind::Login, "2301002", "pc01", now));
        writeDescription(dir.path() + "/paper.json");

        // Each run listens on a free port and keeps its state in a folder under the temporary
        // directory.
        const auto run = [&](const QStringList& rooms, QProcess& p) {
            p.start(monitorBinary(),
                    rooms + QStringList{dir.path() + "/paper.json", "--listen", "127.0.0.1:0",
                                        "--state", dir.path() + "/state"});
        };
        QProcess same;
        // Both rooms would be named lab2 after their folders, so the tool must exit with code 1
        // and its error must mention the NAME=DIR form.
        run({dir.path() + "/b/lab2", "--server", dir.path() + "/c/lab2"}, same);
        QVERIFY(same.waitForFinished(60000));
        QCOMPARE(same.exitCode(), 1);
        QVERIFY(same.readAllStandardError().contains("NAME=DIR"));

        QProcess monitor;
        // The first room takes its folder's name, lab1; the second is named explicitly with
        // NAME=DIR.
        run({dir.path() + "/lab1", "--server", "二号机房=" + dir.path() + "/b/lab2"}, monitor);
        const auto stop = qScopeGuard([&monitor] {
            monitor.terminate();
            monitor.waitForFinished(5000);
        });
        // The tool prints its address once it listens; QTRY turns the event loop until a whole
        // line can be read.
        QTRY_VERIFY(monitor.canReadLine());
        const QByteArray printed = monitor.readLine();
        const QRegularExpressionMatch m =
            QRegularExpression(":(\\d+)/\\?token=(\\S+)").match(QString::fromUtf8(printed));
        QVERIFY2(m.hasMatch(), printed.constData());
        const Exchange e = exchange(
            quint16(m.captured(1).toUInt()),
            get("/state", "Authorization: Bearer " + m.captured(2).toLatin1() + "\r\n"), 500);
        QCOMPARE(e.status(), 200);
        const QJsonObject state =
            QJsonDocument::fromJson(e.answer.mid(e.answer.indexOf("\r\n\r\n") + 4)).object();
        QHash<QString, QString> roomOf;
        for (const QJsonValue& r : state.value("rows").toArray())
            roomOf.insert(r.toObject().value("no").toString(),
                          r.toObject().value("room").toString());
        QCOMPARE(roomOf.value("2301001"), "lab1");
        QCOMPARE(roomOf.value("2301002"), QStringLiteral("二号机房"));
    }

    // The watch follows the folders as the server writes them: GBK class
    // folder names and notices, sends completed by a rename, files removed,
    // class folders made after the start.
    void watchFollowsTheServerFolder() {
        QTemporaryDir dir;
        const QByteArray server = QFile::encodeName(dir.path());
        // QTemporaryDir cannot remove names that are not UTF-8.
        const auto removeAll = qScopeGuard([&server] {
            std::filesystem::remove_all(std::filesystem::path(server.toStdString()));
        });
        // The GBK bytes of this class name are not valid UTF-8, so the folder can only be made
        // with ::mkdir.
        const QByteArray gbkClass = QStringEncoder("GBK")(QStringLiteral("计科一班"));
        QVERIFY(QDir().mkdir(QFile::decodeName(server + "/1001")));
        QVERIFY(::mkdir(server + '/' + gbkClass, 0755) == 0);
        // This notice exists before start(), and the row is checked right after start() with no
        // wait.
        writeFile(server + "/1001/2301001-pc01.txt",
                  noticeBytes(NoticeKind::Login, "2301001", "pc01", Start));

        RoomState room(exam());
        FolderWatch watch(dir.path(), "A", room);
        QSignalSpy changed(&watch, &FolderWatch::changed);
        QString error;
        QVERIFY2(watch.start(&error), qPrintable(error));
        const auto row = [&](const QString& number) {
            return *rowOf(room.rows(Start.addSecs(60)), number);
        };
        QCOMPARE(row("2301001").host, "pc01");
        QCOMPARE(row("2301001").address, "10.0.0.1");

        writeFile(server + '/' + gbkClass + "/2301002-pc02.txt",
                  noticeBytes(NoticeKind::Login, "2301002", "pc02", Start));
        // The new file arrives through the watch's events, so the check is retried until it holds.
        QTRY_COMPARE(row("2301002").state, Row::State::LoggedIn);
        // Found by number: two files written within the file system's clock
        // tick share a time, so their order says nothing.
        const QList<ServerFile> notices = room.notices();
        const auto gbkNotice =
            std::find_if(notices.begin(), notices.end(), [](const ServerFile& f) {
                return f.studentNo == QLatin1String("2301002");
            });
        QVERIFY(gbkNotice != notices.end());
        // The class folder name is expected decoded from GBK, and the notice values read from its
        // contents.
        QCOMPARE(gbkNotice->classFolder, QStringLiteral("计科一班"));
        QCOMPARE(gbkNotice->notice.values.value("姓名"), QStringLiteral("李娜"));

        // A send in progress is not a paper yet.
        writeFile(server + "/1001/2301001-pc01.exe.part", QByteArray(100, 'x'));
        // Waits for another reported change, so the .part file has been seen before the state is
        // checked.
        QTRY_VERIFY(changed.size() >= 2);
        QCOMPARE(row("2301001").state, Row::State::LoggedIn);
        QVERIFY(::rename(server + "/1001/2301001-pc01.exe.part",
                         server + "/1001/2301001-pc01.exe") == 0);
        QTRY_COMPARE(row("2301001").state, Row::State::PaperReceived);
        // The size of the renamed file: the 100 bytes written to the .part.
        QCOMPARE(row("2301001").paperSize, 100);

        // Once the only paper is removed, the row goes back to the login.
        QVERIFY(QFile::remove(QFile::decodeName(server + "/1001/2301001-pc01.exe")));
        QTRY_COMPARE(row("2301001").state, Row::State::LoggedIn);

        QVERIFY(QDir().mkdir(QFile::decodeName(server + "/1002")));
        // Gives the watch time to take up the new folder before a file lands in it.
        QTest::qWait(100);
        // A device notice by host pc03 in a folder made after start; 2301003 has no login, so the
        // match comes from the number inside the notice.
        writeFile(server + "/1002/pc03-USBwarn.txt",
                  noticeBytes(NoticeKind::RemovableStorage, "2301003", "pc03", Start));
        QTRY_COMPARE(row("2301003").alarms, int(Row::RemovableStorage));
    }

    // Only the page, its script and style and the data are served, with a
    // policy that runs no inline script.
    void servesOnlyThePage() {
        RoomState room(exam());
        room.put(login("2301001", "pc01", 0));
        // The clock the server reports is fixed at 60 seconds after Start.
        MonitorServer server(
            room, [] { return Start.addSecs(60); }, Token);
        // Port 0 lets the system pick a free port, and a result of 0 means listening failed.
        const quint16 port = server.listen(QHostAddress::LocalHost, 0);
        QVERIFY(port != 0);
        QNetworkAccessManager net;
        // sendCustomRequest allows any verb; each call waits up to ten seconds for the reply to
        // finish, and the Host header is overridden only when one is given.
        const auto get = [&](const QString& path, const QByteArray& verb = "GET",
                             const QByteArray& host = {}) {
            QNetworkRequest request(
                QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path)));
            if (!host.isEmpty())
                request.setRawHeader("Host", host);
            request.setRawHeader("Authorization", "Bearer " + Token);
            QNetworkReply* reply = net.sendCustomRequest(request, verb);
            QSignalSpy done(reply, &QNetworkReply::finished);
            done.wait(10000);
            reply->deleteLater();
            return reply;
        };
        QNetworkReply* page = get("/");
        QCOMPARE(page->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        // The page may load scripts only from itself and nothing else by default, and no directive
        // may contain "unsafe".
        const QByteArray policy = page->rawHeader("Content-Security-Policy");
        QVERIFY(policy.contains("script-src 'self'"));
        QVERIFY(policy.contains("default-src 'none'"));
        QVERIFY(!policy.contains("unsafe"));
        const QByteArray html = page->readAll();
        QVERIFY(html.contains("<script src=\"/monitor.js\""));
        // Every script element loads its code from the server.
        QCOMPARE(html.count("<script"), html.count("<script src="));

        QNetworkReply* script = get("/monitor.js");
        QVERIFY(script->header(QNetworkRequest::ContentTypeHeader)
                    .toString()
                    .startsWith("text/javascript"));
        QVERIFY(script->readAll().contains("EventSource"));

        QNetworkReply* state = get("/state");
        const QJsonObject data = QJsonDocument::fromJson(state->readAll()).object();
        QCOMPARE(data.value("rows").toArray().size(), 3);
        QCOMPARE(data.value("rows").toArray().first().toObject().value("host").toString(), "pc01");

        // A missing path, a class folder, a notice file in it, a path climbing out of the script,
        // and a path under /state must all be 404.
        for (const char* path : {"/nothing", "/1001/", "/1001/2301001-pc01.txt",
                                 "/monitor.js/../../etc/passwd", "/state/x"}) {
            QNetworkReply* reply = get(QString::fromLatin1(path));
            QVERIFY2(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 404,
                     path);
        }
        // Only GET is served; a POST to the page gets some error status.
        QNetworkReply* post = get("/", "POST");
        QVERIFY(post->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() >= 400);

        // Another site's name pointed at this address gets nothing; an
        // address or localhost, with or without a port, gets the data.
        const std::pair<QByteArray, int> hosts[] = {
            {"attacker.example", 403}, {"attacker.example:8470", 403},
            {"127.0.0.1:8470", 200},   {"localhost", 200},
            {"[::1]:8470", 200},       {"[::1", 403},
        };
        // The server checks the Host header: a foreign name, with or without a port, gets 403, and
        // so does the unclosed "[::1".
        for (const auto& [host, status] : hosts) {
            for (const char* path : {"/state", "/events", "/"}) {
                // An allowed /events request would hold the reply open past the ten-second wait.
                if (status == 200 && QByteArray(path) == "/events")
                    continue; // a stream that stays open
                QNetworkReply* reply = get(QString::fromLatin1(path), "GET", host);
                QVERIFY2(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() ==
                             status,
                         host + " " + path);
            }
        }
    }

    // Every path needs the token: from the address (which turns it into a
    // cookie and leads on to the page without it), the cookie or a header.
    void accessNeedsTheToken() {
        RoomState room(exam());
        // No files are put: the check is whether roster data leaks to a refused request.
        MonitorServer server(
            room, [] { return Start; }, Token);
        const quint16 port = server.listen(QHostAddress::LocalHost, 0);
        QVERIFY(port != 0);
        // The cookie name comes from the server, so the test never spells it out.
        const QByteArray cookie = "Cookie: " + server.cookieName() + '=';
        const QByteArray wrong = "t0k3n-of-the-test-0123456789abcdefghiJ";
        // Refused: no credentials on each path, a wrong token in the query, header or cookie, the
        // first ten characters of the right token, and the right token under another cookie name.
        const std::pair<QByteArray, QByteArray> refused[] = {
            {"/", ""},
            {"/state", ""},
            {"/events", ""},
            {"/monitor.js", ""},
            {"/state?token=" + wrong, ""},
            {"/state", "Authorization: Bearer " + wrong + "\r\n"},
            {"/state", cookie + wrong + "\r\n"},
            {"/state", cookie + Token.left(10) + "\r\n"},
            // Another monitor's cookie on this machine is not this one's.
            {"/state", "Cookie: lumora-monitor-1=" + Token + "\r\n"},
        };
        for (const auto& [path, headers] : refused) {
            // Each refusal must be a 401 with no roster number in the answer.
            const Exchange e = exchange(port, get(path, headers), 500);
            QVERIFY2(e.status() == 401, path + " " + headers + " " + e.answer.left(12));
            QVERIFY(!e.answer.contains("2301001"));
        }

        // A token in the query is answered with a 303 to "/" that sets the cookie, so the address
        // bar no longer shows the token.
        const Exchange first = exchange(port, get("/?token=" + Token), 500);
        QCOMPARE(first.status(), 303);
        QCOMPARE(first.header("Location"), "/");
        const QByteArray set = first.header("Set-Cookie");
        // The cookie's value is the whole token, followed directly by its attributes.
        QVERIFY2(set.startsWith(server.cookieName() + '=' + Token + ';'), set.constData());
        QVERIFY(set.contains("HttpOnly"));
        QVERIFY(set.contains("SameSite=Strict"));
        QVERIFY(!set.contains("Secure")); // plain HTTP: a Secure cookie would never come back

        // Accepted: the cookie alone, the cookie after another cookie, and a bearer header.
        for (const QByteArray& headers :
             {cookie + Token + "\r\n", "Cookie: a=b; " + server.cookieName() + '=' + Token + "\r\n",
              "Authorization: Bearer " + Token + "\r\n"}) {
            const Exchange e = exchange(port, get("/state", headers), 500);
            QVERIFY2(e.status() == 200, headers.constData());
            QVERIFY(e.answer.contains("2301001"));
        }
    }

    // The secret survives a restart in a file only its owner can read.
    void tokenKeptInTheStateFolder() {
        QTemporaryDir dir;
        const QString state = dir.path() + "/state";
        QString error;
        // Creates the folder and the token file on first use, and fills the error on failure.
        const QByteArray token = loadOrCreateToken(state, &error);
        // At least 40 bytes of token.
        QVERIFY2(token.size() >= 40, qPrintable(error));
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(state + "/token").constData(), &st), 0);
        // The file is created with mode 0600.
        QCOMPARE(st.st_mode & 0777, 0600u);
        // A second load returns the stored token instead of making a new one.
        QCOMPARE(loadOrCreateToken(state, &error), token);
        // Another folder, another secret.
        QVERIFY(loadOrCreateToken(dir.path() + "/other", &error) != token);
        // A secret others could read may have leaked: the monitor will not use it.
        QVERIFY(QFile::setPermissions(state + "/token", QFileDevice::ReadOwner |
                                                            QFileDevice::WriteOwner |
                                                            QFileDevice::ReadOther));
        QVERIFY(loadOrCreateToken(state, &error).isEmpty());
        QVERIFY2(error.contains("readable by others"), qPrintable(error));
    }

    // No client holds more of the monitor than the limits: a header that
    // never ends, streams and connections beyond the count, a request left
    // half sent.
    void limits() {
        RoomState room(exam());
        MonitorServer server(
            room, [] { return Start; }, Token);
        // Small limits so each can be reached quickly: 16 KiB of headers, two streams, four
        // connections, one second to finish a request.
        Limits limits;
        limits.maxHeaderBytes = 16 * 1024;
        limits.maxStreams = 2;
        limits.maxConnections = 4;
        limits.requestTimeoutMs = 1000;
        server.setLimits(limits);
        const quint16 port = server.listen(QHostAddress::LocalHost, 0);
        QVERIFY(port != 0);
        const QByteArray auth = "Authorization: Bearer " + Token + "\r\n";

        // 20 MB of one header: answered 431 and closed long before the end.
        const Exchange huge =
            exchange(port, get("/state", auth + "X-Pad: " + QByteArray(20 << 20, 'a') + "\r\n"));
        QCOMPARE(huge.status(), 431);
        QVERIFY(huge.closed);
        // Many headers that add up, the same.
        QByteArray many;
        for (int i = 0; i < 2000; ++i)
            many += "X-" + QByteArray::number(i) + ": " + QByteArray(10, 'b') + "\r\n";
        QCOMPARE(exchange(port, get("/state", auth + many)).status(), 431);
        // Just under the limit is served.
        const QByteArray fits = get("/state", auth + "X-Pad: ");
        QCOMPARE(exchange(port,
                          get("/state", auth + "X-Pad: " +
                                            QByteArray(16 * 1024 - fits.size() - 2, 'c') + "\r\n"),
                          500)
                     .status(),
                 200);

        // Two streams; the third is told the server is busy.
        QList<std::shared_ptr<QTcpSocket>> streams;
        // The shared pointers in the list keep both stream sockets open until the list is cleared.
        for (int i = 0; i < 2; ++i) {
            auto s = std::make_shared<QTcpSocket>();
            s->connectToHost(QHostAddress::LocalHost, port);
            QVERIFY(s->waitForConnected(5000));
            s->write(get("/events", auth));
            // Waits until the stream has sent its first bytes, the 200 status line.
            QTRY_VERIFY(s->waitForReadyRead(100) || s->bytesAvailable() > 0);
            QVERIFY(s->readAll().startsWith("HTTP/1.1 200"));
            streams << s;
        }
        QCOMPARE(server.clientCount(), 2);
        // A third stream over maxStreams is answered 503.
        QCOMPARE(exchange(port, get("/events", auth), 500).status(), 503);
        // Streams are meant to stay open: past the request timeout they still are.
        QTest::qWait(1500);
        QCOMPARE(server.clientCount(), 2);

        // A request left half sent is closed after the timeout.
        const Exchange half = exchange(port, "GET /state HTTP/1.1\r\nHost: 127.0.0.1\r\n", 3000);
        QVERIFY(half.closed);
        QVERIFY(half.answer.isEmpty());

        // Four connections at once (two of them the streams); a fifth gets nothing.
        QTcpSocket third, fourth;
        third.connectToHost(QHostAddress::LocalHost, port);
        fourth.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(third.waitForConnected(5000) && fourth.waitForConnected(5000));
        // Lets the server accept both before the fifth connection tries.
        QTest::qWait(200);
        // Over the connection limit: closed with no answer at all.
        const Exchange fifth = exchange(port, get("/state", auth), 1000);
        QVERIFY(fifth.answer.isEmpty());
        QVERIFY(fifth.closed);
        // Dropping the streams and aborting the other two frees the slots; QTRY retries until the
        // server has seen the closes and serves again.
        streams.clear();
        third.abort();
        fourth.abort();
        QTRY_COMPARE(exchange(port, get("/state", auth), 500).status(), 200);
    }

    // --tls-cert and --tls-key: the same server over HTTPS, its cookie Secure.
    void servesHttps() {
        QTemporaryDir dir;
        QProcess openssl;
        openssl.start("openssl",
                      {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                       "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1", "-keyout",
                       dir.path() + "/key.pem", "-out", dir.path() + "/cert.pem"});
        // waitForStarted fails when the openssl program cannot be run, and then the test is
        // skipped.
        if (!openssl.waitForStarted())
            QSKIP("openssl is not installed");
        QVERIFY(openssl.waitForFinished(30000));
        QCOMPARE(openssl.exitCode(), 0);
        QFile certFile(dir.path() + "/cert.pem"), keyFile(dir.path() + "/key.pem");
        QVERIFY(certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        const QSslCertificate cert(certFile.readAll(), QSsl::Pem);
        tls.setLocalCertificate(cert);
        // The key type Ec matches the key made by -newkey ec.
        tls.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Ec, QSsl::Pem));

        RoomState room(exam());
        MonitorServer server(
            room, [] { return Start; }, Token);
        server.setTls(tls);
        const quint16 port = server.listen(QHostAddress::LocalHost, 0);
        QVERIFY(port != 0);

        QSslSocket client;
        QSslConfiguration trust = QSslConfiguration::defaultConfiguration();
        trust.setCaCertificates({cert});
        client.setSslConfiguration(trust);
        client.setPeerVerifyName("127.0.0.1");
        client.connectToHostEncrypted("127.0.0.1", port);
        QTRY_VERIFY_WITH_TIMEOUT(client.isEncrypted(), 10000);
        client.write(get("/?token=" + Token));
        QByteArray answer;
        // Collects until the end of the headers, up to ten seconds.
        QTRY_VERIFY_WITH_TIMEOUT((answer += client.readAll()).contains("\r\n\r\n"), 10000);
        QVERIFY2(answer.startsWith("HTTP/1.1 303"), answer.left(40).constData());
        // Over TLS the cookie carries Secure, unlike the plain HTTP case in accessNeedsTheToken.
        QVERIFY(answer.contains("; Secure"));

        // Plain HTTP to the HTTPS port gets no page.
        const Exchange plain =
            exchange(port, get("/state", "Authorization: Bearer " + Token + "\r\n"), 1000);
        QVERIFY(!plain.answer.contains("2301001"));
    }

    // The invigilator at the front desk opens the monitor from another
    // machine: the monitor in one network namespace on 10.77.0.1, Chromium in
    // a second on 10.77.0.2, joined by a virtual link. With the printed
    // address the browser shows the room; without the token, nothing of it.
    void invigilatorOpensTheMonitorFromAnotherAddress() {
        const QString browser = chromium();
        if (browser.isEmpty())
            QSKIP("chromium is not installed (scripts/bootstrap installs it)");
        // Each tool is looked for on PATH and then in the sbin folders, which are often missing
        // from a user's PATH.
        for (const char* tool : {"unshare", "nsenter", "ip"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty() &&
                QStandardPaths::findExecutable(QString::fromLatin1(tool), {"/usr/sbin", "/sbin"})
                    .isEmpty())
                QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(tool)));
        QProcess probe;
        // unshare -rn makes a user and network namespace; if even "true" cannot run that way, the
        // test is skipped.
        probe.start("unshare", {"-rn", "true"});
        if (!probe.waitForFinished(10000) || probe.exitCode() != 0)
            QSKIP("network namespaces cannot be made here (unprivileged user namespaces are off)");

        QTemporaryDir dir;
        const QString server = dir.path() + "/server";
        QVERIFY(QDir().mkpath(server + "/1001"));
        writeFile(QFile::encodeName(server + "/1001/2301001-pc01.txt"),
                  noticeBytes(NoticeKind::Login, "2301001", "pc01", QDateTime::currentDateTime()));
        writeDescription(dir.path() + "/paper.json");

        // The script is given the binary, the browser and OUT through the environment, and leaves
        // what it saw as files in OUT, read back below.
        const QString script =
            qEnvironmentVariable("LUMORA_SOURCE_DIR") + "/tests/tools/monitor_two_hosts.sh";
        QProcess lab;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("MONITOR", monitorBinary());
        env.insert("CHROMIUM", browser);
        env.insert("OUT", dir.path());
        lab.setProcessEnvironment(env);
        lab.setProcessChannelMode(QProcess::MergedChannels);
        // The script runs as root mapped in a new namespace, where it can set up the two addresses
        // and the link.
        lab.start("unshare", {"-rn", "sh", script});
        QVERIFY(lab.waitForFinished(120000));
        const auto read = [&dir](const char* name) {
            QFile f(dir.path() + u'/' + QLatin1String(name));
            return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
        };
        QVERIFY2(lab.exitCode() == 0, lab.readAll().constData());

        const QString printed = read("monitor.out").trimmed();
        QVERIFY2(printed.startsWith("lumora-monitor: http://10.77.0.1:8470/?token="),
                 qPrintable(printed + read("monitor.err")));
        // "lumora-monitor: " is 16 characters, so mid(16) leaves the address, which must match the
        // URL the script opened.
        QCOMPARE(read("url").trimmed(), printed.mid(16));
        const QString shown = read("with-token.html");
        QVERIFY2(shown.contains(QStringLiteral("张伟")) &&
                     shown.contains(QStringLiteral("已登录")) && shown.contains("pc01"),
                 qPrintable(shown.right(2000) + read("chromium.log").right(2000)));
        // The second roster student, who never logged in, is still shown from the paper
        // description.
        QVERIFY(shown.contains(QStringLiteral("李娜")));
        const QString refused = read("without-token.html");
        // Without the token the page shows only the refusal text and no roster names.
        QVERIFY2(refused.contains(QStringLiteral("需要监视器打印的完整地址")), qPrintable(refused));
        QVERIFY(!refused.contains(QStringLiteral("张伟")));
        struct stat st;
        // The state folder under OUT must hold the token file with mode 0600.
        QCOMPARE(::stat(QFile::encodeName(dir.path() + "/state/token").constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0600u);
    }

    // A headless browser shows the room while a scripted lab writes into the
    // server folder: rows appear and change, alarms come first and outside
    // text stays text.
    void browserShowsTheRoomLive() {
        const QString browser = chromium();
        if (browser.isEmpty())
            QSKIP("chromium is not installed (scripts/bootstrap installs it)");
        QTemporaryDir dir;
        const QByteArray server = QFile::encodeName(dir.path() + "/server");
        QVERIFY(QDir().mkpath(QFile::decodeName(server + "/1001")));

        QDateTime now = QDateTime::currentDateTime();
        Exam e = exam();
        // Starting an hour ahead keeps every row waiting until the test moves the clock.
        e.start = now.addSecs(3600); // nobody is absent yet
        RoomState room(e);
        // The clock lambda reads `now` by reference, so moving `now` below moves the server's
        // time.
        MonitorServer monitor(
            room, [&now] { return now; }, Token);
        monitor.setClockInterval(200); // the clock moves on below; no need to wait 5 s for it
        FolderWatch watch(QFile::decodeName(server), "lab1", room);
        // Each change the watch reports makes the server push the room to the page.
        QObject::connect(&watch, &FolderWatch::changed, &monitor, &MonitorServer::roomChanged);
        QString error;
        QVERIFY2(watch.start(&error), qPrintable(error));
        const quint16 port = monitor.listen(QHostAddress::LocalHost, 0);
        QVERIFY(port != 0);

        const QString profile = dir.path() + "/chromium";
        QProcess chrome;
        chrome.setStandardErrorFile(dir.path() + "/chromium.log");
        // A headless browser with its own profile; the resolver and proxy flags keep it on
        // loopback, and debugging port 0 makes it pick a free port.
        chrome.start(browser,
                     {"--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                      "--disable-background-networking", "--disable-component-update",
                      "--disable-sync", "--user-data-dir=" + profile,
                      // Every name is unknown, every proxy closed: loopback only.
                      "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
                      "--proxy-server=127.0.0.1:9", "--remote-debugging-port=0",
                      QStringLiteral("http://127.0.0.1:%1/?token=%2").arg(port).arg(Token)});
        const auto stop = qScopeGuard([&chrome] {
            chrome.terminate();
            if (!chrome.waitForFinished(10000))
                chrome.kill();
            chrome.waitForFinished(5000);
        });
        QVERIFY(chrome.waitForStarted());
        // The browser names its DevTools port in the profile once it listens.
        int devtools = 0;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                // The first line of DevToolsActivePort is the port the browser picked.
                QFile active(profile + "/DevToolsActivePort");
                devtools =
                    active.open(QIODevice::ReadOnly) ? active.readLine().trimmed().toInt() : 0;
                return devtools > 0;
            }(),
            60000);
        QNetworkAccessManager net;
        QString pageSocket;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                // The browser lists its targets; the page is the one whose URL holds the monitor's
                // port.
                QNetworkReply* reply = net.get(QNetworkRequest(
                    QUrl(QStringLiteral("http://127.0.0.1:%1/json/list").arg(devtools))));
                QSignalSpy done(reply, &QNetworkReply::finished);
                done.wait(5000);
                reply->deleteLater();
                for (const QJsonValue& t : QJsonDocument::fromJson(reply->readAll()).array())
                    if (t.toObject().value("type").toString() == "page" &&
                        t.toObject().value("url").toString().contains(QString::number(port)))
                        pageSocket = t.toObject().value("webSocketDebuggerUrl").toString();
                return !pageSocket.isEmpty();
            }(),
            30000);
        PageProbe page;
        QVERIFY(page.open(QUrl(pageSocket)));
        // The page sets data-version on the body; a version of 1 or more means it has shown the
        // room at least once.
        QTRY_VERIFY_WITH_TIMEOUT(shown(page).version >= 1, 30000);
        Shown s = shown(page);
        QCOMPARE(s.rows.size(), 3);
        // Before any login, every row is in the not-logged-in state.
        QCOMPARE(s.cell("2301001", State), QStringLiteral("未登录"));

        // The lab: a login, a paper, a removable device.
        writeFile(server + "/1001/2301001-pc01.txt",
                  noticeBytes(NoticeKind::Login, "2301001", "pc01", now));
        QTRY_COMPARE_WITH_TIMEOUT(shown(page).cell("2301001", State), QStringLiteral("已登录"),
                                  10000);
        s = shown(page);
        QCOMPARE(s.cell("2301001", Host), "pc01");
        QCOMPARE(s.cell("2301001", Address), "10.0.0.1");
        QCOMPARE(s.cell("2301001", Name), QStringLiteral("张伟"));
        QCOMPARE(s.cell("2301001", Room), "lab1");

        // 3 MiB sent as .part and renamed, shown as "3.0 MB".
        sendPaper(server + "/1001", "2301001-pc01.exe", 3 * 1024 * 1024);
        QTRY_COMPARE_WITH_TIMEOUT(shown(page).cell("2301001", State), QStringLiteral("已收到试卷"),
                                  10000);
        QCOMPARE(shown(page).cell("2301001", Size), "3.0 MB");
        QVERIFY(!shown(page).row("2301001").value("cls").toString().contains("alarm"));

        writeFile(server + "/1001/pc01-USBwarn.txt",
                  noticeBytes(NoticeKind::RemovableStorage, "2301001", "pc01", now));
        QTRY_VERIFY_WITH_TIMEOUT(
            shown(page).row("2301001").value("cls").toString().contains("alarm"), 10000);
        s = shown(page);
        // The alarmed row moves to the top of the table.
        QCOMPARE(s.rows.first().toObject().value("no").toString(), "2301001");
        QVERIFY(s.cell("2301001", Alarms).contains(QStringLiteral("移动存储设备")));
        QVERIFY(s.notices.first().contains(QStringLiteral("移动存储设备")));

        // Markup in a host name is shown as text, never run or parsed.
        const QString evil = QStringLiteral("<img src=x onerror=document.title='owned'>");
        const QByteArray evilName = "2301002-" + evil.toUtf8() + ".txt";
        writeFile(server + "/1001/" + evilName,
                  noticeBytes(NoticeKind::Login, "2301002", evil, now));
        QTRY_COMPARE_WITH_TIMEOUT(shown(page).cell("2301002", Host), evil, 10000);
        s = shown(page);
        // Zero elements other than rows, cells and list items means the host name was inserted as
        // text.
        QCOMPARE(s.foreign, 0);
        QVERIFY(page.evaluate("document.title").toString() != "owned");

        // A second number on pc01 marks both students.
        writeFile(server + "/1001/pc01-OneTest-TwoNum.txt",
                  noticeBytes(NoticeKind::DoubleLogin, "2301003", "pc01", now));
        QTRY_VERIFY_WITH_TIMEOUT(
            shown(page).cell("2301003", Alarms).contains(QStringLiteral("第二个学号")), 10000);
        QVERIFY(shown(page).cell("2301001", Alarms).contains(QStringLiteral("第二个学号")));

        // Twelve minutes on, the silence alarm; past the start, the absent.
        now = now.addSecs(12 * 60);
        QTRY_VERIFY_WITH_TIMEOUT(
            shown(page).cell("2301002", Alarms).contains(QStringLiteral("没有新的试卷")), 15000);
        // now is now an hour and twelve minutes past the original time and past the exam start, so
        // 2301003, who never logged in, becomes absent.
        now = now.addSecs(3600);
        QTRY_COMPARE_WITH_TIMEOUT(shown(page).cell("2301003", State), QStringLiteral("缺考"),
                                  15000);
    }
};

// QTEST_MAIN makes the application object the sockets and event loops need; the moc include is
// required because TestMonitor is declared in this .cpp.
QTEST_MAIN(TestMonitor)
#include "tst_monitor.moc"
