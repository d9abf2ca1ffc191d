#include "exam_db/database.h"
#include "lumora-collect/collector.h"
#include "lumora-collect/database_opener.h"
#include "lumora-collect/inventory.h"
#include "platform/clock.h"
#include "platform/folder_copy.h"
#include "platform/paper_packer.h"
#include "platform/run_time_error.h"
#include "platform/settings.h"
#include "support/browser.h"
#include "support/paper_fixture.h"
#include "support/test_env.h"
#include "transfer/notice_file.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>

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

const Answers FirstOnly{{"单选题", "1 + 1 = ?", "回答", "B"}};
const Answers AllWrong{{"单选题", "1 + 1 = ?", "回答", "C"}, {"任选题", "偶数", "回答", "ABCD"}};

QByteArray bitmap() {
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(QColor(10, 200, 30));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

void setModified(const QString& path, const QDateTime& t) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(t, QFileDevice::FileModificationTime));
}

class Exam {
public:
    explicit Exam(const QByteArray& description = Description) {
        QDir().mkpath(server());
        writeFile(descriptionFile(), description);
        layout = buildPaper(env, description);
    }

    QString server() const { return env.path() + QStringLiteral("/server"); }
    QString out() const { return env.path() + QStringLiteral("/out"); }
    QString descriptionFile() const { return env.path() + QStringLiteral("/paper.json"); }

    // A copy of the built paper, answered, as the client stages it.
    QString answeredCopy(const QString& student, const Answers& answers,
                         const std::function<void(Database&)>& more = {}) {
        const QString folder = env.path() + QStringLiteral("/staging/") + student;
        removeTree(folder);
        copyFolder(layout.dbfPath(), folder);
        auto db = Database::open(folder + QStringLiteral("/ExamStuDB.db"), settings::databaseKey());
        db->exec(QStringLiteral("INSERT INTO LoginInfo (学号, 进入时间) VALUES (?, ?)"),
                 {student, QStringLiteral("2025-01-06 09:00:00")});
        for (const auto& [table, stem, column, value] : answers)
            db->exec(
                QStringLiteral("UPDATE \"%1\" SET \"%2\" = ? WHERE 题干 = ?").arg(table, column),
                {value, stem});
        if (more)
            more(*db);
        return folder;
    }

    // Packs the answered copy onto the server as CLASS/STUDENT-HOST.exe.
    QString hand(const QString& student, const QString& host, const QString& classFolder,
                 const Answers& answers, const std::function<void(Database&)>& more = {}) {
        const QString archive =
            QStringLiteral("%1/%2/%3-%4.exe").arg(server(), classFolder, student, host);
        QDir().mkpath(QFileInfo(archive).absolutePath());
        writeSelfExtractingArchive(answeredCopy(student, answers, more), archive);
        return archive;
    }

    CollectResult collect() {
        collect::CollectOptions o;
        o.serverDir = server();
        o.description = descriptionFile();
        o.outDir = out();
        o.key = settings::databaseKey();
        return collect::collectPapers(o);
    }

    TestEnv env;
    ExamLayout layout;
};

const StudentResult* student(const CollectResult& r, const QString& number) {
    for (const StudentResult& s : r.students)
        if (s.studentNo == number)
            return &s;
    return nullptr;
}

// scores.csv as rows of fields (no field here holds a comma).
QList<QStringList> csvRows(const QString& path) {
    QByteArray bytes = readAll(path);
    if (!bytes.startsWith("\xEF\xBB\xBF"))
        return {};
    QList<QStringList> rows;
    for (const QString& line :
         QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        rows << line.split(u',');
    return rows;
}

// The browser and its arguments, kept off every network but loopback: the
// browser probes the internet and looks names up at start. In a network
// namespace of its own where one can be made (root); else told not to.
QPair<QString, QStringList> offlineBrowser(const QString& browser, const QStringList& arguments) {
    const QStringList quiet{QStringLiteral("--disable-background-networking"),
                            QStringLiteral("--disable-component-update"),
                            QStringLiteral("--no-first-run"),
                            QStringLiteral("--disable-sync"),
                            QStringLiteral("--host-resolver-rules=MAP * ~NOTFOUND"),
                            QStringLiteral("--proxy-server=127.0.0.1:9")};
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (!unshare.isEmpty() &&
        QProcess::execute(unshare, {QStringLiteral("-n"), QStringLiteral("true")}) == 0)
        return {unshare, QStringList{QStringLiteral("-n"), browser} + quiet + arguments};
    return {browser, quiet + arguments};
}

int pixelsOf(const QImage& image, QRgb color) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += (image.pixel(x, y) & 0xFFFFFF) == (color & 0xFFFFFF);
    return n;
}

} // namespace

