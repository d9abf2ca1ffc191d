/*
 * Checks what building a LoginWindow does at start-up: reading the first ExamInfo row and the
 * question types into the session and the form, stamping the exam date, removing leftovers in the
 * data and root folders, and holding the paper open with a lock. Each test builds a paper from the
 * JSON Paper in a TestEnv, may edit it through buildPaper's callback, then builds the window and
 * inspects the session, named child widgets, captured message boxes and the database. The failure
 * cases expect one numbered message, a window that still opens and a file left as it was.
 * runSqlcipher acts as a second program working on the same file.
 */
#include "app/login_window.h"
#include "platform/application.h"
#include "platform/settings.h"
#include "platform/single_instance.h"
#include "platform/text_number.h"
#include "support/checks.h"
#include "support/ftp_server_fixture.h"
#include "support/other_user.h"
#include "support/paper_fixture.h"
#include "support/session_fixture.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <cstdio>
#include <sys/stat.h>

using namespace lumora;
using namespace lumora::test;

namespace {

// Padded text fields test trimming; there are three students in classes A1, A1 and B2, and 2 单选题,
// 1 填空题, 5 简答题 and 3 程序设计题, the counts readsExamParameters compares.
const QByteArray Paper = R"({
  "ExamInfo": {"SeverIp": "10.9.8.7", "DanWei": " 信息学院 ", "CourseName": " 计算机基础 ",
               "CourseStyle": "QiTa", "XueQi": " 2025春 ", "ChangCi": " 3 ", "时长": 90,
               "结束否": "F", "累计时间": 0},
  "StuInfo": [
    {"学号": "2301001", "姓名": "张伟", "班名": "计科1", "教学班号": "A1"},
    {"学号": "2301002", "姓名": "李娜", "班名": "计科1", "教学班号": "A1"},
    {"学号": "2302001", "姓名": "刘洋", "班名": "软工2", "教学班号": "B2"}
  ],
  "单选题": [{"题干": "q1", "A": "a", "B": "b", "C": "c", "D": "d", "答案": "A"},
             {"题干": "q2", "A": "a", "B": "b", "C": "c", "D": "d", "答案": "B"}],
  "填空题": [{"题干": "f", "空个数": 1}],
  "简答题": [{"题干": "s1"}, {"题干": "s2"}, {"题干": "s3"}, {"题干": "s4"}, {"题干": "s5"}],
  "程序设计题": [{"题干": "p", "结果文件名": "a.c"}, {"题干": "p", "结果文件名": "b.c"},
                 {"题干": "p", "结果文件名": "c.c"}]
})";

