/*
 * Checks the main window as it appears after a login: the question menus, the title, the operation
 * file list, the question windows, the exit question, help, about and window tiling. MainFixture
 * builds a paper from the shared Header plus the question groups a test chooses, then creates a
 * LoginWindow, which prepares the session the MainWindow reads when it is constructed. Question
 * windows come from factories in WindowRegistry, and the main window opens the first question type
 * present while it loads. For that reason a test registers its factories, through beforeMain or
 * before constructing MainWindow itself, ahead of the window.
 */
#include "admin/about_window.h"
#include "admin/help_window.h"
#include "app/login_window.h"
#include "session/pending_answers.h"
#include "shell/main_window.h"
#include "support/paper_fixture.h"
#include "support/session_fixture.h"
#include "transfer/upload_receipt.h"
#include "windows/window_registry.h"

#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <lumora/version.h>

using namespace lumora;
using namespace lumora::test;

namespace {

// The members every paper shares, written without the outer braces so that paper() can append
// question groups after a comma.
const QByteArray Header = R"(
  "options": {"checkFiles": false},
  "ExamInfo": {"SeverIp": "127.0.0.1", "DanWei": "信息学院", "CourseName": "计算机基础",
               "CourseStyle": "QiTa", "XueQi": "2025春", "ChangCi": "2", "时长": 90,
               "结束否": "F", "累计时间": 0},
  "StuInfo": [{"学号": "2301001", "姓名": "张伟", "班名": "计科1", "教学班号": "A1"}])";

// With no questions the result is just "{" + Header + "}"; otherwise a comma and the groups go
// between them.
QByteArray paper(const QByteArray& questions) {
    return "{" + Header + (questions.isEmpty() ? QByteArray() : "," + questions) + "}";
}

// visibleQuestionMenus reports the shown actions in this fixed order, so the expected lists in the
// tests must follow it.
const QStringList QuestionMenus{"menuDXT", "menuDUOXT",  "menuTKT",  "menuPDT",
                                "menuJDT", "menuOFFICE", "menuCXSJ", "menuSJCZ"};

QStringList visibleQuestionMenus(MainWindow& w) {
    QStringList shown;
    for (const QString& name : QuestionMenus)
        if (w.findChild<QAction*>(name)->isVisible())
            shown << name;
    return shown;
}

// A widget standing in for a question window.
class FakeQuestionWindow : public QWidget {
public:
    int loads = 0;

protected:
    // Counts each time the window is shown.
    void showEvent(QShowEvent*) override { ++loads; }
};

const QString StoreFailed = QStringLiteral("磁盘写保护!");

// A question window whose store of typed text works or fails, as told.
class FailingStoreWindow : public QWidget, public PendingAnswers {
public:
    // Holds a reference to the caller's bool so that a test can switch the store from failing to
    // working after the window exists. The bool must outlive the window.
    explicit FailingStoreWindow(const bool& works) : works_(works) {}
    // On failure it shows the same hint as a real failed store, then reports the result to the
    // main window.
    bool storePending() override {
        if (!works_)
            ExamSession::instance().dialogs().hint(StoreFailed);
        return works_;
    }

private:
    const bool& works_;
};

// Start-up on a paper, then the main window as a login opens it.
struct MainFixture {
    TestEnv env;
    SessionFixture fx;
    std::unique_ptr<LoginWindow> login;
    std::unique_ptr<MainWindow> w;

