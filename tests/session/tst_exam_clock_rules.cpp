// The rules of the exam clock without a window: what is counted, and what
// the counted seconds call for.
#include "session/exam_clock.h"
#include "support/paper_fixture.h"
#include "support/session_fixture.h"

#include "support/scripted_dialogs.h"
#include <QSignalSpy>

#include <QTest>
#include <algorithm>
#include <functional>

using namespace lumora;
using namespace lumora::test;

namespace {

const QString kWarnFirst = QString(20, ' ') + QStringLiteral("离考试结束时间还有5分钟\n\n");
const QString kTimeUp =
    QStringLiteral("考试时间已到，答题被停止，请点击‘交卷‘菜单进行交卷，经监考教师允许后离开考场");

// The boxes the clock showed, in order.
struct Boxes {
    ScriptedDialogs* dialogs;
    QStringList texts() const { return dialogs->texts(); }
    // The clock never waits for its boxes: it goes on counting under them.
    bool noneWaitedFor() const {
        return std::none_of(dialogs->boxes.begin(), dialogs->boxes.end(),
                            [](const ScriptedDialogs::Box& b) { return b.waited; });
    }
};

QByteArray paper(int minutes, int used) {
    return QStringLiteral(R"({
  "ExamInfo": {"SeverIp": "", "CourseName": "c", "时长": %1, "累计时间": %2},
  "StuInfo": [{"学号": "2301001", "姓名": "张伟", "班名": "计科1", "教学班号": "A1"}],
  "单选题": [{"题干": "q", "A": "1", "B": "2", "C": "3", "D": "4", "答案": "B"}]
})")
        .arg(minutes)
        .arg(used)
        .toUtf8();
}

// A clock on a paper of `minutes` with `used` seconds counted, its time
// moved by hand, its decisions recorded.
struct ClockRig {
    TestEnv env;
    SessionFixture fx;
    Boxes boxes;
    ManualElapsedClock elapsed;
    ExamLayout layout;
    std::unique_ptr<ExamClock> clock;
    int uploads = 0;
    int timeUps = 0;
    int failures = 0;
    QString panel;

    ClockRig(int minutes, int used, const QString& style = QStringLiteral("JiChu")) {
        auto dialogs = std::make_unique<ScriptedDialogs>();
        boxes.dialogs = dialogs.get();
        ExamSession::reset(std::move(dialogs));
        layout = buildPaper(env, paper(minutes, used));
        ExamSession& s = ExamSession::instance();
        s.ExamDatabase = ExamStartup::openPaper(layout.databaseFile());
        s.ExamMinutes = QString::number(minutes);
        s.CourseStyle = style;
        clock = std::make_unique<ExamClock>(elapsed);
        QObject::connect(clock.get(), &ExamClock::uploadDue, [this] { ++uploads; });
        QObject::connect(clock.get(), &ExamClock::timeUp, [this] { ++timeUps; });
        QObject::connect(clock.get(), &ExamClock::failed, [this] { ++failures; });
        QObject::connect(clock.get(), &ExamClock::remainingChanged,
                         [this](const QString& text) { panel = text; });
        clock->start();
    }
    // `ms` pass, then the timer fires.
    void tickAfter(qint64 ms) {
        elapsed.advance(ms);
        clock->tick();
    }
    qint64 used() const {
        return queryValue(layout, QStringLiteral("SELECT 累计时间 FROM ExamInfo")).toLongLong();
    }
};

} // namespace

class TestExamClockRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Whole seconds since the last counted one; a part of a second waits
    // for the next tick.
    void countsWholeElapsedSeconds() {
        ClockRig r(60, 100);
        r.tickAfter(400);
        QCOMPARE(r.used(), qint64(100));
        r.tickAfter(700);
        QCOMPARE(r.used(), qint64(101));
        r.tickAfter(900); // 1.1 s after the counted second
        QCOMPARE(r.used(), qint64(102));
        r.tickAfter(3000);
        QCOMPARE(r.used(), qint64(105));
        QCOMPARE(r.panel, ExamClock::remainingText(3600 - 105));
    }

    // Time while the clock stands (time-up until the extension, a program
    // not running) is not counted.
    void stoppedTimeNotCounted() {
        ClockRig r(60, 100);
        r.clock->stop();
        r.elapsed.advance(50000);
        r.clock->start();
        r.tickAfter(1000);
        QCOMPARE(r.used(), qint64(101));
    }

    // The five-minute warning left open for N seconds: the clock goes on
    // under it, counting, showing the time left and deciding every tick.
    void warningBoxLeftOpen_data() {
        QTest::addColumn<int>("held");
        QTest::addColumn<bool>("timeUpAfter");
        QTest::newRow("34 s") << 34 << false;
        QTest::newRow("past the end") << 400 << true;
    }
    void warningBoxLeftOpen() {
        QFETCH(int, held);
        QFETCH(bool, timeUpAfter);
        ClockRig r(60, 3299, QStringLiteral("QiTa"));
        r.tickAfter(1000);
        QCOMPARE(r.boxes.texts().size(), 1);
        QVERIFY(r.boxes.texts().first().startsWith(kWarnFirst));
        for (int i = 1; i <= held && r.clock->running(); ++i) {
            r.tickAfter(1000);
            if (r.clock->running())
                QCOMPARE(r.panel, ExamClock::remainingText(300 - i));
        }
        QCOMPARE(r.used(), qint64(timeUpAfter ? 3601 : 3300 + held));
        QCOMPARE(r.uploads, 0);
        QCOMPARE(r.timeUps, timeUpAfter ? 1 : 0);
        QCOMPARE(r.clock->running(), !timeUpAfter);
        QCOMPARE(r.boxes.texts().size(), timeUpAfter ? 2 : 1);
        if (timeUpAfter)
            QCOMPARE(r.boxes.texts().last(), kTimeUp);
        QVERIFY(r.boxes.noneWaitedFor());
    }

    // Several seconds in one tick decide as one second a tick would have.
    void jumpsDecideWhatTheyPassed_data() {
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<int>("uploads");
        QTest::addColumn<int>("warnings");
        QTest::addColumn<bool>("timeUp");
        QTest::newRow("over a 300th second") << 2990 << 20 << 1 << 0 << false;
        QTest::newRow("over two of them") << 2390 << 620 << 1 << 0 << false;
        QTest::newRow("to the 300th exactly") << 2995 << 5 << 1 << 0 << false;
        QTest::newRow("short of it") << 2980 << 19 << 0 << 0 << false;
        // The warning's own upload covers the 3300th second.
        QTest::newRow("into the last five minutes") << 3290 << 20 << 1 << 1 << false;
        QTest::newRow("past the end") << 3590 << 20 << 0 << 0 << true;
    }
    void jumpsDecideWhatTheyPassed() {
        QFETCH(int, before);
        QFETCH(int, seconds);
        QFETCH(int, uploads);
        QFETCH(int, warnings);
        QFETCH(bool, timeUp);
        ClockRig r(60, before);
        r.tickAfter(1000 * seconds);
        QCOMPARE(r.used(), qint64(before + seconds));
        QCOMPARE(r.uploads, uploads);
        int warned = 0;
        for (const QString& t : r.boxes.texts())
            warned += t.startsWith(kWarnFirst) ? 1 : 0;
        QCOMPARE(warned, warnings);
        QCOMPARE(r.timeUps, timeUp ? 1 : 0);
    }

    void timeUpAtLoad_data() {
        QTest::addColumn<int>("used");
        QTest::addColumn<bool>("up");
        QTest::newRow("at the end") << 3600 << false;
        QTest::newRow("past it") << 3601 << true;
    }
    void timeUpAtLoad() {
        QFETCH(int, used);
        QFETCH(bool, up);
        ClockRig r(60, used);
        QCOMPARE(r.clock->checkTimeUp(), up);
        QCOMPARE(r.timeUps, up ? 1 : 0);
        QCOMPARE(r.clock->running(), !up);
        // The time left shows at once; the box waits for the window it belongs to.
        QCOMPARE(r.panel, up ? ExamClock::remainingText(0) : QString());
        QCOMPARE(r.boxes.texts(), QStringList{});
        QCOMPARE(r.used(), qint64(used));
    }

    void badDurationFails() {
        ClockRig r(60, 100);
        ExamSession::instance().ExamMinutes = QStringLiteral("abc");
        r.tickAfter(1000);
        QCOMPARE(r.failures, 1);
        QVERIFY(!r.clock->running());
        QVERIFY(r.boxes.texts().last().startsWith(QStringLiteral("13 ")));
        QVERIFY(r.boxes.texts().last().endsWith(QStringLiteral("数据错误，请尝试重新登录。")));
    }
};

QTEST_MAIN(TestExamClockRules)
#include "tst_exam_clock_rules.moc"
