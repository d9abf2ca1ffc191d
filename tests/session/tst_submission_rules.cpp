// The rules of submission without a window: what is asked, what decides,
// the order of the freeze, and the message for each failure.
#include "platform/run_time_error.h"
#include "session/submission.h"
#include "support/paper_fixture.h"
#include "support/session_fixture.h"

#include <QTest>

using namespace lumora;
using namespace lumora::test;

namespace {

// The first box of every run below, asked before anything is uploaded; the cancel test expects it
// with OkCancel buttons and the title 交卷.
const QString kQuestion = QStringLiteral("你确定交卷么？");
// Shown after the question, in place of the upload, when the busy check passed to begin returns
// true.
const QString kBusy = QStringLiteral("正在与服务器通讯，请稍候再执行本功能。");
// Shown after a finished upload whose SendResult is not confirmed; the paper then stays
// unsubmitted.
const QString kNotSent = QStringLiteral("可能没有传输成功，请再尝试交卷或者联系监考老师解决");

// A paper and the main window's steps, recorded in the order they run.
struct SubmitRig {
    TestEnv env;
    SessionFixture fx;
    ExamLayout layout;
    // Each step the window would run, in order; report and freeze carry the 结束否 value read when
    // they ran, and close carries the number of hidden launches.
    QStringList calls;
    bool busy = false;
    bool confirmed = true;
    // When set, the upload step records itself and then throws this error, so begin sees a failed
    // upload.
    std::optional<RunTimeError> uploadFails;

    SubmitRig() {
        // The paper has no StuInfo rows; these tests never log a student in.
        layout = buildPaper(env, R"({
  "ExamInfo": {"SeverIp": "127.0.0.1", "CourseName": "c", "时长": 90, "结束否": "F"},
  "单选题": [{"题干": "q", "A": "1", "B": "2", "C": "3", "D": "4", "答案": "B"}]
})");
        ExamSession& s = fx.session();
        s.ExamDatabase = ExamStartup::openPaper(layout.databaseFile());
        s.AppPath = layout.appPath;
        // This address is expected inside the text for error 35754.
        s.ServerIP = QStringLiteral("10.0.0.5");
    }
    // The question and the upload, then the upload's end as the window
    // hands it on.
    void run() {
        // begin takes the busy check and the upload; when it returns false, finish is never
        // called, which is how cancel, busy and a thrown upload leave no report, freeze or close
        // in calls.
        const bool began = Submission::begin(Submission::Begin{[this] { return busy; },
                                                               [this] {
                                                                   calls
                                                                       << QStringLiteral("upload");
                                                                   if (uploadFails)
                                                                       throw *uploadFails;
                                                                   return true;
                                                               }});
        if (!began)
            return;
        // Only confirmed is set; the other fields keep their defaults.
        SendResult result;
        result.confirmed = confirmed;
        Submission::finish(
            result, Submission::Finish{
                        [this] { calls << QStringLiteral("report") + submitted(); },
                        [this] { calls << QStringLiteral("freeze") + submitted(); },
                        [this] { calls << QStringLiteral("close") + QString::number(started()); }});
    }
    QString submitted() const {
        // Read through the layout rather than the session's connection, so the test sees what was
        // committed to the paper file.
        return queryValue(layout, QStringLiteral("SELECT 结束否 FROM ExamInfo")).toString();
    }
    int started() const { return int(fx.launcher->hidden.size()); }
};

} // namespace

class TestSubmissionRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cancelDoesNothing() {
        SubmitRig r;
        r.fx.dialogs->queue(Dialogs::Answer::Cancel);
        r.run();
        QCOMPARE(r.fx.dialogs->texts(), QStringList{kQuestion});
        // Cancel stops at the question: no busy check result shown, no upload, and 结束否 stays F.
        QCOMPARE(r.fx.dialogs->boxes.first().buttons, Dialogs::Buttons::OkCancel);
        QCOMPARE(r.fx.dialogs->boxes.first().title, QStringLiteral("交卷"));
        QVERIFY(r.calls.isEmpty());
        QCOMPARE(r.submitted(), QStringLiteral("F"));
    }

    void busyServerRefuses() {
        SubmitRig r;
        r.busy = true;
        r.run();
        QCOMPARE(r.fx.dialogs->texts(), (QStringList{kQuestion, kBusy}));
        QVERIFY(r.calls.isEmpty());
    }

    void unconfirmedUploadFreezesNothing() {
        SubmitRig r;
        r.confirmed = false;
        r.run();
        QCOMPARE(r.fx.dialogs->texts(), (QStringList{kQuestion, kNotSent}));
        // An unconfirmed result still reports, with the paper still F, but never freezes or
        // closes, and the phase stays answering.
        QCOMPARE(r.calls, (QStringList{QStringLiteral("upload"), QStringLiteral("reportF")}));
        QCOMPARE(r.submitted(), QStringLiteral("F"));
        QCOMPARE(r.started(), 0);
        QVERIFY(r.fx.session().phase().answering());
    }

    // Marked submitted as soon as the server has it, before the freeze and
    // before the box with the receipt: a crash while that box is up leaves
    // the paper handed in. The storage block is lifted before the window closes.
    void confirmedUploadMarksBeforeAnyBox() {
        SubmitRig r;
        r.run();
        // The freeze already sees T, so marking comes before it; the report follows, and close
        // sees one hidden launch, the ushow.bat checked next.
        QCOMPARE(r.calls, (QStringList{QStringLiteral("upload"), QStringLiteral("freezeT"),
                                       QStringLiteral("reportT"), QStringLiteral("close1")}));
        QCOMPARE(r.fx.session().phase().phase(), ExamPhase::Phase::Submitted);
        QCOMPARE(r.fx.launcher->hidden,
                 QStringList{r.env.programFolder() + QStringLiteral("/dbf/ushow.bat")});
        QCOMPARE(r.fx.dialogs->texts(), QStringList{kQuestion});
    }

    // Each row gives an error number and the box it must produce; the message "why" from the
    // thrown error is always inside the text.
    void failures_data() {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("icon");
        QTest::addColumn<QString>("title");
        const int ok = int(Dialogs::Buttons::Ok);
        const int retry = int(Dialogs::Buttons::RetryCancel);
        const int stop = int(Dialogs::Icon::Critical);
        const QString hint = QStringLiteral("提示");
        QTest::newRow("53") << 53 << QStringLiteral("文件不存在!\n53 文件未找到\nwhy") << ok << stop
                            << hint;
        QTest::newRow("3024") << 3024 << QStringLiteral("文件不存在!\n3024 找不到数据库文件\nwhy")
                              << ok << stop << hint;
        // For 71, 52, 70 and 3043 the box offers RetryCancel; the others offer only Ok.
        QTest::newRow("71") << 71 << QStringLiteral("驱动器未准备好!\n71 磁盘未准备好\nwhy")
                            << retry << stop << hint;
        QTest::newRow("52") << 52 << QStringLiteral("无法读磁盘!\n52 文件名或文件号错误\nwhy")
                            << retry << stop << hint;
        QTest::newRow("70") << 70 << QStringLiteral("磁盘写保护或文件只读!\n70 没有权限\nwhy")
                            << retry << stop << hint;
        QTest::newRow("3043") << 3043
                              << QStringLiteral("磁盘写保护或文件只读!\n3043 磁盘或网络错误\nwhy")
                              << retry << stop << hint;
        // For 35754 the box has no icon and the title Lumora, and its text ends with the server
        // address from the session.
        QTest::newRow("35754")
            << 35754
            << QStringLiteral("35754 不能连接到服务器\nwhy\n 不能连接到10.0.0.5服务器,上传失败!")
            << ok << int(Dialogs::Icon::None) << QStringLiteral("Lumora");
        // Any number without its own row gets its code text, the message, and 其他错! appended
        // directly.
        QTest::newRow("other") << 61 << QStringLiteral("61 磁盘已满\nwhy其他错!") << ok << stop
                               << hint;
    }
    void failures() {
        QFETCH(int, number);
        QFETCH(QString, text);
        QFETCH(int, buttons);
        QFETCH(int, icon);
        QFETCH(QString, title);
        SubmitRig r;
        r.uploadFails = RunTimeError(number, QStringLiteral("why"));
        r.run();
        QCOMPARE(r.fx.dialogs->texts(), (QStringList{kQuestion, text}));
        const ScriptedDialogs::Box& box = r.fx.dialogs->boxes.last();
        QCOMPARE(int(box.buttons), buttons);
        QCOMPARE(int(box.icon), icon);
        QCOMPARE(box.title, title);
        // A thrown upload ends the attempt at once: no report, and the paper keeps 结束否 = F.
        QCOMPARE(r.calls, QStringList{QStringLiteral("upload")});
        QCOMPARE(r.submitted(), QStringLiteral("F"));
    }
};

QTEST_MAIN(TestSubmissionRules)
#include "tst_submission_rules.moc"
