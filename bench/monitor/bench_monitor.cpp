// A lab as the monitor sees it: N workstations' login notices, then R rounds
// of papers, arriving evenly over S seconds in the class folders of a server
// folder (each written as .part and renamed, as the FTP server does). A
// client on the monitor's event stream notes when each file first shows in
// the data the browser gets. Prints the median and 99th percentile of that
// delay, the ratio of the 99th percentile to the 2 s goal (goal <= 1), and
// the monitor's CPU over the run.

#include "platform/clock.h"
#include "transfer/notice_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <vector>

using namespace lumora;

namespace {

// The goal for the 99th percentile of arrival-to-stream delay, in milliseconds; the last line
// printed divides p99 by it.
constexpr double kGoalMs = 2000;
constexpr qint64 kPaperBytes = 256 * 1024; // the monitor reads only the size

const char* const Usage =
    "usage: bench_monitor [--workstations N] [--rounds R] [--seconds S] [--tool PATH]\n"
    "\n"
    "N workstations (default 200) log in, then send R rounds of papers (default 3),\n"
    "all arriving evenly over S seconds (default 60) in a server folder that\n"
    "lumora-monitor (PATH, default the one built here) watches. Prints the median\n"
    "and 99th percentile of the time from a file's arrival to the monitor's event\n"
    "stream showing it, the ratio of the 99th percentile to 2 s (goal <= 1) and\n"
    "the monitor's CPU. Exit status: 0 every file shown, 1 some never shown,\n"
    "2 set-up failed.\n";

// Prints the failure and returns 2, the set-up exit status, so main can end with `return
// fail(...)`.
int fail(const char* what, const QString& detail = {}) {
    std::fprintf(stderr, "bench_monitor: %s %s\n", what, qPrintable(detail));
    return 2;
}

// Student numbers start at 2300000. The same string names the roster entry, prefixes each file
// name, and is looked up in byNumber when rows come back.
QString number(int i) {
    return QString::number(2300000 + i);
}
// Pads to three digits: for example, i = 7 gives "lab-pc-007".
QString host(int i) {
    return QStringLiteral("lab-pc-%1").arg(i, 3, 10, QLatin1Char('0'));
}
// Spreads students over four classes, 1000 to 1003, in turn: i = 5 gives "1001". main creates
// exactly these four folders.
QString classOf(int i) {
    return QString::number(1000 + i % 4);
}

// The roster given to the monitor as its paper. Its numbers and classes must match the files the
// lab writes, or rows would not map back to students.
QByteArray description(int workstations) {
    QJsonArray roster;
    for (int i = 0; i < workstations; ++i)
        roster.append(QJsonObject{{"学号", number(i)},
                                  {"姓名", QStringLiteral("学生%1").arg(i)},
                                  {"教学班号", classOf(i)}});
    return QJsonDocument(QJsonObject{{"ExamInfo", QJsonObject{{"时长", 90}}}, {"StuInfo", roster}})
        .toJson();
}

// Clock ticks the process has run, user and system.
qint64 cpuTicks(qint64 pid) {
    // Linux only. Returns 0 when the stat file cannot be read, and that makes the CPU figure
    // meaningless.
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = f.readAll();
    // Fields after the command's closing parenthesis; utime and stime are 14 and 15.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    // After the split, index 0 is field 3 (the state), so field 14 is index 11 and field 15 is
    // index 12. Returns 0 when the line is shorter.
    return fields.size() > 12 ? fields[11].toLongLong() + fields[12].toLongLong() : 0;
}

// Writes the whole file under a .part name, then renames it. QFile::rename refuses an existing
// target, so a second write to the same name removes the old file first. Returns false on a short
// write or a failed rename.
bool writeRenamed(const QString& path, const QByteArray& bytes) {
    QFile f(path + QStringLiteral(".part"));
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return false;
    f.close();
    return QFile::rename(path + QStringLiteral(".part"), path) ||
           (QFile::remove(path) && QFile::rename(path + QStringLiteral(".part"), path));
}

// Nearest-rank with rounding: for 200 delays and p = 0.99, 0.99 × 199 + 0.5 = 197.51, which gives
// index 197. The min keeps p = 1 in range, and an empty set gives 0.
double percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t at = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[at];
}

