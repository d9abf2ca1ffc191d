/*
 * Tests the paper collector end to end: each test builds a paper through Exam, stages answered
 * copies of its database, packs them as self-extracting archives in class folders under a server
 * folder, then runs collect::collectPapers in process or the lumora-collect binary and checks the
 * CollectResult, scores.csv and report.html. Answers are written by question stem, so the expected
 * marks follow from the points in Description, not from row order. Notices, server logs and file
 * times written beside the archives drive lateness, copies and violations. Tests that need root, a
 * real FTP server or a browser skip when it is not there.
 */
#include "exam_db/database.h"
#include "lumora-collect/collector.h"
#include "lumora-collect/database_opener.h"
#include "lumora-collect/inventory.h"
#include "platform/clock.h"
#include "platform/folder_copy.h"
#include "platform/run_time_error.h"
#include "platform/settings.h"
#include "support/browser.h"
#include "support/ftp_server_fixture.h"
#include "support/other_user.h"
#include "support/paper_fixture.h"
#include "support/test_env.h"
#include "transfer/ftp_channel.h"
#include "transfer/notice_file.h"
#include "transfer/paper_packer.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTcpSocket>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace lumora;
using namespace lumora::test;
using lumora::collect::CollectResult;
using lumora::collect::StudentResult;

namespace {

// Objective points: 单选题 2 × 2, 任选题 4, 判断题 2 × 1, 填空题 4: 14 in all.
const QByteArray Description = R"({
  "ExamInfo": {"CourseName": "计算机应用基础", "时长": 30},
  "StuInfo": [
    {"学号": "2301001", "姓名": "张伟", "班名": "计科2301", "教学班号": "1001"},
    {"学号": "2301002", "姓名": "李娜", "班名": "计科2301", "教学班号": "1001"},
    {"学号": "2301003", "姓名": "王芳", "班名": "计科2301", "教学班号": "1001"},
    {"学号": "2302001", "姓名": "刘洋", "班名": "软工2302", "教学班号": "1002"}
  ],
  "options": {"points": {"单选题": 2}},
  "单选题": [
    {"题干": "1 + 1 = ?", "A": "1", "B": "2", "C": "3", "D": "4", "答案": "B"},
    {"题干": "首都?", "A": "上海", "B": "广州", "C": "北京", "D": "深圳", "E": "成都", "答案": "C"}
  ],
  "任选题": [{"题干": "偶数", "A": "1", "B": "2", "C": "3", "D": "4", "答案": "BD", "分值": 4}],
  "判断题": [{"题干": "地球是圆的", "答案": true}, {"题干": "1 > 2", "答案": "错误"}],
  "填空题": [{"题干": "___ 和 ___", "空个数": 2, "答案": ["甲", ["乙", "B"]], "分值": 4}],
  "简答题": [{"题干": "简述"}],
  "程序设计题": [{"题干": "写程序", "要图片": true, "要文件": true, "结果文件名": "prog.c"}]
})";

// Answers as "table|stem|column" -> value, written by content so that they
// land on the right row whatever order the paper is in.
using Answers = QList<std::tuple<QString, QString, QString, QVariant>>;

// Every objective answer right, 14 points; 判断题 answers are stored as 1 for true and 2 for false,
// and the second blank's " B " is one of its accepted answers with spaces around it, which the
// expected 14 shows are not held against it.
const Answers AllRight{{"单选题", "1 + 1 = ?", "回答", "B"},
                       {"单选题", "首都?", "回答", "C"},
                       {"任选题", "偶数", "回答", "BD"},
                       {"判断题", "地球是圆的", "回答", 1},
                       {"判断题", "1 > 2", "回答", 2},
                       {"填空题", "___ 和 ___", "空1回答", "甲"},
                       {"填空题", "___ 和 ___", "空2回答", " B "}};

// 单选题 2 + 判断题 1 + half of 填空题 2: 5.
const Answers SomeRight{
    {"单选题", "1 + 1 = ?", "回答", "A"},     {"单选题", "首都?", "回答", "C"},
    {"任选题", "偶数", "回答", "B"},          {"判断题", "地球是圆的", "回答", 2},
    {"判断题", "1 > 2", "回答", 2},           {"填空题", "___ 和 ___", "空1回答", "甲"},
    {"填空题", "___ 和 ___", "空2回答", "丙"}};

// Only the first 单选题 answered, and right: 2 points.
const Answers FirstOnly{{"单选题", "1 + 1 = ?", "回答", "B"}};
// Both answers wrong and nothing else answered: 0 points, since all four letters are not the key
// BD.
const Answers AllWrong{{"单选题", "1 + 1 = ?", "回答", "C"}, {"任选题", "偶数", "回答", "ABCD"}};

// An 8 × 6 image of one colour in BMP form, stored as the 程序设计题's result picture; the exported PNG
// is later checked for this size and colour.
QByteArray bitmap() {
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(QColor(10, 200, 30));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

// An empty array when the file cannot be opened, so a missing output compares unequal instead of
// stopping here.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The parent folders are made first, so a test can write into class folders that do not exist yet.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The modification time is what the collector takes as the time an archive was received: lateness
// and which of two archives is newer both follow from it.
void setModified(const QString& path, const QDateTime& t) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(t, QFileDevice::FileModificationTime));
}

// One test's paper and server: construction builds the paper into a private TestEnv and writes the
// description where collect() reads it, so a test can overwrite that file to see what the
// collector makes of another description. Shared copies the common build and its salt; Fresh
// builds a paper with a salt of its own.
class Exam {
public:
    enum Build { Shared, Fresh };
    explicit Exam(const QByteArray& description = Description, Build build = Shared) {
        // The default server folder exists from the start; hand() adds the class folders under it.
        QDir().mkpath(server());
        writeFile(descriptionFile(), description);
        layout = build == Fresh ? buildFreshPaper(env, description) : buildPaper(env, description);
    }

    // serverFolder, when set, replaces the default for both hand() and collect(), so changing it
    // between hand() calls spreads papers over several folders.
    QString server() const {
        return serverFolder.isEmpty() ? env.path() + QStringLiteral("/server") : serverFolder;
    }
    QString out() const { return env.path() + QStringLiteral("/out"); }
    QString descriptionFile() const { return env.path() + QStringLiteral("/paper.json"); }

    // A copy of the built paper, answered, as the client stages it.
    QString answeredCopy(const QString& student, const Answers& answers,
                         const std::function<void(Database&)>& more = {}) {
        // One staging folder per student; clearing it first makes a second call for the same
        // student start again from the built paper, not from the earlier answers.
        const QString folder = env.path() + QStringLiteral("/staging/") + student;
        removeTree(folder);
        copyFolder(layout.dbfPath(), folder);
        // The copy of the built database opens with the settings' key, as its salt is the built
        // paper's.
        auto db = openPaperFile(folder + QStringLiteral("/ExamStuDB.db"));
        // The LoginInfo row binds the copy to the student; readPaper later reports it as the
        // paper's first login and bound student, and loginsAndCopies rewrites its time to stand
        // for a later copy.
        db->exec(QStringLiteral("INSERT INTO LoginInfo (学号, 进入时间) VALUES (?, ?)"),
                 {student, QStringLiteral("2025-01-06 09:00:00")});
        // Table and column names are put into the SQL quoted, values and stems go as parameters;
        // every row with the stem is updated, and a stem not in the table changes nothing.
        for (const auto& [table, stem, column, value] : answers)
            db->exec(
                QStringLiteral("UPDATE \"%1\" SET \"%2\" = ? WHERE 题干 = ?").arg(table, column),
                {value, stem});
        // more runs after the answers on the same open connection, so it can override them, add
        // tables or rekey the file before it is packed.
        if (more)
            more(*db);
        return folder;
    }

    // Packs the answered copy onto the server as CLASS/STUDENT-HOST.exe.
    QString hand(const QString& student, const QString& host, const QString& classFolder,
                 const Answers& answers, const std::function<void(Database&)>& more = {}) {
        // Student 2301001 on host pc01 in class 1001 gives <server>/1001/2301001-pc01.exe; a class
        // folder such as "staged" lets a test pack first and move the file to a raw byte name
        // afterwards.
        const QString archive =
            QStringLiteral("%1/%2/%3-%4.exe").arg(server(), classFolder, student, host);
        QDir().mkpath(QFileInfo(archive).absolutePath());
        // The staging folder stays on disk after packing, so a test can add a file to it and pack
        // it again over the same archive.
        writeSelfExtractingArchive(answeredCopy(student, answers, more), archive);
        return archive;
    }

    // Runs the collector in process on this exam's server folder, description and output folder
    // with the settings' database key; limits stay at their defaults and no server log is read
    // unless given.
    CollectResult collect(const collect::ExtractionLimits& limits = {},
                          const QStringList& vsftpdLogs = {}) {
        collect::CollectOptions o;
        o.limits = limits;
        o.vsftpdLogs = vsftpdLogs;
        o.serverDir = server();
        o.description = descriptionFile();
        o.outDir = out();
        o.key = settings::databaseKey();
        return collect::collectPapers(o);
    }

    TestEnv env;
    ExamLayout layout;
    QString serverFolder; // another server's folder than the default
};

// Linear search of the result's students by number; null when the number is not there.
const StudentResult* student(const CollectResult& r, const QString& number) {
    for (const StudentResult& s : r.students)
        if (s.studentNo == number)
            return &s;
    return nullptr;
}

