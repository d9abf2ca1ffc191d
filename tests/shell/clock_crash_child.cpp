// The other process of the crash test: the main window's clock on a paper,
// ticking every TICK_MS, each tick one counted second, until it is killed.
// Prints each count once its tick has committed it, one a line; a tick
// failure goes to stderr with exit 3.
// Usage: clock_crash_child PROGRAM_FOLDER TICK_MS
#include "session/exam_session.h"
#include "shell/main_window.h"
#include "support/session_fixture.h"
#include "upload_support.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>

using namespace lumora;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: clock_crash_child PROGRAM_FOLDER TICK_MS\n");
        return 2;
    }
    test::SessionFixture fx;
    ExamSession& s = fx.session();
    const ExamLayout layout = ExamLayout::forProgramFolder(QString::fromLocal8Bit(argv[1]));
    test::logInForUpload(s, layout, QStringLiteral("2301001"), QStringLiteral("A1"),
                         QStringLiteral("lab-pc-07"));
    s.ServerIP.clear();
    s.CourseStyle = QStringLiteral("DuoMeiTi"); // no uploads: every tick is the count
    s.ExamMinutes = QStringLiteral("60");
    s.singleChoiceCount = 1;
    auto elapsed = std::make_unique<ManualElapsedClock>();
    ManualElapsedClock& seconds = *elapsed;
    s.setElapsedClock(std::move(elapsed));

    MainWindow w;
    bool ended = false;
    w.EndProgram = [&] {
        ended = true;
        for (const auto& box : fx.dialogs->boxes)
            std::fprintf(stderr, "%s\n", qPrintable(box.text));
        QCoreApplication::exit(3);
    };
    // Each tick a second of the clock's time, then the count it committed.
    w.Timer1->stop();
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, &w, [&] {
        seconds.advance(1000);
        w.Timer1_Timer();
        if (ended)
            return;
        const qint64 stored =
            s.db().scalar(QStringLiteral("SELECT 累计时间 FROM ExamInfo")).toLongLong();
        std::printf("%lld\n", static_cast<long long>(stored));
        std::fflush(stdout);
    });
    ticks.start(QByteArray(argv[2]).toInt());
    w.show();
    return app.exec();
}
