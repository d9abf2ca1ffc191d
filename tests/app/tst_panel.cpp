#include "admin/invigilator_panel.h"
#include "admin/invigilator_password.h"
#include "admin/password_prompt.h"
#include "app/login_window.h"
#include "session/login_flow.h"
#include "support/checks.h"
#include "support/ftp_server_fixture.h"
#include "support/paper_fixture.h"
#include "support/prompt_driver.h"
#include "support/session_fixture.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>

using namespace lumora;
using namespace lumora::test;

namespace {

// Builds the JSON description that buildPaper turns into a paper; `submitted` fills the %1
// placeholder of 结束否, so passing T gives a paper already handed in. It holds two 单选题, one 任选题,
// three 简答题 and two 程序设计题 entries, which are the counts the question-type tests compare against.
QByteArray paper(const QString& submitted = QStringLiteral("F")) {
    return QStringLiteral(R"({
  "ExamInfo": {"SeverIp": "127.0.0.1", "DanWei": "信息学院", "CourseName": "计算机基础",
               "CourseStyle": "QiTa", "XueQi": "2025春", "ChangCi": "1", "时长": 90,
               "结束否": "%1", "累计时间": 0},
  "StuInfo": [{"学号": "2301001", "姓名": "张伟", "班名": "计科1", "教学班号": "A1"}],
  "单选题": [{"题干": "q1", "A": "a", "B": "b", "C": "c", "D": "d", "答案": "A"},
             {"题干": "q2", "A": "a", "B": "b", "C": "c", "D": "d", "答案": "B"}],
  "任选题": [{"题干": "m", "A": "a", "B": "b", "C": "c", "D": "d", "答案": "AB"}],
  "简答题": [{"题干": "s1"}, {"题干": "s2"}, {"题干": "s3"}],
  "程序设计题": [{"题干": "p", "结果文件名": "a.c"}, {"题干": "p", "结果文件名": "b.c"}]
})")
        .arg(submitted)
        .toUtf8();
}

// Integer division gives 600 for the window with the panel open and 316 for the login view (4750 /
// 15 = 316.67, truncated); the tests compare the window height with these to tell whether the
// panel is shown.
constexpr int PanelHeight = 9000 / 15;
constexpr int LoginHeight = 4750 / 15;

// A login window on a fresh paper with the notice read, the clock at 08:05.
struct PanelFixture {
    // env owns the temporary folders and settings, fx the fake clock, dialogs and session, and
    // layout locates the paper built in them; w is the window under test and is rebuilt by a
    // restart.
    TestEnv env;
    SessionFixture fx;
    ExamLayout layout;
    std::unique_ptr<LoginWindow> w;
    // Answers the next prompt the window opens: a test queues a confirm, a cancel or a frame close
    // before pressing the hot key, and shown() counts the prompts seen so far.
    PromptDriver prompt;

    // The clock is set before the paper and window are built, and Command1 is clicked last so the
    // ID box that receives the hot key is no longer covered by the notice; `adjust` is handed to
    // buildPaper so a test can edit the database while the paper is made.
    explicit PanelFixture(const QByteArray& description = paper(),
                          const std::function<void(Database&)>& adjust = {}) {
        // A hash in the machine's own settings must not decide these tests.
        env.setSetting(QStringLiteral("admin/password_hash"), QString());
        // 08:05:30 gives the clock code 805 and leaves 29 seconds before it turns to 806, which
        // the lock-out tests rely on.
        fx.clock->set(QDateTime(QDate(2026, 6, 1), QTime(8, 5, 30)));
        layout = buildPaper(env, description, adjust);
        w = std::make_unique<LoginWindow>(env.programFolder(), false);
        w->show();
        QTest::mouseClick(w->Command1, Qt::LeftButton);
    }
    // The window registered as frmPassinput is deleted here so the next test starts without it;
    // the restart lambda in lockOutSurvivesRestart does the same before it builds a new window.
    ~PanelFixture() { delete WindowRegistry::instance().find(QStringLiteral("frmPassinput")); }