// Another program on the paper: the sqlcipher shell runs `sql` on it with
// the key of the settings and no busy wait.
struct OtherProgram {
    // Stays -1 when the shell did not start, did not finish within 60 seconds or did not exit
    // normally.
    int exitCode = -1;
    QString out;
    QString err;
};
OtherProgram runSqlcipher(const QString& databaseFile, const QString& sql) {
    QString key = QString::fromUtf8(settings::databaseKey());
    key.replace(u'\'', QStringLiteral("''"));
    QProcess p;
    p.start(QStringLiteral("sqlcipher"),
            {QStringLiteral("-bail"), QStringLiteral("-cmd"),
             QStringLiteral("PRAGMA key = '%1';").arg(key), databaseFile, sql});
    OtherProgram r;
    if (!p.waitForStarted() || !p.waitForFinished(60000))
        return r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsExamParameters() {
        TestEnv env;
        SessionFixture fx;
        fx.clock->set(QDateTime(QDate(2026, 6, 1), QTime(8, 30, 0)));
        const ExamLayout layout = buildPaper(env, Paper);
        LoginWindow w(env.programFolder(), false);
        ExamSession& s = fx.session();

        QVERIFY2(fx.dialogs->boxes.isEmpty(), qPrintable(fx.dialogs->texts().join('|')));
        // The title is 登录窗, twenty spaces, then the trimmed XueQi and ChangCi put around 第 and 场,
        // giving 2025春第3场.
        QCOMPARE(w.windowTitle(),
                 QStringLiteral("登录窗") + QString(20, ' ') + QStringLiteral("2025春第3场"));
        // DanWei and CourseName are trimmed and each put after a newline.
        QCOMPARE(child<QLabel>(w, "lblExamname")->text(), QStringLiteral("\n信息学院\n计算机基础"));
        QCOMPARE(s.ServerIP, QStringLiteral("10.9.8.7"));
        QCOMPARE(s.CourseStyle, QStringLiteral("QiTa"));
        QCOMPARE(s.ExamMinutes, QStringLiteral("90"));
        // AppPath ends in a slash, and DbfPath and DataPath are built on the program folder below
        // it.
        QCOMPARE(s.AppPath, env.programFolder() + '/');
        QCOMPARE(s.DbfPath, env.programFolder() + QStringLiteral("/dbf/"));
        QCOMPARE(s.DataPath, env.programFolder() + QStringLiteral("/dbf/data/"));
        QCOMPARE(s.ArchiveRoot, env.root());
        QCOMPARE(child<QLineEdit>(w, "txtserIP")->text(), QStringLiteral("10.9.8.7"));
        QCOMPARE(child<QLineEdit>(w, "txtlong")->text(), QStringLiteral("90"));
        QCOMPARE(child<QDateTimeEdit>(w, "DTPdate")->dateTime(),
                 QDateTime(QDate(2026, 6, 1), QTime(8, 30, 0)));

        // Classes in reverse order of reading, each followed by a comma.
        QCOMPARE(child<QLineEdit>(w, "txtfolderup")->text(), QStringLiteral("B2,A1,"));

        QCOMPARE(s.singleChoiceCount, qint16(2));
        QCOMPARE(s.fillInCount, qint16(1));
        QCOMPARE(s.multipleChoiceCount, qint16(0));
        QCOMPARE(s.shortAnswerCount, qint16(5));
        QCOMPARE(s.programmingCount, qint16(3));
        QCOMPARE(child<QLineEdit>(w, "txtnumdx")->text(), QStringLiteral("2"));
        QVERIFY(child<QCheckBox>(w, "Check1")->isChecked());
        QVERIFY(child<QCheckBox>(w, "Check4")->isChecked());
        // txtnumopt shows the practical total, 5 short-answer plus 3 programming questions = 8,
        // and Check3 is ticked because those types are enabled.
        QCOMPARE(child<QLineEdit>(w, "txtnumopt")->text(), QStringLiteral("8"));
        QVERIFY(child<QCheckBox>(w, "Check3")->isChecked());

        // Stamped with the start time.
        QCOMPARE(queryValue(layout, QStringLiteral("SELECT 考试日期 FROM ExamInfo")).toString(),
                 QStringLiteral("2026-06-01 08:30:00"));
        QCOMPARE(s.LocalMAC, fx.identity->mac);
        QCOMPARE(s.LocalHostName, fx.identity->host);
    }

    // A result file's copy cut off by a crash is removed at the next start,
    // and only such copies; a second copy starting leaves them to the first.
    void temporaryCopiesRemovedAtStart() {
        TestEnv env;
        SessionFixture fx;
        const ExamLayout layout = buildPaper(env, Paper);
        // leftover has the .<name>.lumora-<suffix> form of a cut-off copy of a.c; the .backup file
        // does not have it and must survive.
        const QString leftover = layout.dataPath() + QStringLiteral(".a.c.lumora-Xy12Zq");
        const QString mine = layout.dataPath() + QStringLiteral(".a.c.backup");
        for (const QString& path : {leftover, mine}) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("x");
        }
        {
            // A window told it is the second copy (true) must not remove anything, so the leftover
            // still exists after it is built and destroyed.
            LoginWindow second(env.programFolder(), true);
            QVERIFY(QFile::exists(leftover));
        }
        LoginWindow w(env.programFolder(), false);
        QVERIFY(!QFile::exists(leftover));
        QVERIFY(QFile::exists(mine));
    }

    // An upload cut off by a crash left its staging folder: start-up
    // removes it, and nothing else in the root folder.
    void leftStagingRemovedAtStart() {
        TestEnv env;
        SessionFixture fx;
        buildPaper(env, Paper);
        const QString root = env.root();
        // The test expects folders named for a student number that hold only that student's staged
        // files (a dbf copy, a partial or whole .exe) to go, while a folder that also holds other
        // files, such as 2301004 with notes.txt, is kept whole, as are files outside such folders.
        const QStringList staging{QStringLiteral("/2301001/2301001/dbf/ExamStuDB.db"),
                                  QStringLiteral("/2301001/2301001.exe.part"),
                                  QStringLiteral("/2301002/2301002.exe")};
        const QStringList kept{QStringLiteral("/StuLogin"), QStringLiteral("/photos/2301003.exe"),
                               QStringLiteral("/2301004/notes.txt"),
                               QStringLiteral("/2301004/2301004.exe")};
        for (const QString& file : staging + kept)
            QVERIFY(writeTestFile(root + file, "x"));
        LoginWindow w(env.programFolder(), false);
        QVERIFY(!QFileInfo::exists(root + QStringLiteral("/2301001")));
        QVERIFY(!QFileInfo::exists(root + QStringLiteral("/2301002")));
        for (const QString& file : kept)
            QVERIFY2(QFile::exists(root + file), qPrintable(file));
    }

    void noticeCoversLoginUntilRead() {
        TestEnv env;
        SessionFixture fx;
        buildPaper(env, Paper);
        LoginWindow w(env.programFolder(), false);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto* warn = child<QPlainTextEdit>(w, "txtWARN");
        QVERIFY(warn->isVisible());
        // The notice must cover the ID box until Command1 is clicked, and the window keeps the
        // login height of 316 meanwhile.
        QVERIFY(warn->geometry().contains(child<QLineEdit>(w, "txtID")->geometry()));
        QVERIFY(warn->toPlainText().startsWith(QStringLiteral("\n【提示】\n")));
        QVERIFY(warn->toPlainText().endsWith(QStringLiteral("均会记录在服务器！\n\n")));
        QCOMPARE(w.height(), 4750 / 15);
        QTest::mouseClick(child<QPushButton>(w, "Command1"), Qt::LeftButton);
        QVERIFY(!warn->isVisible());
        QVERIFY(!child<QPushButton>(w, "Command1")->isVisible());
        QVERIFY(child<QLineEdit>(w, "txtID")->isVisible());
    }

    // Only an address never set (Null, empty, all zeros) is replaced by this
    // machine's; host names and IPv6 addresses are kept as they are.
    void serverAddressDefaulted_data() {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("expected");
        QTest::newRow("null") << QVariant() << QStringLiteral("10.1.2.3");
        QTest::newRow("empty") << QVariant(QString()) << QStringLiteral("10.1.2.3");
        QTest::newRow("zero") << QVariant(QStringLiteral("0")) << QStringLiteral("10.1.2.3");
        QTest::newRow("zeros") << QVariant(QStringLiteral("0.0.0.0")) << QStringLiteral("10.1.2.3");
        QTest::newRow("blanks") << QVariant(QStringLiteral("  ")) << QStringLiteral("10.1.2.3");
        QTest::newRow("ipv6 zeros") << QVariant(QStringLiteral("::")) << QStringLiteral("10.1.2.3");
        QTest::newRow("address") << QVariant(QStringLiteral("192.168.1.5"))
                                 << QStringLiteral("192.168.1.5");
        QTest::newRow("host name")
            << QVariant(QStringLiteral("exam-server.lab")) << QStringLiteral("exam-server.lab");
        QTest::newRow("ipv6") << QVariant(QStringLiteral("fd00::5")) << QStringLiteral("fd00::5");
        // By leadingNumber's rule 0x-server gives 0, yet it is kept, so a zero leading number
        // alone does not mark an address as unset.
        QTest::newRow("leading zero host")
            << QVariant(QStringLiteral("0x-server")) << QStringLiteral("0x-server");
    }
    void serverAddressDefaulted() {
        QFETCH(QVariant, stored);
        QFETCH(QString, expected);
        TestEnv env;
        SessionFixture fx;
        const ExamLayout layout = buildPaper(env, Paper, [&](Database& db) {
            db.exec(QStringLiteral("UPDATE ExamInfo SET SeverIp=?"), {stored});
        });
        LoginWindow w(env.programFolder(), false);
        // The chosen address is used in the session, shown in txtserIP and written back to
        // ExamInfo.
        QCOMPARE(fx.session().ServerIP, expected);
        QCOMPARE(child<QLineEdit>(w, "txtserIP")->text(), expected);
        QCOMPARE(queryValue(layout, QStringLiteral("SELECT SeverIp FROM ExamInfo")).toString(),
                 expected);
    }

    void leadingNumber_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::newRow("dotted") << QStringLiteral("192.168.1.5") << 192.168;
        QTest::newRow("blank lead") << QStringLiteral("  7x") << 7.0;
        QTest::newRow("empty") << QString() << 0.0;
        QTest::newRow("letters") << QStringLiteral("abc") << 0.0;
        QTest::newRow("zero dot") << QStringLiteral("0.0.0.0") << 0.0;
    }
    void leadingNumber() {
        QFETCH(QString, text);
        QFETCH(double, value);
        QCOMPARE(lumora::leadingNumber(text), value);
    }

    void examDateRewrittenOnEveryStart() {
        TestEnv env;
        const ExamLayout layout = buildPaper(env, Paper);
        // A fresh SessionFixture for each start sets its own clock, and each start overwrites 考试日期
        // with that time as yyyy-MM-dd HH:mm:ss.
        for (const QDateTime& t : {QDateTime(QDate(2026, 1, 2), QTime(9, 0)),
                                   QDateTime(QDate(2026, 1, 3), QTime(14, 5, 6))}) {
            SessionFixture fx;
            fx.clock->set(t);
            LoginWindow w(env.programFolder(), false);
            QCOMPARE(queryValue(layout, QStringLiteral("SELECT 考试日期 FROM ExamInfo")).toString(),
                     t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        }
    }

    // Null counts as not enabled: the count is 0, the box cleared, the number still shown.
    void nullEnabledIsNotInPaper() {
        TestEnv env;
        SessionFixture fx;
        buildPaper(env, Paper, [](Database& db) {
            db.exec(QStringLiteral("UPDATE QuestionStyle SET 可用=NULL WHERE 题型名称 IN (?,?)"),
                    {QStringLiteral("填空题"), QStringLiteral("程序设计题")});
            // An extra enabled type with 9 questions is not added to the practical total:
            // txtnumopt stays at 8.
            db.exec(QStringLiteral("INSERT INTO QuestionStyle (题型名称,数量,可用) VALUES (?,?,?)"),
                    {QStringLiteral("其他"), 9, 1});
        });
        LoginWindow w(env.programFolder(), false);
        ExamSession& s = fx.session();
        QCOMPARE(s.fillInCount, qint16(0));
        QVERIFY(!child<QCheckBox>(w, "Check4")->isChecked());
        // txtnumtk still shows the stored count of 1 though fill-in questions are not in the
        // paper.
        QCOMPARE(child<QLineEdit>(w, "txtnumtk")->text(), QStringLiteral("1"));
        QCOMPARE(s.programmingCount, qint16(0));
        QCOMPARE(s.shortAnswerCount, qint16(5));
        QCOMPARE(child<QLineEdit>(w, "txtnumopt")->text(), QStringLiteral("8"));
        QVERIFY(child<QCheckBox>(w, "Check3")->isChecked());
    }

    void practicalBoxClearedWhenNoneEnabled() {
        TestEnv env;
        SessionFixture fx;
        buildPaper(env, Paper, [](Database& db) {
            // With both practical types disabled, Check3 is cleared while txtnumopt still shows
            // their total of 8.
            db.exec(QStringLiteral("UPDATE QuestionStyle SET 可用=0 WHERE 题型名称 IN (?,?)"),
                    {QStringLiteral("简答题"), QStringLiteral("程序设计题")});
        });
        LoginWindow w(env.programFolder(), false);
        QVERIFY(!child<QCheckBox>(w, "Check3")->isChecked());
        QCOMPARE(child<QLineEdit>(w, "txtnumopt")->text(), QStringLiteral("8"));
    }

    void onlyFirstExamInfoRow() {
        TestEnv env;
        SessionFixture fx;
        fx.clock->set(QDateTime(QDate(2026, 5, 5), QTime(10, 0)));
        // A second ExamInfo row with different values everywhere, to show that start-up reads and
        // writes only the first row.
        const ExamLayout layout = buildPaper(env, Paper, [](Database& db) {
            db.exec(QStringLiteral(
                "INSERT INTO ExamInfo (SeverIp,DanWei,CourseName,CourseStyle,XueQi,ChangCi,时长,"
                "结束否,累计时间,考试日期) VALUES ('0','x','y','JiChu','z','9',5,'T',0,'2000-01-01 "
                "00:00:00')"));
        });
        LoginWindow w(env.programFolder(), false);
        QCOMPARE(fx.session().CourseStyle, QStringLiteral("QiTa"));
        QCOMPARE(fx.session().ServerIP, QStringLiteral("10.9.8.7"));
        // Neither the address default (its SeverIp is 0) nor the date stamp reach the second row.
        QCOMPARE(queryValue(layout, QStringLiteral("SELECT SeverIp FROM ExamInfo ORDER BY rowid "
                                                   "DESC LIMIT 1"))
                     .toString(),
                 QStringLiteral("0"));
        QCOMPARE(queryValue(layout, QStringLiteral("SELECT 考试日期 FROM ExamInfo ORDER BY rowid "
                                                   "DESC LIMIT 1"))
                     .toString(),
                 QStringLiteral("2000-01-01 00:00:00"));
    }

    // A broken database: a message naming the file and the cause, the window
    // still opens with no questions, and the file is neither created nor changed.
    void unusableDatabase_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("number");
        QTest::newRow("missing") << QStringLiteral("missing") << QStringLiteral("3024");
        QTest::newRow("wrong key") << QStringLiteral("key") << QStringLiteral("3051");
        QTest::newRow("not a database") << QStringLiteral("garbage") << QStringLiteral("3051");
        QTest::newRow("locked") << QStringLiteral("locked") << QStringLiteral("3260");
        // Says that the file is empty, not that a table is missing.
        QTest::newRow("empty file") << QStringLiteral("empty") << QStringLiteral("3051");
    }
    void unusableDatabase() {
        QFETCH(QString, how);
        QFETCH(QString, number);
        TestEnv env;
        SessionFixture fx;
        const ExamLayout layout = buildPaper(env, Paper);
        // holder keeps a second connection in an exclusive transaction for the whole window build,
        // and it closes when the test ends.
        std::unique_ptr<Database> holder; // another user of the file
        if (how == QLatin1String("missing")) {
            QVERIFY(QFile::remove(layout.databaseFile()));
        } else if (how == QLatin1String("locked")) {
            // The client still waits before it gives up, only not for long.
            env.setSetting(QStringLiteral("database/busy_timeout_ms"), 100);
            holder = openPaper(layout);
            holder->exec(QStringLiteral("BEGIN EXCLUSIVE"));
        } else if (how == QLatin1String("empty")) {
            QFile f(layout.databaseFile());
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        } else if (how == QLatin1String("key")) {
            env.setSetting(QStringLiteral("database/key"), QStringLiteral("not-the-key"));
        } else {
            QFile f(layout.databaseFile());
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // 4096 bytes of x give a file whose content is not a database.
            f.write(QByteArray(4096, 'x'));
        }
        // The bytes before start-up; in the missing case nothing is read and before stays empty.
        QByteArray before;
        if (QFile f(layout.databaseFile()); f.open(QIODevice::ReadOnly))
            before = f.readAll();

        LoginWindow w(env.programFolder(), false);
        // Exactly one box, starting with the expected number and a space and naming the file; no
        // questions are loaded, the title has no exam suffix and the notice shows the 【警告】
        // heading.
        QCOMPARE(fx.dialogs->boxes.size(), 1);
        const QString text = fx.dialogs->lastText();
        QVERIFY2(text.startsWith(number + ' '), qPrintable(text));
        QVERIFY2(text.contains(layout.databaseFile()), qPrintable(text));
        if (how == QLatin1String("empty"))
            QVERIFY2(text.contains(QStringLiteral("是空的")), qPrintable(text));
        QCOMPARE(fx.session().singleChoiceCount, qint16(0));
        QCOMPARE(w.windowTitle(), QStringLiteral("登录窗"));
        QVERIFY(child<QPlainTextEdit>(w, "txtWARN")->toPlainText().contains("【警告】"));

        QFile f(layout.databaseFile());
        // A missing file must not be created by the attempt to open it; any other file must be
        // byte for byte as before.
        if (how == QLatin1String("missing")) {
            QVERIFY(!f.exists());
        } else {
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), before);
        }
    }

    void nullTextFieldStopsStartup() {
        TestEnv env;
        SessionFixture fx;
        buildPaper(env, Paper, [](Database& db) {
            db.exec(QStringLiteral("UPDATE ExamInfo SET DanWei=NULL"));
        });
        LoginWindow w(env.programFolder(), false);
        QCOMPARE(fx.dialogs->boxes.size(), 1);
        // The message starts with 94; ServerIP already holds the paper's address, while the
        // question counts read after the Null DanWei stay at 0.
        QVERIFY(fx.dialogs->lastText().startsWith(QStringLiteral("94 ")));
        QCOMPARE(fx.session().singleChoiceCount, qint16(0)); // later steps did not run
        QCOMPARE(fx.session().ServerIP, QStringLiteral("10.9.8.7"));
    }

    // A paper folder the client may not write: the write-protect message
    // with its cause, not "file missing". Root writes anywhere, so the
    // window runs in a child process as nobody.
    void paperFolderNotWritable() {
        // Null unless the test runs as root and the user nobody exists, in which case the test is
        // skipped.
        const passwd* nobody = otherUser();
        if (!nobody)
            QSKIP("needs root and the user nobody to run the window as another user");
        TestEnv env;
        const ExamLayout layout = buildPaper(env, Paper);
        // nobody may reach and read everything, write the database file and
        // the root folder, but not the paper folder.
        for (const QString& dir : {env.path(), env.programFolder(), layout.dbfPath()})
            QCOMPARE(::chmod(QFile::encodeName(dir).constData(), 0755), 0);
        QCOMPARE(::chmod(QFile::encodeName(layout.databaseFile()).constData(), 0666), 0);
        QCOMPARE(::chown(QFile::encodeName(env.root()).constData(), nobody->pw_uid, nobody->pw_gid),
                 0);
        QCOMPARE(::chmod(QFile::encodeName(env.path() + QStringLiteral("/lumora.conf")).constData(),
                         0644),
                 0);

        // runAsUser runs the lambda in a child process as nobody and gives back its result;
        // QCOMPARE cannot report from there, so the lambda prints the texts to stderr and returns
        // 0 only for the expected message.
        const int seen = runAsUser(*nobody, [&] {
            SessionFixture fx;
            LoginWindow w(env.programFolder(), false);
            const QString text = fx.dialogs->texts().join(u'|');
            std::fprintf(stderr, "the window showed: %s\n", qPrintable(text));
            // One box titled 提示 whose text starts with 磁盘写保护!, then a line beginning with 70, and
            // names the dbf folder.
            const bool ok = fx.dialogs->boxes.size() == 1 &&
                            fx.dialogs->boxes.first().title == QStringLiteral("提示") &&
                            text.startsWith(QStringLiteral("磁盘写保护!\n70 ")) &&
                            text.contains(layout.dbfPath());
            return ok ? 0 : 1;
        });
        QCOMPARE(seen, 0);
    }

    // The login window shows the Lumora icon in its picture place.
    void showsIcon() {
        TestEnv env;
        SessionFixture fx;
        buildPaper(env, Paper);
        LoginWindow w(env.programFolder(), false);
        const QPixmap picture = child<QLabel>(w, "Image1")->pixmap();
        QVERIFY(!picture.isNull());
        // The label's pixmap must equal the application icon drawn at the same size, compared as
        // images.
        QCOMPARE(picture.toImage(), applicationIcon().pixmap(picture.size()).toImage());
    }

    // The second copy is refused with the message; the first keeps its lock.
    void secondCopyRefused() {
        TestEnv env;
        SessionFixture fx;
        buildPaper(env, Paper);
        // first holds the lock in the runtime folder for the whole test, so second cannot get it
        // and the window is built as refused.
        const SingleInstance first(env.runtime());
        QVERIFY(first.acquired());
        const SingleInstance second(env.runtime());
        LoginWindow w(env.programFolder(), !second.acquired());
        QVERIFY(w.refused());
        QCOMPARE(fx.dialogs->texts(), QStringList{QStringLiteral("程序还在执行，请稍后再登陆 ！")});
        QCOMPARE(fx.dialogs->boxes.first().buttons, Dialogs::Buttons::Ok);
        QVERIFY(fx.session().ConnString.isEmpty());         // nothing was opened
        QVERIFY(!SingleInstance(env.runtime()).acquired()); // the first still holds the lock
    }

    // Start-up as main() runs it gives the paper to the client's one
    // connection: write-ahead log, exclusive lock, synchronous FULL. Another
    // program cannot write it meanwhile; once the client closes it, the
    // same program writes it and finds one file in rollback-journal mode.
    void paperHeldInWriteAheadLog() {
        TestEnv env;
        SessionFixture fx;
        const ExamLayout layout = buildPaper(env, Paper);
        const QString wal = layout.databaseFile() + QStringLiteral("-wal");
        const QString update = QStringLiteral("UPDATE ExamInfo SET 累计时间 = 4321;");
        {
            LoginWindow w(env.programFolder(), false);
            QCOMPARE(fx.dialogs->texts(), QStringList());
            // While the window lives, the shell's update fails with a non-zero exit and a locked
            // error, and the value read through queryValue is still 0.
            const OtherProgram other = runSqlcipher(layout.databaseFile(), update);
            QVERIFY2(other.exitCode > 0, qPrintable(other.out + other.err));
            QVERIFY2(other.err.contains(QStringLiteral("locked")), qPrintable(other.err));

            Database& db = fx.session().db();
            QCOMPARE(db.scalar(QStringLiteral("PRAGMA journal_mode")).toString(), "wal");
            QCOMPARE(db.scalar(QStringLiteral("PRAGMA locking_mode")).toString(), "exclusive");
            QCOMPARE(db.scalar(QStringLiteral("PRAGMA synchronous")).toInt(), 2); // FULL
            // The -wal file beside the database shows that the log is in use.
            QVERIFY(QFile::exists(wal));
            QCOMPARE(queryValue(layout, QStringLiteral("SELECT 累计时间 FROM ExamInfo")).toInt(),
                     0);
        }
        // The window is gone by now; closeDatabase ends the session's connection, after which no
        // -wal file is left.
        fx.session().closeDatabase();
        QVERIFY(!QFile::exists(wal));
        const OtherProgram after =
            runSqlcipher(layout.databaseFile(), QStringLiteral("PRAGMA journal_mode; ") + update);
        QVERIFY2(after.exitCode == 0, qPrintable(after.out + after.err));
        QVERIFY2(after.out.contains(QStringLiteral("delete")), qPrintable(after.out));
        QCOMPARE(queryValue(layout, QStringLiteral("SELECT 累计时间 FROM ExamInfo")).toInt(), 4321);
    }

    void exitCloses() {
        TestEnv env;
        SessionFixture fx;
        buildPaper(env, Paper);
        LoginWindow w(env.programFolder(), false);
        w.show();
        // Clicking cmdexit hides the window.
        QTest::mouseClick(child<QPushButton>(w, "cmdexit"), Qt::LeftButton);
        QVERIFY(!w.isVisible());
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
