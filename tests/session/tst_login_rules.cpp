// The rules of the login flow without a window: what refuses a login, what
// one login writes, and the wait for the server's answer.
#include "platform/settings.h"
#include "session/login_flow.h"
#include "support/ftp_server_fixture.h"
#include "support/paper_fixture.h"
#include "support/session_fixture.h"
#include "transfer/ftp_channel.h"

#include <QFile>
#include <QTest>

using namespace lumora;
using namespace lumora::test;

namespace {

const QString kRefused =
    QStringLiteral("同一份试题只能在一台机器上用一个学号登录！请联系管理员解决。");
const QString kGoOn = QStringLiteral("0，考试结果无法上传，仍然继续登录？");

// A login flow on a fresh paper, its channel pointed at a server that
// accepts connections and never answers; what the flow asks of its window
// is recorded.
struct LoginRig {
    TestEnv env;
    SessionFixture fx;
    SilentListener silent;
    ExamLayout layout;
    FtpChannel channel;
    std::unique_ptr<LoginFlow> flow;
    QStringList asked;
    QList<SendResult> results; // one per attempt that reached the server, or not

    explicit LoginRig(const QString& submitted = QStringLiteral("F")) {
        env.setSetting(QStringLiteral("server/ftp_port"), silent.port());
        env.setSetting(QStringLiteral("transfer/timeout_s"), 1);
        layout = buildPaper(env, QStringLiteral(R"({
  "ExamInfo": {"SeverIp": "127.0.0.1", "CourseName": "c", "时长": 90, "结束否": "%1"},
  "StuInfo": [{"学号": "2301001", "姓名": "张伟", "班名": "计科1", "教学班号": "A1"}],
  "单选题": [{"题干": "q", "A": "1", "B": "2", "C": "3", "D": "4", "答案": "B"}]
})")
                                     .arg(submitted)
                                     .toUtf8());
        ExamSession& s = fx.session();
        s.ExamDatabase = ExamStartup::openPaper(layout.databaseFile());
        s.AppPath = layout.appPath;
        s.ArchiveRoot = rootFolder();
        s.ServerIP = QStringLiteral("127.0.0.1");
        s.LocalMAC = fx.identity->mac;
        s.LocalHostName = fx.identity->host;
        flow = std::make_unique<LoginFlow>(channel);
        QObject::connect(flow.get(), &LoginFlow::noticeFinished,
                         [this](const SendResult& r) { results << r; });
        for (const auto& [signal, name] : {std::pair{&LoginFlow::started, "started"},
                                           {&LoginFlow::numberNeeded, "number"},
                                           {&LoginFlow::confirmed, "confirmed"},
                                           {&LoginFlow::goOnWithoutServer, "goOn"},
                                           {&LoginFlow::closeRequested, "close"}})
            QObject::connect(flow.get(), signal, [this, name] { asked << QLatin1String(name); });
    }
    // A report still on its way ends now, not at the time-out.
    ~LoginRig() {
        silent.hangUp();
        waitUntilIdle(channel);
    }
    void logIn(const QString& number = QStringLiteral("2301001")) {
        flow->logIn(LoginFlow::Typed{number, QStringLiteral("张伟"), QStringLiteral("计科1"),
                                     QStringLiteral("A1")});
    }
    int logins() const { return countRows(layout, QStringLiteral("LoginInfo")); }
};

} // namespace

class TestLoginRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void lookUp() {
        LoginRig r;
        QCOMPARE(r.flow->lookUp(QStringLiteral(" 2301001 "))->teachClass, QStringLiteral("A1"));
        QVERIFY(!r.flow->lookUp(QStringLiteral("2309999")));
        QCOMPARE(r.fx.dialogs->texts(),
                 QStringList{QStringLiteral("没有该学号的学生记录，请仔细输入！")});
    }

    void submittedPaperRefused() {
        LoginRig r(QStringLiteral("T"));
        r.logIn();
        QCOMPARE(r.fx.dialogs->texts(),
                 QStringList{QStringLiteral("试卷已经交卷,不能再答题了!有问题请与监考教师联系")});
        QCOMPARE(r.asked, QStringList{QStringLiteral("started")});
        QCOMPARE(r.logins(), 0);
        QCOMPARE(r.fx.launcher->hidden.size(), 1);
    }

    void emptyNumber() {
        LoginRig r;
        r.logIn(QStringLiteral("  "));
        QCOMPARE(r.asked, (QStringList{QStringLiteral("started"), QStringLiteral("number")}));
        QCOMPARE(r.logins(), 0);
    }

    void boundToAnotherMachine() {
        LoginRig r;
        r.fx.session().db().exec(
            QStringLiteral("INSERT INTO LoginInfo (学号,进入时间,LocalMAC) VALUES "
                           "('2301001','2026-01-01 08:00:00','00-00-00-00-00-01')"));
        r.logIn();
        QCOMPARE(r.fx.dialogs->texts(), QStringList{kRefused});
        QCOMPARE(r.logins(), 1);
        QVERIFY(!r.flow->waiting());
    }

    // Before the row is written a failure ends the attempt; there is no
    // going on without the checks.
    void failureBeforeTheRecord() {
        LoginRig r;
        QVERIFY(QFile::remove(r.layout.lockBatch()));
        r.logIn();
        QCOMPARE(r.fx.dialogs->boxes.size(), 1);
        QVERIFY(r.fx.dialogs->lastText().startsWith(QStringLiteral("53 ")));
        QVERIFY(r.asked.isEmpty());
        QCOMPARE(r.logins(), 0);
    }

    // A disk that fills up as the login is written (the database may grow
    // no further, which SQLite reports as a full disk): the number and a
    // Chinese text first, SQLite's words after; nothing recorded, no going on.
    void diskFullWhileRecording() {
        LoginRig r;
        r.fx.session().ExamDatabase->scalar(QStringLiteral("PRAGMA max_page_count = 1"));
        // A row too long for the free room of the table's page.
        r.flow->logIn(LoginFlow::Typed{QStringLiteral("2301001"), QString(20000, QChar(u'张')),
                                       QStringLiteral("计科1"), QStringLiteral("A1")});
        QCOMPARE(r.fx.dialogs->boxes.size(), 1);
        const ScriptedDialogs::Box& box = r.fx.dialogs->boxes.first();
        QCOMPARE(box.text, QStringLiteral("61 磁盘已满\n") + r.fx.session().ExamDatabase->path() +
                               QStringLiteral(": database or disk is full"));
        QCOMPARE(box.title, QStringLiteral("提示"));
        QCOMPARE(box.icon, Dialogs::Icon::Warning);
        QCOMPARE(r.asked, QStringList{QStringLiteral("started")});
        QCOMPARE(r.logins(), 0);
    }

    // One login, one row: attempts while it waits do nothing; the student
    // is asked only once the server has failed to answer.
    void waitsForTheServer_data() {
        QTest::addColumn<bool>("goOn");
        QTest::newRow("goes on") << true;
        QTest::newRow("gives up") << false;
    }
    void waitsForTheServer() {
        QFETCH(bool, goOn);
        LoginRig r;
        r.logIn();
        QVERIFY(r.flow->waiting());
        r.logIn();
        QVERIFY(!r.flow->lookUp(QStringLiteral("2301001")));
        QCOMPARE(r.logins(), 1);
        QCOMPARE(r.asked, QStringList{QStringLiteral("started")});
        QVERIFY(r.fx.dialogs->boxes.isEmpty());

        r.fx.dialogs->queue(Dialogs::Answer::Ok);
        r.fx.dialogs->queue(goOn ? Dialogs::Answer::Yes : Dialogs::Answer::No);
        r.silent.hangUp(); // the server fails without waiting out the time-out
        QVERIFY(QTest::qWaitFor([&] { return !r.flow->waiting(); }, 30000));
        // The cause comes with the send's own result, in the student's words.
        QCOMPARE(r.results.size(), 1);
        QVERIFY(!r.results[0].confirmed);
        QVERIFY(r.results[0].errorNumber != 0);
        QVERIFY2(r.results[0].cause.contains(QStringLiteral("127.0.0.1")),
                 qPrintable(r.results[0].cause));
        QCOMPARE(r.fx.dialogs->texts(),
                 (QStringList{QStringLiteral("服务器没有确认收到登录信息：") + r.results[0].cause,
                              kGoOn}));
        QCOMPARE(r.asked, (QStringList{QStringLiteral("started"), QStringLiteral("close"),
                                       goOn ? QStringLiteral("goOn") : QStringLiteral("close")}));
        QCOMPARE(r.logins(), 1);
    }

    // Without a server address nothing is sent and nothing is awaited.
    void noServerAddress() {
        LoginRig r;
        r.fx.session().ServerIP.clear();
        r.fx.dialogs->queue(Dialogs::Answer::Ok);
        r.fx.dialogs->queue(Dialogs::Answer::Yes);
        r.logIn();
        QVERIFY(!r.flow->waiting());
        QCOMPARE(r.fx.dialogs->texts().value(0),
                 QStringLiteral("服务器没有确认收到登录信息：没有设置服务器地址。"));
        QCOMPARE(r.results.size(), 1);
        QCOMPARE(r.asked.last(), QStringLiteral("goOn"));
    }
};

QTEST_MAIN(TestLoginRules)
#include "tst_login_rules.moc"
