// Uploads a 200 MB paper folder (half text, half incompressible bytes) through
// the main window's upload routine and, alternating, packs the same folder
// with `zip -r` and sends the result with `curl -T` to the same exam server.
// Prints the ratio of the medians (goal <= 1.0) and the longest stall of the
// UI event loop during the routine's uploads (goal <= 50 ms). The routine's
// upload includes its size check and rename. The server is pyftpdlib, or
// vsftpd with the shipped configuration when LUMORA_TEST_FTP_SERVER=vsftpd.

#include "bench_help.h"
#include "platform/settings.h"
#include "session/exam_session.h"
#include "shell/main_window.h"
#include "support/checks.h"
#include "support/ftp_server_fixture.h"
#include "support/paper_fixture.h"
#include "support/session_fixture.h"
#include "upload_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace lumora;

namespace {

// Each round times the zip and curl baseline once and the upload routine once, so three rounds
// give three samples of each and the median is the middle one.
constexpr int kRounds = 3;
constexpr int kFiles = 10;             // of each kind
// 10 << 20 is 10,485,760 bytes. Ten text files and ten random files of that size make 209,715,200
// bytes, which prints as 200 MB after the >> 20 shift.
constexpr qint64 kFileSize = 10 << 20; // 10 x 10 MB text + 10 x 10 MB random
// The ticker is asked to fire every 5 ms, so any gap well above that between two timeouts means
// the event loop was blocked for that long.
constexpr int kTickMs = 5;
constexpr double kGoalRatio = 1.0;
constexpr double kGoalStallMs = 50;
const QString kId = QStringLiteral("2301001");

// Takes the vector by value, so sorting leaves the caller's samples in order. It picks index size
// / 2: with three samples that is index 1, the middle one. Callers always pass kRounds samples,
// never an empty vector.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Returns 2 so main can return it directly as its exit code. With no detail the line ends in a
// space.
int fail(const char* what, const QString& detail = {}) {
    std::fprintf(stderr, "bench_upload: %s %s\n", what, qPrintable(detail));
    return 2;
}

// Runs the program from the given folder and waits up to 600,000 ms. A timeout, a crash or a
// nonzero exit code fills *error with the program path and its standard error, and returns false.
bool run(const QString& program, const QStringList& arguments, const QString& folder,
         QString* error) {
    QProcess p;
    p.setWorkingDirectory(folder);
    p.start(program, arguments);
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = program + QStringLiteral(": ") + QString::fromLocal8Bit(p.readAllStandardError());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (bench::helpAsked(argc, argv,
                         "usage: bench_upload\n"
                         "  no options: uploads a 200 MB paper folder through the upload routine "
                         "and, alternating,\n"
                         "  zip -r + curl -T, to an exam server on 127.0.0.1 (pyftpdlib; vsftpd "
                         "with\n"
                         "  LUMORA_TEST_FTP_SERVER=vsftpd)\n"))
        return 0;
    // The offscreen platform lets the main window be created and shown with no display, unless the
    // caller already chose a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString zip = QStandardPaths::findExecutable(QStringLiteral("zip"));
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    // Both tools are needed for the baseline, so the benchmark exits with 2 before starting the
    // server or writing any file.
    if (zip.isEmpty() || curl.isEmpty())
        return fail("zip and curl are needed on PATH");

    test::TestEnv env;
    test::FtpServerFixture server(
        test::FtpServerFixture::Options{{QStringLiteral("10")}, {}, true, false});
    QString error;
    if (!server.start(env, &error))
        return fail("exam server:", error);
    test::SessionFixture fx;
    // The roster's one student matches kId and class 10, the folder that both uploads go to. The
    // paper has one single-choice question, which matches the count set after login.
    const ExamLayout layout = test::buildPaper(env, R"({
  "StuInfo": [{"学号": "2301001", "姓名": "张伟", "教学班号": "10"}],
  "单选题": [{"题干": "1 + 1 = ?", "A": "1", "B": "2", "C": "3", "D": "4", "答案": "B"}]
})");
    qint64 total = 0;
    // Seeds 1 to 10 for the text files and 101 to 110 for the random files give each of the twenty
    // files its own seed.
    for (int i = 0; i < kFiles; ++i) {
        const QByteArray text = test::textBytes(kFileSize, quint32(i + 1));
        const QByteArray bytes = test::randomBytes(kFileSize, quint32(i + 101));
        if (!test::writeTestFile(layout.dataPath() + QStringLiteral("src/answer%1.c").arg(i),
                                 text) ||
            !test::writeTestFile(layout.dataPath() + QStringLiteral("media/clip%1.bin").arg(i),
                                 bytes))
            return fail("cannot write the paper folder", layout.dataPath());
        // The total is summed from the actual buffer sizes and only feeds the printed MB figure.
        total += text.size() + bytes.size();
    }

