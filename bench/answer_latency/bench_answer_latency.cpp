// Time from a click on a single-choice option to the answer being on disk,
// against a bare SQLCipher single-row UPDATE with the same pragmas, measured
// in turns in the same run. Usage: answer_latency [--clicks N] [--dir FOLDER]
// (the folder should be on the disk the exam runs from; default: the current one).
#define SQLITE_HAS_CODEC 1
#include "bench_support.h"
#include "platform/settings.h"
#include "questions/objective/form_dxt.h"
#include "session/exam_session.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRadioButton>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <sqlcipher/sqlite3.h>
#include <vector>

using namespace lumora;
using lumora::bench::BareUpdate;
using lumora::bench::CountingDialogs;
using lumora::bench::percentile;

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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int clicks = 1000;
    QString folder = QDir::currentPath();
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--clicks"))
            clicks = qMax(10, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--dir"))
            folder = args[i + 1];
    }
    QTemporaryDir dir(folder + QStringLiteral("/answer_latency-XXXXXX"));
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot make a folder in %s\n", qPrintable(folder));
        return 2;
    }
    const QByteArray key = settings::databaseKey();
    const QString formFile = dir.filePath(QStringLiteral("form.db"));
    const QString bareFile = dir.filePath(QStringLiteral("bare.db"));
    makePaper(formFile, key);
    makePaper(bareFile, key);

    auto dialogs = std::make_unique<CountingDialogs>();
    CountingDialogs* boxes = dialogs.get();
    ExamSession::reset(std::move(dialogs));
    ExamSession::instance().ExamDatabase = Database::open(formFile, key);
    ExamSession::instance().NumDXT = 20;

    int status = 0;
    {
        FormDXT form;
        form.show();
        auto* a = form.findChild<QRadioButton*>(QStringLiteral("OpAnswer(1)"));
        auto* b = form.findChild<QRadioButton*>(QStringLiteral("OpAnswer(2)"));
        BareUpdate bare(bareFile, key, "UPDATE 单选题 SET 回答=?, 标记=1 WHERE rowid=1",
                        *ExamSession::instance().ExamDatabase);
        std::vector<double> formMs, bareMs;
        QElapsedTimer t;
        const int warmup = 20;
        // Turns: a click, then a bare update, so both see the same disk weather.
        for (int i = 0; i < warmup + clicks; ++i) {
            QRadioButton* target = i % 2 ? b : a;
            t.start();
            QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(4, target->height() / 2));
            const double clickMs = double(t.nsecsElapsed()) / 1e6;
            t.start();
            const bool ok = bare.run(i % 2 ? "B" : "A");
            const double bareOnce = double(t.nsecsElapsed()) / 1e6;
            if (!ok) {
                std::fprintf(stderr, "baseline update failed\n");
                return 2;
            }
            if (i >= warmup) {
                formMs.push_back(clickMs);
                bareMs.push_back(bareOnce);
            }
        }
        form.close();

        // The last click must be on disk, read over a connection of its own.
        const QString last = (warmup + clicks - 1) % 2 ? QStringLiteral("B") : QStringLiteral("A");
        const QString stored = Database::open(formFile, key)
                                   ->scalar(QStringLiteral("SELECT 回答 FROM 单选题 WHERE ID=1"))
                                   .toString();
        if (stored != last || boxes->failures) {
            std::fprintf(stderr, "answers not stored (found %s, %d messages)\n", qPrintable(stored),
                         boxes->failures);
            status = 1;
        }

        const double fm = percentile(formMs, 0.5), f99 = percentile(formMs, 0.99);
        const double bm = percentile(bareMs, 0.5), b99 = percentile(bareMs, 0.99);
        const QStorageInfo disk(dir.path());
        std::printf("answer_latency: %d clicks in %s (%s)\n", clicks, qPrintable(dir.path()),
                    disk.fileSystemType().constData());
        std::printf("  option click -> committed   median %8.3f ms   p99 %8.3f ms\n", fm, f99);
        std::printf("  bare SQLCipher UPDATE       median %8.3f ms   p99 %8.3f ms\n", bm, b99);
        std::printf("  ratio                       median %8.2f      p99 %8.2f     (goal <= 1.5)\n",
                    fm / bm, f99 / b99);
    }
    ExamSession::reset();
    return status;
}
