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

// Twenty single-choice questions.
QByteArray paperDescription() {
    QByteArray questions;
    for (int i = 1; i <= 20; ++i)
        questions += (i > 1 ? "," : "") +
                     QStringLiteral(R"({"题干": "第%1题", "A": "a", "B": "b", "C": "c", "D": "d",
                                     "答案": "A"})")
                         .arg(i)
                         .toUtf8();
    return R"({"ExamInfo": {"SeverIp": "127.0.0.1", "CourseName": "计算机基础"},
               "StuInfo": [{"学号": "2301001", "姓名": "张伟", "班名": "计科1", "教学班号": "A1"}],
               "单选题": [)" +
           questions + "]}";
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
    const auto papers = bench::sessionOnPaper(*dir, paperDescription());
    if (!papers)
        return 2;
    const auto [formFile, bareFile, boxes] = *papers;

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