// scores.csv as rows of fields (no field here holds a comma).
QList<QStringList> csvRows(const QString& path) {
    QByteArray bytes = readAll(path);
    // The file must begin with the UTF-8 byte order mark; without it no rows come back and every
    // row count below fails.
    if (!bytes.startsWith("\xEF\xBB\xBF"))
        return {};
    QList<QStringList> rows;
    // Rows end in CRLF; empty lines, such as the one after the final CRLF, are skipped.
    for (const QString& line :
         QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        rows << line.split(u',');
    return rows;
}

// The browser and its arguments, kept off every network but loopback: the
// browser probes the internet and looks names up at start. In a network
// namespace of its own where one can be made (root); else told not to.
QPair<QString, QStringList> offlineBrowser(const QString& browser, const QStringList& arguments) {
    // Flags that stop background requests, updates and sync, resolve every host name to not-found
    // and send proxied traffic to a loopback port.
    const QStringList quiet{QStringLiteral("--disable-background-networking"),
                            QStringLiteral("--disable-component-update"),
                            QStringLiteral("--no-first-run"),
                            QStringLiteral("--disable-sync"),
                            QStringLiteral("--host-resolver-rules=MAP * ~NOTFOUND"),
                            QStringLiteral("--proxy-server=127.0.0.1:9")};
    // A trial run of unshare -n tells whether a network namespace can be made here; only then is
    // the browser started inside one, where it has loopback alone.
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (!unshare.isEmpty() &&
        QProcess::execute(unshare, {QStringLiteral("-n"), QStringLiteral("true")}) == 0)
        return {unshare, QStringList{QStringLiteral("-n"), browser} + quiet + arguments};
    // Otherwise the browser shares the machine's network and is kept off it by the flags only.
    return {browser, quiet + arguments};
}

// Counts pixels whose red, green and blue match the colour; alpha is masked off on both sides.
int pixelsOf(const QImage& image, QRgb color) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += (image.pixel(x, y) & 0xFFFFFF) == (color & 0xFFFFFF);
    return n;
}

// The GBK bytes of a name, for folder and host names written in that encoding rather than UTF-8.
QByteArray gbk(const QString& text) {
    QStringEncoder encoder("GBK");
    return encoder(text);
}

// What a run over a hostile folder must show for student 2301001's entry:
// marked in full, or broken with `cause` named beside its file and never
// taken for a damaged zip. Empty when it does.
QString hostileOutcome(const CollectResult& r, const QString& shownClass, const QString& shownHost,
                       const QString& cause) {
    const StudentResult* s = student(r, "2301001");
    const StudentResult* other = student(r, "2301002");
    // The entry must be listed under exactly one archive, with class and host as the collector
    // shows them; for bytes that are not UTF-8 that is the escaped form given in the test data.
    if (!s || s->archives.size() != 1)
        return QStringLiteral("2301001 has no archive listed");
    const auto& archive = r.archives[s->archives.first()];
    if (archive.file.classFolder != shownClass || archive.file.host != shownHost)
        return QStringLiteral("listed as %1/%2").arg(archive.file.classFolder, archive.file.host);
    // The good paper beside it is marked whatever happens to this one.
    if (!other || other->status != StudentResult::Status::HandedIn || other->marks.total != 14.0)
        return QStringLiteral("the good paper beside it is not marked");
    const QString problems = r.problems.join(u'\n');
    // An empty cause means the entry must read like any good paper: no problem anywhere in the run
    // and 14 points.
    if (cause.isEmpty()) {
        if (!r.problems.isEmpty())
            return problems;
        if (s->status != StudentResult::Status::HandedIn || s->marks.total != 14.0)
            return QStringLiteral("not marked in full");
        return QString();
    }
    // With a cause, the student must be Broken with no marks, and the archive's error must carry
    // the cause and never mention zip, so a non-file or unreadable entry is not taken for a
    // damaged archive.
    if (s->status != StudentResult::Status::Broken || s->hasMarks)
        return QStringLiteral("not listed as broken");
    if (!archive.error.contains(cause) || archive.error.contains(QStringLiteral("zip")))
        return QStringLiteral("error: ") + archive.error;
    // Exactly one problem in the run, naming both the entry's path and the cause.
    if (r.problems.size() != 1 || !problems.contains(archive.file.path) ||
        !problems.contains(cause))
        return QStringLiteral("problems: ") + problems;
    return QString();
}

} // namespace

class TestCollect : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void scoresMatchTheAnswers() {
        // Full marks with practical answers and a result file for 2301001, partial marks for
        // 2301002, two archives from two hosts for 2302001 and nothing from 2301003; the checks
        // cover marks, notes, scores.csv, the report and the exported practical answers.
        Exam exam;
        const QByteArray shot = bitmap();
        // Only this paper sets 结束否 to 'T'; the others stay unfinished, which is why 2301002 gets
        // the note about its last automatic upload and 2301001 does not.
        exam.hand("2301001", "pc01", "1001", AllRight, [&](Database& db) {
            db.exec(QStringLiteral("UPDATE 简答题 SET 回答 = '我的回答'"));
            db.exec(QStringLiteral("UPDATE 程序设计题 SET 回答 = 'int main(){}', 结果图片 = ?"),
                    {shot + QByteArray(1, '\0')});
            db.exec(QStringLiteral("UPDATE ExamInfo SET 结束否 = 'T'"));
        });
        // prog.c is the 结果文件名 the description asks for, written into the staging folder hand()
        // left behind.
        writeFile(exam.env.path() + QStringLiteral("/staging/2301001/data/prog.c"), "int main;");
        // Packed again with the result file in place.
        writeSelfExtractingArchive(exam.env.path() + QStringLiteral("/staging/2301001"),
                                   exam.server() + QStringLiteral("/1001/2301001-pc01.exe"));
        exam.hand("2301002", "pc02", "1001", SomeRight);
        exam.hand("2302001", "pc-07", "1002", AllWrong);
        const QString newer = exam.hand("2302001", "pc-08", "1002", FirstOnly);
        // The pc-08 archive is set a minute ahead, so it is the newer one by file time whatever
        // order the two were written in.
        setModified(newer, QDateTime::currentDateTime().addSecs(60));

        const CollectResult r = exam.collect();
        QVERIFY2(r.problems.isEmpty(), qPrintable(r.problems.join(u'\n')));
        QCOMPARE(r.key.maxTotal(), 14.0);
        // Four archives: one each for 2301001 and 2301002 and two for 2302001; packing the pc01
        // archive again replaces it rather than adding one.
        QCOMPARE(r.archives.size(), 4);
        // Each archive's recorded SHA-256 must be the digest of the bytes on the server.
        for (const auto& archive : r.archives)
            QCOMPARE(archive.sha256, QCryptographicHash::hash(readAll(archive.file.path),
                                                              QCryptographicHash::Sha256)
                                         .toHex());

        const StudentResult* full = student(r, "2301001");
        QVERIFY(full && full->hasMarks);
        QCOMPARE(full->marks.total, 14.0);
        QCOMPARE(full->status, StudentResult::Status::HandedIn);
        const StudentResult* some = student(r, "2301002");
        // Worked from Description: 单选题 2 (first wrong, second right at 2 each), 任选题 0 (B alone is
        // not BD), 判断题 1 (first wrong, second right), 填空题 2 (one blank of two, half of 4): 5 in
        // all.
        QCOMPARE(some->marks.byTable.value("单选题"), 2.0);
        QCOMPARE(some->marks.byTable.value("任选题"), 0.0);
        QCOMPARE(some->marks.byTable.value("判断题"), 1.0);
        QCOMPARE(some->marks.byTable.value("填空题"), 2.0);
        QCOMPARE(some->marks.total, 5.0);
        QCOMPARE(student(r, "2301003")->status, StudentResult::Status::Missing);
        // Two hosts: both listed, the newer archive marked.
        const StudentResult* twice = student(r, "2302001");
        QCOMPARE(twice->archives.size(), 2);
        // Only the newer pc-08 archive is marked, FirstOnly for 2 points, though the older
        // AllWrong one is listed beside it.
        QCOMPARE(twice->marks.total, 2.0);
        QVERIFY(twice->notes.join(u' ').contains("pc-07"));
        QVERIFY(twice->notes.join(u' ').contains("pc-08"));
        QVERIFY(some->notes.contains(QStringLiteral("not submitted (last automatic upload)")));
        QVERIFY(!full->notes.contains(QStringLiteral("not submitted (last automatic upload)")));

        const QList<QStringList> rows = csvRows(exam.out() + "/scores.csv");
        // The header and one row per roster student: 2301001, 2301002, 2301003, 2302001.
        QCOMPARE(rows.size(), 5);
        // The table columns come as 单选题, 任选题, 填空题, 判断题, not in the description's order; the ten
        // leading columns are compared here and the last column, the receipt code, below.
        QCOMPARE(rows[0].mid(0, 10), QStringList({"学号", "姓名", "教学班号", "status", "单选题",
                                                  "任选题", "填空题", "判断题", "total", "notes"}));
        // Per table for 2301001: 2 × 2, 4, 4 and 2 × 1, total 14.
        QCOMPARE(rows[1].mid(0, 9),
                 QStringList({"2301001", "张伟", "1001", "handed in", "4", "4", "4", "2", "14"}));
        QCOMPARE(rows[2].mid(0, 9),
                 QStringList({"2301002", "李娜", "1001", "handed in", "2", "0", "2", "1", "5"}));
        // A missing student has empty marks, not zeros.
        QCOMPARE(rows[3].mid(0, 9),
                 QStringList({"2301003", "王芳", "1001", "missing", "", "", "", "", ""}));
        // Last, the receipt code of the final paper, as the client showed it:
        // the first 8 hex digits of the SHA-256 of the archive the server holds.
        const auto codeOf = [&exam](const QString& serverPath) {
            // The digest's first eight hex digits, split four and four: a digest beginning
            // abcd1234 shows as abcd-1234.
            const QByteArray hex = QCryptographicHash::hash(readAll(exam.server() + serverPath),
                                                            QCryptographicHash::Sha256)
                                       .toHex();
            return QString::fromLatin1(hex.left(4) + '-' + hex.mid(4, 4));
        };
        QCOMPARE(rows[0].last(), QStringLiteral("receipt code"));
        QCOMPARE(rows[1].last(), codeOf("/1001/2301001-pc01.exe"));
        // 2301003 handed nothing in, so it has no receipt code.
        QCOMPARE(rows[3].last(), QString());
        QCOMPARE(rows[4].last(), codeOf("/1002/2302001-pc-08.exe")); // the newer one, marked

