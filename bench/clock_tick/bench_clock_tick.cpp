// One tick of the exam clock (the durable count update and the panel text)
// against a bare SQLCipher single-row UPDATE with the same pragmas, in turns
// in the same run; median and 99th percentile, and the longest time a tick
// holds the event loop. Usage: bench_clock_tick [--ticks N]
// (the paper lies in $TMPDIR: put it on the disk the exam runs from).
#include "bench_support.h"
#include "platform/run_time_error.h"
#include "platform/settings.h"
#include "session/exam_session.h"
#include "session/exam_startup.h"
#include "shell/main_window.h"
#include "support/paper_fixture.h"
#include "support/session_fixture.h"

#include <QApplication>
#include <QFile>
#include <QStorageInfo>
#include <QTimer>
#include <algorithm>
#include <cstdio>

using namespace lumora;

namespace {

// Multimedia style: no uploads, so every tick is the count and the text.
const QByteArray Paper = R"({
  "ExamInfo": {"SeverIp": "", "CourseName": "计算机基础", "CourseStyle": "DuoMeiTi",
               "时长": 6000, "累计时间": 0},
  "StuInfo": [{"学号": "2301001", "姓名": "张伟", "班名": "计科1", "教学班号": "A1"}],
  "单选题": [{"题干": "1 + 1 = ?", "A": "1", "B": "2", "C": "3", "D": "4", "答案": "B"}]
})";

} // namespace

int main(int argc, char** argv) {
    if (bench::helpAsked(argc, argv,
                         "usage: bench_clock_tick [--ticks N]\n"
                         "  --ticks  ticks measured, at least 10 (default 1000); the paper lies in "
                         "$TMPDIR:\n"
                         "           put it on the disk the exam runs from\n"))
        return 0;
    bench::offscreenUnlessSet();
    QApplication app(argc, argv);
    const int ticks = bench::countArgument(app.arguments(), QLatin1String("--ticks"), 1000);

    test::TestEnv env;
    test::SessionFixture fx;
    const ExamLayout layout = test::buildPaper(env, Paper);
    const QString bareFile = env.path() + QStringLiteral("/bare.db");
    if (!QFile::copy(layout.databaseFile(), bareFile)) {
        std::fprintf(stderr, "cannot copy the paper database\n");
        return 2;
    }
    const QByteArray key = settings::databaseKey();

    ExamSession& s = fx.session();
    // Start-up as the client runs it: its connection, the paper's parameters
    // and counts; then what the login adds.
    try {
        ExamStartup::Result shown;
        ExamStartup::run(env.programFolder(), shown);
    } catch (const RunTimeError& e) {
        std::fprintf(stderr, "start-up: %s\n", qPrintable(e.description()));
        return 2;
    }
    s.StudentNo = QStringLiteral("2301001");
    // Every tick one second of the clock's time: each one counts and writes.
    auto elapsed = std::make_unique<ManualElapsedClock>();
    ManualElapsedClock& seconds = *elapsed;
    s.setElapsedClock(std::move(elapsed));

    int status = 0;
    int ended = 0;
    const int warmup = 20;
    {
        MainWindow window;
        window.Timer1->stop(); // ticks are driven here, one at a time
        window.EndProgram = [&ended] { ++ended; };
        window.show();
        // The tick writes one column of the one row; so does the baseline.
        bench::BareUpdate bare(bareFile, key, "UPDATE ExamInfo SET 累计时间=累计时间+1",
                               *s.ExamDatabase);
        bench::Turns turns;
        const bool measured = bench::inTurns(
            ticks, turns,
            [&](int) {
                seconds.advance(1000);
                window.Timer1_Timer();
            },
            [&](int) { return bare.run(""); }, [](int) { QCoreApplication::processEvents(); },
            warmup);
        if (!measured)
            return 2;

        const double stall = *std::max_element(turns.subject.begin(), turns.subject.end());
        // The bare commit's worst and how often it passes 20 ms, beside the
        // tick's: when they are alike the stall is the disk, not the tick.
        const double bareWorst = *std::max_element(turns.bare.begin(), turns.bare.end());
        const auto over20 = [](const std::vector<double>& ms) {
            return std::count_if(ms.begin(), ms.end(), [](double m) { return m > 20; });
        };
        const QStorageInfo disk(env.path());
        std::printf("clock_tick: %d ticks in %s (%s), locking_mode=%s journal_mode=%s "
                    "synchronous=%s\n",
                    ticks, qPrintable(env.path()), disk.fileSystemType().constData(),
                    bare.lockingMode().constData(), bare.journalMode().constData(),
                    bare.synchronous().constData());
        bench::printRatio("one tick (count + panel)", turns, 1.3);
        std::printf("  longest event-loop stall by a tick %8.3f ms                (goal <= 20)\n",
                    stall);
        std::printf("  longest bare UPDATE                %8.3f ms\n", bareWorst);
        std::printf("  over 20 ms: %ld ticks, %ld bare UPDATEs (of %d each)\n",
                    long(over20(turns.subject)), long(over20(turns.bare)), ticks);
    }
    // Every tick counted, on disk, read over a connection of its own once the
    // client's has closed.
    s.ExamDatabase.reset();
    const qint64 stored = Database::open(layout.databaseFile(), key)
                              ->scalar(QStringLiteral("SELECT 累计时间 FROM ExamInfo"))
                              .toLongLong();
    if (stored != warmup + ticks || ended || fx.dialogs->boxes.size()) {
        std::fprintf(stderr, "ticks not counted (found %lld, %lld boxes)\n",
                     static_cast<long long>(stored),
                     static_cast<long long>(fx.dialogs->boxes.size()));
        status = 1;
    }
    return status;
}
