/*
 * Drives the login window the way a student would and checks what follows from each step. Each
 * test builds a LoginFixture: it starts a local exam server, builds a paper database from the JSON
 * in paper(), opens the login window and clicks Command1. The test then types, pastes or clicks
 * and checks the window's fields and focus, the boxes the session fixture records, the rows of
 * LoginInfo, the notice files that reach the server, and whether the registry now holds a main
 * window. Blocking the server with a SilentListener, with a one-second transfer timeout, keeps a
 * send running so the tests can act while it is still going on.
 */
#include "app/login_window.h"
#include "session/login_flow.h"
#include "shell/main_window.h"
#include "support/checks.h"
#include "support/ftp_server_fixture.h"
#include "support/paper_fixture.h"
#include "support/session_fixture.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringDecoder>
#include <QTest>

using namespace lumora;
using namespace lumora::test;

namespace {

// The roster has two students in class A1 and one in B2, and serverIp fills the %1 placeholder.
// Only A1 is passed to the server fixture, so a B2 login finds no class folder on the server. The
// key spellings, such as "SeverIp", must stay as they are because they are the keys the paper
// builder reads.
QByteArray paper(const QString& serverIp) {
    return QStringLiteral(R"({
  "ExamInfo": {"SeverIp": "%1", "DanWei": "信息学院", "CourseName": "计算机基础",
               "CourseStyle": "QiTa", "XueQi": "2025春", "ChangCi": "1", "时长": 90,
               "结束否": "F", "累计时间": 0},
  "StuInfo": [
    {"学号": "2301001", "姓名": "张伟", "班名": "计科1", "教学班号": "A1"},
    {"学号": "2301002", "姓名": "李娜", "班名": "计科1", "教学班号": "A1"},
    {"学号": "2302001", "姓名": "刘洋", "班名": "软工2", "教学班号": "B2"}
  ],
  "单选题": [{"题干": "q1", "A": "a", "B": "b", "C": "c", "D": "d", "答案": "A"}]
})")
        .arg(serverIp)
        .toUtf8();
}

// The notices reach the server as GBK bytes, so the tests decode them with this before splitting
// on "\r\n".
QString gbk(const QByteArray& bytes) {
    QStringDecoder decode("GBK");
    return decode(bytes);
}

// One login window on a fresh paper, with the exam server running.
struct LoginFixture {
    // The members are destroyed in reverse order, so the login window w goes first, while the
    // server and the session fixture still exist.
    TestEnv env;
    SessionFixture fx;
    // The first option lists A1 as the class folder the server offers; B2 is deliberately left
    // out.
    FtpServerFixture server{FtpServerFixture::Options{{QStringLiteral("A1")}, {}, true, false}};
    ExamLayout layout;
    std::unique_ptr<LoginWindow> w;

    // The server is started before the paper is built, and a failed start aborts the whole run
    // through qFatal. adjust runs against the new database before the login window reads it, so a
    // test can change rows or tables first.
    explicit LoginFixture(const QString& serverIp = QStringLiteral("127.0.0.1"),
                          const std::function<void(Database&)>& adjust = {}) {
        QString error;
        if (!server.start(env, &error))
            qFatal("exam server: %s", qPrintable(error));
        layout = buildPaper(env, paper(serverIp), adjust);
        w = std::make_unique<LoginWindow>(env.programFolder(), false);
        w->show();
        // Every test starts past this click, so its look-ups and logins act on a window that is
        // already in its entry state.
        QTest::mouseClick(w->Command1, Qt::LeftButton);
    }
    // A successful login creates the main window, and no member of the fixture owns it, so it is
    // deleted here. When no login opened one, find returns null and deleting null does nothing.
    ~LoginFixture() { delete WindowRegistry::instance().find(QStringLiteral("frmMain")); }

