// Sends a 200 MB file to the exam server through FtpChannel and with
// `curl -T`, alternating, and prints the ratio of the medians (goal: <= 1.1).

#include "bench_help.h"
#include "support/ftp_server_fixture.h"
#include "support/test_env.h"
#include "transfer/ftp_channel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace lumora;

namespace {

// 200 MiB, that is 209715200 bytes; arrivedWhole compares the server copy's size against this
// exact value.
constexpr qint64 kSize = qint64(200) << 20;
// Five rounds per side; the median is the third fastest.
constexpr int kRounds = 5;
constexpr double kGoal = 1.1;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int fail(const char* what, const QString& detail = {}) {
    std::fprintf(stderr, "bench_ftp_send: %s %s\n", what, qPrintable(detail));
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (bench::helpAsked(argc, argv,
                         "usage: bench_ftp_send\n"
                         "  no options: sends a 200 MB file 5 times each way to an exam server "
                         "on 127.0.0.1\n"
                         "  (pyftpdlib; vsftpd with LUMORA_TEST_FTP_SERVER=vsftpd)\n"))
        return 0;
    QCoreApplication app(argc, argv);
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    if (curl.isEmpty())
        return fail("curl not found on PATH");

    test::TestEnv env;
    test::FtpServerFixture::Options options;
    options.classes = QStringList{QStringLiteral("10")};
    test::FtpServerFixture server(options);
    QString error;
    if (!server.start(env, &error))
        return fail("exam server:", error);

    const QString paper = env.root() + QStringLiteral("/1234567.exe");
    if (!test::writePatternFile(paper, kSize))
        return fail("cannot write", paper);
    const QString onServer = server.file(QStringLiteral("10/1234567-bench.exe"));
    // Deletes the server copy after checking it, so each upload starts with no file at the target
    // and a size left over from an earlier round cannot pass the check.
    const auto arrivedWhole = [&] {
        const bool whole = QFileInfo(onServer).size() == kSize;
        QFile::remove(onServer);
        return whole;
    };

    FtpChannel channel;
    channel.setRemoteHost(QStringLiteral("127.0.0.1"));
    // Set by the finished signal: 12 when the transfer completed, 11 when it did not, and 0 while
    // no result has arrived.
    int finalState = 0;
    QObject::connect(&channel, &FtpChannel::finished,
                     [&](const TransferResult& r) { finalState = r.completed ? 12 : 11; });
    // curl is given a URL with slashes, while FtpChannel is given a backslashed path below; both
    // must reach 10/1234567-bench.exe, because arrivedWhole checks only that file after each
    // upload.
    const QString url =
        QStringLiteral("ftp://127.0.0.1:%1/10/1234567-bench.exe").arg(server.port());

    std::vector<double> curlMs, channelMs;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer t;
        t.start();
        QProcess p;
        p.start(curl, {QStringLiteral("-sS"), QStringLiteral("-T"), paper, url});
        if (!p.waitForFinished(600000) || p.exitCode() != 0)
            return fail("curl -T failed:", QString::fromLocal8Bit(p.readAllStandardError()));
        // Measured from before the process starts, so curl's start-up counts against it.
        curlMs.push_back(double(t.nsecsElapsed()) / 1e6);
        if (!arrivedWhole())
            return fail("curl's upload arrived incomplete");

        // Reset before each send, so a result left over from the previous round cannot be mistaken
        // for this one's.
        finalState = 0;
        t.restart();
        channel.execute(SendOperation{paper, QStringLiteral("10\\1234567-bench.exe")});
        // Waits up to 600000 ms (ten minutes) for the channel to go idle; a send that has not
        // finished by then leaves finalState other than 12 and fails below.
        test::waitUntilIdle(channel, 600000);
        channelMs.push_back(double(t.nsecsElapsed()) / 1e6);
        if (finalState != 12)
            return fail("FtpChannel send failed:", channel.responseInfo());
        if (!arrivedWhole())
            return fail("FtpChannel's upload arrived incomplete");
    }

    const double c = median(curlMs), f = median(channelMs);
    const double ratio = f / c;
    // Throughput is MiB divided by seconds: 200 MiB in a median of 2000 ms is reported as 100
    // MB/s.
    std::printf("ftp_send: %lld MB x %d rounds, median curl -T %.0f ms (%.0f MB/s), "
                "FtpChannel %.0f ms (%.0f MB/s)\n",
                kSize >> 20, kRounds, c, (kSize >> 20) / (c / 1000), f, (kSize >> 20) / (f / 1000));
    std::printf("ftp_send ratio FtpChannel/curl = %.3f (goal <= %.2f): %s\n", ratio, kGoal,
                ratio <= kGoal ? "met" : "MISSED");
    // Exits with 0 whether or not the goal is met; the outcome is reported only in the printed
    // line.
    return 0;
}
