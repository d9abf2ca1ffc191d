// What a lab's server and network carry: N workstations, each with its own
// copy of a paper folder of about 5 MB (half compressible), each uploading
// `rounds` times to vsftpd with the shipped configuration on loopback (each
// workstation its own host name and student number, one class folder). The
// server runs as server/lumora-exam-ftp.socket runs it, one vsftpd per
// connection behind a large accept queue (systemd-socket-activate with the
// session unit's command line), or with --standalone as vsftpd listening
// itself (vsftpd.service).
// Every round first packs every workstation's paper through the headless
// upload core (not part of the ratio: on a lab each workstation packs on its
// own processor, here all share this machine's), then all send at once
// through their channels (NAME.part, size check, rename). Prints sends
// confirmed, the byte-identity of every server copy with its last local
// archive, per-send times (median, 99th percentile), the wall time of the
// send rounds and its ratio to one `curl -T` stream of the same bytes to the
// same server (goal <= 1.5), connections the kernel dropped because the
// server's accept queue was full, the packing time apart, peak memory per
// workstation, and the CPU time of client and server.
//
//   bench_lab_load [--workstations N] [--rounds R] [--standalone] [--fault]
//
// --fault, after the send rounds and the stream: every workstation gives new
// answers and uploads them at once, as its main window would (the regular
// upload, then the catch-up schedule after a failure, in real time); when
// half the uploads are sending the server is stopped for 40 s and started
// again. Prints the time from its return until every server copy is the
// workstation's latest paper again, as a ratio to the 60 s goal (goal <= 1)
// and in seconds, and whether any copy was worse than its last good one.

#include "bench_support.h"
#include "platform/settings.h"
#include "support/automatic_uploads.h"
#include "support/checks.h"
#include "support/ftp_server_fixture.h"
#include "support/lab_workstation.h"
#include "support/paper_fixture.h"
#include "support/test_data.h"
#include "support/test_env.h"
#include "transfer/server_transfer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using namespace lumora;
using namespace lumora::test;

