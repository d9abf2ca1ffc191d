// Collects N paper archives (200 by default) of 5 MB each (text and incompressible bytes,
// every objective question answered) with lumora-collect, marking
// included, and, alternating, unpacks the same archives with `unzip -q` into
// a scratch folder. Prints the ratio of the medians (goal <= 1.2).
// Every run's scores.csv must show each student handed in with full marks.
// See Usage for the options.

#include "bench_support.h"
#include "exam_db/database.h"
#include "lumora-collect/marking.h"
#include "lumora-paper/description.h"
#include "platform/folder_copy.h"
#include "platform/settings.h"
#include "support/paper_fixture.h"
#include "support/test_env.h"
#include "transfer/paper_packer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace lumora;

namespace {

// Three rounds by default; each round runs lumora-collect once over every archive and unzip once
// per archive, and the report takes the median of each side over the rounds.
constexpr int kDefaultRounds = 3;
constexpr int kDefaultArchives = 200;

const char* const Usage =
    "usage: bench_collect [--papers N] [--rounds N] [--tool PATH]\n"
    "\n"
    "Collects N paper archives of 5 MB each with lumora-collect, marking\n"
    "included, and unpacks the same archives with unzip -q, in turns; prints the\n"
    "ratio of the medians (goal <= 1.2) and checks every run's marks.\n"
    "\n"
    "  --papers N   archives, one per student (200)\n"
    "  --rounds N   rounds of both (3)\n"
    "  --tool PATH  the lumora-collect to measure (this build's)\n";
// Packed, 2 MB of text take little; the random bytes make the archive 5 MB.
constexpr qint64 kText = 2 << 20;
// About 5 MB less 100 KiB of random bytes: 5 × 1048576 − 102400 = 5140480 bytes, which divides by
// 4, so filling it as 32-bit words covers every byte.
constexpr qint64 kNoise = 5 * (1 << 20) - (100 << 10);
constexpr double kGoalRatio = 1.2;

// Returns 2 for every setup or run failure, so a caller can tell it from 1, which means the goal
// was missed.
int fail(const char* what, const QString& detail = {}) {
    std::fprintf(stderr, "bench_collect: %s %s\n", what, qPrintable(detail));
    return 2;
}

// One student per archive: number 2300000+i, class 1000+i%4, so students spread over four class
// folders. Each of the 40 single-choice questions has key B and each of the 40 multiple-choice
// questions has key AC. These are the answers later written into the staged paper, which is why
// every row should come back with full marks.
QByteArray description(int papers) {
    QJsonArray roster, single, multiple;
    for (int i = 0; i < papers; ++i)
        roster.append(QJsonObject{{"学号", QString::number(2300000 + i)},
                                  {"姓名", QStringLiteral("学生%1").arg(i)},
                                  {"教学班号", QString::number(1000 + i % 4)}});
    for (int q = 0; q < 40; ++q) {
        single.append(QJsonObject{{"题干", QStringLiteral("单选 %1").arg(q)},
                                  {"A", "a"},
                                  {"B", "b"},
                                  {"C", "c"},
                                  {"D", "d"},
                                  {"答案", "B"}});
        multiple.append(QJsonObject{{"题干", QStringLiteral("任选 %1").arg(q)},
                                    {"A", "a"},
                                    {"B", "b"},
                                    {"C", "c"},
                                    {"D", "d"},
                                    {"答案", "AC"}});
    }
    return QJsonDocument(QJsonObject{{"StuInfo", roster}, {"单选题", single}, {"任选题", multiple}})
        .toJson();
}

// Counts as failed on a timeout of 1800000 ms (30 minutes), a crash or a non-zero exit code;
// `error` is then set to the program's path followed by its standard error.
bool run(const QString& program, const QStringList& arguments, QString* error) {
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(1800000) || p.exitStatus() != QProcess::NormalExit ||
        p.exitCode() != 0) {
        *error = program + QStringLiteral(": ") + QString::fromLocal8Bit(p.readAllStandardError());
        return false;
    }
    return true;
}