    // The code for the current fake time, e.g. 805 at 08:05:30 and 806 at 08:06:30; clockCode
    // shows the format.
    QString code() const { return LoginPassword(fx.clock->now().time()); }
    void hotKey(Qt::KeyboardModifiers modifiers = Qt::AltModifier) {
        QTest::keyClick(w->txtID, Qt::Key_I, modifiers);
    }
    // Alt+I answered with `text`.
    void enter(const QString& text) {
        // The answer is queued before the key press, since the prompt opens and is answered within
        // hotKey.
        prompt.confirm(text);
        hotKey();
    }
    // Opens the panel with the right clock code, checks that it opened, then clears the boxes so
    // later checks see only those raised by the panel's own buttons.
    void openPanel() {
        enter(code());
        QCOMPARE(w->height(), PanelHeight);
        fx.dialogs->boxes.clear();
    }
    // Reads one column of the first ExamInfo value straight from the database; `column` is pasted
    // into the SQL text, so only fixed column names are passed.
    QString examInfo(const QString& column) const {
        return queryValue(layout, QStringLiteral("SELECT %1 FROM ExamInfo").arg(column)).toString();
    }
};

} // namespace

class TestPanel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The rows show the format: the hour with no leading zero, then two-digit minutes, seconds
    // dropped; midnight gives 0 followed by 00, so 000, and 08:05:59 still gives 805.
    void clockCode_data() {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("code");
        QTest::newRow("midnight") << QTime(0, 0) << QStringLiteral("000");
        QTest::newRow("morning") << QTime(8, 5, 59) << QStringLiteral("805");
        QTest::newRow("afternoon") << QTime(14, 32) << QStringLiteral("1432");
        QTest::newRow("last minute") << QTime(23, 59) << QStringLiteral("2359");
    }
    void clockCode() {
        QFETCH(QTime, time);
        QFETCH(QString, code);
        QCOMPARE(LoginPassword(time), code);
    }

    // Walks the prompt through a wrong code, a cancel and the right code; three prompts are
    // counted in all because the three other key combinations opened none.
    void hotKeyWithClockCode() {
        PanelFixture f;
        QCOMPARE(f.w->height(), LoginHeight);
        // Out of reach of the mouse and of Tab alike.
        QVERIFY(!f.w->panel().cmdcls->isVisible());
        QVERIFY(!f.w->panel().txtserIP->isVisible());

        // Only Alt+I exactly opens the prompt.
        f.hotKey(Qt::ControlModifier | Qt::AltModifier);
        f.hotKey(Qt::NoModifier);
        f.hotKey(Qt::ShiftModifier | Qt::AltModifier);
        QCOMPARE(f.prompt.shown(), 0);
        QCOMPARE(f.w->height(), LoginHeight);

        // 806 is one minute ahead of the fixed 08:05 clock, so it is refused with one 密码不正确 box
        // and the panel stays closed.
        f.enter(QStringLiteral("806"));
        QCOMPARE(f.fx.dialogs->texts(), QStringList{QStringLiteral("密码不正确")});
        QCOMPARE(f.w->height(), LoginHeight);

        // A cancel raises no box: the count stays at the single box from 806.
        f.prompt.cancel();
        f.hotKey();
        QCOMPARE(f.fx.dialogs->boxes.size(), 1);
        QCOMPARE(f.w->height(), LoginHeight);

        f.enter(QStringLiteral("805"));
        QCOMPARE(f.fx.dialogs->boxes.size(), 1);
        QCOMPARE(f.w->height(), PanelHeight);
        QCOMPARE(f.prompt.shown(), 3);
        QCOMPARE(f.prompt.unexpected(), 0);
        // The prompt keeps what it was given; the box is empty for the next use.
        const PasswordPrompt& p = passwordPrompt();
        // ResultCode is 1 after a confirm; frameClosedPromptActsOnPreviousValues shows that it
        // becomes 2 after a cancel.
        QCOMPARE(p.EnteredText, QStringLiteral("805"));
        QCOMPARE(p.ResultCode, 1);
        QVERIFY(p.txtpassin->text().isEmpty());
        QCOMPARE(p.windowTitle(), QStringLiteral("监考操作"));

        QVERIFY(f.w->panel().cmdcls->isVisible());
        QVERIFY(f.w->panel().cmdquxiao->isVisible());
        // The panel's cmdquxiao button closes it again: the height drops back and its controls are
        // hidden.
        QTest::mouseClick(f.w->panel().cmdquxiao, Qt::LeftButton);
        QCOMPARE(f.w->height(), LoginHeight);
        QVERIFY(!f.w->panel().cmdcls->isVisible());
        QVERIFY(!f.w->panel().cmdquxiao->isVisible());
    }

    // The code is built when the prompt opens: a minute that turns while the
    // invigilator types makes it stale.
    void codeBuiltBeforePromptOpens() {
        PanelFixture f;
        // Moves the fixed clock to the last second of 08:05, so the code built when the prompt
        // opens is 805.
        f.fx.clock->set(QDateTime(QDate(2026, 6, 1), QTime(8, 5, 59)));
        // The prompt opens at 08:05:59; the answer comes at 08:06.
        f.prompt.confirm(QStringLiteral("806"));
        // A zero-delay timer runs only once an event loop turns, which happens while the prompt is
        // open, so the clock reaches 08:06 after the code was built and the typed 806 no longer
        // matches it.
        QTimer::singleShot(0, [&] { f.fx.clock->set(QDateTime(QDate(2026, 6, 1), QTime(8, 6))); });
        f.hotKey();
        QCOMPARE(f.fx.dialogs->lastText(), QStringLiteral("密码不正确"));
        QCOMPARE(f.w->height(), LoginHeight);
    }

    // Closing the prompt by its frame leaves the earlier values, which the
    // hot key then acts on again.
    void frameClosedPromptActsOnPreviousValues() {
        PanelFixture f;
        f.openPanel();
        QTest::mouseClick(f.w->panel().cmdquxiao, Qt::LeftButton);
        // ResultCode is still 1 and EnteredText 805 from openPanel, so after a frame close the hot
        // key opens the panel again with no box.
        f.prompt.closeFrame();
        f.hotKey();
        QCOMPARE(f.w->height(), PanelHeight);
        QVERIFY(f.fx.dialogs->boxes.isEmpty());

        QTest::mouseClick(f.w->panel().cmdquxiao, Qt::LeftButton);
        // A wrong entry followed by a frame close: the stored 1 is checked once more and fails
        // once more, giving two 密码不正确 boxes.
        f.enter(QStringLiteral("1"));
        f.prompt.closeFrame();
        f.hotKey();
        QCOMPARE(f.fx.dialogs->texts(),
                 (QStringList{QStringLiteral("密码不正确"), QStringLiteral("密码不正确")}));
        QCOMPARE(passwordPrompt().ResultCode, 1);

        // After a cancel a frame close is a cancel again.
        f.prompt.cancel();
        // After the cancel, ResultCode is 2, so the following frame close does nothing: the box
        // count stays at 2 and the panel stays closed.
        f.hotKey();
        f.prompt.closeFrame();
        f.hotKey();
        QCOMPARE(f.fx.dialogs->boxes.size(), 2);
        QCOMPARE(passwordPrompt().ResultCode, 2);
        QCOMPARE(f.w->height(), LoginHeight);
    }

    // All entries happen at the fixed 08:05:30, so the fifth wrong one starts a 60-second lock
    // ending at 08:06:30; the refusal counts the seconds left, 60 at once and 1 at 08:06:29.
    void lockOutAfterFiveWrongEntries() {
        PanelFixture f;
        // Four wrong entries stay below the limit; the right one after them resets the count, so
        // five more wrong entries are needed before the lock.
        for (int i = 0; i < 4; ++i)
            f.enter(QStringLiteral("0000"));
        // A right entry ends the run of wrong ones.
        f.openPanel();
        QTest::mouseClick(f.w->panel().cmdquxiao, Qt::LeftButton);
        for (int i = 0; i < 5; ++i)
            f.enter(QStringLiteral("0000"));
        QCOMPARE(f.fx.dialogs->texts(), QStringList(5, QStringLiteral("密码不正确")));
        f.fx.dialogs->boxes.clear();

        // Locked from 08:05:30 to 08:06:30: even the right code is refused.
        f.enter(f.code());
        QCOMPARE(f.w->height(), LoginHeight);
        QCOMPARE(f.fx.dialogs->boxes.size(), 1);
        QVERIFY2(f.fx.dialogs->lastText().contains(QStringLiteral("60秒后再试")),
                 qPrintable(f.fx.dialogs->lastText()));
        // At 08:06:29 the code is 806, which is refused all the same, with one second left.
        f.fx.clock->set(QDateTime(QDate(2026, 6, 1), QTime(8, 6, 29)));
        f.enter(f.code());
        QCOMPARE(f.w->height(), LoginHeight);
        QVERIFY2(f.fx.dialogs->lastText().contains(QStringLiteral("1秒后再试")),
                 qPrintable(f.fx.dialogs->lastText()));
        // Refused entries did not extend the lock.
        f.fx.clock->set(QDateTime(QDate(2026, 6, 1), QTime(8, 6, 30)));
        f.fx.dialogs->boxes.clear();
        // At 08:06:30 exactly the lock is over, so the code 806 opens the panel with no box.
        f.enter(f.code());
        QCOMPARE(f.w->height(), PanelHeight);
        QVERIFY(f.fx.dialogs->boxes.isEmpty());
    }

    // Closing the client and starting it again gives no fresh guesses: the
    // count and the lock are kept in the state folder. A file edited to lock
    // for good locks for no longer than one lock-out.
    void lockOutSurvivesRestart() {
        PanelFixture f;
        // Rebuilds the login window as a restart of the client would: the registered prompt window
        // and the old LoginWindow are destroyed, and a new one is built on the same program folder
        // with its notice dismissed.
        const auto restart = [&f] {
            delete WindowRegistry::instance().find(QStringLiteral("frmPassinput"));
            f.w.reset();
            f.w = std::make_unique<LoginWindow>(f.env.programFolder(), false);
            f.w->show();
            QTest::mouseClick(f.w->Command1, Qt::LeftButton);
        };
        // Three wrong entries before the restart and two after it add up to five, so the lock
        // starts at 08:05:30 as in lockOutAfterFiveWrongEntries.
        for (int i = 0; i < 3; ++i)
            f.enter(QStringLiteral("0000"));
        restart();
        for (int i = 0; i < 2; ++i)
            f.enter(QStringLiteral("0000"));
        QCOMPARE(f.fx.dialogs->texts(), QStringList(5, QStringLiteral("密码不正确")));
        f.fx.dialogs->boxes.clear();

        restart();
        // After another restart at 08:05:50, 40 of the 60 seconds remain, and the refusal says so.
        f.fx.clock->set(QDateTime(QDate(2026, 6, 1), QTime(8, 5, 50)));
        f.enter(f.code());
        QCOMPARE(f.w->height(), LoginHeight);
        QVERIFY2(f.fx.dialogs->lastText().contains(QStringLiteral("40秒后再试")),
                 qPrintable(f.fx.dialogs->lastText()));

        // At 08:06:30 the lock is over even across a restart, and the right code 806 opens the
        // panel.
        f.fx.clock->set(QDateTime(QDate(2026, 6, 1), QTime(8, 6, 30)));
        restart();
        f.fx.dialogs->boxes.clear();
        f.enter(f.code());
        QCOMPARE(f.w->height(), PanelHeight);
        QVERIFY(f.fx.dialogs->boxes.isEmpty());

        // The lock-out state is a file in the root folder; here it is written with a count of 4
        // and a lock time far beyond the clock in epoch seconds, yet the right code at 08:06:30
        // still opens the panel with no box.
        QFile state(f.env.root() + QStringLiteral("/invigilator-lockout"));
        QVERIFY(state.open(QIODevice::WriteOnly));
        state.write("4 " + QByteArray::number(
                               QDateTime(QDate(2099, 1, 1), QTime(0, 0)).toSecsSinceEpoch()));
        state.close();
        restart();
        f.enter(f.code());
        QCOMPARE(f.w->height(), PanelHeight);
        QVERIFY(f.fx.dialogs->boxes.isEmpty());
    }

    // With admin/password_hash set, the clock code is no longer accepted and only the password
    // behind the hash opens the panel; hashPassword makes the value stored in the settings.
    void hashedPassword() {
        PanelFixture f;
        f.env.setSetting(QStringLiteral("admin/password_hash"),
                         QString::fromLatin1(invigilator::hashPassword("监考-2026")));
        f.enter(f.code());
        QCOMPARE(f.fx.dialogs->texts(), QStringList{QStringLiteral("密码不正确")});
        QCOMPARE(f.w->height(), LoginHeight);
        f.enter(QStringLiteral("监考-2026"));
        QCOMPARE(f.w->height(), PanelHeight);
        QCOMPARE(f.fx.dialogs->boxes.size(), 1);

        // A close by the frame does not replay the password entered before.
        QTest::mouseClick(f.w->panel().cmdquxiao, Qt::LeftButton);
        // Unlike the clock code in frameClosedPromptActsOnPreviousValues, the earlier password is
        // not applied again on a frame close: the panel stays closed and no new box appears.
        f.prompt.closeFrame();
        f.hotKey();
        QCOMPARE(f.w->height(), LoginHeight);
        QCOMPARE(f.fx.dialogs->boxes.size(), 1);
    }

    // A setting that is not a hash, here the clock code itself, makes even that entry fail; the
    // message points to --hash-password and must not repeat the stored value.
    void unusableHashIsReported() {
        PanelFixture f;
        f.env.setSetting(QStringLiteral("admin/password_hash"), QStringLiteral("805"));
        f.enter(QStringLiteral("805"));
        QCOMPARE(f.w->height(), LoginHeight);
        QVERIFY2(f.fx.dialogs->lastText().contains(QStringLiteral("--hash-password")),
                 qPrintable(f.fx.dialogs->lastText()));
        QVERIFY(!f.fx.dialogs->lastText().contains(QStringLiteral("805")));
    }

    // The settings lines printed by the program open the panel with that
    // password, read back the way the client reads its settings.
    void hashPasswordCommand() {
        // LUMORA_BINARY_DIR must name the build folder that holds src/app/lumora.
        const QString program = qEnvironmentVariable("LUMORA_BINARY_DIR") + "/src/app/lumora";
        QProcess run;
        run.start(program, {QStringLiteral("--hash-password")});
        QVERIFY2(run.waitForStarted(), qPrintable(program));
        // The password goes in on standard input, and closing the channel ends it; the output is
        // then checked not to echo it.
        run.write("s3cret pass\n");
        run.closeWriteChannel();
        QVERIFY(run.waitForFinished(60000));
        QCOMPARE(run.exitCode(), 0);
        const QString out = QString::fromUtf8(run.readAllStandardOutput());
        QVERIFY2(!out.contains(QStringLiteral("s3cret")), qPrintable(out));
        // The whole output must be exactly an [admin] section line and one quoted password_hash
        // line holding an argon2id string, so it can be pasted as is into a settings file.
        const auto m =
            QRegularExpression(
                QStringLiteral("^\\[admin\\]\npassword_hash=\"(\\$argon2id\\$[^\"\n]+)\"\n$"))
                .match(out);
        QVERIFY2(m.hasMatch(), qPrintable(out));

        PanelFixture f;
        // The fixture stored an empty hash in lumora.conf; that key is removed, and configuredHash
        // must then read back the hash from the config/lumora/lumora.conf written below.
        QSettings(f.env.path() + QStringLiteral("/lumora.conf"), QSettings::IniFormat)
            .remove(QStringLiteral("admin/password_hash"));
        QDir().mkpath(f.env.path() + QStringLiteral("/config/lumora"));
        QFile conf(f.env.path() + QStringLiteral("/config/lumora/lumora.conf"));
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write(out.toUtf8());
        conf.close();
        QCOMPARE(invigilator::configuredHash(), m.captured(1));
        f.enter(QStringLiteral("s3cret pass"));
        QCOMPARE(f.w->height(), PanelHeight);

        // Nothing to hash: no settings line.
        QProcess empty;
        // With nothing on standard input the program exits non-zero and prints nothing.
        empty.start(program, {QStringLiteral("--hash-password")});
        QVERIFY(empty.waitForStarted());
        empty.closeWriteChannel();
        QVERIFY(empty.waitForFinished(60000));
        QVERIFY(empty.exitCode() != 0);
        QVERIFY(empty.readAllStandardOutput().isEmpty());
    }

    // Only the first row is accepted, after trimming its blanks; the other rows break the rule of
    // four dotted parts from 0 to 255, or are blank, and get their own message.
    void serverAddress_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("accepted") << QStringLiteral(" 10.0.0.1 ")
                                  << QStringLiteral("参数更改成功！");
        const QString format =
            QStringLiteral("请输入正确的数字服务器IP地址，以三点分四段，各分段值不大于255");
        QTest::newRow("two dots") << QStringLiteral("10.0.0") << format;
        QTest::newRow("over 255") << QStringLiteral("10.0.0.256") << format;
        QTest::newRow("empty part") << QStringLiteral("10..0.1") << format;
        QTest::newRow("trailing dot") << QStringLiteral("10.0.0.1.") << format;
        QTest::newRow("pasted name") << QStringLiteral("exam.lab.local.1") << format;
        QTest::newRow("empty") << QStringLiteral("   ")
                               << QStringLiteral("必须输入服务器的IP地址！");
    }
    void serverAddress() {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        PanelFixture f;
        f.openPanel();
        f.w->panel().txtserIP->setText(typed);
        QTest::mouseClick(f.w->panel().cmdset, Qt::LeftButton);
        QCOMPARE(f.fx.dialogs->texts(), QStringList{message});
        const bool accepted = message == QStringLiteral("参数更改成功！");
        const QString expected =
            accepted ? QStringLiteral("10.0.0.1") : QStringLiteral("127.0.0.1");
        QCOMPARE(f.examInfo(QStringLiteral("SeverIp")), expected);
        QCOMPARE(f.fx.session().ServerIP, expected);
        QCOMPARE(f.w->panel().txtserIP->text(), typed.trimmed());
        QCOMPARE(f.w->height(), PanelHeight);
    }

    void serverAddressKeys() {
        PanelFixture f;
        f.openPanel();
        f.w->panel().txtserIP->clear();
        f.w->panel().txtserIP->setFocus();
        // Typed keys are filtered: a, -, space and comma are dropped while digits and dots pass,
        // so 1a0.-0 .0,.9 becomes 10.0.0.9.
        QTest::keyClicks(f.w->panel().txtserIP, QStringLiteral("1a0.-0 .0,.9"));
        QCOMPARE(f.w->panel().txtserIP->text(), QStringLiteral("10.0.0.9"));
        QTest::keyClick(f.w->panel().txtserIP, Qt::Key_Backspace);
        QCOMPARE(f.w->panel().txtserIP->text(), QStringLiteral("10.0.0."));
        // Ctrl+A and Ctrl+V are shortcuts, not typed letters: the paste
        // arrives (the box also shows a stored host name, so it is checked
        // by 修改, not filtered).
        QGuiApplication::clipboard()->setText(QStringLiteral("192.168.1.5"));
        QTest::keyClick(f.w->panel().txtserIP, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(f.w->panel().txtserIP, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(f.w->panel().txtserIP->text(), QStringLiteral("192.168.1.5"));
    }

    // Only the practical types ticked: all four kept with their counts, the
    // objective types out of the paper, now and at the next start.
    void questionTypes() {
        PanelFixture f;
        f.openPanel();
        // Check1, Check2, Check4 and Check5 are cleared and Check3 ticked, so only the practical
        // types stay enabled.
        for (QCheckBox* box :
             {f.w->panel().Check1, f.w->panel().Check2, f.w->panel().Check4, f.w->panel().Check5})
            box->setChecked(false);
        f.w->panel().Check3->setChecked(true);
        QTest::mouseClick(f.w->panel().CmdExamInfo, Qt::LeftButton);
        QCOMPARE(f.fx.dialogs->texts(), QStringList{QStringLiteral("试卷参数修改成功。")});

        // s refers to the live session, so the counts after the second click below are read
        // through it as well.
        const ExamSession& s = f.fx.session();
        QCOMPARE(s.singleChoiceCount, qint16(0));
        QCOMPARE(s.multipleChoiceCount, qint16(0));
        QCOMPARE(s.fillInCount, qint16(0));
        QCOMPARE(s.trueFalseCount, qint16(0));
        QCOMPARE(s.shortAnswerCount, qint16(3));
        QCOMPARE(s.programmingCount, qint16(2));
        QCOMPARE(s.officeCount, qint16(0));
        QCOMPARE(s.designCount, qint16(0));
        // Type names in SQLite's text order, each with its 可用 flag: 1 for 简答题, 程序设计题, OFFICE操作题
        // and 设计操作题, 0 for the rest; the office and design counts are 0 because the paper has none
        // of those questions.
        QCOMPARE(
            queryValue(f.layout, QStringLiteral("SELECT group_concat(题型名称||'='||可用, ',') "
                                                "FROM (SELECT * FROM QuestionStyle ORDER BY "
                                                "题型名称)"))
                .toString(),
            QStringLiteral("OFFICE操作题=1,任选题=0,判断题=0,单选题=0,填空题=0,程序设计题=1,"
                           "简答题=1,设计操作题=1"));
        QCOMPARE(f.w->height(), PanelHeight);

        // Ticked again: the stored counts come back.
        f.w->panel().Check1->setChecked(true);
        f.w->panel().Check3->setChecked(false);
        QTest::mouseClick(f.w->panel().CmdExamInfo, Qt::LeftButton);
        QCOMPARE(s.singleChoiceCount, qint16(2));
        QCOMPARE(s.shortAnswerCount, qint16(0));
    }

    // A row that cannot be written part-way: no type changes, in the paper
    // or in the session.
    void questionTypesAllOrNothing() {
        PanelFixture f;
        f.openPanel();
        const QString query = QStringLiteral(
            "SELECT group_concat(题型名称||'='||可用, ',') FROM (SELECT * FROM QuestionStyle "
            "ORDER BY 题型名称)");
        const QString before = queryValue(f.layout, query).toString();
        // Through the window's own connection: it holds the file exclusively.
        f.fx.session().db().exec(QStringLiteral(
            "CREATE TRIGGER no_last BEFORE UPDATE ON QuestionStyle WHEN OLD._rowid_ = "
            "(SELECT max(_rowid_) FROM QuestionStyle) BEGIN SELECT RAISE(ABORT, 'read only'); "
            "END"));
        const ExamSession& s = f.fx.session();
        const auto counts = [&s] {
            return QList<qint16>{s.singleChoiceCount, s.multipleChoiceCount, s.fillInCount,
                                 s.trueFalseCount,    s.shortAnswerCount,    s.officeCount,
                                 s.programmingCount,  s.designCount};
        };
        const QList<qint16> countsBefore = counts();
        for (QCheckBox* box : {f.w->panel().Check1, f.w->panel().Check2, f.w->panel().Check3,
                               f.w->panel().Check4, f.w->panel().Check5})
            box->setChecked(!box->isChecked());

        // Called directly, the handler's error reaches errorNumber instead of a box, so no box is
        // expected.
        QVERIFY(errorNumber([&] { f.w->CmdExamInfo_Click(); }) != 0);
        QVERIFY2(f.fx.dialogs->boxes.isEmpty(), qPrintable(f.fx.dialogs->texts().join('|')));
        QCOMPARE(queryValue(f.layout, query).toString(), before);
        QCOMPARE(counts(), countsBefore);
    }

    // Reopening a submitted paper: the flag set to F lets the student in.
    void submittedFlag() {
        PanelFixture f(paper(QStringLiteral("T")));
        FtpServerFixture server{FtpServerFixture::Options{{QStringLiteral("A1")}, {}, true, false}};
        QString error;
        QVERIFY2(server.start(f.env, &error), qPrintable(error));
        // A login on the T paper is refused with the handed-in message.
        f.w->txtID->setText(QStringLiteral("2301001"));
        QTest::mouseClick(f.w->cmdIDok, Qt::LeftButton);
        QTest::mouseClick(f.w->cmdlog, Qt::LeftButton);
        QCOMPARE(f.fx.dialogs->lastText(),
                 QStringLiteral("试卷已经交卷,不能再答题了!有问题请与监考教师联系"));

        f.openPanel();
        // The blanks around F are trimmed before it is written; Command3 also closes the panel, as
        // the login height shows.
        f.w->panel().txtend->setText(QStringLiteral(" F "));
        QTest::mouseClick(f.w->panel().Command3, Qt::LeftButton);
        QCOMPARE(f.fx.dialogs->texts(), QStringList{QStringLiteral("修改成功")});
        QCOMPARE(f.examInfo(QStringLiteral("结束否")), QStringLiteral("F"));
        QCOMPARE(f.w->height(), LoginHeight);

        f.fx.dialogs->boxes.clear();
        QTest::mouseClick(f.w->cmdlog, Qt::LeftButton);
        // The login goes on asynchronously; wait up to 60 s for it to finish, then expect no boxes
        // and one LoginInfo row.
        QVERIFY(QTest::qWaitFor([&] { return !f.w->loginFlow().waiting(); }, 60000));
        QVERIFY2(f.fx.dialogs->boxes.isEmpty(), qPrintable(f.fx.dialogs->texts().join('|')));
        QCOMPARE(countRows(f.layout, QStringLiteral("LoginInfo")), 1);
        // The main window the login opened is registered as frmMain and is deleted here so it does
        // not outlive the test.
        delete WindowRegistry::instance().find(QStringLiteral("frmMain"));
    }

    // A write that fails is reported as the error, never as success, and the
    // panel goes on working.
    void failedWritesAreNotSuccess() {
        PanelFixture f;
        f.openPanel();
        // Through the window's own connection: it holds the file exclusively.
        f.fx.session().db().exec(QStringLiteral("CREATE TRIGGER no_write BEFORE UPDATE ON ExamInfo "
                                                "BEGIN SELECT RAISE(ABORT, 'read only'); END"));
        f.w->panel().txtend->setText(QStringLiteral("F"));
        QVERIFY(errorNumber([&] { f.w->Command3_Click(); }) != 0);
        f.w->panel().txtserIP->setText(QStringLiteral("10.0.0.2"));
        QVERIFY(errorNumber([&] { f.w->cmdset_Click(); }) != 0);
        QVERIFY2(f.fx.dialogs->boxes.isEmpty(), qPrintable(f.fx.dialogs->texts().join('|')));
        QCOMPARE(f.fx.session().ServerIP, QStringLiteral("127.0.0.1"));
        QCOMPARE(f.w->height(), PanelHeight);
        // Clicked, the handler reports its own failure (nothing is thrown into
        // the event loop): the number and a Chinese text before SQLite's words.
        QTest::mouseClick(f.w->panel().cmdset, Qt::LeftButton);
        QCOMPARE(f.fx.dialogs->boxes.size(), 1);
        // The box text starts with 3146 and the Chinese line, and ends with SQLite's message,
        // which carries the trigger's read only.
        QVERIFY2(f.fx.dialogs->lastText().startsWith(QStringLiteral("3146 数据库操作失败\n")) &&
                     f.fx.dialogs->lastText().endsWith(QStringLiteral("read only")),
                 qPrintable(f.fx.dialogs->lastText()));
        f.fx.dialogs->boxes.clear();

        // With the trigger dropped, the same click succeeds, which shows that the panel still
        // works after the failures.
        f.fx.session().db().exec(QStringLiteral("DROP TRIGGER no_write"));
        QTest::mouseClick(f.w->panel().cmdset, Qt::LeftButton);
        QCOMPARE(f.fx.dialogs->texts(), QStringList{QStringLiteral("参数更改成功！")});
        QCOMPARE(f.examInfo(QStringLiteral("SeverIp")), QStringLiteral("10.0.0.2"));
        QCOMPARE(f.examInfo(QStringLiteral("结束否")), QStringLiteral("F"));
    }

    void clearLoginRecords_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("yes");
        QTest::newRow("empty table") << 0 << true;
        QTest::newRow("three rows") << 3 << true;
        QTest::newRow("answered no") << 3 << false;
    }
    void clearLoginRecords() {
        QFETCH(int, rows);
        QFETCH(bool, yes);
        // adjust adds `rows` LoginInfo rows while the paper is built, at 08:00:00, 08:01:00 and
        // 08:02:00 for three; the digit put into the time only holds for fewer than ten rows.
        PanelFixture f(paper(), [rows](Database& db) {
            for (int i = 0; i < rows; ++i)
                db.exec(QStringLiteral("INSERT INTO LoginInfo (学号,进入时间,LocalMAC) VALUES "
                                       "('2301001',?,'00-1A-2B-3C-4D-5E')"),
                        {QStringLiteral("2026-06-01 08:0%1:00").arg(i)});
        });
        f.openPanel();
        // The queued answer goes to the confirmation box; with No only that box appears and the
        // rows stay.
        f.fx.dialogs->queue(yes ? Dialogs::Answer::Yes : Dialogs::Answer::No);
        QTest::mouseClick(f.w->panel().cmdcls, Qt::LeftButton);
        QStringList expected{QStringLiteral("确定要清理登陆信息？")};
        if (yes)
            expected << QStringLiteral("清理登陆信息完毕。");
        QCOMPARE(f.fx.dialogs->texts(), expected);
        QCOMPARE(f.fx.dialogs->boxes.first().buttons, Dialogs::Buttons::YesNo);
        QCOMPARE(countRows(f.layout, QStringLiteral("LoginInfo")), yes ? 0 : rows);
    }

    void otherButtons() {
        PanelFixture f;
        f.openPanel();
        // cmdUSBshow runs dbf/ushow.bat under the program folder as a hidden program, which the
        // fake launcher records.
        QTest::mouseClick(f.w->panel().cmdUSBshow, Qt::LeftButton);
        QCOMPARE(f.fx.launcher->hidden,
                 QStringList{f.env.programFolder() + QStringLiteral("/dbf/ushow.bat")});

        // Until the roster window is part of the program, the button says so.
        QTest::mouseClick(f.w->panel().cmdStuinfoIn, Qt::LeftButton);
        QVERIFY2(f.fx.dialogs->lastText().contains(QStringLiteral("不可用")),
                 qPrintable(f.fx.dialogs->lastText()));
        // Once a factory is registered for frmStduinfo, the button shows the window it returns;
        // roster is a local widget that lives until the test ends.
        QWidget roster;
        WindowRegistry::instance().setFactory(QStringLiteral("frmStduinfo"),
                                              [&roster] { return &roster; });
        QTest::mouseClick(f.w->panel().cmdStuinfoIn, Qt::LeftButton);
        QVERIFY(roster.isVisible());

        f.fx.dialogs->boxes.clear();
        // Matching new passwords are not stored: one box names the admin/password_hash setting,
        // the box is emptied and the panel stays open.
        f.w->panel().txtPASSNEW->setText(QStringLiteral("abc"));
        f.w->panel().txtPASSNEW2->setText(QStringLiteral("abc"));
        QTest::mouseClick(f.w->panel().cmdpassok, Qt::LeftButton);
        QCOMPARE(f.fx.dialogs->boxes.size(), 1);
        QVERIFY(f.fx.dialogs->lastText().contains(QStringLiteral("admin/password_hash")));
        QVERIFY(f.w->panel().txtPASSNEW->text().isEmpty());
        QCOMPARE(f.w->height(), PanelHeight);
    }
};

QTEST_MAIN(TestPanel)
#include "tst_panel.moc"