// One file the lab wrote and what the stream must show for it.
struct Arrival {
    // Index into the per-student vectors and the argument of number(), host() and classOf().
    int student = 0;
    int round = -1; // -1 the login notice
    qint64 at = 0;  // ms on the bench's clock
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int workstations = 200, rounds = 3;
    double seconds = 60;
    QString tool = QStringLiteral(LUMORA_MONITOR_TOOL);
    const QStringList args = app.arguments().mid(1);
    // Every option except help needs a following value. Anything else, including an option with no
    // value, prints usage and exits with 2.
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            std::fputs(Usage, stdout);
            return 0;
        } else if (a == QLatin1String("--workstations") && hasValue) {
            workstations = args[++i].toInt();
        } else if (a == QLatin1String("--rounds") && hasValue) {
            rounds = args[++i].toInt();
        } else if (a == QLatin1String("--seconds") && hasValue) {
            seconds = args[++i].toDouble();
        } else if (a == QLatin1String("--tool") && hasValue) {
            tool = args[++i];
        } else {
            std::fputs(Usage, stderr);
            return 2;
        }
    }
    // Zero rounds is allowed and sends only login notices.
    if (workstations < 1 || rounds < 0 || seconds <= 0) {
        std::fputs(Usage, stderr);
        return 2;
    }

    // The temporary directory and everything written in it are removed when main returns.
    QTemporaryDir dir;
    const QString server = dir.path() + QStringLiteral("/server");
    for (int c = 0; c < 4; ++c)
        QDir().mkpath(server + u'/' + classOf(c));
    const QString paper = dir.path() + QStringLiteral("/paper.json");
    {
        QFile f(paper);
        if (!f.open(QIODevice::WriteOnly) || f.write(description(workstations)) < 0)
            return fail("cannot write", paper);
    }

    QProcess monitor;
    // The monitor's stderr passes through to ours, while its stdout is read below for the address
    // banner.
    monitor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Port 0 leaves the port choice to the system, so the real address must be read from the
    // monitor's banner.
    monitor.start(tool, {server, paper, QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")});
    if (!monitor.waitForStarted())
        return fail("cannot start", tool);
    QByteArray banner;
    // Reads until a newline arrives or 30 s pass with no output.
    while (!banner.contains('\n') && monitor.waitForReadyRead(30000))
        banner += monitor.readAllStandardOutput();
    const qsizetype at = banner.indexOf("http://");
    if (at < 0)
        return fail("the monitor named no address:", QString::fromLocal8Bit(banner));
    const QUrl base(QString::fromLatin1(banner.mid(at).trimmed()));

    // The lab's schedule: every login, then each round of papers.
    std::vector<Arrival> schedule;
    // Round -1 comes first, so every login precedes every paper, for (rounds + 1) × workstations
    // files in all.
    for (int r = -1; r < rounds; ++r)
        for (int i = 0; i < workstations; ++i)
            schedule.push_back(Arrival{i, r, 0});
    // For example, the defaults give 800 files over 60 s, one every 75 ms.
    const double spacing = seconds * 1000.0 / double(schedule.size());

    QElapsedTimer clock;
    clock.start();
    QHash<QString, int> byNumber;
    for (int i = 0; i < workstations; ++i)
        byNumber.insert(number(i), i);
    // What the stream shows of each student: logged in, size of the last paper.
    std::vector<bool> loginShown(size_t(workstations), false);
    std::vector<qint64> sizeShown(size_t(workstations), 0);
    // Each entry holds the write time in ms of a written file not yet seen, and -1 otherwise.
    std::vector<qint64> pending(schedule.size(), -1); // index of arrivals not yet shown
    std::vector<double> delays;
    size_t written = 0;
    // Round 0 for student 5 is 262149 bytes and round 1 is 266245. Sizes grow with the round, so a
    // shown size at or above a round's size means that paper or a later one arrived.
    const auto paperSize = [](int round, int student) {
        return kPaperBytes + round * 4096 + student;
    };

    // Scans only files already written. A file's delay runs from its write time to `now`, the
    // moment the bytes that showed it were received.
    const auto check = [&](qint64 now) {
        for (size_t k = 0; k < written; ++k) {
            if (pending[k] < 0)
                continue;
            const Arrival& a = schedule[k];
            const bool shown = a.round < 0
                                   ? loginShown[size_t(a.student)]
                                   : sizeShown[size_t(a.student)] >= paperSize(a.round, a.student);
            if (shown) {
                delays.push_back(double(now - pending[k]));
                pending[k] = -1;
            }
        }
    };

    QNetworkAccessManager net;
    QNetworkRequest request(base.resolved(QUrl(QStringLiteral("/events"))));
    QNetworkReply* stream = net.get(request);
    QByteArray buffer;
    int events = 0;
    // Server-sent events: a blank line ends each block, and the last "data: " line of a block
    // carries its JSON. Every row overwrites the student's shown state.
    QObject::connect(stream, &QNetworkReply::readyRead, [&] {
        buffer += stream->readAll();
        const qint64 now = clock.elapsed();
        qsizetype end;
        while ((end = buffer.indexOf("\n\n")) >= 0) {
            const QByteArray block = buffer.left(end);
            // Drops the block and its separator. An incomplete block stays in the buffer for the
            // next read.
            buffer.remove(0, end + 2);
            QByteArray json;
            for (const QByteArray& line : block.split('\n'))
                if (line.startsWith("data: "))
                    json = line.mid(6);
            // Blocks without data are neither counted nor checked.
            if (json.isEmpty())
                continue;
            ++events;
            const QJsonObject data = QJsonDocument::fromJson(json).object();
            for (const QJsonValue& v : data.value("rows").toArray()) {
                const QJsonObject row = v.toObject();
                const auto it = byNumber.find(row.value("no").toString());
                if (it == byNumber.end())
                    continue;
                // Rows with unknown numbers were skipped above. A login value above zero counts as
                // logged in.
                loginShown[size_t(*it)] = row.value("login").toDouble() > 0;
                sizeShown[size_t(*it)] = qint64(row.value("size").toDouble());
            }
            check(now);
        }
    });

    // Wait for the first snapshot before the lab starts.
    QEventLoop ready;
    // The parsing slot was connected first, so it runs first and `events` is already counted when
    // this loop quits. If nothing arrives within 30 s, set-up fails.
    QObject::connect(stream, &QNetworkReply::readyRead, &ready, &QEventLoop::quit);
    QTimer::singleShot(30000, &ready, &QEventLoop::quit);
    ready.exec();
    if (events == 0)
        return fail("no event stream from", base.toString());

    SettableClock noticeClock;
    // The CPU baseline is taken after the stream is open, so the monitor's start-up is left out.
    const qint64 cpuStart = cpuTicks(monitor.processId());
    const qint64 start = clock.elapsed();
    QTimer lab;
    // Ticks come every millisecond. Each tick writes every file whose slot has passed, so a late
    // tick catches up in a burst.
    lab.setTimerType(Qt::PreciseTimer);
    lab.setInterval(1);
    bool writeFailed = false;
    QObject::connect(&lab, &QTimer::timeout, [&] {
        while (written < schedule.size() &&
               double(clock.elapsed() - start) >= double(written) * spacing) {
            Arrival& a = schedule[written];
            const int i = a.student;
            const QString folder = server + u'/' + classOf(i) + u'/';
            bool ok;
            if (a.round < 0) {
                const NoticeValues values{number(i),
                                          QStringLiteral("学生%1").arg(i),
                                          "计科",
                                          classOf(i),
                                          "10.0.0.1",
                                          host(i),
                                          "00-00-00-00-00-00"};
                ok = writeRenamed(
                    folder + number(i) + u'-' + host(i) + ".txt",
                    NoticeFile::encode(NoticeFile::lines(NoticeKind::Login, values, noticeClock)));
            } else {
                ok = writeRenamed(folder + number(i) + u'-' + host(i) + ".exe",
                                  QByteArray(paperSize(a.round, i), 'x'));
            }
            writeFailed = writeFailed || !ok;
            // The time is taken after the write and rename, so the delay excludes the bench's own
            // writing.
            a.at = clock.elapsed();
            pending[written] = a.at;
            ++written;
        }
        if (written == schedule.size())
            lab.stop();
    });
    lab.start();

    // The lab's time, then up to 10 s for the last files to show.
    QEventLoop run;
    QTimer done;
    // Polls every 50 ms. The run ends once every file is shown, or 10 s after the lab's planned
    // span.
    QObject::connect(&done, &QTimer::timeout, [&] {
        const bool allShown = written == schedule.size() && delays.size() == schedule.size();
        if (allShown || clock.elapsed() - start > qint64(seconds * 1000) + 10000)
            run.quit();
    });
    done.start(50);
    run.exec();
    const double wall = double(clock.elapsed() - start) / 1000.0;
    // Ticks divided by ticks per second give CPU seconds over the same span as `wall`.
    const double cpu =
        double(cpuTicks(monitor.processId()) - cpuStart) / double(sysconf(_SC_CLK_TCK));
    // The stream is closed before the monitor is stopped.
    stream->abort();
    monitor.terminate();
    monitor.waitForFinished(10000);
    // A failed write exits with the set-up status, and no results are printed.
    if (writeFailed)
        return fail("the lab could not write into", server);

    const double median = percentile(delays, 0.5);
    const double p99 = percentile(delays, 0.99);
    // Files the stream never showed. Any such file makes the exit status 1.
    const size_t missing = schedule.size() - delays.size();
    std::printf("bench_monitor: %d workstations, %d rounds of papers, %zu files over %.0f s\n",
                workstations, rounds, schedule.size(), seconds);
    std::printf("  arrival to event stream: median %.0f ms, p99 %.0f ms, max %.0f ms "
                "(%d events, %zu files never shown)\n",
                median, p99, delays.empty() ? 0.0 : *std::max_element(delays.begin(), delays.end()),
                events, missing);
    // 100 % means one core kept busy for the whole wall time.
    std::printf("  monitor CPU: %.2f s in %.1f s (%.1f%% of one core)\n", cpu, wall,
                100.0 * cpu / wall);
    std::printf("  ratio p99 / 2 s goal: %.3f (goal <= 1)\n", p99 / kGoalMs);
    return missing == 0 ? 0 : 1;
}