    MainWindow* mainWindow() const {
        // Returns null while no login has opened the main window; the tests use this to tell an
        // opened exam from a refused one.
        return WindowRegistry::instance().find<MainWindow>(QStringLiteral("frmMain"));
    }
    void lookUp(const QString& number) {
        // setText bypasses the per-key handling, so this helper can feed the look-up spaces or
        // quotes that typing would drop.
        w->txtID->setText(number);
        QTest::mouseClick(w->cmdIDok, Qt::LeftButton);
    }
    // Looks up, logs in and waits for the server's answer.
    void logIn(const QString& number) {
        lookUp(number);
        QVERIFY(w->cmdlog->isEnabled());
        QTest::mouseClick(w->cmdlog, Qt::LeftButton);
        QVERIFY(answered());
    }
    bool answered() const {
        // Polls for up to 60000 ms while processing events, and returns true as soon as the login
        // flow stops waiting for the server.
        return QTest::qWaitFor([this] { return !w->loginFlow().waiting(); }, 60000);
    }
    // Each accepted login adds one LoginInfo row, so this count shows whether an attempt was
    // recorded.
    int logins() const { return countRows(layout, QStringLiteral("LoginInfo")); }
    // The earliest login of the paper, made by someone else.
    static std::function<void(Database&)> boundTo(const QString& number, const QString& mac) {
        // The fixed entry time makes this the earliest row of the paper, and the number and MAC
        // are bound as parameters. A test can pass a number padded with blanks, as
        // sameStudentMayLogInAgain does.
        return [number, mac](Database& db) {
            db.exec(QStringLiteral("INSERT INTO LoginInfo (学号,姓名,班名,教学班号,进入时间,"
                                   "LocalIP,LocalHost,LocalMAC) VALUES (?,'x','y','A1',"
                                   "'2026-01-01 08:00:00','10.0.0.9','other',?)"),
                    {number, mac});
        };
    }
};

} // namespace