namespace {

// How a workstation's send ended.
constexpr int kCompleted = 2;
constexpr int kFailed = 1;

constexpr int kDefaultWorkstations = 50;
constexpr int kDefaultRounds = 3;
constexpr qint64 kHalf = 5 << 19; // 2.5 MB text + 2.5 MB incompressible
constexpr double kGoalRatio = 1.5;
const QString kClass = QStringLiteral("L1");
const char* const kUsage =
    "usage: bench_lab_load [--workstations N] [--rounds R] [--standalone]\n"
    "                      [--no-network-isolation] [--fault]\n"
    "  --workstations  simulated workstations sending at once (default 50)\n"
    "  --rounds        pack-then-send rounds (default 3)\n"
    "  --standalone    vsftpd listening itself (vsftpd.service) instead of one vsftpd\n"
    "                  per connection behind systemd's socket (lumora-exam-ftp.socket)\n"
    "  --no-network-isolation\n"
    "                  the server with isolate_network=NO: no network namespace per\n"
    "                  session (not what server/vsftpd.conf ships; see server/README.md)\n"
    "  --fault         then stop the server for 40 s while all upload, start it\n"
    "                  again, and time until every server copy is current (goal 60 s)\n"
    "  Needs root (vsftpd), systemd-socket-activate (unless --standalone) and curl;\n"
    "  the server listens on 127.0.0.1 only.\n";

int fail(const char* what, const QString& detail = {}) {
    std::fprintf(stderr, "bench_lab_load: %s %s\n", what, qPrintable(detail));
    return 2;
}

// CPU seconds of a process and of its children it has reaped.
double processCpuSeconds(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (f.size() < 15)
        return 0;
    // Fields 14 to 17 of the line: utime, stime, cutime, cstime.
    const double ticks = f[11].toDouble() + f[12].toDouble() + f[13].toDouble() + f[14].toDouble();
    return ticks / double(::sysconf(_SC_CLK_TCK));
}

double selfCpuSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Connections this machine's kernel dropped because the listening socket's
// accept queue was full (TcpExt ListenOverflows); each costs the connecting
// side a SYN sent again after a second.
qint64 listenOverflows() {
    QFile netstat(QStringLiteral("/proc/net/netstat"));
    if (!netstat.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> lines = netstat.readAll().split('\n');
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        if (!lines[i].startsWith("TcpExt:") || !lines[i + 1].startsWith("TcpExt:"))
            continue;
        const QList<QByteArray> names = lines[i].simplified().split(' ');
        const QList<QByteArray> values = lines[i + 1].simplified().split(' ');
        const qsizetype at = names.indexOf("ListenOverflows");
        return at > 0 && at < values.size() ? values[at].toLongLong() : 0;
    }
    return 0;
}

// The accept queue's size of the socket listening on 127.0.0.1:`port`, as
// ss reports it; -1 when it cannot tell.
qint64 acceptQueueSize(int port) {
    const QString ss = QStandardPaths::findExecutable(QStringLiteral("ss"));
    if (ss.isEmpty())
        return -1;
    QProcess p;
    p.start(ss, {QStringLiteral("-Hltn"), QStringLiteral("sport = :%1").arg(port)});
    if (!p.waitForFinished(10000) || p.exitCode() != 0)
        return -1;
    // "LISTEN 0 4096 127.0.0.1:PORT 0.0.0.0:*": Send-Q is the queue's size.
    const QList<QByteArray> fields = p.readAllStandardOutput().simplified().split(' ');
    bool ok = false;
    const qint64 size = fields.size() > 2 ? fields[2].toLongLong(&ok) : -1;
    return ok ? size : -1;
}

// The server stopped for 40 s in the middle of the exam while every
// workstation uploads new answers, in real time on the catch-up schedule.
// `lastGood`: SHA-256 of each workstation's last confirmed archive. True when
// every copy was current again and none was ever worse than its last good one.
bool outage(const std::vector<std::unique_ptr<Workstation>>& lab, FtpServerFixture& server,
            std::vector<QByteArray> lastGood) {
    const QString answer = QStringLiteral("data/outage.txt");
    const std::size_t n = lab.size();
    SteadyElapsedClock clock;
    std::vector<std::unique_ptr<AutomaticUploads>> uploads;
    std::optional<qint64> stoppedAt, backAt;
    int sending = 0;
    // Whole archives that went out: a send cut off after the server renamed
    // it leaves one of these there, newer than the last good copy.
    std::vector<QSet<QByteArray>> sent(n);
    std::vector<QMetaObject::Connection> watching;
    for (std::size_t i = 0; i < n; ++i) {
        Workstation& ws = *lab[i];
        writeTestFile(ws.paperFolder() + u'/' + answer, "middle of the exam " + ws.id.toUtf8());
        uploads.push_back(std::make_unique<AutomaticUploads>(ws, clock));
        watching.push_back(QObject::connect(&ws.channel, &FtpChannel::started, [&, i] {
            sent[i].insert(sha256Of(lab[i]->archive()));
            // Stopped with half the papers on their way, the rest still packing.
            if (!stoppedAt && ++sending >= int(n + 1) / 2) {
                server.kill();
                stoppedAt = clock.elapsedMs();
            }
        }));
        watching.push_back(QObject::connect(&ws.core, &PaperUploadCore::finished, [&, i] {
            if (lab[i]->core.outcome().confirmed)
                lastGood[i] = sha256Of(lab[i]->archive());
        }));
    }
    for (const auto& u : uploads)
        u->regular();
    int worse = 0;
    const auto allCurrent = [&] {
        for (std::size_t i = 0; i < n; ++i) {
            if (lab[i]->core.busy() || !uploads[i]->lastConfirmedMs())
                return false;
        }
        return true;
    };
    while (!(backAt && allCurrent())) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
        const qint64 now = clock.elapsedMs();
        if (stoppedAt && !backAt && now >= *stoppedAt + 40'000) {
            QString error;
            if (!server.restart(&error)) {
                std::fprintf(stderr, "bench_lab_load: restart: %s\n", qPrintable(error));
                break;
            }
            backAt = clock.elapsedMs();
            // Never worse than the last good copy: a send cut off by the stop
            // either left it or renamed a whole newer archive over it.
            for (std::size_t i = 0; i < n; ++i) {
                const QByteArray onServer = sha256Of(server.file(lab[i]->serverPath()));
                if (onServer != lastGood[i] && !sent[i].contains(onServer))
                    ++worse;
            }
        } else if (backAt && now > *backAt + 300'000) {
            break; // some copy never caught up
        }
        for (const auto& u : uploads)
            u->catchUp();
    }
    for (const QMetaObject::Connection& c : watching)
        QObject::disconnect(c);
    if (!backAt)
        return false;

