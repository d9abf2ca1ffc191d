// The rules of the exam clock without a window: what is counted, and what
// the counted seconds call for.
#include "session/exam_clock.h"
#include "support/paper_fixture.h"
#include "support/session_fixture.h"

#include <QSignalSpy>
#include <QTest>
#include <functional>

using namespace lumora;
using namespace lumora::test;

namespace {

const QString kWarnFirst = QString(20, ' ') + QStringLiteral("离考试结束时间还有5分钟\n\n");
const QString kTimeUp =
    QStringLiteral("考试时间已到，答题被停止，请点击‘交卷‘菜单进行交卷，经监考教师允许后离开考场");

// Boxes that stay up while `whileShown` runs, as a student leaves one open
// while the program's timers go on firing in its loop.
class HeldBoxes : public Dialogs {
public:
    Answer message(const QString& text, Buttons, Icon, const QString&) override {
        texts << text;
        if (whileShown) {
            const auto held = std::exchange(whileShown, nullptr);
            held();
        }
        return Answer::Ok;
    }
    QString openFile(const QString&, const QString&, const QString&) override { return {}; }
    QStringList texts;
    std::function<void()> whileShown; // for the next box only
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
    HeldBoxes* boxes;
    ManualElapsedClock elapsed;
    ExamLayout layout;
    std::unique_ptr<ExamClock> clock;
    int uploads = 0;
    int timeUps = 0;
    int failures = 0;
    QString panel;

    ClockRig(int minutes, int used, const QString& style = QStringLiteral("JiChu")) {
        auto held = std::make_unique<HeldBoxes>();
        boxes = held.get();
        ExamSession::reset(std::move(held));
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

    // The five-minute warning held open for N seconds: the ticks meanwhile
    // count every one of them and decide nothing; the next tick after the
    // box decides for them.
    void heldWarningBoxCountsItsSeconds_data() {
        QTest::addColumn<int>("held");
        QTest::addColumn<int>("uploadsAfter");
        QTest::addColumn<bool>("timeUpAfter");
        QTest::newRow("34 s") << 34 << 0 << false;
        QTest::newRow("past the end") << 400 << 0 << true;
    }
    void heldWarningBoxCountsItsSeconds() {
        QFETCH(int, held);
        QFETCH(int, uploadsAfter);
        QFETCH(bool, timeUpAfter);
        ClockRig r(60, 3299, QStringLiteral("QiTa"));
        r.boxes->whileShown = [&] {
            for (int i = 0; i < held; ++i)
                r.tickAfter(1000);
        };
        r.tickAfter(1000);
        QCOMPARE(r.used(), qint64(3300 + held));
        QCOMPARE(r.boxes->texts.size(), 1);
        QVERIFY(r.boxes->texts.first().startsWith(kWarnFirst));
        QCOMPARE(r.timeUps, 0);

        r.tickAfter(1000);
        QCOMPARE(r.used(), qint64(3301 + held));
        QCOMPARE(r.uploads, uploadsAfter);
        QCOMPARE(r.timeUps, timeUpAfter ? 1 : 0);
        QCOMPARE(r.clock->running(), !timeUpAfter);
        QCOMPARE(r.boxes->texts.size(), timeUpAfter ? 2 : 1);
        if (timeUpAfter)
            QCOMPARE(r.boxes->texts.last(), kTimeUp);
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
        for (const QString& t : std::as_const(r.boxes->texts))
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
        QCOMPARE(r.boxes->texts, up ? QStringList{kTimeUp} : QStringList{});
        QCOMPARE(r.used(), qint64(used));
    }

    void badDurationFails() {
        ClockRig r(60, 100);
        ExamSession::instance().ExamMinutes = QStringLiteral("abc");
        r.tickAfter(1000);
        QCOMPARE(r.failures, 1);
        QVERIFY(!r.clock->running());
        QVERIFY(r.boxes->texts.last().startsWith(QStringLiteral("13 ")));
        QVERIFY(r.boxes->texts.last().endsWith(QStringLiteral("数据错误，请尝试重新登录。")));
    }
};

QTEST_MAIN(TestExamClockRules)
#include "tst_exam_clock_rules.moc"
