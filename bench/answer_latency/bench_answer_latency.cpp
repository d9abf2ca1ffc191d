// Time from a click on a single-choice option to the answer being on disk,
// against a bare SQLCipher single-row UPDATE with the same pragmas, measured
// in turns in the same run. Usage: answer_latency [--clicks N] [--dir FOLDER]
// (the folder should be on the disk the exam runs from; default: the current one).
#define SQLITE_HAS_CODEC 1
#include "bench_support.h"
#include "platform/settings.h"
#include "questions/objective/single_choice_form.h"
#include "session/exam_session.h"

#include <QApplication>
#include <QDir>
#include <QRadioButton>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

using namespace lumora;
using lumora::bench::BareUpdate;
using lumora::bench::CountingDialogs;

namespace {

void makePaper(const QString& path, const QByteArray& key) {
    auto db = Database::create(path, key);
    db->exec(QStringLiteral(
        "CREATE TABLE 单选题 (ID INTEGER, 题干 TEXT, 有题图 INTEGER, 题图 BLOB, A TEXT, B TEXT, "
        "C TEXT, D TEXT, E TEXT, 答案 TEXT, 答案值 INTEGER, 回答 TEXT, 标记 INTEGER)"));
    for (int i = 1; i <= 20; ++i)
        db->exec(QStringLiteral("INSERT INTO 单选题 (ID, 题干, 有题图, A, B, C, D, 答案, 答案值) "
                                "VALUES (?, ?, 0, 'a', 'b', 'c', 'd', 'A', 1)"),
                 {i, QStringLiteral("第%1题").arg(i)});
}

} // namespace

int main(int argc, char** argv) {
    if (bench::helpAsked(argc, argv,
                         "usage: bench_answer_latency [--clicks N] [--dir FOLDER]\n"
                         "  --clicks  option clicks measured, at least 10 (default 1000)\n"
                         "  --dir     folder for the papers, on the disk the exam runs from "
                         "(default: the current one)\n"))
        return 0;
    bench::offscreenUnlessSet();
    QApplication app(argc, argv);
    const int clicks = bench::countArgument(app.arguments(), QLatin1String("--clicks"), 1000);
    const auto dir = bench::runFolder(
        bench::textArgument(app.arguments(), QLatin1String("--dir"), QDir::currentPath()),
        QStringLiteral("answer_latency"));
    if (!dir)
        return 2;
    const QByteArray key = settings::databaseKey();
    const auto [formFile, bareFile, boxes] = bench::sessionOnPaper(*dir, makePaper);
    ExamSession::instance().singleChoiceCount = 20;

    QString last; // the option clicked last
    int wrong = 0;
    const QString query = QStringLiteral("SELECT 回答 FROM 单选题 WHERE ID=1");
    {
        SingleChoiceForm form;
        form.show();
        auto* a = form.findChild<QRadioButton*>(QStringLiteral("OpAnswer(1)"));
        auto* b = form.findChild<QRadioButton*>(QStringLiteral("OpAnswer(2)"));
        BareUpdate bare(bareFile, key, "UPDATE 单选题 SET 回答=?, 标记=1 WHERE rowid=1",
                        *ExamSession::instance().ExamDatabase);
        bench::Turns turns;
        // What question 1 holds, committed.
        const auto stored = [&] {
            return bench::committedValue(*ExamSession::instance().ExamDatabase, query).toString();
        };
        const bool measured = bench::inTurns(
            clicks, turns,
            [&](int i) {
                QRadioButton* target = i % 2 ? b : a;
                last = i % 2 ? QStringLiteral("B") : QStringLiteral("A");
                QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(4, target->height() / 2));
            },
            [&](int i) { return bare.run(i % 2 ? "B" : "A"); },
            [&](int i) {
                // A click that missed would be quick and store nothing:
                // every fifth, both options, checked outside the timing.
                if (i % 5 == 0 && stored() != last)
                    ++wrong;
            });
        if (!measured)
            return 2;
        form.close();

        const QStorageInfo disk(dir->path());
        std::printf("answer_latency: %d clicks in %s (%s), locking_mode=%s journal_mode=%s "
                    "synchronous=%s\n",
                    clicks, qPrintable(dir->path()), disk.fileSystemType().constData(),
                    bare.lockingMode().constData(), bare.journalMode().constData(),
                    bare.synchronous().constData());
        bench::printRatio("option click -> committed", turns, 1.5);
    }
    // The last click on disk, read over a connection of its own once the
    // client's has closed.
    ExamSession::instance().ExamDatabase.reset();
    const QString onDisk = Database::open(formFile, key)->scalar(query).toString();
    int status = 0;
    if (wrong || onDisk != last || boxes->failures) {
        std::fprintf(stderr, "answers not stored (%d wrong, last found %s, %d messages)\n", wrong,
                     qPrintable(onDisk), boxes->failures);
        status = 1;
    }
    ExamSession::reset();
    return status;
}