    // beforeMain runs after the login window has set up the session and before the main window is
    // created, which is the point where factories must be registered. The layout that buildPaper
    // returns is not kept.
    explicit MainFixture(const QByteArray& questions,
                         const std::function<void()>& beforeMain = {}) {
        buildPaper(env, paper(questions));
        login = std::make_unique<LoginWindow>(env.programFolder(), false);
        if (beforeMain)
            beforeMain();
        w = std::make_unique<MainWindow>();
        w->show();
    }
};

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void menusFollowCounts_data() {
        QTest::addColumn<QByteArray>("questions");
        QTest::addColumn<QStringList>("menus");
        // Each row pairs the question groups of a paper with the menus expected to be visible,
        // listed in QuestionMenus order.
        QTest::newRow("objective") << QByteArray(R"("判断题": [{"题干": "t"}],
              "单选题": [{"题干": "q", "A": "a", "B": "b", "C": "c", "D": "d", "答案": "A"}])")
                                   << QStringList{"menuDXT", "menuPDT"};
        QTest::newRow("design only")
            << QByteArray(
                   R"("设计操作题": [{"题干": "d", "素材文件夹名": "data/m", "结果文件名": " logo.png "}], "files": {"data/m": {"folder": true}})")
            << QStringList{"menuSJCZ"};
        QTest::newRow("short and programming") << QByteArray(R"("简答题": [{"题干": "s"}],
                             "程序设计题": [{"题干": "p", "结果文件名": "a.c"}])")
                                               << QStringList{"menuJDT", "menuCXSJ"};
    }
    void menusFollowCounts() {
        QFETCH(QByteArray, questions);
        QFETCH(QStringList, menus);
        MainFixture f(questions);
        QCOMPARE(visibleQuestionMenus(*f.w), menus);
        // The title joins the course name, the term and the 场 number from ChangCi, with two spaces
        // between the parts.
        QCOMPARE(f.w->windowTitle(), QStringLiteral("Lumora  计算机基础  2025春第2场"));
        for (const char* shown : {"menuSave", "menuJiaojuan", "menuhelp", "menuAbout"})
            QVERIFY(f.w->findChild<QAction*>(shown)->isVisible());
        for (const char* hidden : {"menuexit", "mnu_min"})
            QVERIFY(!f.w->findChild<QAction*>(hidden)->isVisible());
        // Shown so that the invigilator reaches menuUSB.
        QVERIFY(f.w->findChild<QMenu*>("menu_admin")->menuAction()->isVisible());
        QVERIFY(f.fx.dialogs->boxes.isEmpty());
    }

    void emptyPaper() {
        // With no questions, a single box reports the error and no question window is opened.
        MainFixture f({});
        QCOMPARE(f.fx.dialogs->texts(),
                 QStringList{QStringLiteral("题量为0，试卷错误，请联系监考老师！")});
        QVERIFY(visibleQuestionMenus(*f.w).isEmpty());
        QVERIFY(f.w->mdiArea->subWindowList().isEmpty());
    }

    // Office files first, then programming, then design; each group as long
    // as its count; programming and design names trimmed.
    void operationFiles_data() {
        QTest::addColumn<QByteArray>("questions");
        QTest::addColumn<QStringList>("files");
        // The spaces around programming and design file names are dropped. The design file comes
        // last even though it is listed after programming in the JSON.
        QTest::newRow("programming without office")
            << QByteArray(R"("程序设计题": [{"题干": "p", "结果文件名": " a.c "},
                                          {"题干": "p", "结果文件名": "b.py"}],
                             "设计操作题": [{"题干": "d", "素材文件夹名": "data/m", "结果文件名": "x.png  "}], "files": {"data/m": {"folder": true}})")
            << QStringList{"a.c", "b.py", "x.png"};
        QTest::newRow("office kept as stored")
            << QByteArray(R"("OFFICE操作题": [{"题干": "o", "素材名": "通知.fodt"}],
                             "程序设计题": [{"题干": "p", "结果文件名": "a.c"}])")
            << QStringList{"通知.fodt", "a.c"};
    }
    void operationFiles() {
        QFETCH(QByteArray, questions);
        QFETCH(QStringList, files);
        MainFixture f(questions);
        QCOMPARE(f.w->OperationFiles, files);
        // operationFile counts from 1, so index 1 is the first name in the list.
        QCOMPARE(f.w->operationFile(1), files.first());
    }

    // The first type present opens at load; the menu brings a window back
    // without making a second one.
    void questionWindows() {
        TestEnv env;
        SessionFixture fx;
        buildPaper(env, paper(R"("判断题": [{"题干": "t"}], "简答题": [{"题干": "s"}])"));
        LoginWindow login(env.programFolder(), false);
        int made = 0;
        QPointer<FakeQuestionWindow> pdt;
        // The factory records each window it makes, and the QPointer turns null if that window is
        // deleted.
        WindowRegistry::instance().setFactory(QStringLiteral("FormPDT"), [&] {
            ++made;
            pdt = new FakeQuestionWindow;
            return pdt.data();
        });
        MainWindow w;
        w.show();
        QCOMPARE(made, 1);
        QVERIFY(pdt && pdt->isVisible());
        QCOMPARE(w.mdiArea->activeSubWindow()->widget(), pdt.data());
        // Closing the sub-window only hides the question window, since pdt is still used
        // afterwards.
        w.mdiArea->activeSubWindow()->close();
        QVERIFY(!pdt->isVisible());
        // The menu shows the existing window again: made stays 1, and there is still one
        // sub-window.
        w.findChild<QAction*>("menuPDT")->trigger();
        QCOMPARE(made, 1);
        QVERIFY(pdt->isVisible());
        QCOMPARE(w.mdiArea->subWindowList().size(), 1);
        // A type whose window is not part of this build opens nothing.
        w.findChild<QAction*>("menuJDT")->trigger();
        QCOMPARE(w.mdiArea->subWindowList().size(), 1);
    }

    void exitQuestion() {
        MainFixture f(R"("判断题": [{"题干": "t"}])");
        // Cancel at the exit question keeps the window open and leaves the database open.
        f.fx.dialogs->queue(Dialogs::Answer::Cancel);
        QVERIFY(!f.w->close());
        QVERIFY(f.w->isVisible());
        const auto& box = f.fx.dialogs->boxes.last();
        QVERIFY(box.text.startsWith(
            QStringLiteral("退出考试系统，打开的相关操作文件会关闭并终止考试")));
        QCOMPARE(box.buttons, Dialogs::Buttons::OkCancel);
        QCOMPARE(box.icon, Dialogs::Icon::Warning);
        QVERIFY(f.fx.session().ExamDatabase); // nothing closed

        // Ok closes the window, and the session's database handle becomes null.
        f.fx.dialogs->queue(Dialogs::Answer::Ok);
        QVERIFY(f.w->close());
        QVERIFY(!f.fx.session().ExamDatabase);
    }

    // A question window whose typed text cannot be stored keeps the exam
    // open after the exit question: closing the database would lose it.
    void exitKeepsTextThatCannotBeStored() {
        bool storeWorks = false;
        QPointer<FailingStoreWindow> pdt;
        MainFixture f(R"("判断题": [{"题干": "t"}])", [&] {
            WindowRegistry::instance().setFactory(QStringLiteral("FormPDT"), [&] {
                pdt = new FailingStoreWindow(storeWorks);
                return static_cast<QWidget*>(pdt.data());
            });
        });
        QVERIFY(pdt);
        // The exit question is answered Ok, yet the failed store keeps the window open, with its
        // timer still running and the database still open.
        f.fx.dialogs->queue(Dialogs::Answer::Ok);
        QVERIFY(!f.w->close());
        QCOMPARE(f.fx.dialogs->texts().last(), StoreFailed);
        QVERIFY(f.w->isVisible());
        QVERIFY(f.w->Timer1->isActive());
        QVERIFY(f.fx.session().ExamDatabase);

        // Once storing works, the same Ok lets the close go through and closes the database.
        storeWorks = true;
        f.fx.dialogs->queue(Dialogs::Answer::Ok);
        QVERIFY(f.w->close());
        QVERIFY(!f.fx.session().ExamDatabase);
    }

    void closesWithoutQuestionAfterSubmission() {
        MainFixture f(R"("判断题": [{"题干": "t"}])");
        // With NoExitPrompt set, the window closes without asking anything.
        f.w->NoExitPrompt = true;
        QVERIFY(f.w->close());
        QVERIFY(f.fx.dialogs->boxes.isEmpty());
    }

    void helpWindow() {
        MainFixture f(R"("判断题": [{"题干": "t"}])");
        f.w->findChild<QAction*>("menuhelp")->trigger();
        auto* help = WindowRegistry::instance().find<HelpWindow>(QStringLiteral("frmhelp"));
        QVERIFY(help && help->isVisible());
        QCOMPARE(help->windowTitle(), QStringLiteral("提示窗"));
        const QString text = help->Text1->toPlainText();
        QVERIFY(text.startsWith(QStringLiteral("\n【提示】\n")));
        QVERIFY(text.contains(QStringLiteral("  更多提示请参考<考生须知>。\n")));
        QVERIFY(f.w->HelpShown);
        // Closing the help window clears HelpShown. The scribbled text does not survive, because
        // opening help again restores the full hint text in the same window object.
        help->Text1->setPlainText(QStringLiteral("scribbled"));
        help->close();
        QVERIFY(!f.w->HelpShown);
        f.w->findChild<QAction*>("menuhelp")->trigger();
        QCOMPARE(help->Text1->toPlainText(), text);
        QVERIFY(f.w->HelpShown);
    }

    void aboutWindow() {
        MainFixture f(R"("判断题": [{"题干": "t"}])");
        f.w->findChild<QAction*>("menuAbout")->trigger();
        auto* about = WindowRegistry::instance().find<AboutWindow>(QStringLiteral("frmAbout"));
        QVERIFY(about && about->isVisible());
        QVERIFY(f.w->AboutShown);
        QCOMPARE(about->windowTitle(), QStringLiteral("关于 Lumora"));
        QCOMPARE(about->lblTitle->text(), QStringLiteral("Lumora"));
        QCOMPARE(about->lblVersion->text(), QStringLiteral("版本 " LUMORA_VERSION));
        // While no system information exists, the button shows only this box.
        QTest::mouseClick(about->cmdSysInfo, Qt::LeftButton);
        QCOMPARE(f.fx.dialogs->lastText(), QStringLiteral("此时系统信息不可用"));
        QVERIFY(about->lblReceipt->isHidden()); // nothing uploaded yet
        QTest::mouseClick(about->cmdOK, Qt::LeftButton);
        QVERIFY(!about->isVisible());
        QVERIFY(!f.w->AboutShown);

        // Shown again after uploads: the last receipt of the log.
        UploadReceipt receipt;
        receipt.time = QDateTime(QDate(2026, 6, 30), QTime(9, 5));
        receipt.sha256 = QByteArray("0123456789abcdef").repeated(4);
        receipt.size = 1000;
        appendReceipt(ExamSession::instance().DbfPath, receipt);
        receipt.time = receipt.time.addSecs(300);
        receipt.sha256 = QByteArray("c0ffee00").repeated(8);
        receipt.size = 2048;
        appendReceipt(ExamSession::instance().DbfPath, receipt);
        f.w->findChild<QAction*>("menuAbout")->trigger();
        QVERIFY(!about->lblReceipt->isHidden());
        // Only the last receipt is shown. Its hash is cut to the first eight hex digits, grouped
        // four and four, so "c0ffee00…" becomes "c0ff-ee00", followed by its time and its size of
        // 2048 bytes.
        QCOMPARE(about->lblReceipt->text(),
                 QStringLiteral("最近一次上传回执：c0ff-ee00（2026-06-30 09:10:00，2048 字节）"));
    }

    void arrangeWindows() {
        TestEnv env;
        SessionFixture fx;
        buildPaper(env, paper(R"("判断题": [{"题干": "t"}], "简答题": [{"题干": "s"}])"));
        LoginWindow login(env.programFolder(), false);
        for (const char* name : {"FormPDT", "FormJianDa"})
            WindowRegistry::instance().setFactory(QLatin1String(name),
                                                  [] { return new FakeQuestionWindow; });
        MainWindow w;
        w.resize(800, 600);
        w.show();
        // The window must be exposed so that the MDI area and its viewport have their real sizes
        // before tiling.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The first question window opens at load, and this call adds the second, giving two
        // sub-windows.
        w.showQuestionWindow(QStringLiteral("FormJianDa"));
        const QList<QMdiSubWindow*> subs = w.mdiArea->subWindowList();
        QCOMPARE(subs.size(), 2);
        const QRect area = w.mdiArea->viewport()->rect();
        // menup1 places the windows side by side, each at the full viewport height, with widths
        // that add up to the viewport width. menup2 stacks them, each at the full width, with
        // heights that add up to the viewport height.
        w.menup1->trigger(); // columns
        for (QMdiSubWindow* s : subs)
            QCOMPARE(s->height(), area.height());
        QCOMPARE(subs[0]->width() + subs[1]->width(), area.width());
        w.menup2->trigger(); // rows
        for (QMdiSubWindow* s : subs)
            QCOMPARE(s->width(), area.width());
        QCOMPARE(subs[0]->height() + subs[1]->height(), area.height());
    }
};

// Defines main() to run every slot of TestMainWindow; the moc include below is needed for its
// Q_OBJECT.
QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