// Empty when scores.csv lists every student handed in with `total` points.
QString wrongScores(const QString& csv, double total, int papers) {
    // Returns a message on any failure, so an empty result alone means success.
    QFile f(csv);
    if (!f.open(QIODevice::ReadOnly))
        return csv + QStringLiteral(": missing");
    // Trailing empty lines are dropped, so a file ending in a line break still counts one header
    // plus `papers` rows; with 200 papers, 201 lines are expected.
    QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"));
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (lines.size() != papers + 1)
        return QStringLiteral("%1 rows in %2").arg(lines.size() - 1).arg(csv);
    // The columns are found by name in the header, so their order in the file does not matter.
    const int totalColumn = int(lines[0].split(u',').indexOf(QStringLiteral("total")));
    const int statusColumn = int(lines[0].split(u',').indexOf(QStringLiteral("status")));
    if (totalColumn < 0 || statusColumn < 0)
        return QStringLiteral("no total or status column in ") + csv;
    for (const QString& line : lines.mid(1)) {
        // `value` gives an empty string past the end of a short row, so a row missing a cell fails
        // the status or total check rather than reading out of range.
        const QStringList cells = line.split(u',');
        if (cells.value(statusColumn) != QLatin1String("handed in") ||
            cells.value(totalColumn).toDouble() != total)
            return QStringLiteral("wrong row: ") + line;
    }
    return QString();
}