class TestCollect : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void scoresMatchTheAnswers() {
        Exam exam;
        const QByteArray shot = bitmap();
        exam.hand("2301001", "pc01", "1001", AllRight, [&](Database& db) {
            db.exec(QStringLiteral("UPDATE 简答题 SET 回答 = '我的回答'"));
            db.exec(QStringLiteral("UPDATE 程序设计题 SET 回答 = 'int main(){}', 结果图片 = ?"),
                    {shot + QByteArray(1, '\0')});
            db.exec(QStringLiteral("UPDATE ExamInfo SET 结束否 = 'T'"));
        });
        writeFile(exam.env.path() + QStringLiteral("/staging/2301001/data/prog.c"), "int main;");
        // Packed again with the result file in place.
        writeSelfExtractingArchive(exam.env.path() + QStringLiteral("/staging/2301001"),
                                   exam.server() + QStringLiteral("/1001/2301001-pc01.exe"));
        exam.hand("2301002", "pc02", "1001", SomeRight);
        exam.hand("2302001", "pc-07", "1002", AllWrong);
        const QString newer = exam.hand("2302001", "pc-08", "1002", FirstOnly);
        setModified(newer, QDateTime::currentDateTime().addSecs(60));

        const CollectResult r = exam.collect();
        QVERIFY2(r.problems.isEmpty(), qPrintable(r.problems.join(u'\n')));
        QCOMPARE(r.key.maxTotal(), 14.0);
        QCOMPARE(r.archives.size(), 4);
        for (const auto& archive : r.archives)
            QCOMPARE(archive.sha256, QCryptographicHash::hash(readAll(archive.file.path),
                                                              QCryptographicHash::Sha256)
                                         .toHex());

        const StudentResult* full = student(r, "2301001");
        QVERIFY(full && full->hasMarks);
        QCOMPARE(full->marks.total, 14.0);
        QCOMPARE(full->status, StudentResult::Status::HandedIn);
        const StudentResult* some = student(r, "2301002");
        QCOMPARE(some->marks.byTable.value("单选题"), 2.0);
        QCOMPARE(some->marks.byTable.value("任选题"), 0.0);
        QCOMPARE(some->marks.byTable.value("判断题"), 1.0);
        QCOMPARE(some->marks.byTable.value("填空题"), 2.0);
        QCOMPARE(some->marks.total, 5.0);
        QCOMPARE(student(r, "2301003")->status, StudentResult::Status::Missing);
        // Two hosts: both listed, the newer archive marked.
        const StudentResult* twice = student(r, "2302001");
        QCOMPARE(twice->archives.size(), 2);
        QCOMPARE(twice->marks.total, 2.0);
        QVERIFY(twice->notes.join(u' ').contains("pc-07"));
        QVERIFY(twice->notes.join(u' ').contains("pc-08"));
        QVERIFY(some->notes.contains(QStringLiteral("not submitted (last automatic upload)")));
        QVERIFY(!full->notes.contains(QStringLiteral("not submitted (last automatic upload)")));

        const QList<QStringList> rows = csvRows(exam.out() + "/scores.csv");
        QCOMPARE(rows.size(), 5);
        QCOMPARE(rows[0].mid(0, 10), QStringList({"学号", "姓名", "教学班号", "status", "单选题",
                                                  "任选题", "填空题", "判断题", "total", "notes"}));
        QCOMPARE(rows[1].mid(0, 9),
                 QStringList({"2301001", "张伟", "1001", "handed in", "4", "4", "4", "2", "14"}));
        QCOMPARE(rows[2].mid(0, 9),
                 QStringList({"2301002", "李娜", "1001", "handed in", "2", "0", "2", "1", "5"}));
        QCOMPARE(rows[3].mid(0, 9),
                 QStringList({"2301003", "王芳", "1001", "missing", "", "", "", "", ""}));

        // Practical answers for the markers.
        const QString mine = exam.out() + "/1001/2301001/";
        QCOMPARE(QString::fromUtf8(readAll(mine + "简答题1.txt")), QStringLiteral("我的回答"));
        QCOMPARE(readAll(mine + "程序设计题1.txt"), QByteArray("int main(){}"));
        QCOMPARE(readAll(mine + "程序设计题1-prog.c"), QByteArray("int main;"));
        const QImage png(mine + "程序设计题1.png");
        QCOMPARE(png.size(), QSize(8, 6));
        QCOMPARE(png.pixelColor(3, 3), QColor(10, 200, 30));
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
        Exam rebuilt;
        const QString first = exam.answeredCopy("2301001", AllRight) + "/ExamStuDB.db";
        const QString second = exam.answeredCopy("2301002", SomeRight) + "/ExamStuDB.db";
        const QString other = rebuilt.answeredCopy("2301003", FirstOnly) + "/ExamStuDB.db";
        const QString rekeyed = exam.answeredCopy("2302001", AllRight, [](Database& db) {
            db.exec(QStringLiteral("PRAGMA rekey = 'another key'"));
        }) + "/ExamStuDB.db";
        QCOMPARE(readAll(second).left(16), readAll(first).left(16));
        QCOMPARE(readAll(rekeyed).left(16), readAll(first).left(16));
        QVERIFY(readAll(other).left(16) != readAll(first).left(16));

