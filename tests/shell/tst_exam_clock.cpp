#include "admin/invigilator_password.h"
#include "shell/answer_stop_window.h"
#include "shell/main_window.h"
#include "shell/paper_upload.h"
#include "support/checks.h"
#include "support/paper_fixture.h"
#include "support/prompt_driver.h"
#include "support/session_fixture.h"
#include "transfer/paper_upload_core.h"
#include "upload_support.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace lumora;
using namespace lumora::test;

namespace {

const QString kId = QStringLiteral("2301001");
const QString kWarnFirst = QString(20, ' ') + QStringLiteral("离考试结束时间还有5分钟\n\n");
const QString kWarnAuto = kWarnFirst + QStringLiteral("程序将自动上传试卷，请注意随时保存并上传。");
const QString kWarnManual =
    kWarnFirst + QStringLiteral("请将相关的操作文件保存后关闭，执行上传试卷菜单！");
const QString kTimeUp =
    QStringLiteral("考试时间已到，答题被停止，请点击‘交卷‘菜单进行交卷，经监考教师允许后离开考场");
const QString kRange = QStringLiteral("请输入0-6000之间的数字,其他符号不合法");
constexpr int Idle = 24 * 3600 * 1000; // a clock that is running but never ticks by itself

QByteArray paper(int minutes, int used) {
    return QStringLiteral(R"({
  "ExamInfo": {"SeverIp": "", "CourseName": "计算机基础", "时长": %1, "累计时间": %2},
  "StuInfo": [{"学号": "2301001", "姓名": "张伟", "班名": "计科1", "教学班号": "A1"}],
  "单选题": [{"题干": "1 + 1 = ?", "A": "1", "B": "2", "C": "3", "D": "4", "答案": "B"}]
})")
        .arg(minutes)
        .arg(used)
        .toUtf8();
}

// The main window of a logged-in student without an exam server (an upload
// packs the paper and sends nothing). Ticks are driven by the test.
struct ClockFixture {
    TestEnv env;
    SessionFixture fx;
    ExamLayout layout;
    std::unique_ptr<MainWindow> w;
    QPointer<QLineEdit> question;          // stands in for the single-choice window
    ManualElapsedClock* elapsed = nullptr; // the time the clock counts
    int ended = 0;

    ClockFixture(int minutes, int used, const QString& style = QStringLiteral("QiTa")) {
        env.setSetting(QStringLiteral("admin/password_hash"), QString());
        fx.clock->set(QDateTime(QDate(2026, 6, 1), QTime(9, 41, 10)));
        layout = buildPaper(env, paper(minutes, used));
        start(style, minutes);
    }
    ~ClockFixture() {
        w.reset();
        delete question;
        delete WindowRegistry::instance().find(QStringLiteral("frmPassinput"));
    }
    // Start-up and login as they leave the session, then the main window.
    void start(const QString& style, int minutes) {
        ExamSession& s = fx.session();
        logInForUpload(s, layout, kId, QStringLiteral("A1"), QStringLiteral("lab-pc-07"));
        s.ServerIP.clear();
        s.CourseStyle = style;
        s.ExamMinutes = QString::number(minutes);
        s.singleChoiceCount = 1;
        auto manual = std::make_unique<ManualElapsedClock>();
        elapsed = manual.get();
        s.setElapsedClock(std::move(manual));
        WindowRegistry::instance().setFactory(QStringLiteral("FormDXT"), [this] {
            question = new QLineEdit();
            question->setObjectName(QStringLiteral("FormDXT"));
            return question.data();
        });
        w = std::make_unique<MainWindow>();
        if (w->Timer1->isActive()) // not stopped at load
            w->Timer1->start(Idle);
        w->EndProgram = [this] { ++ended; };
        w->show();
    }
    qint64 used() const {
        return queryValue(layout, QStringLiteral("SELECT 累计时间 FROM ExamInfo")).toLongLong();
    }
    void setStored(const QString& column, const QVariant& v) const {
        // Through the client's connection: no other can write its paper.
        fx.session().db().exec(QStringLiteral("UPDATE ExamInfo SET %1=?").arg(column), {v});
    }
    bool uploaded() const {
        const PaperArchive a{fx.session().ArchiveRoot, kId};
        return QFile::exists(a.archive());
    }
    bool running() const { return w->Timer1->isActive(); }
    AnswerStopWindow& stop() const { return w->stopWindow(); }
    UnlockWindow& unlock() const { return w->unlockWindow(); }
    // One second passes, and the timer fires.
    // One second, then whatever upload it started, to its end.
    void tick() const {
        elapsed->advance(1000);
        w->Timer1_Timer();
        waitUntil([this] { return !w->findChild<PaperUpload*>()->running(); });
    }
    void removeArchive() const {
        QDir(PaperArchive{fx.session().ArchiveRoot, kId}.stagingFolder()).removeRecursively();
    }
    bool answeringStopped() const {
        for (QAction* a : {w->menuDXT, w->menuDUOXT, w->menuTKT, w->menuPDT, w->menuJDT,
                           w->menuOFFICE, w->menuCXSJ, w->menuSJCZ, w->menuarrang})
            if (a->isEnabled())
                return false;
        return !w->menuw->isEnabled() && !w->mdiArea->isEnabled() && !question->isEnabled() &&
               stop().isVisible() && w->menuSave->isEnabled() && w->menuJiaojuan->isEnabled();
    }
};