// Picks the upper middle when the count is even (index 2 of 4). The vector must not be empty;
// `rounds` is at least 1, so neither vector is.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (app.arguments().contains(QLatin1String("--help")) ||
        app.arguments().contains(QLatin1String("-h"))) {
        std::fputs(Usage, stdout);
        return 0;
    }
    // Anything that is not a whole number of at least 1 prints the usage and exits with 2.
    const int papers = bench::textArgument(app.arguments(), QLatin1String("--papers"),
                                           QString::number(kDefaultArchives))
                           .toInt();
    if (papers < 1) {
        std::fputs(Usage, stderr);
        return 2;
    }
    // The scores are read by their English headings, whatever the locale.
    qputenv("LC_ALL", "C.UTF-8");
    qunsetenv("LANGUAGE");
    const int rounds = std::max(1, bench::textArgument(app.arguments(), QLatin1String("--rounds"),
                                                       QString::number(kDefaultRounds))
                                       .toInt());
    // Without --tool, this build's lumora-collect, taken from the LUMORA_COLLECT_TOOL macro, is
    // measured.
    const QString tool = bench::textArgument(app.arguments(), QLatin1String("--tool"),
                                             QStringLiteral(LUMORA_COLLECT_TOOL));
    const QString unzip = QStandardPaths::findExecutable(QStringLiteral("unzip"));
    if (unzip.isEmpty())
        return fail("unzip is needed on PATH");

    test::TestEnv env;
    // The same JSON is written to a file for lumora-collect and used to build the paper here, so
    // the full marks computed below match what the tool's own key gives.
    const QByteArray json = description(papers);
    const QString descriptionFile = env.path() + QStringLiteral("/paper.json");
    QFile d(descriptionFile);
    if (!d.open(QIODevice::WriteOnly) || d.write(json) != json.size())
        return fail("cannot write", descriptionFile);
    d.close();
    const ExamLayout layout = test::buildPaper(env, json);
    const double fullMarks =
        collect::AnswerKey(paper::readDescription(json, env.path())).maxTotal();

    // One answered paper of 5 MB, packed once and placed under every number.
    const QString staging = env.path() + QStringLiteral("/staging/paper");
    // The inner block closes the database before the folder is packed, so the answers written into
    // it are in the archive.
    copyFolder(layout.dbfPath(), staging);
    {
        auto db =
            Database::open(staging + QStringLiteral("/ExamStuDB.db"), settings::databaseKey());
        db->exec(QStringLiteral("UPDATE 单选题 SET 回答 = 'B', 标记 = 1"));
        db->exec(QStringLiteral("UPDATE 任选题 SET 回答 = 'AC', 标记 = 1"));
    }
    QByteArray text;
    while (text.size() < kText)
        text += "for (int i = 0; i < n; ++i) total += score[i]; // 成绩\n";
    QByteArray noise(kNoise, Qt::Uninitialized);
    // The fixed seed gives the same noise in every run, so archive sizes stay comparable across
    // runs.
    QRandomGenerator rng(7);
    rng.fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    for (const auto& [name, bytes] :
         {std::pair{"data/notes.txt", text}, std::pair{"data/photo.bin", noise}}) {
        QFile f(staging + u'/' + QString::fromLatin1(name));
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return fail("cannot write", f.fileName());
    }
    const QString packed = env.path() + QStringLiteral("/paper.exe");
    // Packed once and copied below, so every archive holds the same bytes and packing time is
    // outside both timings.
    writeSelfExtractingArchive(staging, packed);

    const QString server = env.path() + QStringLiteral("/server");
    QStringList archives;
    for (int i = 0; i < papers; ++i) {
        // The folder name is the student's class (1000+i%4) and the file name starts with the
        // student number, matching the roster built by `description`; for i = 5 this gives
        // 1001/2300005-pc5.exe.
        const QString folder = server + QStringLiteral("/%1").arg(1000 + i % 4);
        QDir().mkpath(folder);
        const QString archive = folder + QStringLiteral("/%1-pc%2.exe").arg(2300000 + i).arg(i);
        if (!QFile::copy(packed, archive))
            return fail("cannot copy to", archive);
        archives << archive;
    }
    std::printf("bench_collect: %d archives of %.1f MB\n", papers,
                QFileInfo(packed).size() / 1048576.0);

    // Both sides meet the archives in the page cache.
    for (const QString& archive : archives) {
        QFile f(archive);
        if (!f.open(QIODevice::ReadOnly))
            return fail("cannot read", archive);
        // Reads each file in 1 MiB chunks until read returns nothing.
        while (!f.read(1 << 20).isEmpty()) {
        }
    }

    std::vector<double> collected, baseline;
    QString error;
    for (int round = 0; round < rounds; ++round) {
        const QString out = env.path() + QStringLiteral("/out%1").arg(round);
        QElapsedTimer t;
        t.start();
        // Measured in seconds, with the tool's process start-up included.
        if (!run(tool, {server, descriptionFile, out}, &error))
            return fail("lumora-collect failed:", error);
        collected.push_back(t.elapsed() / 1000.0);
        error = wrongScores(out + QStringLiteral("/scores.csv"), fullMarks, papers);
        if (!error.isEmpty())
            return fail("lumora-collect marked wrongly:", error);
        // The output is removed before the next round, so each round's run starts without an
        // earlier round's results.
        removeTree(out);

        const QString scratch = env.path() + QStringLiteral("/unzipped");
        QDir().mkpath(scratch);
        t.restart();
        // One unzip process per archive, each into its own numbered folder; -o overwrites without
        // prompting and -q keeps output quiet. Process start-up is inside this timing, as it is
        // for the tool.
        for (int i = 0; i < archives.size(); ++i)
            if (!run(unzip,
                     {QStringLiteral("-q"), QStringLiteral("-o"), archives[i], QStringLiteral("-d"),
                      scratch + QStringLiteral("/%1").arg(i)},
                     &error))
                return fail("unzip failed:", error);
        baseline.push_back(t.elapsed() / 1000.0);
        removeTree(scratch);
        std::printf("round %d: lumora-collect %.2f s, unzip -q %.2f s\n", round + 1,
                    collected.back(), baseline.back());
    }
    const double ratio = median(collected) / median(baseline);
    std::printf("bench_collect: ratio %.2f (lumora-collect %.2f s / unzip -q %.2f s, medians of "
                "%d rounds); goal <= %.1f: %s\n",
                ratio, median(collected), median(baseline), rounds, kGoalRatio,
                ratio <= kGoalRatio ? "met" : "NOT met");
    // Exits with 0 when the goal is met and 1 when it is not.
    return ratio <= kGoalRatio ? 0 : 1;
}
