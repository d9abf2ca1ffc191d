/*
 * Checks the paper builder, which turns a JSON description of an exam into an encrypted database
 * and material files under a program folder. It is driven both in-process through
 * paper::buildPaper and through the lumora-paper command-line tool. Each test function and data
 * row gets a fresh TestEnv from init, builds a paper with the fixture's buildPaper or with
 * buildError here, then reopens the database to check tables, columns, stored values and files.
 * Data-driven rows pair a description with the expected start of the error message, and most
 * refusal rows also check that the program folder is left empty. Lab papers get stricter checks
 * than papers built for tests, and the tool tests compare exit codes and stderr in two locales.
 */
#include "exam_db/database.h"
#include "lumora-paper/paper_builder.h"
#include "platform/run_time_error.h"
#include "platform/settings.h"
#include "support/paper_fixture.h"
#include "support/test_env.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>

#include <sys/stat.h>

using namespace lumora;
using namespace lumora::test;

namespace {

// The values of one column in row order, NULL written as "null".
QString columnValues(const ExamLayout& layout, const QString& table, const QString& column) {
    // Opens a fresh connection on each call, so a check can run while the test holds its own.
    // ORDER BY rowid lists rows in the order they were stored, for example the two ExamInfo rows 甲
    // then 乙.
    auto db = openPaper(layout);
    // Table and column are spliced in as double-quoted identifiers, so names made of CJK
    // characters work. The names come only from this file's literals, and the empty list binds no
    // parameters.
    Database::Statement st(
        *db, QStringLiteral("SELECT \"%1\" FROM \"%2\" ORDER BY rowid").arg(column, table), {});
    QStringList values;
    // A NULL cell becomes the word "null", so questionIds can expect "null,7,null" for rows whose
    // ID was left empty.
    while (st.step())
        values << (st.column(0).isNull() ? QStringLiteral("null") : st.column(0).toString());
    // One comma-joined string lets QCOMPARE print the whole column when it differs.
    return values.join(QLatin1Char(','));
}

QStringList columnNames(Database& db, const QString& table) {
    Database::Statement st(db, QStringLiteral("PRAGMA table_info(\"%1\")").arg(table), {});
    QStringList names;
    while (st.step())
        names << st.column(1).toString();
    return names;
}

void writeFile(const QString& path, const QByteArray& bytes) {
    // Parent folders are made first so a test can write nested paths such as stems/cut.png into a
    // fresh environment.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

void writePicture(const QString& path, int w, int h) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    // A solid-filled RGB32 image saves as a small valid PNG whose width and height tests read
    // back, for example 30x40 for the poster background.
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(path, "PNG"));
}

// Builds with the library directly; returns the error message, or an empty
// string when the paper was built.
QString buildError(const TestEnv& env, const QByteArray& description, bool labPaper = false) {
    // Mirrors a plain build. The key comes from the settings, so changing the database/key setting
    // takes effect. Relative file names in the description are resolved against env.path(), where
    // the tests write their sources.
    paper::BuildSettings s;
    s.key = settings::databaseKey();
    s.sourceDir = env.path();
    // With labPaper set, the lab checks exercised by labPaperRefusals apply; without it, the same
    // descriptions may build.
    s.labPaper = labPaper;
    try {
        // Nothing is returned on success; the paper is only written into env.programFolder().
        paper::buildPaper(description, env.programFolder(), s);
    } catch (const paper::PaperError& e) {
        // Only PaperError is turned into a message; any other exception leaves the test function.
        return e.message();
    }
    // An empty string means the paper was built; labPaperRefusals uses this to tell success from
    // refusal.
    return QString();
}

// The binary is found through LUMORA_BINARY_DIR. The tool tests first check that it is executable,
// so a missing build reports this path.
QString toolPath() {
    return qEnvironmentVariable("LUMORA_BINARY_DIR") +
           QStringLiteral("/tools/lumora-paper/lumora-paper");
}

// One question of each type plus a second true/false one, so the QuestionStyle counts come out as
// 1,1,1,2,1,1,1,1. 学号 is a JSON number to test conversion to text, and hex "00" yields a one-byte
// screenshot.
const QByteArray EveryType = R"({
  "单选题": [{"题干": "q", "A": "a", "B": "b", "C": "c", "D": "d", "答案": "C"}],
  "任选题": [{"题干": "q", "A": "a", "B": "b", "C": "c", "答案": "AB"}],
  "填空题": [{"题干": "q", "空个数": 2}],
  "判断题": [{"题干": "q"}, {"题干": "r"}],
  "简答题": [{"题干": "q"}],
  "OFFICE操作题": [{"题干": "q"}],
  "程序设计题": [{"题干": "q", "要图片": true, "结果图片": {"hex": "00"}}],
  "设计操作题": [{"题干": "q", "素材文件夹名": "data"}],
  "StuInfo": [{"学号": 2301001, "姓名": "张伟", "教学班号": "1001"}]
})";

} // namespace

// Each private slot is a test, and QtTest calls init and cleanup around every data row. As a
// result every build writes into its own TestEnv, and no folder carries over from one row to the
// next.
class TestPaperBuilder : public QObject {
    Q_OBJECT
    std::unique_ptr<TestEnv> env;

private Q_SLOTS:
    // A new environment, with an empty program folder, for each test function and each data row.
    void init() { env = std::make_unique<TestEnv>(); }
    // Resetting destroys the environment before the next row starts.
    void cleanup() { env.reset(); }