    int current = 0;
    int failures = 0;
    qint64 lastCurrentMs = *backAt;
    qint64 lastTryMs = 0; // how long the try that made the last copy current took
    for (std::size_t i = 0; i < n; ++i) {
        failures += uploads[i]->failed();
        if (serverCopyCurrent(*lab[i], server, answer)) {
            ++current;
            if (*uploads[i]->lastConfirmedMs() > lastCurrentMs) {
                lastCurrentMs = *uploads[i]->lastConfirmedMs();
                lastTryMs = lastCurrentMs - *uploads[i]->lastStartedMs();
            }
        }
    }
    const double seconds = double(lastCurrentMs - *backAt) / 1000;
    const bool met = current == int(n) && seconds <= 60;
    std::printf("lab_load: fault: server stopped for 40 s once %d of %d uploads were sending, "
                "then started again; %d failed uploads tried again on the catch-up schedule\n",
                int(n + 1) / 2, int(n), failures);
    std::printf("lab_load: fault: server copies current again %d of %d, the last %.1f s after the "
                "server's return; ratio to the 60 s goal = %.2f (goal <= 1): %s\n",
                current, int(n), seconds, seconds / 60, met ? "met" : "MISSED");
    std::printf("lab_load: fault: the try that made the last copy current took %.1f s to pack "
                "and send (every workstation packs on this machine's %d CPUs)\n",
                double(lastTryMs) / 1000, int(::sysconf(_SC_NPROCESSORS_ONLN)));
    std::printf("lab_load: fault: server copies worse than the last good one at the return: %d "
                "(goal 0)\n",
                worse);
    return current == int(n) && worse == 0;
}

} // namespace