// The clock in a process of its own (clock_crash_child) on the paper of
// `layout`, ticking as fast as its commits allow; killed with SIGKILL.
class ClockProcess {
public:
    explicit ClockProcess(const ExamLayout& layout) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p_.setProcessEnvironment(env);
        p_.start(QCoreApplication::applicationDirPath() + QStringLiteral("/clock_crash_child"),
                 {layout.appPath, QStringLiteral("1")});
    }
    ~ClockProcess() {
        if (p_.state() != QProcess::NotRunning)
            kill();
    }
    ClockProcess(const ClockProcess&) = delete;
    ClockProcess& operator=(const ClockProcess&) = delete;

    // The counts it reported committed, in order.
    QList<qint64> counts;

    // Waits (generously: the machine may be loaded) for `n` counts.
    bool waitForCounts(int n) {
        const QDeadlineTimer deadline(60000);
        while (counts.size() < n && !deadline.hasExpired()) {
            if (p_.state() == QProcess::NotRunning)
                break;
            p_.waitForReadyRead(100);
            read();
        }
        return counts.size() >= n;
    }
    // kill -9, then what it printed before it died; true when the kill ended it.
    bool kill() {
        const bool wasRunning = p_.state() == QProcess::Running;
        p_.kill();
        p_.waitForFinished(30000);
        read();
        return wasRunning && p_.exitStatus() == QProcess::CrashExit;
    }
    QString failure() {
        return QStringLiteral("child: %1 counts, %2, exit %3, stderr: %4")
            .arg(counts.size())
            .arg(p_.errorString())
            .arg(p_.exitCode())
            .arg(QString::fromUtf8(p_.readAllStandardError()));
    }

private:
    void read() {
        pending_ += p_.readAllStandardOutput();
        for (int nl; (nl = int(pending_.indexOf('\n'))) >= 0; pending_.remove(0, nl + 1))
            counts << pending_.left(nl).toLongLong();
    }
    QProcess p_;
    QByteArray pending_;
};

} // namespace

