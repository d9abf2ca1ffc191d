// Typing into a fill-in blank: the time from a key event to its row being on
// disk, against a bare SQLCipher single-row UPDATE with the same pragmas,
// measured in turns in the same run; then a burst of 30 keys a second for
// 10 s, posted to the event queue as a keyboard would, to see whether any
// backlog is left when it ends.
// Usage: keystroke_latency [--keys N] [--dir FOLDER] (the folder should be on
// the disk the exam runs from; default: the current one).
#define SQLITE_HAS_CODEC 1
#include "bench_support.h"
#include "platform/settings.h"
#include "questions/objective/fill_in_form.h"
#include "session/exam_session.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace lumora;
using lumora::bench::BareUpdate;
using lumora::bench::CountingDialogs;

namespace {

// Twenty fill-in questions of one blank.
QByteArray paperDescription() {
    QByteArray questions;
    for (int i = 1; i <= 20; ++i)
        questions += (i > 1 ? "," : "") +
                     QStringLiteral(R"({"题干": "第%1题（ ）", "空个数": 1})").arg(i).toUtf8();
    return R"({"ExamInfo": {"SeverIp": "127.0.0.1", "CourseName": "计算机基础"},
               "StuInfo": [{"学号": "2301001", "姓名": "张伟", "班名": "计科1", "教学班号": "A1"}],
               "填空题": [)" +
           questions + "]}";
}

const QString StoredQuery = QStringLiteral("SELECT 空1回答 FROM 填空题 WHERE ID=1");

// What blank 1 of question 1 holds, committed, over the client's connection.
QString storedText(Database& client) {
    return bench::committedValue(client, StoredQuery).toString();
}

// Alternately types "a" and erases it, so every key changes the text.
void postKey(QLineEdit* box, int i) {
    const bool erase = i % 2;
    const Qt::Key key = erase ? Qt::Key_Backspace : Qt::Key_A;
    const QString text = erase ? QString() : QStringLiteral("a");
    QCoreApplication::postEvent(box, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
    QCoreApplication::postEvent(box, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
}

} // namespace

int main(int argc, char** argv) {
    if (bench::helpAsked(argc, argv,
                         "usage: bench_keystroke_latency [--keys N] [--dir FOLDER]\n"
                         "  --keys  keys measured one at a time, at least 10 (default 2000)\n"
                         "  --dir   folder for the papers, on the disk the exam runs from "
                         "(default: the current one)\n"))
        return 0;
    bench::offscreenUnlessSet();
    QApplication app(argc, argv);
    const int keys = bench::countArgument(app.arguments(), QLatin1String("--keys"), 2000);
    const auto dir = bench::runFolder(
        bench::textArgument(app.arguments(), QLatin1String("--dir"), QDir::currentPath()),
        QStringLiteral("keystroke_latency"));
    if (!dir)
        return 2;
    const QByteArray key = settings::databaseKey();
    const auto papers = bench::sessionOnPaper(*dir, paperDescription());
    if (!papers)
        return 2;
    const auto [formFile, bareFile, boxes] = *papers;
    ExamSession& session = ExamSession::instance();
    Database* const reader = session.ExamDatabase.get();
    QString expected; // the text of the last key

    int status = 0;
    {
        FillInForm form;
        form.show();
        auto* box = form.findChild<QLineEdit*>(QStringLiteral("Texttct(1)"));
        box->setFocus();
        BareUpdate bare(bareFile, key, "UPDATE 填空题 SET 空1回答=?, 标记=? WHERE rowid=1",
                        *session.ExamDatabase);

        // Part 1: one key at a time, in turns with a bare update.
        bench::Turns turns;
        int wrong = 0;
        const bool measured = bench::inTurns(
            keys, turns,
            [&](int i) { QTest::keyClick(box, i % 2 ? Qt::Key_Backspace : Qt::Key_A); },
            [&](int i) { return bare.run(i % 2 ? "" : "a", i % 2 ? 0 : 1); },
            [&](int i) {
                // On disk when the key has been handled: checked outside the
                // timing, every fifth key, so typed and erased texts both.
                if (i % 5 == 0 && storedText(*reader) != (i % 2 ? QString() : QStringLiteral("a")))
                    ++wrong;
            });
        if (!measured)
            return 2;
        const std::vector<double>& formMs = turns.subject;
        if (wrong || boxes->failures) {
            std::fprintf(stderr, "keys not stored (%d wrong, %d messages)\n", wrong,
                         boxes->failures);
            status = 1;
        }

        // Part 2: a burst of 30 keys a second for 10 s through the event queue.
        const int burstKeys = 300;
        const int intervalMs = 1000 / 30;
        QElapsedTimer clock;
        qint64 lastPostedNs = 0, lastHandledNs = 0;
        int posted = 0, handled = 0;
        double worstLateMs = 0;
        QObject::connect(box, &QLineEdit::textChanged, box, [&] {
            // Connected after the form's own handler: the row is written.
            ++handled;
            lastHandledNs = clock.nsecsElapsed();
        });
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(intervalMs);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            // Tick k (from 0) is due one interval after the start, not at it.
            const double late =
                double(clock.nsecsElapsed()) / 1e6 - double(posted + 1) * intervalMs;
            worstLateMs = std::max(worstLateMs, late);
            postKey(box, posted++);
            lastPostedNs = clock.nsecsElapsed();
            if (posted == burstKeys)
                ticker.stop();
        });
        clock.start();
        ticker.start();
        while (posted < burstKeys)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // What is left once the last key is in the queue.
        const qint64 endNs = lastPostedNs;
        QCoreApplication::processEvents();
        const bool drained = handled == burstKeys;
        const double lagMs = double(lastHandledNs - endNs) / 1e6;
        expected = (burstKeys - 1) % 2 ? QString() : QStringLiteral("a");
        const bool onDisk = storedText(*reader) == expected && box->text() == expected;
        form.close();

        // No backlog: every key handled, the last one stored within one
        // update (the slowest single key of the first part) of the burst's end.
        const double oneUpdate = *std::max_element(formMs.begin(), formMs.end());
        // Keys come from one thread with the handler, so a handler slower than
        // the key interval shows as keys posted late: what a keyboard would
        // have queued.
        const bool noBacklog = drained && onDisk && lagMs <= oneUpdate && worstLateMs <= oneUpdate;
        const QStorageInfo disk(dir->path());
        std::printf("keystroke_latency: %d keys in %s (%s), locking_mode=%s journal_mode=%s "
                    "synchronous=%s\n",
                    keys, qPrintable(dir->path()), disk.fileSystemType().constData(),
                    bare.lockingMode().constData(), bare.journalMode().constData(),
                    bare.synchronous().constData());
        bench::printRatio("key -> row on disk", turns, 1.5);
        std::printf("  burst 30 keys/s for 10 s: %d/%d handled, last key stored %.3f ms after "
                    "the burst's end (one update: %.3f ms), ticks late by up to %.1f ms\n",
                    handled, burstKeys, lagMs, oneUpdate, worstLateMs);
        std::printf("  backlog: %s\n", noBacklog ? "none" : "YES");
        if (!noBacklog)
            status = 1;
    }
    // The last key on disk, read over a connection of its own once the
    // client's has closed.
    session.ExamDatabase.reset();
    if (Database::open(formFile, key)->scalar(StoredQuery).toString() != expected) {
        std::fprintf(stderr, "the last key is not on disk\n");
        status = 1;
    }
    ExamSession::reset();
    return status;
}