    ExamSession& s = fx.session();
    test::logInForUpload(s, layout, kId, QStringLiteral("10"), QStringLiteral("bench"));
    s.singleChoiceCount = 1;
    MainWindow window;
    window.Timer1->stop(); // the exam clock's ticks are not measured here
    window.show();

    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = 0;
    qint64 longestGap = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(kTickMs);
    // Records, in nanoseconds, the largest time between two consecutive timeouts. lastTick must be
    // reset before the ticker starts, or the first gap would include idle time.
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longestGap = std::max(longestGap, now - lastTick);
        lastTick = now;
    });

    const QString baselineZip = env.path() + QStringLiteral("/baseline.zip");
    const QString baselineUrl =
        QStringLiteral("ftp://127.0.0.1:%1/10/baseline.zip").arg(server.port());
    // The routine's local archive is ArchiveRoot/2301001/2301001.exe. Its size is later compared
    // with the copy on the server.
    const QString archive = s.ArchiveRoot + u'/' + kId + u'/' + kId + QStringLiteral(".exe");
    const QString onServer =
        server.file(QStringLiteral("10/") + kId + QStringLiteral("-bench.exe"));
    std::vector<double> baselineMs, uploadMs;
    for (int round = 0; round < kRounds; ++round) {
        // Removing the old zip makes zip -r build a fresh archive each round instead of updating
        // the previous one.
        QFile::remove(baselineZip);
        QElapsedTimer t;
        t.start();
        // The timed span covers both packing the dbf folder, relative to appPath, and sending it
        // with curl.
        if (!run(zip,
                 {QStringLiteral("-r"), QStringLiteral("-q"), baselineZip, QStringLiteral("dbf")},
                 layout.appPath, &error) ||
            !run(curl, {QStringLiteral("-sS"), QStringLiteral("-T"), baselineZip, baselineUrl},
                 layout.appPath, &error))
            return fail("baseline:", error);
        baselineMs.push_back(double(t.nsecsElapsed()) / 1e6);
        if (QFileInfo(server.file(QStringLiteral("10/baseline.zip"))).size() !=
            QFileInfo(baselineZip).size())
            return fail("the baseline's upload arrived incomplete");
        // Deleting the server copy keeps the next round's size check from passing on a leftover
        // file.
        QFile::remove(server.file(QStringLiteral("10/baseline.zip")));

        // Same for the routine's copy, so a stale file cannot satisfy the size comparison.
        QFile::remove(onServer);
        std::optional<SendResult> result;
        // The connection is kept so it can be dropped at the end of the round. Otherwise a lambda
        // from an earlier round would still write into that round's `result`, which no longer
        // exists.
        const QMetaObject::Connection ended =
            QObject::connect(&window, &MainWindow::uploadFinished,
                             [&result](UploadKind, const SendResult& r) { result = r; });
        // The gap is measured from now, so the baseline's run time is not counted as a stall.
        lastTick = clock.nsecsElapsed();
        ticker.start();
        t.restart();
        window.upload(UploadKind::Automatic); // as the clock runs it: no success box
        test::waitUntil([&result] { return result.has_value(); });
        uploadMs.push_back(double(t.nsecsElapsed()) / 1e6);
        ticker.stop();
        QObject::disconnect(ended);
        // Closes the last gap, so a stall after the final tick, up to the finish signal, still
        // counts.
        longestGap = std::max(longestGap, clock.nsecsElapsed() - lastTick);
        // Success needs both the routine's confirmation and equal sizes on disk. On failure, panel
        // 1's text is printed as the detail.
        if (!result->confirmed || QFileInfo(onServer).size() != QFileInfo(archive).size())
            return fail("the upload did not arrive whole:", window.panelText(1));
        // An automatic upload must show no message box, so any box the session fixture collected
        // fails the run.
        if (!fx.dialogs->boxes.isEmpty())
            return fail("the upload showed a message:", fx.dialogs->texts().join(u'|'));
    }

    // A ratio of 1.0 or less means the routine's median time is at or below the baseline's. For
    // example, 1,800 ms against 2,000 ms gives 0.900, which is met.
    const double b = median(baselineMs), u = median(uploadMs);
    const double ratio = u / b;
    const double stallMs = double(longestGap) / 1e6;
    // The zip and archive sizes printed are those from the last round.
    std::printf(
        "upload: %lld MB paper (half text, half incompressible) x %d rounds to %s; median "
        "zip -r + curl -T %.0f ms (zip %lld MB), upload routine %.0f ms (archive %lld MB)\n",
        total >> 20, kRounds, qPrintable(server.kindName()), b, QFileInfo(baselineZip).size() >> 20,
        u, QFileInfo(archive).size() >> 20);
    std::printf("upload ratio routine/(zip+curl) = %.3f (goal <= %.2f): %s\n", ratio, kGoalRatio,
                ratio <= kGoalRatio ? "met" : "MISSED");
    std::printf("upload longest gap between %d ms UI ticks = %.1f ms (goal <= %.0f ms): %s\n",
                kTickMs, stallMs, kGoalStallMs, stallMs <= kGoalStallMs ? "met" : "MISSED");
    // Returns 0 even when a goal is MISSED. Only setup or transfer failures return 2.
    return 0;
}