int main(int argc, char** argv) {
    if (bench::helpAsked(argc, argv, kUsage))
        return 0;
    QCoreApplication app(argc, argv);
    int workstations = kDefaultWorkstations;
    int rounds = kDefaultRounds;
    bool fault = false;
    bool standalone = false;
    bool noNetworkIsolation = false;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--workstations") && i + 1 < args.size())
            workstations = args[++i].toInt();
        else if (args[i] == QLatin1String("--rounds") && i + 1 < args.size())
            rounds = args[++i].toInt();
        else if (args[i] == QLatin1String("--fault"))
            fault = true;
        else if (args[i] == QLatin1String("--standalone"))
            standalone = true;
        else if (args[i] == QLatin1String("--no-network-isolation"))
            noNetworkIsolation = true;
        else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if (workstations < 1 || rounds < 1)
        return fail("need N >= 1 and R >= 1");
    QString why;
    if (!(standalone ? FtpServerFixture::vsftpdUsable(&why)
                     : FtpServerFixture::socketActivationUsable(&why)))
        return fail("vsftpd:", why);
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    if (curl.isEmpty())
        return fail("curl is needed on PATH");

    TestEnv env;
    FtpServerFixture::Options options;
    options.classes = {kClass};
    options.kind =
        standalone ? FtpServerFixture::Kind::Vsftpd : FtpServerFixture::Kind::VsftpdSocket;
    // A lab's workstations have an address each; here they all share
    // 127.0.0.1, so the per-address limit of the shipped file is lifted
    // (vsftpd per connection leaves limits to the socket, and the activator
    // sets none).
    options.vsftpdExtra = "max_per_ip=0\n";
    if (noNetworkIsolation)
        options.vsftpdExtra += "isolate_network=NO\n";
    FtpServerFixture server(options);
    QString error;
    if (!server.start(env, &error))
        return fail("vsftpd:", error);
    const qint64 acceptQueue = acceptQueueSize(server.port());

    // The paper every workstation starts from.
    const ExamLayout layout = buildPaper(env, kLabPaper);
    if (!writeTestFile(layout.dataPath() + QStringLiteral("notes.txt"), textBytes(kHalf, 1)) ||
        !writeTestFile(layout.dataPath() + QStringLiteral("media.bin"), randomBytes(kHalf, 2)))
        return fail("cannot write the paper folder", layout.dataPath());
    const qint64 paperBytes = treeSize(layout.dbfPath());

    std::vector<std::unique_ptr<Workstation>> lab;
    for (int i = 1; i <= workstations; ++i)
        lab.push_back(std::make_unique<Workstation>(env.path(), i, layout.dbfPath(), kClass));

    std::vector<QByteArray> lastGood(lab.size()); // SHA-256 of the last confirmed archive
    std::vector<double> sendMs;
    qint64 bytesSent = 0;
    int confirmed = 0;
    int packFailures = 0;
    int worseCopies = 0;
    int newerUnconfirmed = 0;
    int unconfirmed = 0;
    double serverCpu = 0;
    double packWallMs = 0, sendWallMs = 0;
    double packCpu = 0, sendCpu = 0;
    qint64 overflows = 0;
    double lastRoundMs = 0;
    for (int round = 1; round <= rounds; ++round) {
        // Packing, every workstation at once, not timed against the stream.
        double cpu = selfCpuSeconds();
        QElapsedTimer packing;
        packing.start();
        for (const auto& ws : lab) {
            // New answers every round, so every archive differs from the last.
            writeTestFile(ws->paperFolder() + QStringLiteral("/data/round.txt"),
                          QByteArray::number(round) + ' ' + ws->id.toUtf8());
            ws->core.start(ws->request(QString())); // no server: pack and check only
        }
        test::waitUntil([&] {
            return std::all_of(lab.begin(), lab.end(),
                               [](const auto& ws) { return !ws->core.busy(); });
        });
        packWallMs += double(packing.nsecsElapsed()) / 1e6;
        packCpu += selfCpuSeconds() - cpu;
        std::vector<bool> packed(lab.size());
        for (std::size_t i = 0; i < lab.size(); ++i) {
            const UploadOutcome& o = lab[i]->core.outcome();
            packed[i] = !o.packError;
            if (o.packError) {
                ++packFailures;
                std::fprintf(stderr, "bench_lab_load: %s round %d: packing: %s\n",
                             qPrintable(lab[i]->host), round,
                             qPrintable(o.packError->description()));
            }
        }

        // Sending: every packed archive at once, each through its channel.
        // The archives just packed are on this machine's disk, where a lab's
        // are on the workstations' own: written back first, so that the send
        // does not pay for their write-back.
        ::sync();
        std::vector<int> state(lab.size(), 0);
        std::vector<double> took(lab.size(), -1);
        std::vector<QString> why(lab.size());
        QElapsedTimer sending;
        const qint64 overflowsBefore = listenOverflows();
        cpu = selfCpuSeconds();
        sending.start();
        std::vector<QMetaObject::Connection> watching;
        for (std::size_t i = 0; i < lab.size(); ++i) {
            Workstation& ws = *lab[i];
            if (!packed[i])
                continue;
            watching.push_back(QObject::connect(&ws.channel, &FtpChannel::finished,
                                                [&, i](const TransferResult& r) {
                                                    if (state[i])
                                                        return;
                                                    state[i] = r.completed ? kCompleted : kFailed;
                                                    took[i] = double(sending.nsecsElapsed()) / 1e6;
                                                    if (!r.completed)
                                                        why[i] = r.responseInfo;
                                                }));
            try {
                ServerTransfer::send(ws.channel, QStringLiteral("127.0.0.1"),
                                     ServerTransfer::paperSend(ws.party(), ws.archive()));
            } catch (const RunTimeError& e) {
                state[i] = kFailed;
                why[i] = e.description();
            }
        }
        test::waitUntil([&] {
            for (std::size_t i = 0; i < lab.size(); ++i)
                if (packed[i] && !state[i])
                    return false;
            return true;
        });
        lastRoundMs = double(sending.nsecsElapsed()) / 1e6;
        sendWallMs += lastRoundMs;
        sendCpu += selfCpuSeconds() - cpu;
        overflows += listenOverflows() - overflowsBefore;
        for (const QMetaObject::Connection& c : watching)
            QObject::disconnect(c);

        int roundConfirmed = 0;
        for (std::size_t i = 0; i < lab.size(); ++i) {
            const Workstation& ws = *lab[i];
            const bool ok = state[i] == kCompleted;
            if (ok) {
                ++roundConfirmed;
                sendMs.push_back(took[i]);
                bytesSent += QFileInfo(ws.archive()).size();
                lastGood[i] = sha256Of(ws.archive());
            } else {
                ++unconfirmed;
            }
            if (!ok && packed[i])
                std::fprintf(stderr, "bench_lab_load: %s round %d: %s\n", qPrintable(ws.host),
                             round, qPrintable(why[i]));
            // Never less on the server than the last good archive. A send
            // cut off after the server renamed but before its reply arrived
            // leaves this round's whole archive there: newer, not worse.
            if (!lastGood[i].isEmpty()) {
                const QByteArray onServer = sha256Of(server.file(ws.serverPath()));
                if (onServer != lastGood[i]) {
                    if (!ok && packed[i] && onServer == sha256Of(ws.archive()))
                        ++newerUnconfirmed;
                    else
                        ++worseCopies;
                }
            }
        }
        confirmed += roundConfirmed;
        std::printf("lab_load: round %d: %d of %d confirmed\n", round, roundConfirmed,
                    int(lab.size()));
        std::fflush(stdout);
    }
    const double wallMs = sendWallMs;
    QThread::msleep(500); // sessions end and are reaped
    serverCpu += processCpuSeconds(server.processId());

    int identical = 0;
    for (std::size_t i = 0; i < lab.size(); ++i) {
        if (!lastGood[i].isEmpty() &&
            sha256Of(server.file(lab[i]->serverPath())) == sha256Of(lab[i]->archive()))
            ++identical;
    }

    // One stream of the same bytes to the same server, after the sends'
    // copies are written back as well.
    ::sync();
    const qint64 cpuServerBefore = qint64(processCpuSeconds(server.processId()) * 1000);
    QProcess stream;
    const QString url =
        QStringLiteral("ftp://127.0.0.1:%1/%2/baseline.bin").arg(server.port()).arg(kClass);
    stream.start(QStringLiteral("/bin/sh"),
                 {QStringLiteral("-c"), QStringLiteral("head -c %1 /dev/zero | '%2' -sS -T - '%3'")
                                            .arg(bytesSent)
                                            .arg(curl, url)});
    QElapsedTimer t;
    t.start();
    if (!stream.waitForFinished(3600000) || stream.exitCode() != 0)
        return fail("baseline curl -T:", QString::fromLocal8Bit(stream.readAllStandardError()));
    const double baselineMs = double(t.nsecsElapsed()) / 1e6;
    const qint64 baselineArrived =
        QFileInfo(server.file(kClass + QStringLiteral("/baseline.bin"))).size();
    QFile::remove(server.file(kClass + QStringLiteral("/baseline.bin")));
    QThread::msleep(300);
    const double baselineServerCpu =
        double(qint64(processCpuSeconds(server.processId()) * 1000) - cpuServerBefore) / 1000;
    if (baselineArrived != bytesSent)
        return fail("the baseline arrived incomplete");

    // A reference, not the goal: the last round's archives sent at once by
    // curl's own parallel mode (STOR alone: no size check, no rename), which
    // tells the client's share of a send round from the server's.
    QStringList parallelArguments{QStringLiteral("-sS"), QStringLiteral("-Z"),
                                  QStringLiteral("--parallel-max"), QString::number(lab.size())};
    QStringList references;
    for (const auto& ws : lab) {
        references << kClass + QStringLiteral("/reference-") + ws->id + QStringLiteral(".exe");
        parallelArguments << QStringLiteral("-T") << ws->archive()
                          << QStringLiteral("ftp://127.0.0.1:%1/").arg(server.port()) +
                                 references.last();
    }
    QProcess parallel;
    t.start();
    parallel.start(curl, parallelArguments);
    const bool parallelRan = parallel.waitForFinished(600000) && parallel.exitCode() == 0;
    const double parallelMs = double(t.nsecsElapsed()) / 1e6;
    for (const QString& reference : references)
        QFile::remove(server.file(reference));

    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    const int total = workstations * rounds;
    const double ratio = wallMs / baselineMs;
    // Uploads that fail end early and send less: a wall time is only
    // comparable with the stream when every upload that should have gone
    // through did.
    const bool ratioMet = ratio <= kGoalRatio && unconfirmed == 0 && packFailures == 0;
    std::printf("lab_load: %d workstations x %d rounds, paper %lld KB each (half compressible), "
                "%d CPUs\n",
                workstations, rounds, paperBytes >> 10, int(::sysconf(_SC_NPROCESSORS_ONLN)));
    std::printf("lab_load: server: %s%s\n",
                standalone ? "vsftpd listening itself (--standalone, as vsftpd.service)"
                           : "one vsftpd per connection behind systemd-socket-activate (as "
                             "lumora-exam-ftp.socket)",
                noNetworkIsolation ? ", isolate_network=NO (--no-network-isolation)" : "");
    std::printf("lab_load: sends confirmed %d of %d, %d failed, %d not packed\n", confirmed, total,
                unconfirmed, packFailures);
    std::printf("lab_load: server copy identical to the last local archive: %d of %d (goal: all): "
                "%s\n",
                identical, workstations, identical == workstations ? "met" : "MISSED");
    std::printf("lab_load: server copies worse than the last good one after a round: %d (goal 0); "
                "newer whole copies the client did not see confirmed: %d\n",
                worseCopies, newerUnconfirmed);
    std::printf("lab_load: per send median %.0f ms, 99th percentile %.0f ms; send rounds' wall "
                "%.1f s\n",
                bench::percentile(sendMs, 0.5), bench::percentile(sendMs, 0.99), wallMs / 1000);
    std::printf("lab_load: one curl -T stream of the same %lld MB: %.1f s; ratio send wall/stream "
                "= %.2f (goal <= %.1f): %s\n",
                bytesSent >> 20, baselineMs / 1000, ratio, kGoalRatio, ratioMet ? "met" : "MISSED");
    if (parallelRan)
        std::printf("lab_load: reference: the last round's archives at once through curl's "
                    "parallel mode (STOR only) %.2f s, through this client %.2f s (%.2fx)\n",
                    parallelMs / 1000, lastRoundMs / 1000, lastRoundMs / parallelMs);
    else
        std::printf("lab_load: reference: curl's parallel mode failed: %s\n",
                    qPrintable(QString::fromLocal8Bit(parallel.readAllStandardError())));
    const QString queue = acceptQueue < 0 ? QStringLiteral("of unknown size (no ss)")
                                          : QStringLiteral("of %1").arg(acceptQueue);
    std::printf("lab_load: connections the kernel dropped while sending because the server's "
                "accept queue (%s) was full; each waits 1 s or more to connect again: %lld\n",
                qPrintable(queue), overflows);
    std::printf("lab_load: packing, apart (all workstations on this machine's %d CPUs): wall "
                "%.1f s, client CPU %.1f s\n",
                int(::sysconf(_SC_NPROCESSORS_ONLN)), packWallMs / 1000, packCpu);
    std::printf("lab_load: peak memory %.1f MB in all, %.2f MB per workstation\n",
                double(u.ru_maxrss) / 1024, double(u.ru_maxrss) / 1024 / workstations);
    std::printf("lab_load: CPU while sending: client %.1f s, vsftpd %.1f s for the sends, %.1f s "
                "for the stream\n",
                sendCpu, serverCpu, baselineServerCpu);
    // Seen in both ways of running it: after a store, vsftpd's privileged
    // process often ends (status 2) before it reaps its session process.
    std::printf("lab_load: (vsftpd's CPU counts only processes their parents reaped: a session "
                "whose privileged process ends first leaves its transfer's CPU out, so these "
                "are lower bounds)\n");
    std::fflush(stdout);
    const bool outageOk = !fault || outage(lab, server, lastGood);
    return identical == workstations && worseCopies == 0 && unconfirmed == 0 && packFailures == 0 &&
                   outageOk
               ? 0
               : 1;
}