        collect::DatabaseOpener opener(settings::databaseKey());
        const auto answer = [&](const QString& path) {
            return opener.open(path)
                ->scalar(QStringLiteral("SELECT 回答 FROM 单选题 WHERE 题干 = '1 + 1 = ?'"))
                .toString();
        };
        QCOMPARE(answer(first), QStringLiteral("B"));
        QCOMPARE(answer(second), QStringLiteral("A"));
        QCOMPARE(opener.derivedKeys(), 1);
        QCOMPARE(answer(other), QStringLiteral("B"));
        QCOMPARE(opener.derivedKeys(), 2);
        QCOMPARE(opener.openedWithDerivedKey(), 3);

        collect::DatabaseOpener wrong("not the key");
        for (const auto& [who, path] :
             {std::pair{&opener, rekeyed}, std::pair{&wrong, first}, std::pair{&wrong, other}}) {
            try {
                who->open(path);
                QFAIL(qPrintable(path + " opened"));
            } catch (const RunTimeError& e) {
                QCOMPARE(e.number(), int(RunTimeError::DbCannotOpen));
            }
        }
        QCOMPARE(opener.openedWithDerivedKey(), 3);
        QCOMPARE(wrong.openedWithDerivedKey(), 0);
    }

    void faultsAreReported() {
        Exam exam;
        const QString truncated = exam.hand("2301001", "pc01", "1001", AllRight);
        QByteArray bytes = readAll(truncated);
        writeFile(truncated, bytes.left(bytes.size() * 2 / 3));
        exam.hand("2301002", "pc02", "1001", AllRight,
                  [](Database& db) { db.exec(QStringLiteral("PRAGMA rekey = 'another key'")); });
        const QString ran = exam.env.path() + "/script-ran";
        writeFile(exam.server() + "/1001/2301003-pc03.exe",
                  "#!/bin/sh\ntouch '" + ran.toUtf8() + "'\n");
        exam.hand("2399999", "pc09", "1001", AllRight);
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
        QCOMPARE(r.problems.size(), 3);
        for (const char* number : {"2301001", "2301002", "2301003"}) {
            QCOMPARE(student(r, number)->status, StudentResult::Status::Broken);
            QVERIFY(!student(r, number)->hasMarks);
        }
        const StudentResult* stranger = student(r, "2399999");
        QVERIFY(stranger && !stranger->onRoster);
        QCOMPARE(stranger->marks.total, 14.0);
        QCOMPARE(r.inventory.leftovers, QStringList{"1002/2302001-pc04.exe.part"});
        QCOMPARE(student(r, "2302001")->status, StudentResult::Status::Missing);

        const QString html = QString::fromUtf8(readAll(exam.out() + "/report.html"));
        QVERIFY(html.contains("2301003-pc03.exe"));
        QVERIFY(html.contains("Numbers not on the roster"));
        QVERIFY(html.contains("2302001-pc04.exe.part"));
        // The script was read, never run.
        QVERIFY(!QFileInfo::exists(ran));
    }

    void noticesAndLateness() {
        Exam exam;
        SettableClock clock;
        const QDateTime login(QDate(2025, 1, 6), QTime(9, 0));
        clock.set(login);
        const NoticeValues values{"2301001",  "张伟", "计科2301",         "1001",
                                  "10.0.0.5", "pc01", "00-1A-2B-3C-4D-5E"};
        writeFile(exam.server() + "/1001/2301001-pc01.txt",
                  NoticeFile::encode(NoticeFile::lines(NoticeKind::Login, values, clock)));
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
        const NoticeValues other{"2301003",  "王芳", "计科2301",         "1001",
                                 "10.0.0.6", "pc02", "00-1A-2B-3C-4D-5F"};
        writeFile(exam.server() + "/1001/2301003-pc02.txt",
                  NoticeFile::encode(NoticeFile::lines(NoticeKind::Login, other, clock)));
        setModified(exam.hand("2301003", "pc02", "1001", AllRight), login.addSecs(29 * 60));

        const CollectResult r = exam.collect();
        QVERIFY2(r.problems.isEmpty(), qPrintable(r.problems.join(u'\n')));
        const StudentResult* late = student(r, "2301001");
        QCOMPARE(late->lastLogin, login);
        QVERIFY(late->late);
        QVERIFY(!student(r, "2301003")->late);
        QCOMPARE(late->notices.size(), 2);
        QCOMPARE(student(r, "2301002")->notices.size(), 1);
        const auto& usb = r.inventory.notices[late->notices.last()];
        QCOMPARE(usb.headline, QStringLiteral("该机器使用了移动设备！"));
        QCOMPARE(usb.values.value("MAC地址"), QStringLiteral("00-1A-2B-3C-4D-5E"));

        const QString html = QString::fromUtf8(readAll(exam.out() + "/report.html"));
        QVERIFY(html.contains("<h3>Handed in late</h3><ul><li>2301001 张伟"));
        QVERIFY(html.contains("2301001 张伟: removable device on pc01"));
        QVERIFY(html.contains("2301002 李娜: second number on one paper on pc01"));
    }

    // The client shuffles rows and options; with withheld keys the database
    // holds no key at all, and marking still finds every answer.
    void withheldKeysShuffledPaper() {
        QByteArray description = Description;
        description.replace(R"("options": {)", R"("options": {"keys": "withheld", )");
        Exam exam(description);
        QCOMPARE(countRows(exam.layout, "单选题", "答案 IS NOT NULL OR 答案值 IS NOT NULL"), 0);
        QCOMPARE(countRows(exam.layout, "任选题", "答案 IS NOT NULL OR 答案值 IS NOT NULL"), 0);

        exam.hand("2301001", "pc01", "1001", {}, [](Database& db) {
            // Rows in reverse, options rotated by one place (A's text to B, …).
            for (const QString table : {"单选题", "任选题"}) {
                db.exec(QStringLiteral("UPDATE \"%1\" SET ID = 100 - rowid").arg(table));
                db.exec(QStringLiteral("CREATE TABLE backup AS SELECT * FROM \"%1\" ORDER BY ID")
                            .arg(table));
                db.exec(QStringLiteral("DELETE FROM \"%1\"").arg(table));
                db.exec(QStringLiteral("INSERT INTO \"%1\" SELECT * FROM backup").arg(table));
                db.exec(QStringLiteral("DROP TABLE backup"));
                db.exec(
                    QStringLiteral("UPDATE \"%1\" SET A = D, B = A, C = B, D = C WHERE E IS NULL")
                        .arg(table));
                db.exec(QStringLiteral("UPDATE \"%1\" SET A = E, B = A, C = B, D = C, E = D "
                                       "WHERE E IS NOT NULL")
                            .arg(table));
            }
            // The right texts, now under other letters.
            db.exec(QStringLiteral("UPDATE 单选题 SET 回答 = 'C' WHERE 题干 = '1 + 1 = ?'"));
            db.exec(QStringLiteral("UPDATE 单选题 SET 回答 = 'D' WHERE 题干 = '首都?'"));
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
        QCOMPARE(student(r, "2301001")->marks.total, 14.0);
        QCOMPARE(student(r, "2301002")->marks.byTable.value("单选题"), 2.0);
    }

    // An output folder that cannot be made stops the run before any archive
    // is unpacked: nothing lands in, or is cleared from, the folder it runs in.
    void unwritableOutputFolderLeavesOtherFoldersAlone() {
        Exam exam;
        exam.hand("2301001", "pc01", "1001", AllRight);
        writeFile(exam.out(), "a file where the output folder should be");
        const QString here = exam.env.path() + "/invigilator";
        writeFile(here + "/keep.txt", "kept");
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
        tool.start(qEnvironmentVariable("LUMORA_BINARY_DIR") +
                       "/tools/lumora-collect/lumora-collect",
                   {server, exam.descriptionFile(), exam.out()});
        QVERIFY(tool.waitForFinished(60000));
        const QString err = QString::fromUtf8(tool.readAllStandardError());
        QCOMPARE(tool.exitCode(), message.isEmpty() ? 0 : 1);
        QVERIFY2(err.contains(message), qPrintable(err));
        // Quiet without a terminal.
        QVERIFY(!err.contains("ETA"));
        // The report is written whatever failed.
        QVERIFY(QFileInfo::exists(exam.out() + "/report.html"));
        QVERIFY(readAll(exam.out() + "/scores.csv").startsWith("\xEF\xBB\xBF"));
        // Without a description the archive is still checked and listed.
        if (!goodDescription)
            QVERIFY(readAll(exam.out() + "/scores.csv").contains("2301001"));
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

QTEST_MAIN(TestCollect)
#include "tst_collect.moc"
