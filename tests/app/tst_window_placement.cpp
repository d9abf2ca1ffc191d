// Where windows open on the lab's screens: three screens of the lab's sizes
// side by side (lab_screens.json, the test's platform configuration).
#include "admin/invigilator_panel.h"
#include "admin/invigilator_password.h"
#include "app/login_window.h"
#include "app/windows.h"
#include "shell/main_window.h"
#include "support/paper_fixture.h"
#include "support/prompt_driver.h"
#include "support/session_fixture.h"
#include "windows/window_registry.h"

#include <QAction>
#include <QGuiApplication>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTest>
#include <QTimer>

using namespace lumora;
using namespace lumora::test;

namespace {

const QByteArray Paper = R"({
  "ExamInfo": {"SeverIp": "127.0.0.1", "DanWei": "信息学院", "CourseName": "计算机基础",
               "CourseStyle": "QiTa", "XueQi": "2025春", "ChangCi": "1", "时长": 90,
               "结束否": "F", "累计时间": 0},
  "StuInfo": [{"学号": "2301001", "姓名": "张伟", "班名": "计科1", "教学班号": "A1"}],
  "判断题": [{"题干": "t"}]
})";

constexpr int PanelHeight = 9000 / 15;
constexpr int LoginHeight = 4750 / 15;

QScreen* labScreen(int i) {
    return QGuiApplication::screens().value(i);
}

// Rows for the screens, by their index among the screens.
void addLabScreens() {
    QTest::addColumn<int>("screen");
    QTest::newRow("1024x768") << 0;
    QTest::newRow("1366x768") << 1;
    QTest::newRow("1920x1080") << 2;
}

QString describe(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The rectangle of `w` on the desktop.
QRect onDesktop(const QWidget* w) {
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

// A login window on a fresh paper, the notice read, placed as a window
// manager places a new window: centred in the work area of `screen`.
struct LoginOnScreen {
    TestEnv env;
    SessionFixture fx;
    PromptDriver prompt;
    std::unique_ptr<LoginWindow> w;

    explicit LoginOnScreen(const QScreen* screen) {
        env.setSetting(QStringLiteral("admin/password_hash"), QString());
        fx.clock->set(QDateTime(QDate(2026, 6, 1), QTime(8, 5, 30)));
        buildPaper(env, Paper);
        registerWindows();
        w = std::make_unique<LoginWindow>(env.programFolder(), false);
        w->show();
        QTest::mouseClick(w->Command1, Qt::LeftButton);
        QRect frame = w->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        w->move(frame.topLeft());
    }
    // Windows of the run the registry holds, made without a parent.
    ~LoginOnScreen() {
        for (const char* name : {"frmStduinfo", "frmPassinput"})
            delete WindowRegistry::instance().find(QLatin1String(name));
    }

    void openPanel() {
        prompt.confirm(LoginPassword(fx.clock->now().time()));
        QTest::keyClick(w->txtID, Qt::Key_I, Qt::AltModifier);
    }
};

} // namespace

class TestWindowPlacement : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(QGuiApplication::screens().size() == 3,
                 "run with QT_QPA_PLATFORM=offscreen:configfile=tests/app/lab_screens.json");
    }

    // The panel grows the window downward; a window that would then reach
    // below the work area is moved up just enough, so that 退出管理 can be
    // clicked; hiding the panel leaves the window where it is.
    void panelOpensInsideTheScreen_data() { addLabScreens(); }
    void panelOpensInsideTheScreen() {
        QFETCH(int, screen);
        const QRect area = labScreen(screen)->availableGeometry();
        LoginOnScreen f(labScreen(screen));
        QCOMPARE(f.w->height(), LoginHeight);
        const QRect before = f.w->frameGeometry();

        f.openPanel();
        QCOMPARE(f.w->height(), PanelHeight);
        const QRect grown = f.w->frameGeometry();
        QVERIFY2(area.contains(grown), qPrintable(describe(grown) + " outside " + describe(area)));
        QCOMPARE(grown.left(), before.left());
        QCOMPARE(grown.top(), std::min(before.top(), area.bottom() + 1 - grown.height()));
        QVERIFY(area.contains(onDesktop(f.w->panel().cmdquxiao)));

        QTest::mouseClick(f.w->panel().cmdquxiao, Qt::LeftButton);
        QCOMPARE(f.w->height(), LoginHeight);
        QCOMPARE(f.w->frameGeometry().topLeft(), grown.topLeft());
    }

    // The roster window opens centred over the login window that opened it,
    // on that window's screen; shown again, it stays where it was left.
    void rosterOverTheLoginWindow_data() { addLabScreens(); }
    void rosterOverTheLoginWindow() {
        QFETCH(int, screen);
        const QRect area = labScreen(screen)->availableGeometry();
        LoginOnScreen f(labScreen(screen));
        f.openPanel();
        QTest::mouseClick(f.w->panel().cmdStuinfoIn, Qt::LeftButton);
        auto* roster = WindowRegistry::instance().find(QStringLiteral("frmStduinfo"));
        QVERIFY(roster && roster->isVisible());
        const QRect frame = roster->frameGeometry();
        QVERIFY2(area.contains(frame), qPrintable(describe(frame) + " outside " + describe(area)));
        const QPoint offCentre = frame.center() - f.w->frameGeometry().center();
        QVERIFY2(offCentre.manhattanLength() <= 2,
                 qPrintable(describe(frame) + " not over " + describe(f.w->frameGeometry())));

        const QPoint left = area.topLeft() + QPoint(20, 30);
        roster->move(left);
        roster->close();
        QTest::mouseClick(f.w->panel().cmdStuinfoIn, Qt::LeftButton);
        QVERIFY(roster->isVisible());
        QCOMPARE(roster->frameGeometry().topLeft(), left);
    }

    // Help and About open centred over the main window.
    void overTheMainWindow_data() {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("window");
        QTest::newRow("help") << "menuhelp"
                              << "frmhelp";
        QTest::newRow("About") << "menuAbout"
                               << "frmAbout";
    }
    void overTheMainWindow() {
        QFETCH(QString, menu);
        QFETCH(QString, window);
        TestEnv env;
        SessionFixture fx;
        buildPaper(env, Paper);
        const LoginWindow login(env.programFolder(), false);
        MainWindow w;
        w.show();
        const auto stop = qScopeGuard([&w] { w.Timer1->stop(); });
        w.findChild<QAction*>(menu)->trigger();
        auto* shown = WindowRegistry::instance().find(window);
        QVERIFY(shown && shown->isVisible());
        const QRect frame = shown->frameGeometry();
        const QPoint offCentre = frame.center() - w.frameGeometry().center();
        QVERIFY2(offCentre.manhattanLength() <= 2,
                 qPrintable(describe(frame) + " not over " + describe(w.frameGeometry())));
        QVERIFY(w.screen()->availableGeometry().contains(frame));
    }
};

QTEST_MAIN(TestWindowPlacement)
#include "tst_window_placement.moc"