        // Per question, beside the full-mark rate, the average points: 单选题1
        // is right on two of the three marked papers.
        const QString html = QString::fromUtf8(readAll(exam.out() + "/report.html"));
        // 单选题1, worth 2, is right on 2301001's paper and on 2302001's marked pc-08 paper and wrong
        // on 2301002's: full marks on 2 of 3 (66.67%) and 4 points over 3 papers (1.33).
        QVERIFY2(html.contains("<tr><td>单选题1</td><td>2</td><td>66.67%</td><td>1.33</td></tr>"),
                 qPrintable(html.mid(html.indexOf("class=\"questions\""), 400)));
        // 填空题1, worth 4: full for 2301001, half (2) for 2301002, none on FirstOnly: full marks on
        // 1 of 3 (33.33%), average (4 + 2 + 0) / 3 = 2.
        QVERIFY(html.contains("<tr><td>填空题1</td><td>4</td><td>33.33%</td><td>2</td></tr>"));
        QVERIFY(html.contains("<td class=\"receipt\"><code>" + codeOf("/1001/2301001-pc01.exe") +
                              "</code></td>"));

        // Practical answers for the markers.
        const QString mine = exam.out() + "/1001/2301001/";
        // Practical answers go under <out>/<class>/<student>/, named by table and question number;
        // the result file keeps its own name after the question's.
        QCOMPARE(QString::fromUtf8(readAll(mine + "简答题1.txt")), QStringLiteral("我的回答"));
        QCOMPARE(readAll(mine + "程序设计题1.txt"), QByteArray("int main(){}"));
        QCOMPARE(readAll(mine + "程序设计题1-prog.c"), QByteArray("int main;"));
        const QImage png(mine + "程序设计题1.png");
        QCOMPARE(png.size(), QSize(8, 6));
        QCOMPARE(png.pixelColor(3, 3), QColor(10, 200, 30));
        // 2301002 left 简答题 empty, so no file is written for it.
        QVERIFY(!QFileInfo::exists(exam.out() + "/1001/2301002/简答题1.txt"));
        // Nothing unpacked is left behind.
        QCOMPARE(QDir(exam.out()).entryList({".collect-*"}, QDir::AllEntries | QDir::Hidden),
                 QStringList());
    }

    // Copies of one built paper share its salt: one derivation opens them
    // all; a paper built again has another salt and its own key; a re-keyed
    // copy or a wrong passphrase still fails as the client's open would.
    void databasesOpenWithTheKeyDerivedPerSalt() {
        Exam exam;
        // A paper built anew beside the shared one, with a salt of its own.
        Exam rebuilt(Description, Exam::Fresh);
        const QString first = exam.answeredCopy("2301001", AllRight) + "/ExamStuDB.db";
        const QString second = exam.answeredCopy("2301002", SomeRight) + "/ExamStuDB.db";
        const QString other = rebuilt.answeredCopy("2301003", FirstOnly) + "/ExamStuDB.db";
        const QString rekeyed = exam.answeredCopy("2302001", AllRight, [](Database& db) {
            db.exec(QStringLiteral("PRAGMA rekey = 'another key'"));
        }) + "/ExamStuDB.db";
        // The first 16 bytes of each file are compared as its salt: both answered copies and even
        // the rekeyed one keep the shared paper's, while the fresh build's differ.
        QCOMPARE(readAll(second).left(16), readAll(first).left(16));
        QCOMPARE(readAll(rekeyed).left(16), readAll(first).left(16));
        QVERIFY(readAll(other).left(16) != readAll(first).left(16));

        collect::DatabaseOpener opener(settings::databaseKey());
        const auto answer = [&](const QString& path) {
            return opener.open(path)
                ->scalar(QStringLiteral("SELECT 回答 FROM 单选题 WHERE 题干 = '1 + 1 = ?'"))
                .toString();
        };
        // The first copy costs one key derivation; the second, sharing its salt, reuses it, so the
        // count stays 1.
        QCOMPARE(answer(first), QStringLiteral("B"));
        QCOMPARE(answer(second), QStringLiteral("A"));
        QCOMPARE(opener.derivedKeys(), 1);
        // The fresh build's salt costs a second derivation; all three opens so far succeeded with
        // a derived key.
        QCOMPARE(answer(other), QStringLiteral("B"));
        QCOMPARE(opener.derivedKeys(), 2);
        QCOMPARE(opener.openedWithDerivedKey(), 3);

        collect::DatabaseOpener wrong("not the key");
        // Each pair must fail with DbCannotOpen: the rekeyed copy with the right passphrase, and
        // both salts with a wrong passphrase.
        for (const auto& [who, path] :
             {std::pair{&opener, rekeyed}, std::pair{&wrong, first}, std::pair{&wrong, other}}) {
            try {
                who->open(path);
                QFAIL(qPrintable(path + " opened"));
            } catch (const RunTimeError& e) {
                QCOMPARE(e.number(), int(RunTimeError::DbCannotOpen));
            }
        }
        // Failed opens leave the success counts as they were.
        QCOMPARE(opener.openedWithDerivedKey(), 3);
        QCOMPARE(wrong.openedWithDerivedKey(), 0);
    }

    void faultsAreReported() {
        Exam exam;
        // The archive is cut to two thirds of its length, which the collector must report as not a
        // zip archive.
        const QString truncated = exam.hand("2301001", "pc01", "1001", AllRight);
        QByteArray bytes = readAll(truncated);
        writeFile(truncated, bytes.left(bytes.size() * 2 / 3));
        // Rekeyed to another key: the archive unpacks but its database does not open with the
        // settings' key.
        exam.hand("2301002", "pc02", "1001", AllRight,
                  [](Database& db) { db.exec(QStringLiteral("PRAGMA rekey = 'another key'")); });
        const QString ran = exam.env.path() + "/script-ran";
        // A shell script named like a paper; had the collector executed it, the marker file would
        // exist.
        writeFile(exam.server() + "/1001/2301003-pc03.exe",
                  "#!/bin/sh\ntouch '" + ran.toUtf8() + "'\n");
        // A number missing from the roster: marked all the same and flagged as not on the roster.
        exam.hand("2399999", "pc09", "1001", AllRight);
        // A .part upload left behind: listed as a leftover, neither a problem nor 2302001's paper.
        writeFile(exam.server() + "/1002/2302001-pc04.exe.part", "PK");

        const CollectResult r = exam.collect();
        const auto problem = [&](const QString& file, const QString& what) {
            for (const QString& p : r.problems)
                if (p.contains(file) && p.contains(what))
                    return true;
            return false;
        };
        QVERIFY2(problem("2301001-pc01.exe", "not a zip archive"),
                 qPrintable(r.problems.join('\n')));
        QVERIFY2(problem("2301002-pc02.exe", "does not open with the key"),
                 qPrintable(r.problems.join('\n')));
        QVERIFY2(problem("2301003-pc03.exe", "not a zip archive"),
                 qPrintable(r.problems.join('\n')));
        // Only the three damaged papers are problems; the stranger and the leftover are not.
        QCOMPARE(r.problems.size(), 3);
        for (const char* number : {"2301001", "2301002", "2301003"}) {
            QCOMPARE(student(r, number)->status, StudentResult::Status::Broken);
            QVERIFY(!student(r, number)->hasMarks);
        }
        const StudentResult* stranger = student(r, "2399999");
        QVERIFY(stranger && !stranger->onRoster);
        QCOMPARE(stranger->marks.total, 14.0);
        // Leftovers are named relative to the server folder.
        QCOMPARE(r.inventory.leftovers, QStringList{"1002/2302001-pc04.exe.part"});
        QCOMPARE(student(r, "2302001")->status, StudentResult::Status::Missing);

        const QString html = QString::fromUtf8(readAll(exam.out() + "/report.html"));
        QVERIFY(html.contains("2301003-pc03.exe"));
        QVERIFY(html.contains("Numbers not on the roster"));
        QVERIFY(html.contains("2302001-pc04.exe.part"));
        // The script was read, never run.
        QVERIFY(!QFileInfo::exists(ran));
    }

    // integrity_check's findings, several rows of several lines, fit one
    // cell of the CSV and one line of the report.
    void integrityFindingsInOneCell() {
        Exam exam;
        exam.hand("2301001", "pc01", "1001", AllRight, [](Database& db) {
            db.exec(QStringLiteral("CREATE TABLE t(a)"));
            db.exec(QStringLiteral("CREATE INDEX ti ON t(a)"));
            db.exec(QStringLiteral("INSERT INTO t VALUES (1), (2), (3)"));
            // The index now claims an order its entries are not in.
            db.exec(QStringLiteral("PRAGMA writable_schema = ON"));
            // The stored schema now declares a descending index over entries built in ascending
            // order, so integrity_check finds entries missing from it.
            db.exec(QStringLiteral(
                "UPDATE sqlite_master SET sql = 'CREATE INDEX ti ON t(a DESC)' WHERE name = 'ti'"));
        });
        const CollectResult r = exam.collect();
        const StudentResult* s = student(r, "2301001");
        QCOMPARE(s->status, StudentResult::Status::Broken);
        const QString error = r.archives[s->archives.first()].error;
        // Two "missing from index ti" findings must reach the archive's error beside the integrity
        // check heading, all on one line.
        QVERIFY2(error.contains("integrity check") && error.count("missing from index ti") == 2,
                 qPrintable(error));
        QVERIFY(!error.contains(u'\n'));
        const QList<QStringList> rows = csvRows(exam.out() + "/scores.csv");
        QCOMPARE(rows.size(), 5); // the header and one line per roster student
        // The finding also lands in 2301001's CSV row.
        QVERIFY(rows[1].join(u',').contains("integrity check"));
    }

    void noticesAndLateness() {
        Exam exam;
        // The SettableClock stamps each notice's time as the client's clock would.
        SettableClock clock;
        const QDateTime login(QDate(2025, 1, 6), QTime(9, 0));
        clock.set(login);
        const NoticeValues values{"2301001",  "张伟", "计科2301",         "1001",
                                  "10.0.0.5", "pc01", "00-1A-2B-3C-4D-5E"};
        // Login notices are named <student>-<host>.txt; the removable-device and double-login
        // notices below are named by host alone, and the collector still gives them to students by
        // the number inside.
        writeFile(exam.server() + "/1001/2301001-pc01.txt",
                  NoticeFile::encode(NoticeFile::lines(NoticeKind::Login, values, clock)));
        // The removable-device notice is stamped ten minutes after the login.
        clock.set(login.addSecs(600));
        writeFile(
            exam.server() + "/1001/pc01-USBwarn.txt",
            NoticeFile::encode(NoticeFile::lines(NoticeKind::RemovableStorage, values, clock)));
        const NoticeValues second{"2301002",  "李娜", "计科2301",         "1001",
                                  "10.0.0.5", "pc01", "00-1A-2B-3C-4D-5E"};
        writeFile(exam.server() + "/1001/pc01-OneTest-TwoNum.txt",
                  NoticeFile::encode(NoticeFile::lines(NoticeKind::DoubleLogin, second, clock)));
        // Received 31 minutes after the login of a 30-minute exam.
        setModified(exam.hand("2301001", "pc01", "1001", AllRight), login.addSecs(31 * 60));
        // On time: 29 minutes after its login notice.
        clock.set(login);
        // 2301003 logs in on pc02 at the same time as 2301001.
        const NoticeValues other{"2301003",  "王芳", "计科2301",         "1001",
                                 "10.0.0.6", "pc02", "00-1A-2B-3C-4D-5F"};
        writeFile(exam.server() + "/1001/2301003-pc02.txt",
                  NoticeFile::encode(NoticeFile::lines(NoticeKind::Login, other, clock)));
        setModified(exam.hand("2301003", "pc02", "1001", AllRight), login.addSecs(29 * 60));

        const CollectResult r = exam.collect();
        QVERIFY2(r.problems.isEmpty(), qPrintable(r.problems.join(u'\n')));
        const StudentResult* late = student(r, "2301001");
        QCOMPARE(late->lastLogin, login);
        // Against the description's 30 minutes from login: received 31 minutes after is late, 29
        // minutes after is not.
        QVERIFY(late->late);
        QVERIFY(!student(r, "2301003")->late);
        // The login and removable-device notices are 2301001's; the double-login notice, though
        // found beside them on pc01, counts for 2301002, whose number it carries.
        QCOMPARE(late->notices.size(), 2);
        QCOMPARE(student(r, "2301002")->notices.size(), 1);
        // notices holds indexes into the inventory's list; the last is the removable-device
        // notice, written after the login.
        const auto& usb = r.inventory.notices[late->notices.last()];
        QCOMPARE(usb.headline, QStringLiteral("该机器使用了移动设备！"));
        QCOMPARE(usb.values.value("MAC地址"), QStringLiteral("00-1A-2B-3C-4D-5E"));

        const QString html = QString::fromUtf8(readAll(exam.out() + "/report.html"));
        QVERIFY(html.contains("<h3>Handed in late</h3><ul><li>2301001 张伟"));
        QVERIFY(html.contains("2301001 张伟: removable device on pc01"));
        QVERIFY(html.contains("2301002 李娜: second number on one paper on pc01"));
    }

    // What the monitor shows, listed here too: a paper without a login
    // notice (an unreadable notice is none), and a second copy of a paper,
    // told by a first login after an earlier one. The reader the monitor
    // shares says whether the paper was handed in.
    void loginsAndCopies() {
        Exam exam;
        SettableClock clock;
        clock.set(QDateTime(QDate(2025, 1, 6), QTime(9, 0)));
        const NoticeValues values{"2301001",  "张伟", "计科2301",         "1001",
                                  "10.0.0.5", "pc01", "00-1A-2B-3C-4D-5E"};
        writeFile(exam.server() + "/1001/2301001-pc01.txt",
                  NoticeFile::encode(NoticeFile::lines(NoticeKind::Login, values, clock)));
        // 2301001 has a login notice and its pc01 paper; the pc02 copy below has none of its own.
        exam.hand("2301001", "pc01", "1001", AllRight);
        // A fresh copy on another host: its LoginInfo starts half an hour later.
        exam.hand("2301001", "pc02", "1001", AllRight, [](Database& db) {
            db.exec(QStringLiteral("UPDATE LoginInfo SET 进入时间 = '2025-01-06 09:30:00'"), {});
        });
        // 2301002 hands in with no notice at all.
        exam.hand("2301002", "pc02", "1001", AllRight);
        // A notice one byte over kMaxNoticeSize is refused as unreadable, so 2301003 counts as
        // having no login notice and the run lists the file as a problem.
        writeFile(exam.server() + "/1001/2301003-pc03.txt",
                  QByteArray(collect::kMaxNoticeSize + 1, 'x'));
        const QString handed = exam.hand("2301003", "pc03", "1001", AllRight, [](Database& db) {
            db.exec(QStringLiteral("UPDATE ExamInfo SET 结束否 = 'T'"), {});
        });

        const CollectResult r = exam.collect();
        const auto notes = [&r](const char* number) {
            return student(r, number)->notes.join(u'\n');
        };
        // Both 2301001 papers come from the same built copy; the pc02 one's later first login
        // marks it as the second copy.
        QVERIFY2(
            notes("2301001").contains("a second copy of the paper: 1001/2301001-pc02.exe first "
                                      "logged in at 2025-01-06 09:30:00"),
            qPrintable(notes("2301001")));
        QVERIFY(!notes("2301001").contains("without a login"));
        QVERIFY(notes("2301002").contains("a paper without a login notice"));
        QVERIFY(!notes("2301002").contains("second copy"));
        QVERIFY2(notes("2301003").contains("a paper without a login notice"),
                 qPrintable(notes("2301003")));
        // With its notice unread, 2301003 has no last login.
        QVERIFY(!student(r, "2301003")->lastLogin.isValid());
        QVERIFY(r.problems.join(u'\n').contains("2301003-pc03.txt: cannot read the notice"));

        // readPaper is called alone: it reads the archive at rawPath, opens its database through
        // the opener and reports the first login, the bound student and whether the paper was
        // handed in.
        collect::ArchiveFile file;
        file.rawPath = QFile::encodeName(handed);
        collect::DatabaseOpener opener(settings::databaseKey());
        const collect::ArchiveResult read = collect::readPaper(file, opener);
        QVERIFY2(read.error.isEmpty(), qPrintable(read.error));
        // submitted follows from 结束否 set to 'T' on this paper.
        QVERIFY(read.submitted);
        QCOMPARE(read.firstLogin, QDateTime(QDate(2025, 1, 6), QTime(9, 0)));
        QCOMPARE(read.boundStudent, "2301003");
        // A notice text file is no archive, so reading it as a paper gives an error.
        file.rawPath = QFile::encodeName(exam.server() + "/1001/2301003-pc03.txt");
        QVERIFY(!collect::readPaper(file, opener).error.isEmpty());
    }

    // Server folders as a lab leaves them: names in GBK or in no encoding,
    // papers only their owner may read (anon_umask 077 leaves them 0600 to
    // the server's user), entries named like papers that are not files.
    void hostileServerFolders_data() {
        QTest::addColumn<QByteArray>("classFolder");
        QTest::addColumn<QByteArray>("host");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("shownClass");
        QTest::addColumn<QString>("shownHost");
        QTest::addColumn<QString>("cause"); // empty: marked in full
        // For a paper the run may not read, the expected cause is the system's own message for
        // EACCES, in the local encoding.
        const QString denied = QString::fromLocal8Bit(std::strerror(EACCES));
        QTest::newRow("GBK class folder") << gbk("计科一班") << QByteArray("pc01") << "paper"
                                          << "计科一班"
                                          << "pc01" << QString();
        QTest::newRow("GBK host") << QByteArray("1001") << gbk("机房01") << "paper"
                                  << "1001"
                                  << "机房01" << QString();
        // Bytes that are not UTF-8 are shown escaped after the readable part of the name.
        QTest::newRow("host in no encoding")
            << QByteArray("1001") << QByteArray("pc\xff\x80") << "paper"
            << "1001"
            << "pc\\xff\\x80" << QString();
        QTest::newRow("paper only its owner reads")
            << QByteArray("1001") << QByteArray("pc01") << "0600"
            << "1001"
            << "pc01" << denied;
        QTest::newRow("folder") << QByteArray("1001") << QByteArray("pc01") << "folder"
                                << "1001"
                                << "pc01"
                                << "a folder, not a file";
        QTest::newRow("symbolic link to a paper")
            << QByteArray("1001") << QByteArray("pc01") << "symlink"
            << "1001"
            << "pc01"
            << "a symbolic link, not a file";
        QTest::newRow("FIFO") << QByteArray("1001") << QByteArray("pc01") << "fifo"
                              << "1001"
                              << "pc01"
                              << "a FIFO, not a file";
    }

    void hostileServerFolders() {
        QFETCH(QByteArray, classFolder);
        QFETCH(QByteArray, host);
        QFETCH(QString, entry);
        QFETCH(QString, shownClass);
        QFETCH(QString, shownHost);
        QFETCH(QString, cause);
        // otherUser gives the account to read as, or null; only the 0600 row needs it.
        const passwd* nobody = otherUser();
        if (entry == "0600" && !nobody)
            QSKIP("needs root and the user nobody to read as someone who may not");
        Exam exam;
        // A good paper for 2301002 beside the entry, which hostileOutcome requires to be marked
        // 14.
        exam.hand("2301002", "pc02", "1001", AllRight);
        // 2301001's paper is packed under a plain UTF-8 name first and moved to the raw byte name
        // afterwards.
        const QString packed = exam.hand("2301001", "staged", "staged", AllRight);
        const QByteArray folder = QFile::encodeName(exam.server()) + '/' + classFolder;
        const QByteArray target = folder + "/2301001-" + host + ".exe";
        ::mkdir(folder.constData(), 0755);
        // QTemporaryDir cannot remove names that are not UTF-8.
        const auto cleanUp = qScopeGuard([&] {
            ::unlink(target.constData()) == 0 || ::rmdir(target.constData());
            ::rmdir(folder.constData());
        });
        const QByteArray source = QFile::encodeName(packed);
        // The entry kinds: a folder, a symbolic link to 2301002's good paper, a FIFO, or the
        // packed paper itself renamed into place.
        if (entry == "folder")
            QCOMPARE(::mkdir(target.constData(), 0755), 0);
        else if (entry == "symlink") // to a good paper
            QCOMPARE(::symlink(QFile::encodeName(exam.server() + "/1001/2301002-pc02.exe"),
                               target.constData()),
                     0);
        else if (entry == "fifo")
            QCOMPARE(::mkfifo(target.constData(), 0644), 0);
        else
            QCOMPARE(::rename(source.constData(), target.constData()), 0);
        // The staging class folder goes, so only the entry under test names 2301001.
        removeTree(exam.server() + "/staged");

        if (entry != "0600") {
            const QString outcome = hostileOutcome(exam.collect(), shownClass, shownHost, cause);
            QVERIFY2(outcome.isEmpty(), qPrintable(outcome));
            return;
        }
        // Root reads everything: the run is made as nobody, who may read and
        // write all but the paper.
        QCOMPARE(::chmod(target.constData(), 0600), 0);
        // The folders on the way are opened to others so that nobody can reach the class folder.
        for (const QString& dir : {exam.env.path(), exam.server(), exam.server() + "/1001"})
            QCOMPARE(::chmod(QFile::encodeName(dir).constData(), 0755), 0);
        // The good paper must stay readable to nobody, or hostileOutcome's check on it fails.
        QCOMPARE(
            ::chmod(QFile::encodeName(exam.server() + "/1001/2301002-pc02.exe").constData(), 0644),
            0);
        QDir().mkpath(exam.out());
        // The collector, running as nobody, must be able to write its output here.
        QCOMPARE(::chmod(QFile::encodeName(exam.out()).constData(), 0777), 0);
        // Only 0 or 1 comes back from the other user's run, so the outcome text is printed to
        // standard error where a failure can be read.
        const int seen = runAsUser(*nobody, [&] {
            const QString outcome = hostileOutcome(exam.collect(), shownClass, shownHost, cause);
            std::fprintf(stderr, "as nobody: %s\n", qPrintable(outcome));
            return outcome.isEmpty() ? 0 : 1;
        });
        QCOMPARE(seen, 0);
    }

    // The description copied away from its material: marking needs none of
    // it, so the roster, keys and points load and only a warning is left.
    void materialAwayFromTheDescription() {
        QByteArray description = Description;
        // The added "files" entries take content from a material folder beside the description;
        // the description file written below has no such folder beside it.
        description.replace(R"("options": {)",
                            R"("files": {"data/素材": {"from": "material"}, "data/题.html": )"
                            R"({"from": "material/题.html"}}, "options": {)");
        // The paper was built beside its material; the description read here
        // has none beside it.
        Exam exam;
        // Overwrites the description the paper was built from, for the collector's read only.
        writeFile(exam.descriptionFile(), description);
        exam.hand("2301001", "pc01", "1001", AllRight);

        const CollectResult r = exam.collect();
        QVERIFY2(r.problems.isEmpty(), qPrintable(r.problems.join(u'\n')));
        // Two warnings about the missing material and no problem: the roster, keys and points
        // still come from the description.
        QCOMPARE(r.warnings.size(), 2);
        QVERIFY2(r.warnings.join(u'\n').contains("material"), qPrintable(r.warnings.join(u'\n')));
        const StudentResult* s = student(r, "2301001");
        QVERIFY(s && s->onRoster);
        QCOMPARE(s->name, QStringLiteral("张伟"));
        QCOMPARE(s->marks.total, 14.0);
        QCOMPARE(student(r, "2302001")->status, StudentResult::Status::Missing);
    }

    // A small archive of huge entries must not fill the disk: an entry over
    // a limit is left out and named, and the rest of the paper is marked.
    void extractionLimits_data() {
        QTest::addColumn<qint64>("zeros"); // bytes of zeros in data/prog.c, a wanted result file
        QTest::addColumn<qint64>("noise"); // random bytes in data/noise.bin
        QTest::addColumn<int>("entryMb");  // 0: the default
        QTest::addColumn<int>("paperMb");
        QTest::addColumn<QString>("leftOut"); // empty: nothing over a limit
        QTest::addColumn<QString>("over");
        // 100 MiB of zeros in the wanted result file packs small and must hit the
        // compression-ratio limit with the default limits.
        QTest::newRow("zip bomb, default limits")
            << (qint64(100) << 20) << qint64(0) << 0 << 0 << "data/prog.c"
            << "compression ratio";
        // 3 MiB of each fits the defaults, so both entries are extracted and prog.c is exported at
        // full size.
        QTest::newRow("within the default limits")
            << (qint64(3) << 20) << (qint64(3) << 20) << 0 << 0 << QString() << QString();
        // With a 2 MiB cap per entry, the 3 MiB of random bytes is over it, while the 100-byte
        // prog.c is kept.
        QTest::newRow("entry over its cap")
            << qint64(100) << (qint64(3) << 20) << 2 << 0 << "data/noise.bin"
            << "per entry";
        // With a 2 MiB cap on the whole paper, the 3 MiB of random bytes takes it over, and the
        // error names the per-paper limit.
        QTest::newRow("paper over its cap")
            << qint64(100) << (qint64(3) << 20) << 0 << 2 << "data/noise.bin"
            << "per paper";
    }

    void extractionLimits() {
        QFETCH(qint64, zeros);
        QFETCH(qint64, noise);
        QFETCH(int, entryMb);
        QFETCH(int, paperMb);
        QFETCH(QString, leftOut);
        QFETCH(QString, over);
        Exam exam;
        const QString staged = exam.answeredCopy("2301001", AllRight);
        {
            QFile prog(staged + "/data/prog.c");
            QVERIFY(prog.open(QIODevice::WriteOnly));
            // resize extends the file with zeros without writing them.
            QVERIFY(prog.resize(zeros)); // sparse: no disk taken here
        }
        QByteArray random(noise, Qt::Uninitialized);
        // fillRange writes noise / 4 words of 32 bits; each size here is a multiple of 4, so no
        // byte is left unset.
        QRandomGenerator(5).fillRange(reinterpret_cast<quint32*>(random.data()), noise / 4);
        writeFile(staged + "/data/noise.bin", random);
        const QString archive = exam.server() + "/1001/2301001-pc01.exe";
        QDir().mkpath(exam.server() + "/1001");
        writeSelfExtractingArchive(staged, archive);
        // The staging folder goes, so only the archive holds the large entries.
        removeTree(staged);
        // The archive must be small: zeros shrink below a hundredth and random bytes do not
        // shrink; for the zip bomb the bound is 100 MiB / 100 + 0 + 1 MiB, about 2 MiB.
        QVERIFY(QFileInfo(archive).size() < zeros / 100 + noise + (1 << 20));

        collect::ExtractionLimits limits;
        // Zero in the data leaves that limit at its default.
        if (entryMb)
            limits.entryBytes = qint64(entryMb) << 20;
        if (paperMb)
            limits.totalBytes = qint64(paperMb) << 20;
        const CollectResult r = exam.collect(limits);
        const StudentResult* s = student(r, "2301001");
        // Whatever entry is left out, the objective answers live in the database and still give 14
        // points.
        QCOMPARE(s->status, StudentResult::Status::HandedIn);
        QCOMPARE(s->marks.total, 14.0);
        const QString exported = exam.out() + "/1001/2301001/程序设计题1-prog.c";
        if (leftOut.isEmpty()) {
            QVERIFY2(r.problems.isEmpty(), qPrintable(r.problems.join(u'\n')));
            QCOMPARE(QFileInfo(exported).size(), zeros);
            return;
        }
        QCOMPARE(r.problems.size(), 1);
        QVERIFY2(r.problems.first().contains(leftOut) && r.problems.first().contains(over),
                 qPrintable(r.problems.first()));
        QVERIFY(s->notes.join(u' ').contains(leftOut));
        // The exported result file exists unless prog.c itself was the entry left out.
        QCOMPARE(QFileInfo::exists(exported), leftOut != "data/prog.c");
        // What the run left on disk: the reports and the practical answers.
        qint64 written = 0;
        QDirIterator it(exam.out(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            written += it.fileInfo().size();
        }
        // Under 1 MiB written in all shows that neither the 3 MiB entry nor the 100 MiB one
        // reached the output folder or a hidden work folder beneath it.
        QVERIFY2(written < (1 << 20), qPrintable(QString::number(written)));
    }

    // The server's log against each final paper: stored and renamed from
    // the workstation the login notice names, renamed only .part over NAME.
    // Lines in the format the shipped vsftpd.conf writes (checked against a
    // real vsftpd below).
    void serverLogViolations_data() {
        QTest::addColumn<QByteArray>("classFolder");
        QTest::addColumn<QByteArray>("log");
        QTest::addColumn<QString>("violation"); // empty: none
        // A connect line; the store and rename lambdas write OK UPLOAD and OK RENAME lines naming
        // the client's address and the path, as the log format has them.
        const QByteArray connect =
            "Mon Jan  6 09:00:01 2025 [pid 11] CONNECT: Client \"10.0.0.5\"\n";
        const auto store = [](const char* from, const QByteArray& path) {
            return "Mon Jan  6 09:29:00 2025 [pid 12] [ftp] OK UPLOAD: Client \"" +
                   QByteArray(from) + "\", \"" + path + "\", 900 bytes, 80.00Kbyte/sec\n";
        };
        const auto rename = [](const char* from, const QByteArray& old, const QByteArray& now) {
            return "Mon Jan  6 09:29:01 2025 [pid 12] [ftp] OK RENAME: Client \"" +
                   QByteArray(from) + "\", \"" + old + ' ' + now + "\"\n";
        };
        const QByteArray paper = "/1001/2301001-pc01.exe";
        // The clean sequence: the workstation stores NAME.part, then renames it to NAME.
        const QByteArray own = connect + store("10.0.0.5", paper + ".part") +
                               rename("10.0.0.5", paper + ".part", paper);
        QTest::newRow("from its workstation") << QByteArray("1001") << own << QString();
        // The log shows the GBK folder name as question marks, so the collector must match such
        // paths to the real folder; with the workstation's own address no violation follows.
        QTest::newRow("GBK class folder, logged as ?")
            << gbk("一班")
            << store("10.0.0.5", "/\?\?\?\?/2301001-pc01.exe.part") +
                   rename("10.0.0.5", "/\?\?\?\?/2301001-pc01.exe.part",
                          "/\?\?\?\?/2301001-pc01.exe")
            << QString();
        // A failed upload from elsewhere is no event, so it adds no violation.
        QTest::newRow("failed attempts are not events")
            << QByteArray("1001")
            << own +
                   "Mon Jan  6 09:30:00 2025 [pid 13] [ftp] FAIL UPLOAD: Client \"10.0.0.9\", \"" +
                   paper + "\", 0.00Kbyte/sec\n"
            << QString();
        QTest::newRow("stored from another address")
            << QByteArray("1001")
            << store("10.0.0.9", paper + ".part") + rename("10.0.0.5", paper + ".part", paper)
            << "from 10.0.0.9: stored /1001/2301001-pc01.exe.part, not from the workstation's "
               "10.0.0.5";
        QTest::newRow("renamed from another address")
            << QByteArray("1001")
            << store("10.0.0.5", paper + ".part") + rename("10.0.0.9", paper + ".part", paper)
            << "from 10.0.0.9: renamed /1001/2301001-pc01.exe.part to /1001/2301001-pc01.exe";
        // A rename from another paper's final name onto this one is a violation even from the
        // workstation; only NAME.part to NAME is allowed.
        QTest::newRow("renamed between names")
            << QByteArray("1001") << own + rename("10.0.0.5", "/1001/2301002-pc02.exe", paper)
            << "renamed /1001/2301002-pc02.exe to /1001/2301001-pc01.exe";
        // The paper is stored and renamed properly in class 1002, then moved into 1001; the last
        // rename is the violation.
        QTest::newRow("moved between folders")
            << QByteArray("1001")
            << store("10.0.0.5", "/1002/2301001-pc01.exe.part") +
                   rename("10.0.0.5", "/1002/2301001-pc01.exe.part", "/1002/2301001-pc01.exe") +
                   rename("10.0.0.5", "/1002/2301001-pc01.exe", paper)
            << "renamed /1002/2301001-pc01.exe to /1001/2301001-pc01.exe";
        // A connection alone: no store or rename of the paper, which is itself reported.
        QTest::newRow("not in the log")
            << QByteArray("1001") << connect << "no store or rename of it in the server's log";
    }

    void serverLogViolations() {
        QFETCH(QByteArray, classFolder);
        QFETCH(QByteArray, log);
        QFETCH(QString, violation);
        Exam exam;
        SettableClock clock;
        clock.set(QDateTime(QDate(2025, 1, 6), QTime(9, 0)));
        const QByteArray folder = QFile::encodeName(exam.server()) + '/' + classFolder;
        // The folder name may be GBK, which QTemporaryDir cannot remove, so both files and the
        // folder are removed here.
        const auto cleanUp = qScopeGuard([&] {
            for (const char* name : {"/2301001-pc01.exe", "/2301001-pc01.txt"})
                ::unlink((folder + name).constData());
            ::rmdir(folder.constData());
        });
        ::mkdir(folder.constData(), 0755);
        // Packed in a staging folder under a UTF-8 name, then renamed into the raw byte folder.
        const QString packed = exam.hand("2301001", "pc01", "staged", AllRight);
        QCOMPARE(::rename(QFile::encodeName(packed), folder + "/2301001-pc01.exe"), 0);
        // The login notice names the workstation and its address, against which each log line's
        // client is checked.
        const QByteArray lines = NoticeFile::encode(NoticeFile::lines(
            NoticeKind::Login,
            {"2301001", "张伟", "计科2301", "1001", "10.0.0.5", "pc01", "00-1A-2B-3C-4D-5E"},
            clock));
        // Written through a byte path, as the folder name may not be valid UTF-8 for writeFile's
        // QString.
        const int fd =
            ::open((folder + "/2301001-pc01.txt").constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, lines.constData(), size_t(lines.size())), ssize_t(lines.size()));
        ::close(fd);
        removeTree(exam.server() + "/staged");
        const QString logFile = exam.env.path() + "/vsftpd.log";
        writeFile(logFile, log);

        // The log file is passed as a server log to check each final paper against.
        const CollectResult r = exam.collect({}, {logFile});
        QVERIFY2(r.problems.isEmpty(), qPrintable(r.problems.join(u'\n')));
        const StudentResult* s = student(r, "2301001");
        // A violation leaves the paper handed in and marked; it adds a line and nothing else.
        QCOMPARE(s->status, StudentResult::Status::HandedIn);
        const QString seen = s->violations.join(u'\n');
        if (violation.isEmpty()) {
            QVERIFY2(seen.isEmpty(), qPrintable(seen));
            return;
        }
        // Exactly one violation, shown under Violations in the report and in the CSV.
        QCOMPARE(s->violations.size(), 1);
        QVERIFY2(seen.contains(violation), qPrintable(seen));
        const QString html = QString::fromUtf8(readAll(exam.out() + "/report.html"));
        QVERIFY(html.contains("<h3>Violations</h3><ul><li>2301001 张伟: "));
        QVERIFY(readAll(exam.out() + "/scores.csv").contains("violation: "));
    }

    // The same with vsftpd run on loopback with the shipped configuration:
    // papers sent as the client sends them, then renamed over another
    // student's paper by hand.
    void serverLogOfARealVsftpd() {
        QString why;
        // vsftpdUsable fills why when the server cannot run here, and the test is skipped with
        // that reason.
        if (!FtpServerFixture::vsftpdUsable(&why))
            QSKIP(qPrintable(why));
        Exam exam;
        FtpServerFixture::Options o;
        o.kind = FtpServerFixture::Kind::Vsftpd;
        o.classes = QStringList{"1001"};
        o.vsftpdExtra = "xferlog_enable=YES\n"; // the shipped setting; the fixture turns it off
        FtpServerFixture server(o);
        QVERIFY2(server.start(exam.env, &why), qPrintable(why));
        // Papers and notices go under the server's own root, which collect() then reads.
        exam.serverFolder = server.root();
        SettableClock clock;
        clock.set(QDateTime::currentDateTime());
        // Writes a login notice straight into the server's class folder, naming the host and
        // address the student logged in from.
        const auto login = [&](const char* number, const char* host, const char* address) {
            writeFile(exam.server() + QStringLiteral("/1001/%1-%2.txt").arg(number, host),
                      NoticeFile::encode(NoticeFile::lines(
                          NoticeKind::Login,
                          {number, "学生", "计科2301", "1001", address, host, "00-1A-2B-3C-4D-5E"},
                          clock)));
        };
        // Sends a file as the client does; true when the channel goes idle with response code 0.
        const auto send = [&](const QString& local, const QString& remote) {
            FtpChannel channel;
            channel.setRemoteHost("127.0.0.1");
            channel.execute(SendOperation{local, remote});
            return waitUntilIdle(channel) && channel.responseCode() == 0;
        };
        const auto paper = [&](const char* number, const Answers& answers) {
            const QString file = exam.env.path() + QStringLiteral("/%1.exe").arg(number);
            writeSelfExtractingArchive(exam.answeredCopy(number, answers), file);
            return file;
        };
        // From this machine, the workstation of 2301001 and 2301003; 2301002
        // logged in at another one.
        login("2301001", "pc01", "127.0.0.1");
        // 2301002's notice names another address, so its upload from loopback must show as stored
        // from elsewhere.
        login("2301002", "pc02", "10.0.0.5");
        login("2301003", "pc03", "127.0.0.1");
        // Remote paths use backslashes, as the client writes them.
        QVERIFY(send(paper("2301001", AllRight), "1001\\2301001-pc01.exe"));
        QVERIFY(send(paper("2301002", AllRight), "1001\\2301002-pc02.exe"));
        QVERIFY(send(paper("2301003", SomeRight), "1001\\2301003-pc03.exe"));
        // A second copy of 2301001's paper under another name, to be renamed over 2301003's.
        QVERIFY(send(paper("2301001", AllRight), "1001\\spare.exe"));
        // Over 2301003's paper, by hand: a rename between names.
        QTcpSocket ftp;
        ftp.connectToHost(QHostAddress::LocalHost, quint16(server.port()));
        QVERIFY(ftp.waitForConnected(10000));
        // Reads one reply: until the buffer ends in CRLF, or until 10 s pass with nothing more to
        // read.
        const auto reply = [&] {
            QByteArray r;
            while (!r.endsWith("\r\n") && ftp.waitForReadyRead(10000))
                r += ftp.readAll();
            return r;
        };
        QByteArray replies = reply();
        // Anonymous login with an empty password, then RNFR and RNTO move spare.exe over 2301003's
        // paper.
        for (const char* command : {"USER anonymous", "PASS", "RNFR /1001/spare.exe",
                                    "RNTO /1001/2301003-pc03.exe", "QUIT"}) {
            ftp.write(QByteArray(command) + "\r\n");
            replies += reply();
        }
        QVERIFY2(replies.contains("250 Rename successful"), replies.constData());
        // The log's own path: beside the server's folder.
        const QString log = QFileInfo(server.root() + "/../vsftpd.log").canonicalFilePath();
        // The log is polled for up to 10 s until the rename line is there, before the run reads
        // it.
        QVERIFY(QTest::qWaitFor([&] { return readAll(log).contains("OK RENAME"); }, 10000));

        const CollectResult r = exam.collect({}, {log});
        QVERIFY2(r.problems.isEmpty(), qPrintable(r.problems.join(u'\n')));
        // 2301001's paper went up from its own workstation's address as .part and was then
        // renamed, so it has no violation.
        QCOMPARE(student(r, "2301001")->violations, QStringList());
        QVERIFY2(student(r, "2301001")->marks.total == 14.0,
                 qPrintable(student(r, "2301001")->notes.join(u'\n')));
        const QString second = student(r, "2301002")->violations.join(u'\n');
        QVERIFY2(second.contains("from 127.0.0.1: stored /1001/2301002-pc02.exe.part, not from the "
                                 "workstation's 10.0.0.5"),
                 qPrintable(second));
        const QString third = student(r, "2301003")->violations.join(u'\n');
        QVERIFY2(
            third.contains("from 127.0.0.1: renamed /1001/spare.exe to /1001/2301003-pc03.exe"),
            qPrintable(third));
        // The paper now there is 2301001's, marked as such.
        QCOMPARE(student(r, "2301003")->marks.total, 14.0);
    }

    // The client shuffles rows and options; with withheld keys the database
    // holds no key at all, and marking still finds every answer.
    void withheldKeysShuffledPaper() {
        QByteArray description = Description;
        // With withheld keys the database holds no answer key; the marks expected below show that
        // answers are judged by the text of the option chosen, not its letter.
        description.replace(R"("options": {)", R"("options": {"keys": "withheld", )");
        Exam exam(description);
        // Neither key column may hold anything in either choice table.
        QCOMPARE(countRows(exam.layout, "单选题", "答案 IS NOT NULL OR 答案值 IS NOT NULL"), 0);
        QCOMPARE(countRows(exam.layout, "任选题", "答案 IS NOT NULL OR 答案值 IS NOT NULL"), 0);

        exam.hand("2301001", "pc01", "1001", {}, [](Database& db) {
            // Rows in reverse, options rotated by one place (A's text to B, …).
            for (const QString table : {"单选题", "任选题"}) {
                // ID = 100 - rowid reverses the rows, rowid 1 and 2 becoming ID 99 and 98; copying
                // them out ordered by ID and back in stores them in that order.
                db.exec(QStringLiteral("UPDATE \"%1\" SET ID = 100 - rowid").arg(table));
                db.exec(QStringLiteral("CREATE TABLE backup AS SELECT * FROM \"%1\" ORDER BY ID")
                            .arg(table));
                db.exec(QStringLiteral("DELETE FROM \"%1\"").arg(table));
                db.exec(QStringLiteral("INSERT INTO \"%1\" SELECT * FROM backup").arg(table));
                db.exec(QStringLiteral("DROP TABLE backup"));
                // Four-option rows: A takes D's text, B takes A's, C takes B's, D takes C's; the
                // five-option row below rotates through E the same way.
                db.exec(
                    QStringLiteral("UPDATE \"%1\" SET A = D, B = A, C = B, D = C WHERE E IS NULL")
                        .arg(table));
                db.exec(QStringLiteral("UPDATE \"%1\" SET A = E, B = A, C = B, D = C, E = D "
                                       "WHERE E IS NOT NULL")
                            .arg(table));
            }
            // The right texts, now under other letters.
            db.exec(QStringLiteral("UPDATE 单选题 SET 回答 = 'C' WHERE 题干 = '1 + 1 = ?'"));
            // 北京, formerly under C, sits under D after the rotation; "2" for 1 + 1 = ? moved from
            // B to C.
            db.exec(QStringLiteral("UPDATE 单选题 SET 回答 = 'D' WHERE 题干 = '首都?'"));
            // The right texts "2" and "4", formerly under B and D, now sit under C and A.
            db.exec(QStringLiteral("UPDATE 任选题 SET 回答 = 'AC'"));
            db.exec(QStringLiteral("UPDATE 判断题 SET 回答 = 1 WHERE 题干 = '地球是圆的'"));
            db.exec(QStringLiteral("UPDATE 判断题 SET 回答 = 2 WHERE 题干 = '1 > 2'"));
            db.exec(QStringLiteral("UPDATE 填空题 SET 空1回答 = '甲', 空2回答 = '乙'"));
        });
        // The letters of the description no longer fit: the same letters score less.
        exam.hand("2301002", "pc02", "1001", AllRight,
                  [](Database& db) { db.exec(QStringLiteral("UPDATE 单选题 SET A = B, B = A")); });

        const CollectResult r = exam.collect();
        QVERIFY2(r.problems.isEmpty(), qPrintable(r.problems.join(u'\n')));
        // Every answer right by its text: 14.
        QCOMPARE(student(r, "2301001")->marks.total, 14.0);
        // With A and B swapped, 2301002's B now holds the wrong text for 1 + 1 = ?, so only 首都?
        // scores in 单选题: 2.
        QCOMPARE(student(r, "2301002")->marks.byTable.value("单选题"), 2.0);
    }

    // An output folder that cannot be made stops the run before any archive
    // is unpacked: nothing lands in, or is cleared from, the folder it runs in.
    void unwritableOutputFolderLeavesOtherFoldersAlone() {
        Exam exam;
        exam.hand("2301001", "pc01", "1001", AllRight);
        // A plain file takes the output folder's path, so the folder cannot be made.
        writeFile(exam.out(), "a file where the output folder should be");
        const QString here = exam.env.path() + "/invigilator";
        writeFile(here + "/keep.txt", "kept");
        // The working directory moves into a folder holding one file, to see that the run neither
        // writes there nor clears it.
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(here));
        const auto back = qScopeGuard([&] { QDir::setCurrent(before); });

        const CollectResult r = exam.collect();
        QVERIFY2(r.problems.join('\n').contains("cannot write the output folder"),
                 qPrintable(r.problems.join('\n')));
        QCOMPARE(readAll(here + "/keep.txt"), QByteArray("kept"));
        QCOMPARE(QDir(here).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{"keep.txt"});
    }

    void commandLine_data() {
        QTest::addColumn<bool>("goodDescription");
        QTest::addColumn<bool>("serverThere");
        QTest::addColumn<QString>("message");
        QTest::newRow("all read") << true << true << QString();
        QTest::newRow("malformed description") << false << true << "paper.json: line 1";
        QTest::newRow("missing server folder") << true << false << "no such server folder";
    }

    void commandLine() {
        QFETCH(bool, goodDescription);
        QFETCH(bool, serverThere);
        QFETCH(QString, message);
        Exam exam;
        exam.hand("2301001", "pc01", "1001", AllRight);
        if (!goodDescription)
            writeFile(exam.descriptionFile(), "{\"StuInfo\": [");
        QString server = exam.server();
        if (!serverThere)
            server += "-gone";
        QProcess tool;
        // LUMORA_BINARY_DIR locates the built tool; its arguments are the server folder, the
        // description and the output folder.
        tool.start(qEnvironmentVariable("LUMORA_BINARY_DIR") +
                       "/tools/lumora-collect/lumora-collect",
                   {server, exam.descriptionFile(), exam.out()});
        QVERIFY(tool.waitForFinished(60000));
        const QString err = QString::fromUtf8(tool.readAllStandardError());
        // Any of the failures gives exit code 1.
        QCOMPARE(tool.exitCode(), message.isEmpty() ? 0 : 1);
        QVERIFY2(err.contains(message), qPrintable(err));
        // Quiet without a terminal.
        QVERIFY(!err.contains("ETA"));
        // The report is written whatever failed.
        QVERIFY(QFileInfo::exists(exam.out() + "/report.html"));
        // The CSV begins with the byte order mark even after a failure.
        QVERIFY(readAll(exam.out() + "/scores.csv").startsWith("\xEF\xBB\xBF"));
        // Without a description the archive is still checked and listed.
        if (!goodDescription)
            QVERIFY(readAll(exam.out() + "/scores.csv").contains("2301001"));
    }

    // Two labs' server folders: given as one folder, the tool says so and
    // fails; given as rooms, one report with each row's room.
    void severalRooms() {
        Exam exam;
        const QString labs = exam.env.path() + "/labs";
        // hand() follows serverFolder, so the two papers land in two lab folders under labs.
        exam.serverFolder = labs + "/lab-a";
        exam.hand("2301001", "pc01", "1001", AllRight);
        exam.serverFolder = labs + "/lab-b";
        exam.hand("2301002", "pc02", "1001", SomeRight);
        const auto run = [&exam](const QStringList& args, int exitCode) {
            QProcess tool;
            tool.start(qEnvironmentVariable("LUMORA_BINARY_DIR") +
                           "/tools/lumora-collect/lumora-collect",
                       args + QStringList{exam.descriptionFile(), exam.out()});
            tool.waitForFinished(120000);
            const QString err = QString::fromUtf8(tool.readAllStandardError());
            if (tool.exitCode() != exitCode)
                qWarning("%s", qPrintable(err));
            return tool.exitCode() == exitCode ? err
                                               : QStringLiteral("<exit %1>").arg(tool.exitCode());
        };
        // Given their parent as one server folder, the tool finds lab folders and no papers in
        // either, names both and exits 1.
        const QString err = run({labs}, 1);
        QVERIFY2(err.contains(labs + "/lab-a: holds folders but no papers") &&
                     err.contains(labs + "/lab-b: holds folders but no papers"),
                 qPrintable(err));

        // Two ways of naming rooms: --server ROOM=FOLDER gives the room a name, while a bare
        // folder is named after its last path element.
        const std::pair<QStringList, QString> forms[] = {
            {{"--server", "A305=" + labs + "/lab-a", "--server", labs + "/lab-b"}, "A305"},
            {{labs + "/lab-a", "--server", labs + "/lab-b"}, "lab-a"},
        };
        for (const auto& [args, firstRoom] : forms) {
            const QString quiet = run(args, 0);
            QVERIFY2(!quiet.startsWith("<exit") && !quiet.contains("no papers"), qPrintable(quiet));
            const QList<QStringList> rows = csvRows(exam.out() + "/scores.csv");
            QCOMPARE(rows.size(), 5);
            // room is the next-to-last CSV column, before the receipt code.
            QCOMPARE(rows[0].value(rows[0].size() - 2), QStringLiteral("room"));
            const auto row = [&rows](const QString& number) {
                for (const QStringList& r : rows)
                    if (r.value(0) == number)
                        return r;
                return QStringList();
            };
            QCOMPARE(row("2301001").value(3), QStringLiteral("handed in"));
            // Column 8 is the total.
            QCOMPARE(row("2301001").value(8), QStringLiteral("14"));
            QCOMPARE(row("2301001").value(rows[0].size() - 2), firstRoom);
            QCOMPARE(row("2301002").value(3), QStringLiteral("handed in"));
            QCOMPARE(row("2301002").value(rows[0].size() - 2), QStringLiteral("lab-b"));
            QCOMPARE(row("2301003").value(3), QStringLiteral("missing"));
            QVERIFY(readAll(exam.out() + "/report.html").contains("<td>lab-b</td>"));
        }
    }

    // The report, the CSV headings and the messages follow the locale:
    // Chinese for a Chinese one, English otherwise. The page is read back as
    // the browser laid it out.
    void reportSpeaksTheLocale_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("htmlLang");
        QTest::addColumn<QStringList>("header"); // the first four headings and the last
        QTest::addColumn<QStringList>("texts");  // in the page the browser shows
        QTest::addColumn<QString>("message");    // on standard error
        QTest::newRow("Chinese") << "zh_CN.UTF-8"
                                 << "zh-CN"
                                 << QStringList{"学号", "姓名", "教学班号", "状态", "回执码"}
                                 << QStringList{"各题得分率", "缺考", "满分率", "平均得分", "已交"}
                                 << "不是 zip 压缩包";
        // The C locale gives English, but the three roster headings keep the roster's own names in
        // either locale.
        QTest::newRow("English") << "C.UTF-8"
                                 << "en"
                                 << QStringList{"学号", "姓名", "教学班号", "status",
                                                "receipt code"}
                                 << QStringList{"Success rate per question", "Missing",
                                                "full marks", "average points", "handed in"}
                                 << "not a zip archive";
    }

    void reportSpeaksTheLocale() {
        QFETCH(QString, lang);
        QFETCH(QString, htmlLang);
        QFETCH(QStringList, header);
        QFETCH(QStringList, texts);
        QFETCH(QString, message);
        Exam exam;
        exam.hand("2301001", "pc01", "1001", AllRight);
        exam.hand("2301002", "pc02", "1001", SomeRight);
        // A file that is not an archive makes the tool exit 1 with a message in the locale's
        // language.
        writeFile(exam.server() + "/1001/2302001-pc03.exe", "not an archive");
        QProcess tool;
        tool.setProcessEnvironment(localeEnvironment(lang));
        tool.start(qEnvironmentVariable("LUMORA_BINARY_DIR") +
                       "/tools/lumora-collect/lumora-collect",
                   {exam.server(), exam.descriptionFile(), exam.out()});
        QVERIFY(tool.waitForFinished(60000));
        QCOMPARE(tool.exitCode(), 1);
        const QString err = QString::fromUtf8(tool.readAllStandardError());
        QVERIFY2(err.contains(message), qPrintable(err));
        const QStringList heading = csvRows(exam.out() + "/scores.csv").value(0);
        // The first four headings and the last one are compared as a list of five.
        QCOMPARE(heading.mid(0, 4) + QStringList{heading.value(heading.size() - 1)}, header);
        const QString html = QString::fromUtf8(readAll(exam.out() + "/report.html"));
        QVERIFY(html.contains(QStringLiteral("<html lang=\"%1\">").arg(htmlLang)));

        const QString browser = chromium();
        if (browser.isEmpty())
            QSKIP("chromium is not installed (scripts/bootstrap installs it)");
        // The browser loads the report from the file system and prints the document as laid out to
        // standard output.
        const auto [program, arguments] = offlineBrowser(
            browser, {"--headless", "--no-sandbox", "--disable-gpu",
                      "--user-data-dir=" + exam.env.path() + "/chromium", "--dump-dom",
                      QUrl::fromLocalFile(exam.out() + "/report.html").toString()});
        QProcess p;
        p.start(program, arguments);
        QVERIFY(p.waitForFinished(120000));
        const QString dom = QString::fromUtf8(p.readAllStandardOutput());
        // No table in the output means the page did not load; the browser's standard error is
        // shown.
        QVERIFY2(dom.contains("<table"), qPrintable(QString::fromUtf8(p.readAllStandardError())));
        for (const QString& text : texts)
            QVERIFY2(dom.contains(text), qPrintable(text));
    }

    void reportRendersInChromium() {
        const QString browser = chromium();
        if (browser.isEmpty())
            QSKIP("chromium is not installed (scripts/bootstrap installs it)");
        Exam exam;
        exam.hand("2301001", "pc01", "1001", AllRight);
        exam.hand("2301002", "pc02", "1001", SomeRight);
        exam.hand("2302001", "pc03", "1002", FirstOnly);
        QVERIFY(exam.collect().problems.isEmpty());

        const QString shot = exam.env.path() + "/report.png";
        // A fixed 1400 × 2000 window gives a screenshot large enough for the pixel counts below.
        const auto [program, arguments] = offlineBrowser(
            browser,
            {"--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
             "--user-data-dir=" + exam.env.path() + "/chromium", "--window-size=1400,2000",
             "--screenshot=" + shot, QUrl::fromLocalFile(exam.out() + "/report.html").toString()});
        QProcess p;
        p.start(program, arguments);
        QVERIFY(p.waitForFinished(120000));
        const QImage image(shot);
        QVERIFY2(!image.isNull(), p.readAllStandardError().constData());
        // Header cells of the class tables and the histogram's bars are on screen.
        QVERIFY(pixelsOf(image, qRgb(0xE8, 0xEE, 0xF6)) > 1000);
        QVERIFY(pixelsOf(image, qRgb(0x4A, 0x7A, 0xB5)) > 1000);
    }
};

// QTEST_MAIN provides main, creating the application object and running each private slot as a
// test.
QTEST_MAIN(TestCollect)
#include "tst_collect.moc"
