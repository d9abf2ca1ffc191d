// The rules of the invigilator panel without its window.
#include "admin/panel_rules.h"
#include "support/checks.h"
#include "support/paper_fixture.h"
#include "support/session_fixture.h"

#include <QTest>

using namespace lumora;
using namespace lumora::test;

namespace {

// The one message expected for every malformed address, shared by the four rejecting rows of
// serverAddress_data.
const QString kFormat =
    QStringLiteral("请输入正确的数字服务器IP地址，以三点分四段，各分段值不大于255");

// A paper whose four objective types hold 2, 1, 0 and 0 questions and whose
// practical ones 3 and 2, all in the paper; the session on it.
struct PanelRig {
    // Members are built in this order, so env and fx already exist when the constructor body
    // builds the paper and fills the session.
    TestEnv env;
    SessionFixture fx;
    ExamLayout layout;

    // Each test makes its own rig, so every panel call starts from this paper with a fresh
    // session. The panel calls take no session argument, and they work on the database,
    // application path and server address set here.
    PanelRig() {
        layout = buildPaper(env, R"({
  "ExamInfo": {"SeverIp": "127.0.0.1", "CourseName": "c", "时长": 90, "结束否": "T"},
  "单选题": [{"题干": "q1", "A": "a", "B": "b", "C": "c", "D": "d", "答案": "A"},
             {"题干": "q2", "A": "a", "B": "b", "C": "c", "D": "d", "答案": "B"}],
  "任选题": [{"题干": "m", "A": "a", "B": "b", "C": "c", "D": "d", "答案": "AB"}],
  "简答题": [{"题干": "s1"}, {"题干": "s2"}, {"题干": "s3"}],
  "程序设计题": [{"题干": "p", "结果文件名": "a.c"}, {"题干": "p", "结果文件名": "b.c"}]
})");
        ExamSession& s = fx.session();
        s.ExamDatabase = ExamStartup::openPaper(layout.databaseFile());
        s.AppPath = layout.appPath;
        s.ServerIP = QStringLiteral("127.0.0.1");
    }
    // Reads one column of the ExamInfo row as text. The column name is pasted into the SQL, so
    // only fixed names are passed.
    QString examInfo(const QString& column) const {
        return queryValue(layout, QStringLiteral("SELECT %1 FROM ExamInfo").arg(column)).toString();
    }
};

} // namespace

class TestPanelRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row gives what is typed, the single message expected, and the address that must then be
    // in both the paper and the session.
    void serverAddress_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("stored");
        const QString kept = QStringLiteral("127.0.0.1");
        QTest::newRow("accepted") << QStringLiteral(" 10.0.0.1 ")
                                  << QStringLiteral("参数更改成功！") << QStringLiteral("10.0.0.1");
        QTest::newRow("two dots") << QStringLiteral("10.0.0") << kFormat << kept;
        QTest::newRow("over 255") << QStringLiteral("10.0.0.256") << kFormat << kept;
        QTest::newRow("empty part") << QStringLiteral("10..0.1") << kFormat << kept;
        QTest::newRow("trailing dot") << QStringLiteral("10.0.0.1.") << kFormat << kept;
        // Only spaces trim to empty, which gets its own message rather than the format one.
        QTest::newRow("empty") << QStringLiteral("  ") << QStringLiteral("必须输入服务器的IP地址！")
                               << kept;
    }
    void serverAddress() {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(QString, stored);
        PanelRig r;
        // The return value is the trimmed input whether or not it was accepted; for example, "  "
        // gives an empty string.
        QCOMPARE(panel::setServerAddress(typed), typed.trimmed());
        QCOMPARE(r.fx.dialogs->texts(), QStringList{message});
        QCOMPARE(r.examInfo(QStringLiteral("SeverIp")), stored);
        QCOMPARE(r.fx.session().ServerIP, stored);
    }

    // dropServerKey returns true for a key that is to be discarded. Digits, the dot and backspace
    // (code 8) pass, while letters, minus, colon, space and slash are dropped.
    void serverKeys() {
        for (const QChar c : QStringLiteral("0189."))
            QVERIFY(!panel::dropServerKey(c));
        QVERIFY(!panel::dropServerKey(QChar(8)));
        for (const QChar c : QStringLiteral("a-: /"))
            QVERIFY(panel::dropServerKey(c));
    }

    // The practical switch moves all four practical types; the counts
    // follow what was stored.
    void questionTypes() {
        PanelRig r;
        ExamSession& s = r.fx.session();
        // Single choice is switched off, so its count becomes 0. Multiple choice keeps its 1
        // question and the practical types keep 3 and 2. That leaves five usable QuestionStyle
        // rows: one objective type and the four practical ones.
        panel::setQuestionTypes(panel::TypeChoice{false, true, false, false, true});
        QCOMPARE(r.fx.dialogs->texts(), QStringList{QStringLiteral("试卷参数修改成功。")});
        QCOMPARE(s.singleChoiceCount, qint16(0));
        QCOMPARE(s.multipleChoiceCount, qint16(1));
        QCOMPARE(s.shortAnswerCount, qint16(3));
        QCOMPARE(s.programmingCount, qint16(2));
        QCOMPARE(countRows(r.layout, QStringLiteral("QuestionStyle"), QStringLiteral("可用=1")), 5);
    }

    // A failed write changes neither the paper nor the counts, and says no success.
    void questionTypesAllOrNothing() {
        PanelRig r;
        // The trigger aborts any update of the 判断题 row, so the write fails part way through the
        // types.
        r.fx.session().db().exec(
            QStringLiteral("CREATE TRIGGER no_pdt BEFORE UPDATE ON QuestionStyle WHEN "
                           "old.题型名称='判断题' BEGIN SELECT RAISE(ABORT, 'disk'); END"));
        ExamSession& s = r.fx.session();
        // Set explicitly so the check below does not depend on what the session held before the
        // failed call.
        s.singleChoiceCount = 2;
        // errorNumber runs the call and yields a nonzero number when it raised an error.
        QVERIFY(errorNumber([] {
                    panel::setQuestionTypes(panel::TypeChoice{false, false, false, false, false});
                }) != 0);
        QVERIFY(r.fx.dialogs->boxes.isEmpty());
        QCOMPARE(s.singleChoiceCount, qint16(2));
        // The four types with questions stay in the paper.
        QCOMPARE(countRows(r.layout, QStringLiteral("QuestionStyle"), QStringLiteral("可用=1")), 4);
    }

    void submittedFlag() {
        PanelRig r;
        // The flag is trimmed before it is stored, and the paper's T becomes F.
        panel::setSubmittedFlag(QStringLiteral(" F "));
        QCOMPARE(r.examInfo(QStringLiteral("结束否")), QStringLiteral("F"));
        QCOMPARE(r.fx.dialogs->texts(), QStringList{QStringLiteral("修改成功")});
    }

    void clearLoginRecords_data() {
        QTest::addColumn<bool>("yes");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }
    void clearLoginRecords() {
        QFETCH(bool, yes);
        PanelRig r;
        // One login row, so that a yes answer has something to delete.
        r.fx.session().db().exec(QStringLiteral(
            "INSERT INTO LoginInfo (学号,进入时间) VALUES ('1','2026-01-01 08:00:00')"));
        // The queued answer goes to the confirmation box. Yes deletes the row and adds a second
        // box; no returns false and keeps the row.
        r.fx.dialogs->queue(yes ? Dialogs::Answer::Yes : Dialogs::Answer::No);
        QCOMPARE(panel::clearLoginRecords(), yes);
        QCOMPARE(countRows(r.layout, QStringLiteral("LoginInfo")), yes ? 0 : 1);
        QStringList texts{QStringLiteral("确定要清理登陆信息？")};
        if (yes)
            texts << QStringLiteral("清理登陆信息完毕。");
        QCOMPARE(r.fx.dialogs->texts(), texts);
    }

    void storageBlockLifted() {
        PanelRig r;
        // The launcher fixture records ushow.bat, from the program folder's dbf directory, in its
        // hidden list.
        panel::liftStorageBlock();
        QCOMPARE(r.fx.launcher->hidden,
                 QStringList{r.env.programFolder() + QStringLiteral("/dbf/ushow.bat")});
    }

    // Only Alt+I is the hot key; other keys are left to the window.
    void otherKeysAreNotTheHotKey() {
        PanelRig r;
        // opened starts true to show that hotKey sets it false when the keys are not Alt+I.
        bool opened = true;
        // Alt together with Control is refused, so Alt must be the only modifier.
        QVERIFY(!panel::hotKey(Qt::Key_I, Qt::ControlModifier | Qt::AltModifier, opened));
        QVERIFY(!opened);
        QVERIFY(!panel::hotKey(Qt::Key_I, Qt::NoModifier, opened));
        QVERIFY(!panel::hotKey(Qt::Key_J, Qt::AltModifier, opened));
        QVERIFY(r.fx.dialogs->boxes.isEmpty());
    }
};

QTEST_MAIN(TestPanelRules)
#include "tst_panel_rules.moc"
