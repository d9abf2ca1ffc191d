// A lab uploading at once: N workstations, each with its own copy of a paper
// folder of about 5 MB (half compressible), each uploading `rounds` times
// through the headless upload core, all started together, to one vsftpd
// with the shipped configuration on loopback (each workstation its own host
// name and student number, one class folder). Prints uploads confirmed, the
// byte-identity of every server copy with its last local archive, per-upload
// times (median, 99th percentile), the total wall time and its ratio to one
// `curl -T` stream of the same bytes to the same server (goal <= 1.5), peak
// memory per workstation, and the CPU time of client and server.
//
//   bench_lab_load [--workstations N] [--rounds R] [--fault]
//
// --fault restarts the server once in the middle of round two: every
// workstation's next round must succeed, and after every round each server
// copy must be the workstation's last confirmed archive.

#include "bench_support.h"
#include "platform/application.h"
#include "platform/settings.h"
#include "support/ftp_server_fixture.h"
#include "support/lab_workstation.h"
#include "support/paper_fixture.h"
#include "support/test_data.h"
#include "support/test_env.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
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

constexpr int kDefaultWorkstations = 50;
constexpr int kDefaultRounds = 3;
constexpr qint64 kHalf = 5 << 19; // 2.5 MB text + 2.5 MB incompressible
constexpr double kGoalRatio = 1.5;
const QString kClass = QStringLiteral("L1");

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

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int workstations = kDefaultWorkstations;
    int rounds = kDefaultRounds;
    bool fault = false;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--workstations") && i + 1 < args.size())
            workstations = args[++i].toInt();
        else if (args[i] == QLatin1String("--rounds") && i + 1 < args.size())
            rounds = args[++i].toInt();
        else if (args[i] == QLatin1String("--fault"))
            fault = true;
        else
            return fail("usage: bench_lab_load [--workstations N] [--rounds R] [--fault]");
    }
    if (workstations < 1 || rounds < 1 || (fault && rounds < 3))
        return fail("need N >= 1 and R >= 1 (R >= 3 with --fault)");
    QString why;
    if (!FtpServerFixture::vsftpdUsable(&why))
        return fail("vsftpd:", why);
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    if (curl.isEmpty())
        return fail("curl is needed on PATH");

    TestEnv env;
    FtpServerFixture::Options options;
    options.classes = {kClass};
    options.kind = FtpServerFixture::Kind::Vsftpd;
    // A lab's workstations have an address each; here they all share
    // 127.0.0.1, so the per-address limit of the shipped file is lifted.
    options.vsftpdExtra = "max_per_ip=0\n";
    FtpServerFixture server(options);
    QString error;
    if (!server.start(env, &error))
        return fail("vsftpd:", error);

    // The paper every workstation starts from.
    const ExamLayout layout = buildPaper(env, R"({
  "StuInfo": [{"学号": "23010001", "姓名": "张伟", "教学班号": "L1"}],
  "单选题": [{"题干": "1 + 1 = ?", "A": "1", "B": "2", "C": "3", "D": "4", "答案": "B"}]
})");
    if (!writeTestFile(layout.dataPath() + QStringLiteral("notes.txt"), textBytes(kHalf, 1)) ||
        !writeTestFile(layout.dataPath() + QStringLiteral("media.bin"), randomBytes(kHalf, 2)))
        return fail("cannot write the paper folder", layout.dataPath());
    const qint64 paperBytes = treeSize(layout.dbfPath());

    std::vector<std::unique_ptr<Workstation>> lab;
    for (int i = 1; i <= workstations; ++i)
        lab.push_back(std::make_unique<Workstation>(env.path(), i, layout.dbfPath(), kClass));

    std::vector<QByteArray> lastGood(lab.size()); // SHA-256 of the last confirmed archive
    std::vector<double> uploadMs;
    qint64 bytesSent = 0;
    int confirmed = 0;
    int worseCopies = 0;
    int newerUnconfirmed = 0;
    int failedAfterFault = 0;
    int unexcused = 0; // unconfirmed uploads outside the round the fault hits
    double serverCpu = 0;
    const double cpuBefore = selfCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    for (int round = 1; round <= rounds; ++round) {
        std::vector<QElapsedTimer> started(lab.size());
        std::vector<double> took(lab.size(), -1);
        int sending = 0;
        bool restarted = false;
        for (std::size_t i = 0; i < lab.size(); ++i) {
            Workstation& ws = *lab[i];
            // New answers every round, so every archive differs from the last.
            writeTestFile(ws.paperFolder() + QStringLiteral("/data/round.txt"),
                          QByteArray::number(round) + ' ' + ws.id.toUtf8());
            QObject::disconnect(&ws.core, nullptr, nullptr, nullptr);
            QObject::connect(&ws.core, &PaperUploadCore::aboutToSend, [&](const QString&) {
                ++sending;
                if (fault && round == 2 && !restarted && sending >= int(lab.size() + 1) / 2) {
                    restarted = true;
                    serverCpu += processCpuSeconds(server.processId());
                    QString restartError;
                    if (!server.restart(&restartError))
                        std::fprintf(stderr, "bench_lab_load: restart: %s\n",
                                     qPrintable(restartError));
                    else
                        std::printf("lab_load: server restarted in round 2 after %d of %d sends "
                                    "began\n",
                                    sending, int(lab.size()));
                }
            });
            QObject::connect(&ws.core, &PaperUploadCore::finished,
                             [&, i] { took[i] = double(started[i].nsecsElapsed()) / 1e6; });
        }
        for (std::size_t i = 0; i < lab.size(); ++i) {
            started[i].start();
            lab[i]->core.start(lab[i]->request(QStringLiteral("127.0.0.1")));
        }
        waitUntil([&] {
            return std::all_of(lab.begin(), lab.end(),
                               [](const auto& ws) { return !ws->core.busy(); });
        });
        int roundConfirmed = 0;
        for (std::size_t i = 0; i < lab.size(); ++i) {
            const Workstation& ws = *lab[i];
            const UploadOutcome& o = ws.core.outcome();
            if (o.confirmed) {
                ++roundConfirmed;
                uploadMs.push_back(took[i]);
                bytesSent += o.archiveSize;
                lastGood[i] = sha256Of(ws.archive());
            } else {
                if (round == 3 && fault)
                    ++failedAfterFault;
                if (!(fault && round == 2))
                    ++unexcused;
            }
            if (!o.confirmed && round != 2)
                std::fprintf(stderr, "bench_lab_load: %s round %d: %s\n", qPrintable(ws.host),
                             round,
                             qPrintable(o.packError   ? o.packError->description()
                                        : o.sendError ? o.sendError->description()
                                                      : o.responseInfo));
            // Never less on the server than the last good archive. A send
            // cut off after the server renamed but before its reply arrived
            // leaves this round's whole archive there: newer, not worse.
            if (!lastGood[i].isEmpty()) {
                const QByteArray onServer = sha256Of(server.file(ws.serverPath()));
                if (onServer != lastGood[i]) {
                    if (!o.confirmed && !o.packError && onServer == sha256Of(ws.archive()))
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
    const double wallMs = double(wall.nsecsElapsed()) / 1e6;
    const double clientCpu = selfCpuSeconds() - cpuBefore;
    QThread::msleep(500); // sessions end and are reaped
    serverCpu += processCpuSeconds(server.processId());

    int identical = 0;
    for (std::size_t i = 0; i < lab.size(); ++i) {
        if (!lastGood[i].isEmpty() &&
            sha256Of(server.file(lab[i]->serverPath())) == sha256Of(lab[i]->archive()))
            ++identical;
    }

    // One stream of the same bytes to the same server.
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

    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    const int total = workstations * rounds;
    const double ratio = wallMs / baselineMs;
    // Uploads that fail end early and send less: a wall time is only
    // comparable with the stream when every upload that should have gone
    // through did.
    const bool ratioMet = ratio <= kGoalRatio && unexcused == 0;
    std::printf("lab_load: %d workstations x %d rounds, paper %lld KB each (half compressible)%s, "
                "%d CPUs\n",
                workstations, rounds, paperBytes >> 10,
                fault ? ", server restarted in round 2" : "", int(::sysconf(_SC_NPROCESSORS_ONLN)));
    std::printf("lab_load: uploads confirmed %d of %d, %d failed outside the fault%s\n", confirmed,
                total, unexcused,
                fault ? QStringLiteral(" (round 3 failures after the restart: %1)")
                            .arg(failedAfterFault)
                            .toUtf8()
                            .constData()
                      : "");
    std::printf("lab_load: server copy identical to the last local archive: %d of %d (goal: all): "
                "%s\n",
                identical, workstations, identical == workstations ? "met" : "MISSED");
    std::printf("lab_load: server copies worse than the last good one after a round: %d (goal 0); "
                "newer whole copies the client did not see confirmed: %d\n",
                worseCopies, newerUnconfirmed);
    std::printf("lab_load: per upload median %.0f ms, 99th percentile %.0f ms; total wall %.1f s\n",
                bench::percentile(uploadMs, 0.5), bench::percentile(uploadMs, 0.99), wallMs / 1000);
    std::printf("lab_load: one curl -T stream of the same %lld MB: %.1f s; ratio wall/stream = "
                "%.2f (goal <= %.1f): %s\n",
                bytesSent >> 20, baselineMs / 1000, ratio, kGoalRatio, ratioMet ? "met" : "MISSED");
    std::printf("lab_load: peak memory %.1f MB in all, %.2f MB per workstation\n",
                double(u.ru_maxrss) / 1024, double(u.ru_maxrss) / 1024 / workstations);
    std::printf("lab_load: CPU: client (staging, packing, sending) %.1f s, vsftpd %.1f s for the "
                "uploads, %.1f s for the stream\n",
                clientCpu, serverCpu, baselineServerCpu);
    return identical == workstations && worseCopies == 0 && unexcused == 0 ? 0 : 1;
}