class TestExamClock : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void remainingText_data() {
        QTest::addColumn<qint64>("R");
        QTest::addColumn<QString>("text");
        QTest::newRow("754") << qint64(754) << QStringLiteral("离考试结束时间还有：12分钟(34秒)");
        QTest::newRow("under a minute")
            << qint64(59) << QStringLiteral("离考试结束时间还有：00分钟(59秒)");
        QTest::newRow("long") << qint64(6000) << QStringLiteral("离考试结束时间还有：100分钟(0秒)");
        // Nothing left never reads as less than nothing.
        QTest::newRow("at the end")
            << qint64(0) << QStringLiteral("离考试结束时间还有：00分钟(0秒)");
        QTest::newRow("after the end")
            << qint64(-61) << QStringLiteral("离考试结束时间还有：00分钟(0秒)");
    }
    void remainingText() {
        QFETCH(qint64, R);
        QFETCH(QString, text);
        QCOMPARE(MainWindow::remainingText(R), text);
    }

    // One tick over (时长, 累计时间 before, CourseStyle).
    void tick_data() {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<int>("before");
        QTest::addColumn<QString>("style");
        QTest::addColumn<bool>("periodicUpload");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<bool>("uploadAfterWarning");
        QTest::addColumn<bool>("timeUp");
        // t = 3300 is a multiple of 300 but R = 300: the warning, not a silent upload.
        QTest::newRow("3299/60 JiChu")
            << 60 << 3299 << QStringLiteral("JiChu") << false << kWarnAuto << true << false;
        QTest::newRow("3299/60 QiTa")
            << 60 << 3299 << QStringLiteral("QiTa") << false << kWarnManual << false << false;
        QTest::newRow("3299/60 DuoMeiTi")
            << 60 << 3299 << QStringLiteral("DuoMeiTi") << false << kWarnManual << false << false;
        QTest::newRow("2999/60 QiTa")
            << 60 << 2999 << QStringLiteral("QiTa") << true << QString() << false << false;
        QTest::newRow("2999/60 JiChu")
            << 60 << 2999 << QStringLiteral("JiChu") << true << QString() << false << false;
        QTest::newRow("2999/60 DuoMeiTi")
            << 60 << 2999 << QStringLiteral("DuoMeiTi") << false << QString() << false << false;
        QTest::newRow("ordinary second")
            << 60 << 1000 << QStringLiteral("QiTa") << false << QString() << false << false;
        QTest::newRow("t = L") << 60 << 3599 << QStringLiteral("QiTa") << false << QString()
                               << false << false;
        QTest::newRow("t = L + 1")
            << 60 << 3600 << QStringLiteral("QiTa") << false << QString() << false << true;
    }
    void tick() {
        QFETCH(int, minutes);
        QFETCH(int, before);
        QFETCH(QString, style);
        QFETCH(bool, periodicUpload);
        QFETCH(QString, warning);
        QFETCH(bool, uploadAfterWarning);
        QFETCH(bool, timeUp);
        ClockFixture f(minutes, before, style);
        f.tick();

        QCOMPARE(f.used(), qint64(before + 1));
        QCOMPARE(f.w->panelText(2), MainWindow::remainingText(minutes * 60 - before - 1));
        QCOMPARE(f.uploaded(), periodicUpload || uploadAfterWarning);
        QStringList boxes;
        if (!warning.isEmpty())
            boxes << warning;
        if (timeUp)
            boxes << kTimeUp;
        QCOMPARE(f.fx.dialogs->texts(), boxes);
        QCOMPARE(f.running(), !timeUp);
        QCOMPARE(f.answeringStopped(), timeUp);
        // Time-up closes whatever box or file dialog of answering is open.
        QCOMPARE(f.fx.dialogs->dismissals, timeUp ? 1 : 0);
        QCOMPARE(f.ended, 0);
    }

    void panelTextAndCount() {
        ClockFixture f(60, 3600 - 754 - 1);
        f.tick();
        QCOMPARE(f.w->panelText(2), QStringLiteral("离考试结束时间还有：12分钟(34秒)"));
        for (int i = 0; i < 3; ++i)
            f.tick();
        QCOMPARE(f.used(), qint64(3600 - 754 + 3));
        QCOMPARE(f.w->panelText(2), QStringLiteral("离考试结束时间还有：12分钟(31秒)"));
    }

    // A restarted client goes on from the stored count.
    void restartResumesCount() {
        ClockFixture f(60, 100);
        f.tick();
        f.tick();
        f.w.reset(); // the program ends without closing anything
        f.fx.session().closeDatabase();
        QCOMPARE(f.used(), qint64(102));
        f.start(QStringLiteral("QiTa"), 60);
        f.tick();
        QCOMPARE(f.used(), qint64(103));
        QCOMPARE(f.w->panelText(2), MainWindow::remainingText(3600 - 103));
    }

    // kill -9 while the clock runs in another process: the paper opens clean,
    // keeps every count that process saw committed (and at most the tick in
    // progress beyond it), and the next process goes on from there.
    void countSurvivesKill() {
        TestEnv env;
        const ExamLayout layout = buildPaper(env, paper(60, 100));
        qint64 stored = 100;
        for (int round = 0; round < 3; ++round) {
            ClockProcess child(layout);
            QVERIFY2(child.waitForCounts(10), qPrintable(child.failure()));
            QVERIFY2(child.kill(), qPrintable(child.failure()));
            const QList<qint64>& c = child.counts;
            QCOMPARE(c.first(), stored + 1);
            QCOMPARE(c.last() - c.first(), qint64(c.size() - 1)); // one second a tick

            const auto db = openPaper(layout);
            QCOMPARE(db->scalar(QStringLiteral("PRAGMA integrity_check")).toString(),
                     QStringLiteral("ok"));
            stored = db->scalar(QStringLiteral("SELECT 累计时间 FROM ExamInfo")).toLongLong();
            QVERIFY2(stored == c.last() || stored == c.last() + 1,
                     qPrintable(
                         QStringLiteral("stored %1, last reported %2").arg(stored).arg(c.last())));
        }
    }

    // While a tick's upload lets events run, a further tick counts its
    // second and decides nothing: no second upload, no box.
    void tickInsideATickOnlyCounts() {
        ClockFixture f(60, 2999);
        bool insideUpload = false;
        QTimer::singleShot(0, [&] {
            insideUpload = f.w->findChild<PaperUpload*>()->running();
            f.removeArchive();
            f.tick();
        });
        f.tick();
        QTest::qWait(20);
        QVERIFY(insideUpload);
        QVERIFY(f.uploaded());
        QCOMPARE(f.used(), qint64(3001));
        QCOMPARE(f.w->panelText(2), MainWindow::remainingText(3600 - 3001));
        QVERIFY(f.fx.dialogs->boxes.isEmpty());
        // The next tick decides for both seconds: nothing is due.
        f.removeArchive();
        f.tick();
        QVERIFY(!f.uploaded());
        QCOMPARE(f.used(), qint64(3002));
    }

    // A paper restarted past its time stops at load, before any tick.
    void restartPastTimeStopsAtLoad() {
        ClockFixture f(10, 5000, QStringLiteral("JiChu"));
        QVERIFY(f.answeringStopped());
        QVERIFY(!f.running());
        // As at a live time-up: the stop in front of the shown main window,
        // focused, the time left in the status bar, then the box.
        QTRY_COMPARE(f.fx.dialogs->texts(), QStringList{kTimeUp});
        QVERIFY(f.stop().isVisible());
        QTRY_COMPARE(QApplication::activeWindow(), &f.stop());
        QCOMPARE(f.w->panelText(2), MainWindow::remainingText(0));
        QCOMPARE(f.used(), qint64(5000));
        QVERIFY(!f.uploaded());
        // Typing and clicking into the question reach nothing.
        QTest::mouseClick(f.question, Qt::LeftButton);
        QTest::keyClicks(f.question, QStringLiteral("B"));
        QVERIFY(f.question->text().isEmpty());
    }

    void failedWriteEndsTheProgram() {
        ClockFixture f(60, 100);
        f.fx.session().db().exec(QStringLiteral("CREATE TRIGGER no_write BEFORE UPDATE ON "
                                                "ExamInfo BEGIN SELECT RAISE(ABORT, 'disk'); END"));
        f.tick();
        QCOMPARE(f.fx.dialogs->boxes.size(), 1);
        QVERIFY2(f.fx.dialogs->lastText().endsWith(QStringLiteral("\n数据错误，请尝试重新登录。")),
                 qPrintable(f.fx.dialogs->lastText()));
        QCOMPARE(f.ended, 1);
        QVERIFY(!f.running());
        QCOMPARE(f.used(), qint64(100));
        // The shared recordset is not left open on the failed row.
    }

    void badStoredCountEndsTheProgram() {
        ClockFixture f(60, 100);
        f.setStored(QStringLiteral("累计时间"), QVariant());
        f.tick();
        QCOMPARE(f.ended, 1);
        QVERIFY(f.fx.dialogs->lastText().endsWith(QStringLiteral("数据错误，请尝试重新登录。")));
    }

    void hotKeyOnAnswerStop() {
        ClockFixture f(60, 3600);
        f.tick();
        QVERIFY(f.answeringStopped());
        f.fx.dialogs->boxes.clear();
        PromptDriver prompt;
        QTest::keyClick(&f.stop(), Qt::Key_I, Qt::ShiftModifier | Qt::AltModifier);
        QTest::keyClick(&f.stop(), Qt::Key_I);
        QTest::keyClick(&f.stop(), Qt::Key_I, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(prompt.shown(), 0);

        prompt.confirm(QStringLiteral("940"));
        QTest::keyClick(&f.stop(), Qt::Key_I, Qt::AltModifier);
        QCOMPARE(f.fx.dialogs->texts(), QStringList{QStringLiteral("密码不正确")});
        QVERIFY(!f.unlock().isVisible());
        prompt.cancel();
        QTest::keyClick(&f.stop(), Qt::Key_I, Qt::AltModifier);
        QCOMPARE(f.fx.dialogs->boxes.size(), 1);

        prompt.confirm(LoginPassword(QTime(9, 41)));
        QTest::keyClick(&f.stop(), Qt::Key_I, Qt::AltModifier);
        QCOMPARE(prompt.unexpected(), 0);
        QVERIFY(f.unlock().isVisible());
        QCOMPARE(f.unlock().windowTitle(), QStringLiteral("解除时间限制"));
        QCOMPARE(f.unlock().Text2->text(), QStringLiteral("3601"));

        // A count that is no number is shown as stored, to be repaired here.
        f.unlock().hide();
        f.setStored(QStringLiteral("累计时间"), QVariant());
        prompt.confirm(LoginPassword(QTime(9, 41)));
        QTest::keyClick(&f.stop(), Qt::Key_I, Qt::AltModifier);
        QVERIFY(f.unlock().isVisible());
        QCOMPARE(f.unlock().Text2->text(), QString());
        QCOMPARE(f.fx.dialogs->boxes.size(), 1);
    }

    // The stop stays: Escape and the frame do not take it away.
    void studentCannotCloseAnswerStop() {
        ClockFixture f(60, 3600);
        f.tick();
        QTest::keyClick(&f.stop(), Qt::Key_Escape);
        f.stop().close();
        QVERIFY(f.stop().isVisible());
    }

    void extendTime() {
        ClockFixture f(60, 3600);
        f.tick();
        f.question->hide();
        f.fx.dialogs->boxes.clear();
        f.unlock().show();
        f.unlock().Text2->setText(QStringLiteral(" 3000 "));
        QTest::mouseClick(f.unlock().cmdOK, Qt::LeftButton);

        QCOMPARE(f.fx.dialogs->texts(), QStringList{QStringLiteral("修改成功")});
        QCOMPARE(f.used(), qint64(3000));
        QVERIFY(!f.unlock().isVisible());
        QVERIFY(!f.stop().isVisible());
        QVERIFY(f.running());
        QCOMPARE(f.w->Timer1->interval(), MainWindow::TickMs);
        QVERIFY(f.question->isVisible());
        QVERIFY(f.question->isEnabled());
        // The question menus come back with the windows.
        for (QAction* menu : {f.w->menuDXT, f.w->menuarrang})
            QVERIFY2(menu->isEnabled(), qPrintable(menu->objectName()));
        QVERIFY(f.w->menuw->isEnabled());
        QCOMPARE(f.fx.session().phase().phase(), ExamPhase::Phase::Extended);

        f.w->Timer1->start(Idle);
        f.tick();
        QCOMPARE(f.used(), qint64(3001));
        QCOMPARE(f.w->panelText(2), MainWindow::remainingText(599));
    }

    void extensionRefusedAfterSubmission() {
        ClockFixture f(60, 3600);
        f.tick();
        f.setStored(QStringLiteral("结束否"), QStringLiteral("T"));
        f.fx.dialogs->boxes.clear();
        f.unlock().show();
        f.unlock().Text2->setText(QStringLiteral("100"));
        QTest::mouseClick(f.unlock().cmdOK, Qt::LeftButton);
        QCOMPARE(f.fx.dialogs->texts(),
                 QStringList{QStringLiteral("考生已经交卷,如果确认需要延长时间,请退出考试程序,\n"
                                            "然后重新登陆进入监考教师设置,更改交卷标志")});
        QCOMPARE(f.used(), qint64(3601));
        QVERIFY(!f.unlock().isVisible());
        QVERIFY(f.answeringStopped());
        QVERIFY(!f.running());
    }

    // The check looks at the text before each key: 7000 is refused when the
    // next key goes down, and by 确认修改 even without one.
    void unlockValueChecks() {
        ClockFixture f(60, 3600);
        f.tick();
        f.fx.dialogs->boxes.clear();
        UnlockWindow& u = f.unlock();
        u.show();
        u.Text2->clear();
        u.Text2->setFocus();
        QTest::keyClicks(u.Text2, QStringLiteral("7000"));
        QVERIFY(f.fx.dialogs->boxes.isEmpty());
        QTest::keyClick(u.Text2, Qt::Key_Backspace);
        QCOMPARE(f.fx.dialogs->texts(), QStringList{kRange});
        QCOMPARE(u.Text2->text(), QStringLiteral("700"));

        for (const QString& typed :
             {QStringLiteral("7000"), QStringLiteral("-5"), QStringLiteral("12ab"), QString()}) {
            f.fx.dialogs->boxes.clear();
            u.Text2->setText(typed);
            QTest::mouseClick(u.cmdOK, Qt::LeftButton);
            QCOMPARE(f.fx.dialogs->texts(), QStringList{kRange});
            QCOMPARE(f.used(), qint64(3601));
            QVERIFY(u.isVisible());
        }
        QTest::mouseClick(u.cmdcel, Qt::LeftButton);
        QVERIFY(!u.isVisible());
        QCOMPARE(f.used(), qint64(3601));
        QVERIFY(f.answeringStopped());
    }
};

QTEST_MAIN(TestExamClock)
#include "tst_exam_clock.moc"