class TestLogin : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Only digits are kept when typing. "12ab-3 " leaves "123", and once seven digits are in, the
    // next key, whether kept or discarded, moves the focus on to cmdIDok.
    void numberKeys() {
        LoginFixture f;
        // Key clicks and focus checks need the window to be really active, so the test waits for
        // that first.
        f.w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.w.get()));
        f.w->txtID->setFocus();
        QTest::keyClicks(f.w->txtID, QStringLiteral("12ab-3 "));
        QCOMPARE(f.w->txtID->text(), QStringLiteral("123"));
        QTest::keyClick(f.w->txtID, Qt::Key_Backspace);
        QCOMPARE(f.w->txtID->text(), QStringLiteral("12"));
        QTest::keyClicks(f.w->txtID, QStringLiteral("34567"));
        QVERIFY(f.w->txtID->hasFocus());
        QTest::keyClick(f.w->txtID, Qt::Key_8);
        QVERIFY(f.w->cmdIDok->hasFocus());
        // A discarded key moves on as well.
        f.w->txtID->setText(QStringLiteral("1234567"));
        f.w->txtID->setFocus();
        QTest::keyClick(f.w->txtID, Qt::Key_X);
        QVERIFY(f.w->cmdIDok->hasFocus());
        QCOMPARE(f.w->txtID->text(), QStringLiteral("1234567"));
    }

    // Enter after the number moves on to 确认, Enter there looks it up and
    // leaves the focus on 登录: no mouse needed.
    void numberEnter() {
        LoginFixture f;
        f.w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.w.get()));
        f.w->txtID->setFocus();
        // The roster number is typed as seven digits, so Return moves the focus without the length
        // rule having taken effect.
        QTest::keyClicks(f.w->txtID, QStringLiteral("2302001"));
        QTest::keyClick(f.w->txtID, Qt::Key_Return);
        QVERIFY(f.w->cmdIDok->hasFocus());
        QCOMPARE(f.w->txtID->text(), QStringLiteral("2302001"));
        // Return on the focused button runs the look-up, and the found student's name appears in
        // txtNAME.
        QTest::keyClick(f.w->cmdIDok, Qt::Key_Return);
        QCOMPARE(f.w->txtNAME->text(), QStringLiteral("刘洋"));
        QVERIFY(f.w->cmdlog->hasFocus());
    }

    // Pasted, dropped or composed text keeps its digits only, where the
    // cursor was.
    void numberPasteAndInputMethod() {
        LoginFixture f;
        QLineEdit* id = f.w->txtID;
        id->setFocus();
        // The clipboard mixes spaces, a minus sign, letters, a tab and a full-width digit, yet
        // after the paste the field holds exactly seven ASCII digits.
        QGuiApplication::clipboard()->setText(QStringLiteral("23 01-abc\t00１1"));
        id->paste();
        QCOMPARE(id->text(), QStringLiteral("2301001"));
        // Backspace leaves "230100", and the pasted "x9y" then adds only its 9, which gives
        // "2301009".
        QTest::keyClick(id, Qt::Key_Backspace);
        QGuiApplication::clipboard()->setText(QStringLiteral("x9y"));
        // Ctrl+V as the window system sends it: its text is the control character.
        QKeyEvent ctrlV(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, QStringLiteral("\x16"));
        QCoreApplication::sendEvent(id, &ctrlV);
        QCOMPARE(id->text(), QStringLiteral("2301009"));

        id->clear();
        id->setText(QStringLiteral("2301"));
        id->setCursorPosition(2);
        // The preedit text has no digits and adds nothing. The commit "学5号" keeps only its 5,
        // inserted at cursor position 2 of "2301", which gives "23501" with the cursor after the
        // 5.
        QInputMethodEvent compose(QStringLiteral("学号"), {});
        QCoreApplication::sendEvent(id, &compose);
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("学5号"));
        QCoreApplication::sendEvent(id, &commit);
        QCOMPARE(id->text(), QStringLiteral("23501"));
        QCOMPARE(id->cursorPosition(), 3);
    }

    void lookUp() {
        LoginFixture f;
        // The spaces around the number are ignored by the look-up.
        f.lookUp(QStringLiteral(" 2302001 "));
        QCOMPARE(f.w->txtNAME->text(), QStringLiteral("刘洋"));
        // txtDANWEI shows the roster's 班名 value, not the paper's 单位.
        QCOMPARE(f.w->txtDANWEI->text(), QStringLiteral("软工2"));
        QCOMPARE(f.w->txtBANHAO->text(), QStringLiteral("B2"));
        QVERIFY(f.w->cmdlog->isEnabled());
        // Any edit afterwards needs a new look-up.
        f.w->txtID->setText(QStringLiteral("230200"));
        QVERIFY(!f.w->cmdlog->isEnabled());

        f.lookUp(QStringLiteral("2309999"));
        // An unknown number gets this box, and 登录 stays disabled.
        QCOMPARE(f.fx.dialogs->lastText(), QStringLiteral("没有该学号的学生记录，请仔细输入！"));
        QVERIFY(!f.w->cmdlog->isEnabled());
        // Typed text never reaches the statement.
        f.lookUp(QStringLiteral("' OR '1'='1"));
        QVERIFY(!f.w->cmdlog->isEnabled());
    }

    void nullRosterFieldsShowEmpty() {
        // The roster row keeps its number but loses its name and teaching class, so the look-up
        // must cope with NULL columns.
        LoginFixture f(QStringLiteral("127.0.0.1"), [](Database& db) {
            db.exec(QStringLiteral("UPDATE StuInfo SET 姓名=NULL, 教学班号=NULL WHERE 学号=?"),
                    {QStringLiteral("2301002")});
        });
        f.lookUp(QStringLiteral("2301002"));
        QCOMPARE(f.w->txtNAME->text(), QString());
        QCOMPARE(f.w->txtBANHAO->text(), QString());
        // Missing roster fields do not block the login.
        QVERIFY(f.w->cmdlog->isEnabled());
    }

    void firstLoginReportedAndOpensMainWindow() {
        LoginFixture f;
        // Fixing the clock makes the entry time predictable in both the LoginInfo row and the
        // notice.
        f.fx.clock->set(QDateTime(QDate(2026, 6, 1), QTime(9, 15, 0)));
        f.logIn(QStringLiteral("2301001"));

        QVERIFY2(f.fx.dialogs->boxes.isEmpty(), qPrintable(f.fx.dialogs->texts().join('|')));
        // A successful login runs one hidden batch, dbf/ustp.bat in the program folder.
        QCOMPARE(f.fx.launcher->hidden,
                 QStringList{f.env.programFolder() + QStringLiteral("/dbf/ustp.bat")});
        QCOMPARE(f.logins(), 1);
        // Joining the columns in one query checks the MAC, number, entry time and host name of the
        // single row at once.
        QCOMPARE(queryValue(f.layout, QStringLiteral("SELECT LocalMAC||'|'||学号||'|'||进入时间||"
                                                     "'|'||LocalHost FROM LoginInfo"))
                     .toString(),
                 QStringLiteral("00-1A-2B-3C-4D-5E|2301001|2026-06-01 09:15:00|lab-pc-07"));

        const QByteArray sent =
            readTestFile(f.server.file(QStringLiteral("A1/2301001-lab-pc-07.txt")));
        QVERIFY(!sent.isEmpty());
        // Because the notice ends in "\r\n", the split yields an empty last element. lines.value
        // returns an empty string for any index out of range, so a short file fails the
        // comparisons rather than crashing.
        QVERIFY(sent.endsWith("\r\n"));
        const QStringList lines = gbk(sent).split(QStringLiteral("\r\n"));
        QCOMPARE(lines.value(0), QStringLiteral("考生已成功登陆！"));
        QCOMPARE(lines.value(1), QStringLiteral("学号：2301001"));
        QCOMPARE(lines.value(2), QStringLiteral("姓名：张伟"));
        QCOMPARE(lines.value(3), QStringLiteral("专业班级：计科1"));
        QCOMPARE(lines.value(4), QStringLiteral("教学班号：A1"));
        QCOMPARE(lines.value(5), QStringLiteral("时间：2026-06-01 09:15:00"));
        QCOMPARE(lines.value(6), QStringLiteral("IP地址：10.1.2.3"));
        QCOMPARE(lines.value(7), QStringLiteral("主机名：lab-pc-07"));
        QCOMPARE(lines.value(8), QStringLiteral("MAC地址：00-1A-2B-3C-4D-5E"));

        // The status line ends with the server's confirmation, and the main window's panel 1
        // copies it exactly.
        QVERIFY(
            f.w->LinkState->text().endsWith(QStringLiteral("服务器上已收到考生登录信息文件！")));
        // The login window hides once the main window is up.
        QVERIFY(!f.w->isVisible());
        MainWindow* main = f.mainWindow();
        QVERIFY(main);
        QVERIFY(main->isVisible());
        QCOMPARE(main->panelText(1), f.w->LinkState->text());
        // The session now carries the student who logged in.
        const ExamSession& s = f.fx.session();
        QCOMPARE(s.StudentNo, QStringLiteral("2301001"));
        QCOMPARE(s.TeachClassNo, QStringLiteral("A1"));
        // The notice went to the class folder under the student's and the host's name.
        QVERIFY(QFile::exists(f.server.file(QStringLiteral("A1/2301001-lab-pc-07.txt"))));
    }

    void sameStudentMayLogInAgain() {
        // The earlier row is for the same number, padded with blanks, and the same MAC, so the
        // number comparison ignores the trailing blanks. The new login adds a second row instead
        // of being refused.
        LoginFixture f(QStringLiteral("127.0.0.1"),
                       LoginFixture::boundTo(QStringLiteral("2301001   "),
                                             QStringLiteral("00-1A-2B-3C-4D-5E")));
        f.logIn(QStringLiteral("2301001"));
        QCOMPARE(f.logins(), 2);
        QVERIFY(f.mainWindow());
    }

    // Another number, or the same number on another machine, is a violation.
    void oneMachineRule_data() {
        QTest::addColumn<QString>("boundNo");
        QTest::addColumn<QString>("boundMac");
        QTest::newRow("other number")
            << QStringLiteral("2301002") << QStringLiteral("00-1A-2B-3C-4D-5E");
        QTest::newRow("other machine")
            << QStringLiteral("2301001") << QStringLiteral("00-1A-2B-3C-4D-5F");
        // This row differs only in the case of the MAC letters, and it is still refused, so the
        // MAC comparison is case-sensitive.
        QTest::newRow("mac case") << QStringLiteral("2301001")
                                  << QStringLiteral("00-1a-2b-3c-4d-5e");
    }
    // Each bound row conflicts with logging in as 2301001 on this machine. The test expects one
    // refusal box, no new row and no main window, while a violation report goes to the server
    // under the host name.
    void oneMachineRule() {
        QFETCH(QString, boundNo);
        QFETCH(QString, boundMac);
        LoginFixture f(QStringLiteral("127.0.0.1"), LoginFixture::boundTo(boundNo, boundMac));
        f.logIn(QStringLiteral("2301001"));
        QCOMPARE(f.fx.dialogs->texts(),
                 QStringList{QStringLiteral(
                     "同一份试题只能在一台机器上用一个学号登录！请联系管理员解决。")});
        QCOMPARE(f.logins(), 1);
        // After a refusal the login window stays visible, so the student can try again.
        QVERIFY(!f.mainWindow());
        QVERIFY(f.w->isVisible());
        // The report is not waited for by the login; wait here.
        QVERIFY(waitUntilIdle(*f.w->noticeChannel));
        const QByteArray sent =
            readTestFile(f.server.file(QStringLiteral("A1/lab-pc-07-OneTest-TwoNum.txt")));
        const QStringList lines = gbk(sent).split(QStringLiteral("\r\n"));
        QCOMPARE(lines.value(0),
                 QStringLiteral("该机器上出现了同一套试题两个学号登陆的违规情况！"));
        QCOMPARE(lines.value(1), QStringLiteral("学号：2301001"));
        // Index 3 of the report holds the class name.
        QCOMPARE(lines.value(3), QStringLiteral("班名：计科1"));
        QVERIFY(f.w->LinkState->text().endsWith(
            QStringLiteral("服务器上还没有收到考生登录信息文件！")));
    }

    // A second click while the refused attempt's report is still on its way
    // is refused as well; it never reaches the question about going on.
    void refusedAgainWhileReportIsSent() {
        // The listener never answers, and with a one-second timeout the violation report stays
        // pending long enough for a second click. The settings are changed after the fixture is
        // built and still take effect, so they are read when the send starts.
        SilentListener silent;
        LoginFixture f(
            QStringLiteral("127.0.0.1"),
            LoginFixture::boundTo(QStringLiteral("2301002"), QStringLiteral("00-1A-2B-3C-4D-5E")));
        f.env.setSetting(QStringLiteral("server/ftp_port"), silent.port());
        f.env.setSetting(QStringLiteral("transfer/timeout_s"), 1);
        f.logIn(QStringLiteral("2301001"));
        // logIn has already returned because the login itself is answered, while the report is
        // still running.
        QVERIFY(f.w->noticeChannel->stillExecuting());
        QTest::mouseClick(f.w->cmdlog, Qt::LeftButton);
        const QString refused =
            QStringLiteral("同一份试题只能在一台机器上用一个学号登录！请联系管理员解决。");
        // One refusal box per click, so the second click goes through the same check and does not
        // stop at a question about going on.
        QCOMPARE(f.fx.dialogs->texts(), (QStringList{refused, refused}));
        QVERIFY(!f.mainWindow());
        QCOMPARE(f.logins(), 1);
        // Ending the silent connection lets the report fail and the channel go idle before the
        // fixture is torn down.
        silent.hangUp();
        QVERIFY(waitUntilIdle(*f.w->noticeChannel));
    }

    // Before the login is recorded, a failure ends the attempt: going on
    // would open the paper unchecked and unrecorded.
    void failureBeforeRecordEndsAttempt() {
        LoginFixture f;
        // Without the lock batch the start of the login fails before anything is recorded.
        QVERIFY(QFile::remove(f.layout.lockBatch()));
        f.logIn(QStringLiteral("2301001"));
        QCOMPARE(f.fx.dialogs->boxes.size(), 1);
        // The single box starts with the error number 53 and names the missing batch, and it
        // offers only Ok, so the student cannot choose to go on.
        QVERIFY2(f.fx.dialogs->lastText().startsWith(QStringLiteral("53 ")),
                 qPrintable(f.fx.dialogs->lastText()));
        QVERIFY(f.fx.dialogs->lastText().contains(f.layout.lockBatch()));
        QCOMPARE(f.fx.dialogs->boxes.first().buttons, Dialogs::Buttons::Ok);
        QCOMPARE(f.logins(), 0);
        QVERIFY(!f.mainWindow());
        QVERIFY(f.w->isVisible());
    }

    // The main window cannot load (a table is missing): said once, and the
    // login window stays for the invigilator.
    void mainWindowLoadFailureReportedOnce() {
        // The table is dropped while the question type is still marked present and usable with a
        // count of 1, so loading the main window fails on that table.
        LoginFixture f(QStringLiteral("127.0.0.1"), [](Database& db) {
            db.exec(QStringLiteral("DROP TABLE \"OFFICE操作题\""));
            db.exec(QStringLiteral("UPDATE QuestionStyle SET 数量=1, 可用=1 WHERE 题型名称=?"),
                    {QStringLiteral("OFFICE操作题")});
        });
        f.logIn(QStringLiteral("2301001"));
        QCOMPARE(f.fx.dialogs->boxes.size(), 1);
        QVERIFY2(f.fx.dialogs->lastText().contains(QStringLiteral("OFFICE操作题")),
                 qPrintable(f.fx.dialogs->lastText()));
        QVERIFY(!f.mainWindow());
        QVERIFY(f.w->isVisible());
        // The row is written before the main window loads, so this failure comes after the record
        // and the row stays.
        QCOMPARE(f.logins(), 1);
    }

    // After the main window has closed the connection, the login window
    // reports the closed database instead of using it.
    void loginWindowAfterConnectionClosed() {
        LoginFixture f;
        // Closing through the session leaves the login window holding a closed database.
        // cmdIDok_Click is called directly so that errorNumber can catch the error it raises.
        f.fx.session().closeDatabase();
        f.w->txtID->setText(QStringLiteral("2301001"));
        QCOMPARE(errorNumber([&] { f.w->cmdIDok_Click(); }), 3024);
    }

    void submittedPaperRefused() {
        LoginFixture f(QStringLiteral("127.0.0.1"), [](Database& db) {
            // Marking the paper as submitted makes the login refuse after the look-up.
            db.exec(QStringLiteral("UPDATE ExamInfo SET 结束否='T'"));
        });
        f.logIn(QStringLiteral("2301001"));
        QCOMPARE(f.fx.dialogs->texts(),
                 QStringList{QStringLiteral("试卷已经交卷,不能再答题了!有问题请与监考教师联系")});
        QCOMPARE(f.logins(), 0);
        // The batch runs before the refusal, and no student is stored in the session.
        QCOMPARE(f.fx.launcher->hidden.size(), 1); // storage is blocked all the same
        QVERIFY(f.fx.session().StudentNo.isEmpty());
        QVERIFY(!f.mainWindow());
    }

    // Without a server address nothing is sent; the student decides.
    void noServerAddress_data() {
        QTest::addColumn<bool>("goOn");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }
    void noServerAddress() {
        QFETCH(bool, goOn);
        // An empty address is defaulted at start-up, so empty it afterwards.
        LoginFixture f;
        // The first queued answer closes the box that gives the reason, and the second answers the
        // Yes/No question about going on.
        f.fx.session().ServerIP.clear();
        f.fx.dialogs->queue(Dialogs::Answer::Ok);
        f.fx.dialogs->queue(goOn ? Dialogs::Answer::Yes : Dialogs::Answer::No);
        f.logIn(QStringLiteral("2301001"));
        QCOMPARE(f.fx.dialogs->texts(),
                 (QStringList{QStringLiteral("服务器没有确认收到登录信息：没有设置服务器地址。"),
                              QStringLiteral("0，考试结果无法上传，仍然继续登录？")}));
        QCOMPARE(f.fx.dialogs->boxes.last().buttons, Dialogs::Buttons::YesNo);
        QCOMPARE(f.logins(), 1);
        // The login window hides whichever answer is given; the main window opens only on Yes.
        QVERIFY(!f.w->isVisible());
        QCOMPARE(bool(f.mainWindow()), goOn);
        // Nothing reaches the server's A1 folder when there is no address.
        QVERIFY(QDir(f.server.root() + QStringLiteral("/A1")).isEmpty());
    }

    void unwritableRootFolder() {
        LoginFixture f;
        // /sys refuses new files even to root.
        f.env.setSetting(QStringLiteral("paths/root"), QStringLiteral("/sys"));
        f.logIn(QStringLiteral("2301001"));
        // The write failure shows only this box titled 提示, and no row is written.
        QCOMPARE(f.fx.dialogs->texts(), QStringList{QStringLiteral("磁盘写保护!")});
        QCOMPARE(f.fx.dialogs->boxes.first().title, QStringLiteral("提示"));
        QCOMPARE(f.logins(), 0);
        QVERIFY(f.w->isVisible()); // the student may try again
        QVERIFY(!f.mainWindow());
    }

    void serverMissingClassFolder() {
        LoginFixture f;
        // Ok closes the box that gives the reason, and No declines to go on.
        f.fx.dialogs->queue(Dialogs::Answer::Ok);
        f.fx.dialogs->queue(Dialogs::Answer::No);
        f.logIn(QStringLiteral("2302001")); // class B2 has no folder on the server
        QVERIFY(!f.mainWindow());
        QVERIFY2(f.w->LinkState->text().contains(
                     QStringLiteral("127.0.0.1 的服务器上不存在B2文件夹或无写入权限！")),
                 qPrintable(f.w->LinkState->text()));
        // The box says why, in the words of the status line.
        QCOMPARE(f.fx.dialogs->texts().value(0),
                 QStringLiteral("服务器没有确认收到登录信息：") + f.w->LinkState->text().trimmed());
        QVERIFY(!f.mainWindow());
    }

    // While the login waits for a server that never answers, 登录 and Enter
    // do nothing: one row, no exam opened; the student decides only once
    // the wait has ended.
    void secondAttemptWhileWaitingDoesNothing() {
        // The send to a server that never answers keeps the login flow waiting after the first
        // click.
        SilentListener silent;
        LoginFixture f;
        f.env.setSetting(QStringLiteral("server/ftp_port"), silent.port());
        f.env.setSetting(QStringLiteral("transfer/timeout_s"), 1);
        f.lookUp(QStringLiteral("2301001"));
        QTest::mouseClick(f.w->cmdlog, Qt::LeftButton);
        QVERIFY(f.w->loginFlow().waiting());
        QVERIFY(f.w->noticeChannel->stillExecuting());

        QTest::mouseClick(f.w->cmdlog, Qt::LeftButton);
        f.w->cmdlog->setFocus();
        QTest::keyClick(f.w->cmdlog, Qt::Key_Return);
        QTest::keyClick(f.w->cmdlog, Qt::Key_Enter);
        QTest::mouseClick(f.w->cmdIDok, Qt::LeftButton);
        // No box, and still one row and one batch run: the first click was recorded before the
        // wait began, and each later click, key and look-up was ignored.
        QVERIFY2(f.fx.dialogs->boxes.isEmpty(), qPrintable(f.fx.dialogs->texts().join('|')));
        QCOMPARE(f.logins(), 1);
        QCOMPARE(f.fx.launcher->hidden.size(), 1);
        QVERIFY(!f.mainWindow());
        QVERIFY(f.w->isVisible());

        // Answers are queued before the hang-up, because the boxes appear as soon as the wait
        // ends.
        f.fx.dialogs->queue(Dialogs::Answer::Ok);
        f.fx.dialogs->queue(Dialogs::Answer::No);
        silent.hangUp();
        QVERIFY(f.answered());
        QVERIFY(!f.mainWindow());
        QCOMPARE(f.fx.dialogs->texts().size(), 2);
        QVERIFY2(f.fx.dialogs->texts().value(0).startsWith(
                     QStringLiteral("服务器没有确认收到登录信息：")),
                 qPrintable(f.fx.dialogs->texts().value(0)));
        QCOMPARE(f.fx.dialogs->texts().value(1),
                 QStringLiteral("0，考试结果无法上传，仍然继续登录？"));
        QCOMPARE(f.logins(), 1);
        QVERIFY(!f.mainWindow());
        // Declining leaves no main window, yet the login window is hidden.
        QVERIFY(!f.w->isVisible());
    }

    void closingRefusedWhileSending() {
        SilentListener silent;
        LoginFixture f;
        f.env.setSetting(QStringLiteral("server/ftp_port"), silent.port());
        f.env.setSetting(QStringLiteral("transfer/timeout_s"), 1);
        // A send started directly on the channel, without a login, is enough to make closing the
        // window refuse.
        f.w->noticeChannel->setRemoteHost(QStringLiteral("127.0.0.1"));
        const QString notice = f.env.root() + QStringLiteral("/StuLogin");
        QVERIFY(writeTestFile(notice, "x"));
        // The remote name uses a backslash between the class folder and the file.
        f.w->noticeChannel->execute(SendOperation{notice, QStringLiteral("A1\\x.txt")});
        // close() returns false and a box asks the student to wait while the channel is busy; once
        // it is idle, closing succeeds.
        QVERIFY(!f.w->close());
        QCOMPARE(f.fx.dialogs->lastText(),
                 QStringLiteral("正在与服务器通讯，请稍候再执行本功能。"));
        QVERIFY(f.w->isVisible());
        silent.hangUp();
        QVERIFY(waitUntilIdle(*f.w->noticeChannel));
        QVERIFY(f.w->close());
    }
};

// The moc include is needed because the Q_OBJECT test class is defined in this .cpp.
QTEST_MAIN(TestLogin)
#include "tst_login.moc"
