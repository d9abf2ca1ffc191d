// The catch-up schedule after failed automatic uploads, on a clock moved by
// hand: when the next try is due, and what ends the catch-up.
#include "platform/clock.h"
#include "session/upload_retry.h"

#include <QTest>
#include <vector>

using namespace lumora;

namespace {

// One step of a scenario: what happens, or what is expected at that moment.
struct Step {
    enum Kind { Fail, Reset, Wait, Running, Due, NotDue } kind;
    qint64 seconds = 0; // Wait: how long
};
using Script = std::vector<Step>;

constexpr Step fail{Step::Fail};
constexpr Step reset{Step::Reset};
constexpr Step due{Step::Due};
constexpr Step notDue{Step::NotDue};
constexpr Step running{Step::Running}; // not due while an upload runs, even if the time has come
constexpr Step wait(qint64 s) {
    return {Step::Wait, s};
}

} // namespace

Q_DECLARE_METATYPE(Script)

class UploadRetryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void schedule_data() {
        QTest::addColumn<Script>("script");
        QTest::newRow("nothing failed, nothing due") << Script{notDue, wait(600), notDue};
        QTest::newRow("first try after 15 s")
            << Script{fail, wait(14), notDue, wait(1), due, wait(100), due};
        QTest::newRow("15, 30, then every 60") << Script{
            fail,     wait(15), due,      fail,   wait(29), notDue,   wait(1),
            due,      fail,     wait(59), notDue, wait(1),  due,      fail,
            wait(59), notDue,   wait(1),  due,    fail,     wait(60), due,
        };
        // The delay counts from the end of the failed try, not from when it was due.
        QTest::newRow("counted from the failure")
            << Script{fail, wait(40), due, fail, wait(29), notDue, wait(1), due};
        QTest::newRow("confirmed: no more tries")
            << Script{fail, wait(15), due, reset, wait(600), notDue};
        // A manual upload, the submission and the regular upload all reset:
        // after the next failure the schedule starts at 15 s again.
        QTest::newRow("reset starts again at 15 s")
            << Script{fail, fail, fail, reset, wait(120), notDue, fail, wait(15), due};
        QTest::newRow("no try while an upload runs")
            << Script{fail, wait(15), running, due, wait(45), running, due};
        QTest::newRow("reset while waiting cancels the try")
            << Script{fail, wait(10), reset, wait(10), notDue};
    }
    void schedule() {
        QFETCH(Script, script);
        ManualElapsedClock elapsed;
        elapsed.advance(123'456); // the schedule needs no start at zero
        UploadRetry retry(elapsed);
        bool uploadRunning = false;
        for (std::size_t i = 0; i < script.size(); ++i) {
            const Step& s = script[i];
            const QByteArray at = "step " + QByteArray::number(qulonglong(i));
            switch (s.kind) {
            case Step::Fail:
                retry.failed();
                break;
            case Step::Reset:
                retry.reset();
                break;
            case Step::Wait:
                elapsed.advance(s.seconds * 1000);
                break;
            case Step::Running:
                uploadRunning = true;
                break;
            case Step::Due:
            case Step::NotDue:
                if (uploadRunning)
                    QVERIFY2(!retry.due(true), at);
                QVERIFY2(retry.due(false) == (s.kind == Step::Due), at);
                uploadRunning = false;
                break;
            }
        }
    }
};

QTEST_GUILESS_MAIN(UploadRetryTest)
#include "tst_upload_retry.moc"