    // The expected columns are in declaration order and are compared as one joined string, so an
    // added, dropped or reordered column fails the row.
    void everyTableWithItsColumns_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("columns");
        QTest::newRow("ExamInfo")
            << "ExamInfo"
            << "SeverIp,考试日期,DanWei,CourseName,CourseStyle,XueQi,ChangCi,时长,"
               "结束否,累计时间";
        QTest::newRow("QuestionStyle") << "QuestionStyle"
                                       << "题型名称,数量,可用";
        QTest::newRow("StuInfo") << "StuInfo"
                                 << "学号,姓名,班名,教学班号";
        QTest::newRow("LoginInfo") << "LoginInfo"
                                   << "学号,姓名,班名,教学班号,进入时间,LocalIP,LocalHost,LocalMAC";
        QTest::newRow("单选题") << "单选题"
                                << "ID,题干,有题图,题图,A,B,C,D,E,答案,答案值,回答,标记";
        QTest::newRow("任选题") << "任选题"
                                << "ID,题干,有题图,题图,A,B,C,D,E,答案,答案值,回答,标记";
        QTest::newRow("判断题") << "判断题"
                                << "ID,题干,有题图,题图,回答,标记";
        QTest::newRow("填空题")
            << "填空题"
            << "ID,题干,有题图,题图,标记,空个数,空1回答,空2回答,空3回答,空4回答,空5回答";
        QTest::newRow("简答题") << "简答题"
                                << "ID,题干,回答";
        QTest::newRow("OFFICE操作题") << "OFFICE操作题"
                                      << "ID,题干,样例名,素材名";
        QTest::newRow("程序设计题") << "程序设计题"
                                    << "ID,题干,样例名,回答,要图片,结果图片,要文件,结果文件名";
        QTest::newRow("设计操作题") << "设计操作题"
                                    << "ID,题干,样例名,素材文件夹名,结果文件名";
    }

    // Even an empty description gives every table the client reads.
    void everyTableWithItsColumns() {
        QFETCH(QString, table);
        QFETCH(QString, columns);
        // "{}" gives no questions, yet every table in the data rows must exist with all its
        // columns.
        const ExamLayout layout = buildPaper(*env, "{}");
        auto db = openPaper(layout);
        QCOMPARE(columnNames(*db, table).join(QLatin1Char(',')), columns);
    }

    void databaseIsEncryptedWithTheKeySetting() {
        // The key setting is changed before the build, so passing shows that the build reads the
        // setting.
        env->setSetting(QStringLiteral("database/key"), QStringLiteral("Another-Key"));
        const ExamLayout layout = buildPaper(*env, EveryType);
        // The database always lands at dbf/ExamStuDB.db under the program folder.
        QCOMPARE(layout.databaseFile(), env->programFolder() + QStringLiteral("/dbf/ExamStuDB.db"));

        QFile raw(layout.databaseFile());
        QVERIFY(raw.open(QIODevice::ReadOnly));
        const QByteArray bytes = raw.readAll();
        // A plain SQLite file begins with "SQLite format 3". The header's absence, and the absence
        // of the student's name as UTF-8 bytes, show the content is not stored in the clear.
        QVERIFY(!bytes.startsWith("SQLite format 3"));
        QVERIFY(!bytes.contains(QStringLiteral("张伟").toUtf8()));

        // number stays 0 if opening with the wrong key does not throw, and the comparison below
        // then fails.
        int number = 0;
        try {
            // A key other than the one set must be refused with DbCannotOpen, not opened as an
            // empty database.
            Database::open(layout.databaseFile(), "qvn4718");
        } catch (const RunTimeError& e) {
            number = e.number();
        }
        QCOMPARE(number, int(RunTimeError::DbCannotOpen));
        // The right key opens the file and finds the single EveryType student.
        auto db = Database::open(layout.databaseFile(), "Another-Key");
        QCOMPARE(countRows(*db, QStringLiteral("StuInfo")), 1);
    }

    void rowsAndDefaults() {
        const ExamLayout layout = buildPaper(*env, withKeys(EveryType));
        auto db = openPaper(layout);

        // Keys asked for: the key letter also gives its position; nothing
        // answered yet.
        QCOMPARE(countRows(*db, QStringLiteral("单选题"),
                           QStringLiteral("答案='C' AND 答案值=3 AND 有题图=0 AND E IS NULL AND "
                                          "回答 IS NULL AND 标记 IS NULL")),
                 1);
        // The multiple-choice key AB leaves 答案值 NULL, while the single-choice key C stores its
        // position 3 (A counts as 1).
        QCOMPARE(countRows(*db, QStringLiteral("任选题"), QStringLiteral("答案值 IS NULL")), 1);
        // Truth values as integers 0/1; a one-byte screenshot stays one byte.
        QCOMPARE(db->scalar(QStringLiteral("SELECT typeof(要图片)||要图片||typeof(要文件)||要文件||"
                                           "typeof(结果图片)||length(结果图片) FROM 程序设计题"))
                     .toString(),
                 QStringLiteral("integer1integer0blob1"));
        // A number given for a text column is stored as its text.
        QCOMPARE(db->scalar(QStringLiteral("SELECT typeof(学号)||学号||'|'||班名 FROM StuInfo"))
                     .toString(),
                 QStringLiteral("text2301001|"));

        // EveryType gives no ExamInfo, yet exactly one row of defaults is written.
        QCOMPARE(countRows(*db, QStringLiteral("ExamInfo")), 1);
        // In SQLite, || yields NULL if any operand is NULL, so a full joined string shows that
        // none of these defaults is NULL. The same holds above, where "text2301001|" shows 班名 is
        // empty text rather than NULL.
        QCOMPARE(db->scalar(QStringLiteral(
                                "SELECT SeverIp||'|'||CourseStyle||'|'||ChangCi||'|'||时长||'|'||"
                                "结束否||'|'||累计时间 FROM ExamInfo"))
                     .toString(),
                 QStringLiteral("127.0.0.1|QiTa|1|60|F|0"));
        // Only the "yyyy-MM-dd hh:mm:ss" shape of the default 考试日期 is checked, because its value
        // depends on when the build ran.
        QVERIFY(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$)"))
                    .match(db->scalar(QStringLiteral("SELECT 考试日期 FROM ExamInfo")).toString())
                    .hasMatch());

        // One QuestionStyle row per type, counted from the questions given.
        QCOMPARE(columnValues(layout, QStringLiteral("QuestionStyle"), QStringLiteral("题型名称")),
                 QStringLiteral(
                     "单选题,任选题,填空题,判断题,简答题,OFFICE操作题,程序设计题,设计操作题"));
        // 数量 counts the rows given for each type, so the two 判断题 give 2.
        QCOMPARE(columnValues(layout, QStringLiteral("QuestionStyle"), QStringLiteral("数量")),
                 QStringLiteral("1,1,1,2,1,1,1,1"));
        // 可用 is 1 for each type that has questions; oddValuesAndLeftOutParts shows 0 for the types
        // without any.
        QCOMPARE(columnValues(layout, QStringLiteral("QuestionStyle"), QStringLiteral("可用")),
                 QStringLiteral("1,1,1,1,1,1,1,1"));
        // A fresh paper holds no logins.
        QCOMPARE(countRows(*db, QStringLiteral("LoginInfo")), 0);
        // A backup table appears only when a test adds one, as oddValuesAndLeftOutParts does
        // through its callback.
        QVERIFY(!db->tableExists(QStringLiteral("backup")));
    }

    // Three short-answer rows, the middle one with ID 7. By default the others stay NULL; "zero"
    // writes 0; "numbered" uses the row's 1-based position, so the third row gets 3, not 2. An
    // explicit ID always wins, even null under "numbered".
    void questionIds_data() {
        QTest::addColumn<QByteArray>("description");
        QTest::addColumn<QString>("ids");
        const QByteArray three =
            R"("简答题": [{"题干": "a"}, {"题干": "b", "ID": 7}, {"题干": "c"}])";
        QTest::newRow("default: shuffled at first opening") << "{" + three + "}"
                                                            << "null,7,null";
        QTest::newRow("zero") << R"({"options": {"ids": "zero"}, )" + three + "}"
                              << "0,7,0";
        QTest::newRow("numbered") << R"({"options": {"ids": "numbered"}, )" + three + "}"
                                  << "1,7,3";
        QTest::newRow("explicit null wins")
            << QByteArray(
                   R"({"options": {"ids": "numbered"}, "简答题": [{"题干": "a", "ID": null}]})")
            << "null";
    }

    void questionIds() {
        QFETCH(QByteArray, description);
        QFETCH(QString, ids);
        const ExamLayout layout = buildPaper(*env, description);
        QCOMPARE(columnValues(layout, QStringLiteral("简答题"), QStringLiteral("ID")), ids);
    }

    // Odd papers the client must cope with can be described too.
    void oddValuesAndLeftOutParts() {
        // ExamInfo as a list gives one row per entry. QuestionStyle as an object, keyed by type,
        // overrides single fields. The callback receives the built Database and adds a table the
        // builder itself leaves out.
        const ExamLayout layout = buildPaper(
            *env, R"({
          "ExamInfo": [{"SeverIp": null, "XueQi": "甲"}, {"SeverIp": "10.0.0.9", "XueQi": "乙"}],
          "QuestionStyle": {"填空题": {"可用": null}, "单选题": {"数量": 7}},
          "填空题": [{"题干": "x", "空个数": 1}],
          "omit": ["LoginInfo", "单选题.答案值", "ushow.bat"]
        })",
            [](Database& db) { db.exec(QStringLiteral("CREATE TABLE backup (ID INTEGER)")); });
        // An explicit null SeverIp stays NULL instead of taking the default seen in
        // rowsAndDefaults.
        QCOMPARE(columnValues(layout, QStringLiteral("ExamInfo"), QStringLiteral("SeverIp")),
                 QStringLiteral("null,10.0.0.9"));
        QCOMPARE(columnValues(layout, QStringLiteral("ExamInfo"), QStringLiteral("XueQi")),
                 QStringLiteral("甲,乙"));
        // 单选题 gets 7 although it has no questions, because an explicit value wins over the count.
        // 填空题 is counted as 1 from its row, and the rest are 0.
        QCOMPARE(columnValues(layout, QStringLiteral("QuestionStyle"), QStringLiteral("数量")),
                 QStringLiteral("7,0,1,0,0,0,0,0"));
        // Types without questions are 0, while the explicit null for 填空题 stays NULL even though
        // that type has a question.
        QCOMPARE(columnValues(layout, QStringLiteral("QuestionStyle"), QStringLiteral("可用")),
                 QStringLiteral("0,0,null,0,0,0,0,0"));
        auto db = openPaper(layout);
        // An omit entry that names a table drops the table. Table.Column drops only that column,
        // and a file name such as ushow.bat drops that file.
        QVERIFY(!db->tableExists(QStringLiteral("LoginInfo")));
        QVERIFY(!columnNames(*db, QStringLiteral("单选题")).contains(QStringLiteral("答案值")));
        QVERIFY(columnNames(*db, QStringLiteral("单选题")).contains(QStringLiteral("答案")));
        QVERIFY(db->tableExists(QStringLiteral("backup")));
        // Only the unlock batch was omitted, so the lock batch is still written.
        QVERIFY(QFile::exists(layout.lockBatch()));
        QVERIFY(!QFile::exists(layout.unlockBatch()));
    }

    // Each message is the expected start of the error (malformed uses startsWith). It names the
    // field as Table[row].column, with rows counted from 1.
    void malformed_data() {
        QTest::addColumn<QByteArray>("description");
        QTest::addColumn<QString>("message");
        // Four valid options that many rows share, so each row varies only in what it tests.
        const QByteArray abcd = R"("A": "1", "B": "2", "C": "3", "D": "4")";

        // The key must be one of the question's own option letters.
        QTest::newRow("single choice key outside the options")
            << R"({"单选题": [{"题干": "q", )" + abcd + R"(, "答案": "F"}]})"
            << "单选题[1].答案: must be one of A-D";
        // The allowed range follows each question's options: the second question adds E, so the
        // range is A-E, and lower-case e is still refused. The message names row [2].
        QTest::newRow("lower-case key of a five-option question")
            << R"({"单选题": [{"题干": "q", )" + abcd + R"(, "答案": "A"}, {"题干": "r", )" + abcd +
                   R"(, "E": "5", "答案": "e"}]})"
            << "单选题[2].答案: must be one of A-E";
        // A single-choice question needs every option up to D, even though its key is B.
        QTest::newRow("option missing")
            << QByteArray(
                   R"({"单选题": [{"题干": "q", "B": "2", "C": "3", "D": "4", "答案": "B"}]})")
            << "单选题[1].A: missing";
        // A row needs either a text stem or a picture stem.
        QTest::newRow("no stem") << QByteArray(R"({"判断题": [{"回答": 1}]})")
                                 << "判断题[1]: needs 题干 or 题图";
        // Letters must be ascending, so "CA" is refused where "AC" would be taken.
        QTest::newRow("multiple choice letters out of order")
            << QByteArray(
                   R"({"任选题": [{"题干": "q", "A": "1", "B": "2", "C": "3", "答案": "CA"}]})")
            << "任选题[1].答案: must be letters of A-C in order";
        // Options must be contiguous: E without D is refused.
        QTest::newRow("multiple choice E without D")
            << QByteArray(
                   R"({"任选题": [{"题干": "q", "A": "1", "B": "2", "C": "3", "E": "5", "答案": "A"}]})")
            << "任选题[1].E: needs D";
        // 空个数 runs from 0 to 5, matching the five 空N回答 columns.
        QTest::newRow("too many blanks")
            << QByteArray(R"({"填空题": [{"题干": "q", "空个数": 6}]})")
            << "填空题[1].空个数: must be 0 to 5";
        // Any key that is not a column of the table is refused, which catches misspelt column
        // names.
        QTest::newRow("unknown column") << QByteArray(R"({"简答题": [{"题干": "q", "答按": "x"}]})")
                                        << "简答题[1].答按: not a column of 简答题";
        // A JSON true is not accepted where text is expected; no conversion is made.
        QTest::newRow("text expected")
            << QByteArray(R"({"简答题": [{"题干": true}]})") << "简答题[1].题干: must be text";
        QTest::newRow("result file name needed")
            << QByteArray(R"({"程序设计题": [{"题干": "q", "要文件": true}]})")
            << "程序设计题[1].结果文件名: missing";
        // Truth fields take JSON true or false only; strings such as "yes" are refused.
        QTest::newRow("truth value")
            << QByteArray(R"({"程序设计题": [{"题干": "q", "要图片": "yes"}]})")
            << "程序设计题[1].要图片: must be true or false";
        // "0" has an odd number of digits; the two-digit "00" in EveryType is accepted.
        QTest::newRow("bad hex")
            << QByteArray(R"({"程序设计题": [{"题干": "q", "结果图片": {"hex": "0"}}]})")
            << "程序设计题[1].结果图片.hex: must be pairs of hex digits";
        // ExamInfo given as a single object produces messages without a row index.
        QTest::newRow("minutes as text") << QByteArray(R"({"ExamInfo": {"时长": "30分钟"}})")
                                         << "ExamInfo.时长: must be a whole number";
        // Points must be above 0, so 0 is refused; labPaperRefusals refuses -1 the same way.
        QTest::newRow("points not above 0")
            << R"({"单选题": [{"题干": "q", )" + abcd + R"(, "答案": "A", "分值": 0}]})"
            << "单选题[1].分值: must be a number above 0";
        QTest::newRow("true/false key")
            << QByteArray(R"({"判断题": [{"题干": "q", "答案": "对"}]})")
            << "判断题[1].答案: must be true or false";
        // The key needs one entry per blank: 2 blanks require a list of 2.
        QTest::newRow("fill-in key for each blank")
            << QByteArray(R"({"填空题": [{"题干": "q", "空个数": 2, "答案": ["a"]}]})")
            << "填空题[1].答案: must be a list of 2 entries";
        // Each blank's entry is a list of accepted answers, and an empty list is refused.
        QTest::newRow("fill-in key empty")
            << QByteArray(R"({"填空题": [{"题干": "q", "空个数": 1, "答案": [[]]}]})")
            << "填空题[1].答案[1]: must name at least one accepted answer";
        // options.keys takes only the two words named in the message.
        QTest::newRow("keys option") << QByteArray(R"({"options": {"keys": "hidden"}})")
                                     << "options.keys: must be \"included\" or \"withheld\"";
        // Points may be set only for objective types, so 简答题 is refused.
        QTest::newRow("points of a practical type")
            << QByteArray(R"({"options": {"points": {"简答题": 2}}})")
            << "options.points.简答题: not an objective question type";
        // The second ExamInfo row is the one checked, hence [2]; text that is not a date and time
        // is refused.
        QTest::newRow("date") << QByteArray(R"({"ExamInfo": [{}, {"考试日期": "明天"}]})")
                              << "ExamInfo[2].考试日期: must be a date and time";
        // A repeated 学号 is reported at the later row, together with the index of the first.
        QTest::newRow("student twice")
            << QByteArray(R"({"StuInfo": [{"学号": "2301001", "姓名": "a", "教学班号": "1"},
                                 {"学号": "2301002", "姓名": "b", "教学班号": "1"},
                                 {"学号": "2301001", "姓名": "c", "教学班号": "2"}]})")
            << "StuInfo[3].学号: 2301001 is already StuInfo[1]";
        // 教学班号 is required for every student, lab paper or not.
        QTest::newRow("student without class")
            << QByteArray(R"({"StuInfo": [{"学号": "2301001", "姓名": "a"}]})")
            << "StuInfo[1].教学班号: missing";
        QTest::newRow("JSON syntax")
            << QByteArray("{\n  \"简答题\": [{\"题干\": \"q\"},]\n}") << "line 2, column";
        // Top-level keys must be known ones, so a shortened type name is refused.
        QTest::newRow("unknown key") << QByteArray(R"({"单选": []})") << "unknown key '单选'";
        // A type's questions must come as a list, even when there is only one.
        QTest::newRow("questions not a list")
            << QByteArray(R"({"简答题": {"题干": "q"}})") << "简答题: must be a list";
        // An OFFICE 素材名 is looked up under data/ among the paper's files.
        QTest::newRow("material not in the paper")
            << QByteArray(R"({"OFFICE操作题": [{"题干": "q", "素材名": "a.docx"}]})")
            << "OFFICE操作题[1].素材名: file 'data/a.docx' is not in the paper";
        // The file exists, but its text content under a .png name is not a picture.
        QTest::newRow("sample not a picture")
            << QByteArray(
                   R"({"OFFICE操作题": [{"题干": "q", "样例名": "s.png"}], "files": {"data/s.png": "text"}})")
            << "OFFICE操作题[1].样例名: 'data/s.png' is not a picture";
        // A 设计操作题 样例名 is looked up inside its 素材文件夹名. The valid picture at data/s.png does not
        // count, and the message names data/p/s.png.
        QTest::newRow("design sample looked for in its folder")
            << QByteArray(
                   R"({"设计操作题": [{"题干": "q", "素材文件夹名": "data/p", "样例名": "s.png"}],
                             "files": {"data/s.png": {"image": [2, 2]}, "data/p/x.txt": "x"}})")
            << "设计操作题[1].样例名: file 'data/p/s.png' is not in the paper";
        // The material folder must be among the paper's files.
        QTest::newRow("material folder missing")
            << QByteArray(R"({"设计操作题": [{"题干": "q", "素材文件夹名": "data/poster"}]})")
            << "设计操作题[1].素材文件夹名: folder 'data/poster' is not in the paper";
        // An img src is resolved against the source folder and must exist there.
        QTest::newRow("stem picture missing")
            << R"({"单选题": [{"题图": {"html": "<img src='nope.png'>"}, )" + abcd +
                   R"(, "答案": "A"}]})"
            << "单选题[1].题图: picture 'nope.png' not found";
        // Only local files can be embedded; a URL with a scheme is refused.
        QTest::newRow("remote stem picture")
            << R"({"单选题": [{"题图": {"html": "<img src='http://example.org/a.png'>"}, )" + abcd +
                   R"(, "答案": "A"}]})"
            << "单选题[1].题图: picture 'http://example.org/a.png' is not a local file";
        // The second question carries the cut PNG written in malformed, so the message names row
        // [2].
        QTest::newRow("stem picture cut short")
            << R"({"单选题": [{"题干": "q", )" + abcd +
                   R"(, "答案": "A"}, {"题图": {"html": "<img src='stems/cut.png'>"}, )" + abcd +
                   R"(, "答案": "A"}]})"
            << "单选题[2].题图: picture 'stems/cut.png' cannot be read";
        // A text file with a .png name cannot be read as a picture.
        QTest::newRow("text named like a stem picture")
            << R"({"单选题": [{"题图": {"html": "<img src='stems/note.png'>"}, )" + abcd +
                   R"(, "答案": "A"}]})"
            << "单选题[1].题图: picture 'stems/note.png' cannot be read";
        // gbk.html, written in malformed, holds bytes that are not valid UTF-8 and is refused for
        // that reason.
        QTest::newRow("stem file not UTF-8")
            << R"({"单选题": [{"题图": "stems/gbk.html", )" + abcd + R"(, "答案": "A"}]})"
            << "单选题[1].题图: 'stems/gbk.html' is not UTF-8 text";
        // A path whose .. parts climb above the paper folder is refused.
        QTest::newRow("file outside the paper")
            << QByteArray(R"({"files": {"data/../../x": "x"}})")
            << "files[\"data/../../x\"]: must be a path inside the paper folder";
        // The database's own file name cannot be used for material.
        QTest::newRow("database name taken")
            << QByteArray(R"({"files": {"ExamStuDB.db": "x"}})")
            << "files[\"ExamStuDB.db\"]: is the exam database's own name";
        // omit entries are indexed from 1 and checked against the real columns.
        QTest::newRow("omit unknown column")
            << QByteArray(R"({"omit": ["单选题.Foo"]})") << "omit[1]: 单选题 has no column Foo";
        // A left-out table cannot also be given rows.
        QTest::newRow("rows of a left-out table")
            << QByteArray(R"({"omit": ["简答题"], "简答题": [{"题干": "q"}]})")
            << "简答题: the table is left out (omit) but has rows";
        // A left-out column cannot also be given a value.
        QTest::newRow("value for a left-out column")
            << QByteArray(R"({"omit": ["简答题.回答"], "简答题": [{"题干": "q", "回答": "a"}]})")
            << "简答题[1].回答: the column is left out (omit)";
        // QuestionStyle keys must be type names.
        QTest::newRow("question type misspelt")
            << QByteArray(R"({"QuestionStyle": {"单选": {"可用": true}}})")
            << "QuestionStyle.单选: not a question type";
        // Student and class numbers name folders on the workstation and the server.
        const auto roster = [](const QByteArray& number, const QByteArray& cls) {
            // The first student is fixed and valid and the second varies, so every error names
            // StuInfo[2]. number and cls are spliced in raw, so each row supplies its own JSON
            // quoting.
            return R"({"StuInfo": [{"学号": "2301001", "姓名": "a", "教学班号": "A1"}, {"学号": )" +
                   number + R"(, "姓名": "b", "教学班号": )" + cls + "}]}";
        };
        // Student and class numbers may not contain blanks.
        QTest::newRow("number with a blank")
            << roster(R"("2301 002")", R"("A1")") << "StuInfo[2].学号: '2301 002' contains a blank";
        // In the C++ literal, "\\" is one backslash, so the message reads "/ or \".
        QTest::newRow("number with a slash")
            << roster(R"("23/01")", R"("A1")") << "StuInfo[2].学号: '23/01' contains / or \\";
        // JSON "A\\1" decodes to A\1, one backslash.
        QTest::newRow("class with a backslash") << roster(R"("2301002")", R"("A\\1")")
                                                << "StuInfo[2].教学班号: 'A\\1' contains / or \\";
        // ".." would leave its folder and is refused as a folder name.
        QTest::newRow("class leaving its folder")
            << roster(R"("2301002")", R"("..")")
            << "StuInfo[2].教学班号: '..' cannot name a folder";
        // JSON \t decodes to a tab, a control character.
        QTest::newRow("class with a tab")
            << roster(R"("2301002")", R"("A\t1")") << "StuInfo[2].教学班号: contains a control";
        // A trailing JSON \n decodes to a line break, which is also a control character.
        QTest::newRow("number with a line break")
            << roster(R"("2301002\n")", R"("A1")") << "StuInfo[2].学号: contains a control";
        // 30 ASCII bytes plus twelve CJK characters of 3 UTF-8 bytes each make 30+36 = 66 bytes,
        // so the limit counts bytes, not characters.
        QTest::newRow("class over 64 bytes")
            << roster(R"("2301002")", '"' + QByteArray(30, 'x') + "班级班级班级班级班级班级\"")
            << "StuInfo[2].教学班号: '" + QString(30, 'x') +
                   "班级班级班级班级班级班级' is 66 bytes long; at most 64";
        // options.ids accepts only the three words used in questionIds_data.
        QTest::newRow("ids option") << QByteArray(R"({"options": {"ids": "random"}})")
                                    << "options.ids: must be \"null\", \"zero\" or \"numbered\"";
    }

    // A malformed description names the field and the question, and leaves
    // nothing behind in the program folder.
    void malformed() {
        // The description and message come from malformed_data; every row is built without the lab
        // flag.
        QFETCH(QByteArray, description);
        QFETCH(QString, message);
        // Stem sources the rows may name: a PNG cut off after its header,
        // text with a picture's name, and HTML saved as GBK ("看图").
        QImage picture(16, 16, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        QByteArray png;
        QBuffer buffer(&png);
        // The PNG is saved into memory so it can be cut to a chosen length.
        QVERIFY(buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "PNG"));
        // A PNG begins with an 8-byte signature and a 25-byte IHDR chunk, so keeping 40 bytes
        // keeps the header and loses the pixel data.
        writeFile(env->path() + QStringLiteral("/stems/cut.png"), png.left(40));
        writeFile(env->path() + QStringLiteral("/stems/note.png"), "just a note");
        writeFile(env->path() + QStringLiteral("/stems/gbk.html"), "<p>\xbf\xb4\xcd\xbc</p>");
        // All rows share these three stem files, and only some rows name them.
        const QString error = buildError(*env, description);
        // startsWith lets messages add detail after the expected prefix; on failure the actual
        // error is printed.
        QVERIFY2(error.startsWith(message), qPrintable(error));
        // Hidden entries are listed too, so a hidden temporary folder left behind would fail the
        // row.
        QCOMPARE(QDir(env->programFolder())
                     .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());
    }

    // Covers each form a files entry can take, checked on the written copies.
    void filesLandInThePaper() {
        writePicture(env->path() + QStringLiteral("/mat/poster/bg.png"), 30, 40);
        // A hidden file inside a copied folder must be copied as well.
        writeFile(env->path() + QStringLiteral("/mat/poster/.keep"), "hidden");
        writeFile(env->path() + QStringLiteral("/mat/doc.txt"), "材料");
        // Material from a read-only medium.
        QFile(env->path() + QStringLiteral("/mat/doc.txt")).setPermissions(QFileDevice::ReadOwner);
        // A files value can be text to write, {"from"} to copy a file or folder, {"image": [w, h]}
        // for a generated picture, {"folder": true} for an empty folder, or {"hex"}, which allows
        // spaces between byte pairs.
        const ExamLayout layout = buildPaper(*env, R"({
          "files": {"data/notes.txt": "第一行", "data/poster": {"from": "mat/poster"},
                    "data/s.png": {"image": [12, 34]}, "data/empty": {"folder": true},
                    "data/one.bin": {"hex": "00 ff"}, "data/report.txt": {"from": "mat/doc.txt"}},
          "OFFICE操作题": [{"题干": "t", "素材名": " report.txt ", "样例名": "s.png"}],
          "设计操作题": [{"题干": "d", "素材文件夹名": "data/poster", "样例名": "bg.png"}]
        })");
        // Names are appended directly below, so dataPath must end with a separator.
        const QString data = layout.dataPath();
        // An unreadable file yields "<missing>", so a failed comparison shows what was absent.
        const auto read = [](const QString& path) {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
        };
        QCOMPARE(QString::fromUtf8(read(data + QStringLiteral("notes.txt"))),
                 QStringLiteral("第一行"));
        QCOMPARE(QString::fromUtf8(read(data + QStringLiteral("report.txt"))),
                 QStringLiteral("材料"));
        // The copy is writable although its source was read-only for its owner.
        QVERIFY(QFile(data + QStringLiteral("report.txt")).permissions() & QFileDevice::WriteOwner);
        // The explicit length keeps both bytes, because the literal starts with NUL: "00 ff" gives
        // 0x00 then 0xff.
        QCOMPARE(read(data + QStringLiteral("one.bin")), QByteArray("\x00\xff", 2));
        QCOMPARE(read(data + QStringLiteral("poster/.keep")), QByteArray("hidden"));
        // The copied poster keeps its 30x40 size; it is also the 设计操作题 sample, found inside
        // data/poster.
        QCOMPARE(QImage(data + QStringLiteral("poster/bg.png")).size(), QSize(30, 40));
        QCOMPARE(QImage(data + QStringLiteral("s.png")).size(), QSize(12, 34));
        // A {"folder": true} entry gives an empty directory.
        QVERIFY(QFileInfo(data + QStringLiteral("empty")).isDir());
        // Names are stored as written; the client trims them.
        QCOMPARE(queryValue(layout, QStringLiteral("SELECT 素材名 FROM OFFICE操作题")).toString(),
                 QStringLiteral(" report.txt "));
        // Nothing of the build is left beside the paper.
        QCOMPARE(QDir(env->programFolder())
                     .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{QStringLiteral("dbf")});
    }

    // With checkFiles off, a missing 素材名 or 样例名 is stored without a check. The data folder is
    // still made, and no placeholder file appears in it.
    void missingFilesAllowedWhenChecksAreOff() {
        const ExamLayout layout = buildPaper(*env, R"({"options": {"checkFiles": false},
          "OFFICE操作题": [{"题干": "q", "素材名": "gone.docx", "样例名": "gone.png"}]})");
        QVERIFY(QFileInfo(layout.dataPath()).isDir());
        QVERIFY(!QFile::exists(layout.dataPath() + QStringLiteral("gone.docx")));
        QCOMPARE(countRows(layout, QStringLiteral("OFFICE操作题")), 1);
    }

    // Two ways to give 题图: a string path to an HTML file, whose img src is relative to that file's
    // folder, or inline html, whose src is relative to the source folder.
    void richStem_data() {
        QTest::addColumn<QByteArray>("stem");
        QTest::newRow("HTML file, picture beside it") << QByteArray(R"("stems/stem.html")");
        QTest::newRow("inline HTML")
            << QByteArray(R"({"html": "<p>看图</p><img src='stems/pic.png'>"})");
    }

    // The stored stem shows its picture without any file beside it.
    void richStem() {
        QFETCH(QByteArray, stem);
        // The single 7x5 picture both rows refer to.
        writePicture(env->path() + QStringLiteral("/stems/pic.png"), 7, 5);
        writeFile(env->path() + QStringLiteral("/stems/stem.html"),
                  QStringLiteral("<p>看图</p><p><img src=\"pic.png\" width=\"7\"></p>").toUtf8());
        const ExamLayout layout =
            buildPaper(*env, R"({"单选题": [{"题图": )" + stem +
                                 R"(, "A": "1", "B": "2", "C": "3", "D": "4", "答案": "A"}]})");
        // 题图 is stored as a blob and 有题图 is set to 1. Because || with NULL yields NULL, the
        // trailing '|' shows that 题干 is empty text rather than NULL.
        QCOMPARE(
            queryValue(layout, QStringLiteral("SELECT typeof(题图)||有题图||'|'||题干 FROM 单选题"))
                .toString(),
            QStringLiteral("blob1|"));
        const QByteArray html =
            queryValue(layout, QStringLiteral("SELECT 题图 FROM 单选题")).toByteArray();
        // The file name is gone from the stored HTML, since the picture is embedded.
        QVERIFY(!html.contains("pic.png"));

        // The stored HTML is parsed the way a Qt text viewer would show it.
        QTextDocument doc;
        doc.setHtml(QString::fromUtf8(html));
        QVERIFY(doc.toPlainText().contains(QStringLiteral("看图")));
        QStringList sources;
        // Collects the name of every image fragment in every block.
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it)
                if (it.fragment().charFormat().isImageFormat())
                    sources << it.fragment().charFormat().toImageFormat().name();
        // Exactly one picture, the single img of each stem.
        QCOMPARE(sources.size(), 1);
        // The picture is embedded as a base64 PNG data URL.
        QVERIFY(sources[0].startsWith(QLatin1String("data:image/png;base64,")));
        // QTextDocument can decode data URLs as resources. The result may hold a QImage or a
        // QPixmap, hence the fallback below.
        const QVariant picture = doc.resource(QTextDocument::ImageResource, QUrl(sources[0]));
        QImage image = picture.value<QImage>();
        if (image.isNull())
            image = picture.value<QPixmap>().toImage();
        // The decoded picture keeps its 7x5 size.
        QCOMPARE(image.size(), QSize(7, 5));
    }

    // Building again into the same program folder is refused with "already exists", and the first
    // paper still holds its one 简答题 row.
    void existingPaperIsNeverTouched() {
        const ExamLayout layout = buildPaper(*env, EveryType);
        const QString error = buildError(*env, R"({"简答题": [{"题干": "x"}, {"题干": "y"}]})");
        QVERIFY2(error.contains(QLatin1String("already exists")), qPrintable(error));
        QCOMPARE(countRows(layout, QStringLiteral("简答题")), 1);
    }

    // A paper for a lab must be one the client can use: each refusal names
    // the field and the row, and nothing is left in the program folder.
    void labPaperRefusals_data() {
        QTest::addColumn<QByteArray>("description");
        QTest::addColumn<QString>("message"); // empty: built
        // A lab paper has questions; `json` is the rest of the description.
        const auto lab = [](const QByteArray& json) {
            // json.mid(1) drops the leading '{', so lab(R"({"ExamInfo": ...})") becomes {"判断题":
            // [{"题干": "q"}], "ExamInfo": ...}. The argument must therefore start with '{'.
            return R"({"判断题": [{"题干": "q"}], )" + json.mid(1);
        };
        // 时长 30 and one valid student, with the row's student second, so errors name StuInfo[2].
        const auto roster = [&lab](const char* student) {
            return lab(QByteArray(R"({"ExamInfo": {"时长": 30}, "StuInfo": [)"
                                  R"({"学号": "2301001", "姓名": "张伟", "教学班号": "1001"}, )") +
                       student + "]}");
        };
        // A fully valid second student, with a 班名, builds.
        QTest::newRow("usable") << roster(R"({"学号": "2301002", "姓名": "李娜", "班名": "计科二班",
                                    "教学班号": "1002"})")
                                << QString();
        // A lab 学号 must consist of digits only, so an empty one is refused as well.
        QTest::newRow("blank 学号") << roster(R"({"学号": "", "姓名": "李娜", "教学班号": "1002"})")
                                    << "StuInfo[2].学号: '' must be digits only";
        QTest::newRow("学号 with letters")
            << roster(R"({"学号": "23A01", "姓名": "李娜", "教学班号": "1002"})")
            << "StuInfo[2].学号: '23A01' must be digits only";
        // A blank 教学班号 is refused only for lab papers; the non-lab rebuild in labPaperRefusals
        // must succeed.
        QTest::newRow("blank 教学班号")
            << roster(R"({"学号": "2301002", "姓名": "李娜", "教学班号": ""})")
            << "StuInfo[2].教学班号: must not be blank";
        // Class numbers and class names must be writable in GBK.
        QTest::newRow("class number outside GBK")
            << roster(R"({"学号": "2301002", "姓名": "李娜", "教学班号": "한국1"})")
            << "StuInfo[2].教学班号: '한국1' cannot be written in GBK";
        QTest::newRow("class name outside GBK")
            << roster(R"({"学号": "2301002", "姓名": "李娜", "班名": "计科😀", "教学班号": "1002"})")
            << "StuInfo[2].班名: '计科😀' cannot be written in GBK";
        // 时长 must lie from 1 to 1440 minutes, and 1440 = 24 x 60.
        QTest::newRow("0 minutes") << lab(R"({"ExamInfo": {"时长": 0}})")
                                   << "ExamInfo.时长: must be whole minutes from 1 to 1440";
        QTest::newRow("more than a day") << lab(R"({"ExamInfo": {"时长": 1441}})")
                                         << "ExamInfo.时长: must be whole minutes from 1 to 1440";
        // The upper bound itself builds.
        QTest::newRow("a whole day") << lab(R"({"ExamInfo": {"时长": 1440}})") << QString();
        // This row is not wrapped by lab: its only question list is empty.
        QTest::newRow("no questions") << QByteArray(R"({"ExamInfo": {"时长": 30}, "简答题": []})")
                                      << "the paper has no questions";
        // 累计时间 counts the seconds already used: the stop window would come
        // at once, or never.
        QTest::newRow("time used negative")
            << lab(R"({"ExamInfo": {"时长": 60, "累计时间": -100}})")
            << "ExamInfo.累计时间: must be seconds from 0 to 3600 (时长 x 60)";
        // With 时长 60, the bound is 60 x 60 = 3600 seconds. 3660 is one minute past it, while 3600
        // itself builds.
        QTest::newRow("time used past the end")
            << lab(R"({"ExamInfo": {"时长": 60, "累计时间": 3660}})")
            << "ExamInfo.累计时间: must be seconds from 0 to 3600";
        // A very large value is refused by the same range check.
        QTest::newRow("time used a billion")
            << lab(R"({"ExamInfo": {"时长": 60, "累计时间": 1000000000}})")
            << "ExamInfo.累计时间: must be seconds from 0 to 3600";
        QTest::newRow("time used up to the end")
            << lab(R"({"ExamInfo": {"时长": 60, "累计时间": 3600}})") << QString();
        // Dates outside the allowed span are refused, and the value is echoed in the message.
        QTest::newRow("exam in year 9999")
            << lab(R"({"ExamInfo": {"时长": 60, "考试日期": "9999-01-06 09:00:00"}})")
            << "ExamInfo.考试日期: 9999-01-06 09:00:00 is outside 2000-01-01 to 2099-12-31";
        // A date given without a time is echoed with 00:00:00, so it is read as midnight.
        QTest::newRow("login in year 0001")
            << lab(R"({"LoginInfo": [{"进入时间": "0001-01-01"}]})")
            << "LoginInfo[1].进入时间: 0001-01-01 00:00:00 is outside 2000-01-01 to 2099-12-31";
        // The last second of the allowed span builds.
        QTest::newRow("last day of the range")
            << lab(R"({"ExamInfo": {"时长": 60, "考试日期": "2099-12-31 23:59:59"}})") << QString();
        // Stems a window lays out without stalling.
        QTest::newRow("stem over 64 KB")
            << "{\"简答题\": [{\"题干\": \"" + QByteArray(64 * 1024 + 1, 'x') + "\"}]}"
            << "简答题[1].题干: 65 KB of text; at most 64 KB";
        // Exactly 64 x 1024 bytes builds, while 65537 bytes are reported as 65 KB, so sizes are
        // rounded up. With no 时长 given, a lab build still succeeds.
        QTest::newRow("stem of 64 KB")
            << "{\"简答题\": [{\"题干\": \"" + QByteArray(64 * 1024, 'x') + "\"}]}" << QString();
        // Options are limited like stems: 70 x 1024 bytes give 70 KB.
        QTest::newRow("option over 64 KB")
            << "{\"单选题\": [{\"题干\": \"q\", \"A\": \"a\", \"B\": \"b\", \"C\": \"c\", \"D\": "
               "\"" +
                   QByteArray(70 * 1024, 'x') + "\", \"答案\": \"A\"}]}"
            << "单选题[1].D: 70 KB of text; at most 64 KB";
        // 8 << 20 = 8388608 bytes plus the 7 bytes of <p></p> is just past 8192 KB, and rounding
        // up reports 8193. The limit counts embedded pictures as well.
        QTest::newRow("rich stem over 8 MB")
            << "{\"判断题\": [{\"题图\": {\"html\": \"<p>" + QByteArray(8 << 20, 'x') + "</p>\"}}]}"
            << "判断题[1].题图: 8193 KB with its pictures; at most 8192 KB";
        // Result file names must be plain names without folder parts.
        QTest::newRow("result file in another folder")
            << QByteArray(
                   R"({"程序设计题": [{"题干": "p", "要文件": true, "结果文件名": "../a.c"}]})")
            << "程序设计题[1].结果文件名: '../a.c' must be a plain file name";
        // Blanks are trimmed first, so "  " is reported as ''.
        QTest::newRow("result file blank")
            << QByteArray(R"({"程序设计题": [{"题干": "p", "要文件": true, "结果文件名": "  "}]})")
            << "程序设计题[1].结果文件名: '' must be a plain file name";
        // The material folder is supplied, so only 结果文件名 is refused.
        QTest::newRow("design result with a backslash")
            << QByteArray(
                   R"({"设计操作题": [{"题干": "d", "素材文件夹名": "data/m", "结果文件名": "a\b.png"}],
                            "files": {"data/m": {"folder": true}}})")
            << "设计操作题[1].结果文件名: 'a\b.png' must be a plain file name";
        // Surrounding spaces are trimmed, as the client trims them, so " a.c " builds.
        QTest::newRow("result file trimmed as the client does")
            << QByteArray(
                   R"({"程序设计题": [{"题干": "p", "要文件": true, "结果文件名": " a.c "}]})")
            << QString();
        // A negative score is refused the same way as 0.
        QTest::newRow("points negative")
            << QByteArray(R"({"判断题": [{"题干": "q", "答案": true, "分值": -1}]})")
            << "判断题[1].分值: must be a number above 0";
        // {"file": path} takes an absolute path. /dev/zero is refused because it is not a regular
        // file.
        QTest::newRow("picture from /dev/zero")
            << QByteArray(
                   R"({"单选题": [{"题图": {"file": "/dev/zero"}, "A": "a", "B": "b", "C": "c",
                            "D": "d", "答案": "A"}]})")
            << "单选题[1].题图: cannot read '/dev/zero' (not a regular file)";
        // %1 is filled with the environment path in labPaperRefusals.
        QTest::newRow("material from a FIFO")
            << lab(R"({"files": {"data/a.docx": {"from": "fifo"}}})")
            << "files[\"data/a.docx\"]: cannot read '%1/fifo' (not a regular file)";
        // The check reaches into a copied folder and finds the FIFO inside it.
        QTest::newRow("FIFO in a material folder")
            << lab(R"({"files": {"data": {"from": "material"}}})")
            << "files[\"data\"]: cannot read '%1/material/fifo' (not a regular file)";
        // A link could carry any file of the office's machine to every workstation.
        QTest::newRow("link in a material folder")
            << lab(R"({"files": {"data": {"from": "links"}}})")
            << "files[\"data\"]: cannot read '%1/links/shadow' (a symbolic link)";
        // A link to a folder is refused too, not followed.
        QTest::newRow("link to a folder in a material folder")
            << lab(R"({"files": {"data": {"from": "folderLinks"}}})")
            << "files[\"data\"]: cannot read '%1/folderLinks/etc' (a symbolic link)";
        // A link named directly as the source is refused, just as one inside a folder is.
        QTest::newRow("material named by a link")
            << lab(R"({"files": {"data/a.txt": {"from": "links/shadow"}}})")
            << "files[\"data/a.txt\"]: cannot read '%1/links/shadow' (a symbolic link)";
        // A folder link named directly is refused.
        QTest::newRow("material folder named by a link")
            << lab(R"({"files": {"data/m": {"from": "folderLinks/etc"}}})")
            << "files[\"data/m\"]: cannot read '%1/folderLinks/etc' (a symbolic link)";
        // An img src that points at a link is refused.
        QTest::newRow("stem picture by a link")
            << QByteArray(R"({"判断题": [{"题图": {"html": "<img src='links/shadow'>"}}]})")
            << "判断题[1].题图: cannot read '%1/links/shadow' (a symbolic link)";
        // An img src that points at a FIFO is refused.
        QTest::newRow("picture in a stem from a FIFO")
            << QByteArray(R"({"判断题": [{"题图": {"html": "<img src='fifo'>"}}]})")
            << "判断题[1].题图: cannot read '%1/fifo' (not a regular file)";
    }

    void labPaperRefusals() {
        QFETCH(QByteArray, description);
        QFETCH(QString, message);
        // Both FIFOs are made fresh for each row. Removing any old path first keeps mkfifo, which
        // returns 0 on success, from failing.
        for (const QString& fifo : {env->path() + "/fifo", env->path() + "/material/fifo"}) {
            QDir().mkpath(QFileInfo(fifo).absolutePath());
            QFile::remove(fifo);
            QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
        }
        // Links to a file and a folder outside the material folders.
        writeFile(env->path() + "/secret/shadow", "root:x:0:");
        QDir().mkpath(env->path() + "/links");
        QDir().mkpath(env->path() + "/folderLinks");
        // QFile::link makes symbolic links here: one to a file and one to a folder.
        QFile::link(env->path() + "/secret/shadow", env->path() + "/links/shadow");
        QFile::link(env->path() + "/secret", env->path() + "/folderLinks/etc");
        // Every row is built as a lab paper.
        const QString error = buildError(*env, description, true);
        // An empty message marks a row that must build.
        if (message.isEmpty()) {
            QVERIFY2(error.isEmpty(), qPrintable(error));
            return;
        }
        // arg fills %1 with the environment path; messages without %1 are left as they are.
        QVERIFY2(error.startsWith(message.arg(env->path())), qPrintable(error));
        // Nothing written, no temporary folder left behind.
        QCOMPARE(QDir(env->programFolder())
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
        // Papers of odd shape for tests are still built: only a lab's are refused.
        if (message.contains(QRegularExpression("学号|教学班号|班名|时长|结果文件名|outside|KB|"
                                                "no questions")))
            QVERIFY2(buildError(*env, description).isEmpty(), qPrintable(message));
    }

    // The stand-in batch files leave a line in the root folder and nothing in the paper.
    void batchFilesOnlyLog_data() {
        // Each row names a batch file in dbf and the exact log line it must write.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("line");
        QTest::newRow("ustp.bat") << "ustp.bat"
                                  << "ustp.bat: removable storage blocked";
        QTest::newRow("ushow.bat") << "ushow.bat"
                                   << "ushow.bat: removable storage freed";
    }

    void batchFilesOnlyLog() {
        QFETCH(QString, file);
        QFETCH(QString, line);
        // Even an empty description writes both batch files into dbf.
        const ExamLayout layout = buildPaper(*env, "{}");
        // The listing taken before the run shows that the script adds nothing to dbf.
        const QStringList before =
            QDir(layout.dbfPath()).entryList(QDir::AllEntries | QDir::Hidden);
        // dbfPath ends with a separator, so the file name is appended directly. The script runs
        // under /bin/sh and must exit with 0.
        QCOMPARE(QProcess::execute(QStringLiteral("/bin/sh"), {layout.dbfPath() + file}), 0);
        // The log sits in env->root(), outside the program folder.
        QFile log(env->root() + QStringLiteral("/usb-guard.log"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(log.readAll());
        // The pattern is anchored at both ends: the whole log is one timestamp, a space, the
        // expected text and a newline. A second line or a missing newline fails.
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d ") +
                                    QRegularExpression::escape(line) + QStringLiteral("\n$"))
                     .match(text)
                     .hasMatch(),
                 qPrintable(text));
        // dbf lists the same entries, hidden ones included, as before the run.
        QCOMPARE(QDir(layout.dbfPath()).entryList(QDir::AllEntries | QDir::Hidden), before);
    }

    void commandLineBuildsTheDemoPaper() {
        // The demo description is taken from the source tree through LUMORA_SOURCE_DIR.
        const QString demo = qEnvironmentVariable("LUMORA_SOURCE_DIR") +
                             QStringLiteral("/examples/demo-paper/paper.json");
        // Fails early with the path if the tool was not built.
        QVERIFY2(QFileInfo(toolPath()).isExecutable(), qPrintable(toolPath()));
        QProcess tool;
        tool.start(toolPath(), {QStringLiteral("build"), demo, env->programFolder()});
        // The build gets at most 60 seconds.
        QVERIFY(tool.waitForFinished(60000));
        // On failure the tool's stderr is shown.
        QVERIFY2(tool.exitCode() == 0, tool.readAllStandardError().constData());

        // The layout is derived from the same folder that was passed to the tool.
        const ExamLayout layout = ExamLayout::forProgramFolder(env->programFolder());
        auto db = openPaper(layout);
        QCOMPARE(
            db->scalar(QStringLiteral("SELECT SeverIp||'|'||时长||'|'||CourseStyle FROM ExamInfo"))
                .toString(),
            QStringLiteral("127.0.0.1|30|QiTa"));
        // Every type, two or three questions each, all enabled.
        QCOMPARE(countRows(*db, QStringLiteral("QuestionStyle"),
                           QStringLiteral("可用=1 AND 数量 BETWEEN 2 AND 3")),
                 8);
        // Each type's row count must equal its QuestionStyle 数量, which ties the counts to the
        // rows.
        for (const QString& type :
             {QStringLiteral("单选题"), QStringLiteral("任选题"), QStringLiteral("填空题"),
              QStringLiteral("判断题"), QStringLiteral("简答题"), QStringLiteral("OFFICE操作题"),
              QStringLiteral("程序设计题"), QStringLiteral("设计操作题")})
            QCOMPARE(countRows(*db, type),
                     db->scalar(QStringLiteral("SELECT 数量 FROM QuestionStyle WHERE 题型名称=?"),
                                {type})
                         .toInt());
        // Exactly one single-choice question carries a non-empty picture stem.
        QCOMPARE(
            countRows(*db, QStringLiteral("单选题"), QStringLiteral("有题图=1 AND length(题图)>0")),
            1);
        // The roster spans two teaching classes.
        QCOMPARE(db->scalar(QStringLiteral("SELECT count(DISTINCT 教学班号) FROM StuInfo")).toInt(),
                 2);
        // Seven [0-9] classes match exactly seven digits, so no 学号 of any other form is allowed.
        QCOMPARE(countRows(*db, QStringLiteral("StuInfo"),
                           QStringLiteral("学号 NOT GLOB '[0-9][0-9][0-9][0-9][0-9][0-9][0-9]'")),
                 0);
        // Two 程序设计题 rows are left with a NULL ID.
        QCOMPARE(countRows(*db, QStringLiteral("程序设计题"), QStringLiteral("ID IS NULL")), 2);
    }

    // A lab paper without students builds, and the office is told.
    void commandLineWarnsOfAnEmptyRoster() {
        // One question and no StuInfo, so the roster is empty.
        writeFile(env->path() + QStringLiteral("/p.json"), R"({"判断题": [{"题干": "q"}]})");
        QProcess tool;
        // C.UTF-8 makes the tool write its English messages.
        tool.setProcessEnvironment(localeEnvironment(QStringLiteral("C.UTF-8")));
        tool.start(toolPath(), {QStringLiteral("build"), env->path() + QStringLiteral("/p.json"),
                                env->programFolder()});
        QVERIFY(tool.waitForFinished(60000));
        const QString err = QString::fromUtf8(tool.readAllStandardError());
        QVERIFY2(tool.exitCode() == 0, qPrintable(err));
        // The warning opens stderr, yet the exit code is 0 and the database is written.
        QVERIFY2(err.startsWith("lumora-paper: warning: StuInfo: no students"), qPrintable(err));
        QVERIFY(QFile::exists(env->programFolder() + QStringLiteral("/dbf/ExamStuDB.db")));
        // With a roster, nothing to warn of.
        writeFile(env->path() + QStringLiteral("/q.json"),
                  R"({"判断题": [{"题干": "q"}],
                      "StuInfo": [{"学号": "2301001", "姓名": "张伟", "教学班号": "1001"}]})");
        // The second paper goes to a new folder, because a build into an existing paper is refused
        // (see existingPaperIsNeverTouched).
        tool.start(toolPath(), {QStringLiteral("build"), env->path() + QStringLiteral("/q.json"),
                                env->path() + QStringLiteral("/second")});
        QVERIFY(tool.waitForFinished(60000));
        QCOMPARE(tool.exitCode(), 0);
        // With a roster, stderr must be completely empty.
        QCOMPARE(tool.readAllStandardError(), QByteArray());
    }

    void commandLineErrors_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("description");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("lang");
        // Relative arguments are resolved against the working directory that commandLineErrors
        // sets.
        const QStringList build{QStringLiteral("build"), QStringLiteral("bad.json"),
                                QStringLiteral("exam")};
        // A blank 教学班号 is refused only by the lab checks (see labPaperRefusals).
        const QByteArray noClass(
            R"({"StuInfo": [{"学号": "2301001", "姓名": "张伟", "教学班号": ""}]})");
        QTest::newRow("malformed")
            << build
            << QByteArray(
                   R"({"单选题": [{"题干": "q", "A": "1", "B": "2", "C": "3", "D": "4", "答案": "F"}]})")
            << 1 << "lumora-paper: bad.json: 单选题[1].答案: must be one of A-D"
            << "C.UTF-8";
        // This refusal shows that the tool builds with the lab checks on.
        QTest::newRow("not for a lab")
            << build << noClass << 1
            << "lumora-paper: bad.json: StuInfo[1].教学班号: must not be blank"
            << "C.UTF-8";
        // none.json is never written, so only the message prefix is checked.
        QTest::newRow("missing description")
            << QStringList{QStringLiteral("build"), QStringLiteral("none.json"),
                           QStringLiteral("exam")}
            << QByteArray() << 1 << "lumora-paper: cannot read"
            << "C.UTF-8";
        // An unknown command exits with 2 and prints usage, while build failures exit with 1.
        QTest::newRow("usage") << QStringList{QStringLiteral("make")} << QByteArray() << 2
                               << "usage: lumora-paper build PAPER.json OUTDIR"
                               << "C.UTF-8";
        // In a Chinese locale the tool speaks Chinese; field names stay as written.
        QTest::newRow("not for a lab, Chinese")
            << build << noClass << 1 << "lumora-paper: bad.json: StuInfo[1].教学班号: 不能为空"
            << "zh_CN.UTF-8";
        // The Chinese usage line uses a full-width colon.
        QTest::newRow("usage, Chinese") << QStringList{QStringLiteral("make")} << QByteArray() << 2
                                        << "用法：lumora-paper build PAPER.json OUTDIR"
                                        << "zh_CN.UTF-8";
    }

    void commandLineErrors() {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, description);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QFETCH(QString, lang);
        // An empty description writes no file, as the missing-file and usage rows need.
        if (!description.isEmpty())
            writeFile(env->path() + QStringLiteral("/bad.json"), description);
        QVERIFY2(QFileInfo(toolPath()).isExecutable(), qPrintable(toolPath()));
        QProcess tool;
        // Relative paths such as bad.json are resolved inside env->path().
        tool.setWorkingDirectory(env->path());
        // The locale from the row selects the message language.
        tool.setProcessEnvironment(localeEnvironment(lang));
        tool.start(toolPath(), args);
        QVERIFY(tool.waitForFinished(60000));
        // A crash fails here, before the exit codes are compared.
        QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
        QCOMPARE(tool.exitCode(), exitCode);
        const QString err = QString::fromUtf8(tool.readAllStandardError());
        QVERIFY2(err.startsWith(message), qPrintable(err));
        // A failed run leaves no dbf folder in the program folder.
        QVERIFY(!QFile::exists(env->programFolder() + QStringLiteral("/dbf")));
    }
};

// QTEST_MAIN creates the application and runs every private slot. The moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestPaperBuilder)
#include "tst_paper_builder.moc"
