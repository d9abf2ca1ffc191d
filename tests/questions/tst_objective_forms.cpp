// What the multiple-choice, true/false and fill-in windows share: what is
// stored survives closing, reopening and a new login; a read-only paper is
// told and leaves the window usable; the main window opens them.
#include "app/login_window.h"
#include "objective_exam.h"
#include "questions/objective/objective_forms.h"
#include "shell/main_window.h"
#include "support/session_fixture.h"
#include "windows/window_registry.h"

#include <QAbstractButton>
#include <QAction>
#include <QInputMethodEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTextEdit>

using namespace lumora;
using namespace lumora::test;

namespace {

// Three questions of each type, unnumbered, so the first opening shuffles.
const QByteArray Paper = R"({
  "任选题": [{"题干": "m1", "A": "m1a", "B": "m1b", "C": "m1c", "答案": "A"},
            {"题干": "m2", "A": "m2a", "B": "m2b", "C": "m2c", "D": "m2d", "答案": "BD"},
            {"题干": "m3", "A": "m3a", "B": "m3b", "C": "m3c", "D": "m3d", "E": "m3e", "答案": "E"}],
  "判断题": [{"题干": "t1"}, {"题干": "t2"}, {"题干": "t3"}],
  "填空题": [{"题干": "f1", "空个数": 1}, {"题干": "f2", "空个数": 3}, {"题干": "f3", "空个数": 0}]})";

struct Kind {
    QString table;
    QString answer; // the columns of the answer
};

Kind kindOf(const QString& window) {
    if (window == QLatin1String("FormDUOXT"))
        return {QStringLiteral("任选题"), QStringLiteral("回答")};
    if (window == QLatin1String("FormPDT"))
        return {QStringLiteral("判断题"), QStringLiteral("回答")};
    return {QStringLiteral("填空题"), QStringLiteral("空1回答, 空2回答, 空3回答")};
}

// What the window shows of the question on screen: the stem, the options
// chosen, the texts of the shown boxes, the mark button.
QString screen(QWidget& form) {
    QStringList parts{control<QTextEdit>(form, QStringLiteral("rtxtTigan"))->toPlainText(),
                      positionShown(form)};
    for (QAbstractButton* b : form.findChildren<QAbstractButton*>())
        if (b->isCheckable() && b->isChecked() && b->isVisibleTo(&form))
            parts << b->objectName();
    for (QLineEdit* e : form.findChildren<QLineEdit*>())
        if (e->objectName().startsWith(QLatin1String("Texttct")) && e->isVisibleTo(&form))
            parts << e->objectName() + QLatin1Char('=') + e->text();
    parts << control<QPushButton>(form, QStringLiteral("cmdBiaoji"))->text();
    return parts.join(QLatin1Char('|'));
}

// Every question as shown after a jump to it, with its button's picture.
QStringList everyQuestion(ObjectiveForm& form, int count) {
    QStringList all;
    for (int k = 1; k <= count; ++k) {
        clickOn(form, QStringLiteral("key%1").arg(k));
        all << screen(form) + QStringLiteral("|image %1").arg(imageOf(form, k));
    }
    return all;
}

// "click NAME" or "type INDEX TEXT" on the form.
void act(QWidget& form, const QString& action) {
    const QStringList p = action.split(QLatin1Char(' '));
    if (p[0] == QLatin1String("click")) {
        clickOn(form, p[1]);
        return;
    }
    QLineEdit* box = control<QLineEdit>(form, QStringLiteral("Texttct(%1)").arg(p[1]));
    box->setFocus();
    // Chinese text arrives as an input method's commit.
    QInputMethodEvent commit;
    commit.setCommitString(p[2]);
    QCoreApplication::sendEvent(box, &commit);
}

// The window from the registry, shown. A shuffle draws falling numbers, so
// the paper comes out in reverse: questions and options.
ObjectiveForm* openWindow(const QString& name) {
    registerObjectiveForms();
    auto* form = qobject_cast<ObjectiveForm*>(WindowRegistry::instance().get(name));
    if (form) {
        form->setRandomSource([n = 0]() mutable { return 0.999 - 0.001 * ++n; });
        form->show();
    }
    return form;
}

struct Scenario {
    QStringList actions;
    QList<QStringList> stored; // answer columns and 标记 of questions 1 to 3
};

} // namespace

class TestObjectiveForms : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { WindowRegistry::instance().clear(); }

    // Answers, marks and the order of the paper come back after closing and
    // reopening the window, and after a new login with a new window.
    void whatIsStoredSurvives_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<QList<QStringList>>("stored");

        QTest::newRow("multiple choice")
            << "FormDUOXT"
            << QStringList{"click ChkAnswer(3)", "click ChkAnswer(1)", "click cmdnext",
                           "click cmdBiaoji",    "click ChkAnswer(2)", "click cmdnext",
                           "click ChkAnswer(2)", "click ChkAnswer(2)", "click key1"}
            << QList<QStringList>{{"AC", "1"}, {"B", "2"}, {"", "0"}};
        QTest::newRow("true/false")
            << "FormPDT" << QStringList{"click OptTF(2)",  "click cmdRSmove(2)", "click cmdBiaoji",
                                        "click cmdBiaoji", "click cmdRSmove(3)", "click OptTF(1)",
                                        "click cmdBiaoji", "click cmdRSmove(0)"}
            << QList<QStringList>{{"2", "1"}, {"0", "0"}, {"1", "2"}};
        QTest::newRow("fill-in") << "FormTKT"
                                 << QStringList{"click key1",         "type 1 甲",
                                                "click cmdRSmove(2)", "type 2 乙",
                                                "click cmdBiaoji",    "click cmdRSmove(3)",
                                                "type 1 丙",          "click cmdRSmove(0)"}
                                 << QList<QStringList>{{"甲", "<null>", "<null>", "1"},
                                                       {"<null>", "乙", "<null>", "2"},
                                                       {"丙", "<null>", "<null>", "1"}};
    }
    void whatIsStoredSurvives() {
        QFETCH(QString, window);
        QFETCH(QStringList, actions);
        QFETCH(QList<QStringList>, stored);
        const Kind kind = kindOf(window);

        ObjectiveExam exam(Paper);
        ObjectiveForm* form = openWindow(window);
        QVERIFY(form);
        const QList<QStringList> order = exam.rows(kind.table, QStringLiteral("ID, 题干"));
        QCOMPARE(order.size(), 3);
        QVERIFY(order.first().last().endsWith(QLatin1Char('3')));
        for (const QString& a : actions)
            act(*form, a);
        QVERIFY2(exam.dialogs->boxes.isEmpty(), qPrintable(exam.dialogs->lastText()));
        for (int k = 1; k <= 3; ++k)
            QCOMPARE(exam.row(kind.table, kind.answer + QStringLiteral(", 标记"), k),
                     stored[k - 1]);
        const QString onScreen = screen(*form);
        const QStringList all = everyQuestion(*form, 3);
        // The last action leaves question 1 showing what a jump to it shows.
        QCOMPARE(onScreen, all.first().section(QLatin1Char('|'), 0, -2));

        // Closed and shown again: the same window loads what is stored.
        form->close();
        QVERIFY(!form->isVisible());
        form->show();
        QCOMPARE(screen(*form), all.first().section(QLatin1Char('|'), 0, -2));
        QCOMPARE(everyQuestion(*form, 3), all);
        QCOMPARE(exam.rows(kind.table, QStringLiteral("ID, 题干")), order);
        form->close();
        delete form;

        // A new login: a new session, a new connection, a new window.
        WindowRegistry::instance().clear();
        exam.login();
        form = openWindow(window);
        QCOMPARE(everyQuestion(*form, 3), all);
        QCOMPARE(exam.rows(kind.table, QStringLiteral("ID, 题干")), order);
        for (int k = 1; k <= 3; ++k)
            QCOMPARE(exam.row(kind.table, kind.answer + QStringLiteral(", 标记"), k),
                     stored[k - 1]);
        QVERIFY(exam.dialogs->boxes.isEmpty());
        delete form;
    }

    // A paper that cannot be written: the change is told, nothing of it
    // stays on screen or on disk, and the window goes on.
    void readOnlyPaper_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("message");
        QTest::newRow("tick") << "FormDUOXT"
                              << "click ChkAnswer(2)"
                              << "70 没有权限\n";
        QTest::newRow("judge") << "FormPDT"
                               << "click OptTF(1)"
                               << "磁盘写保护!";
        QTest::newRow("type") << "FormTKT"
                              << "type 1 x"
                              << "70 没有权限\n";
        QTest::newRow("mark multiple choice") << "FormDUOXT"
                                              << "click cmdBiaoji"
                                              << "70 没有权限\n";
        QTest::newRow("mark true/false") << "FormPDT"
                                         << "click cmdBiaoji"
                                         << "70 没有权限\n";
        QTest::newRow("mark fill-in") << "FormTKT"
                                      << "click cmdBiaoji"
                                      << "70 没有权限\n";
    }
    void readOnlyPaper() {
        QFETCH(QString, window);
        QFETCH(QString, action);
        QFETCH(QString, message);
        const Kind kind = kindOf(window);

        ObjectiveExam exam(R"({"options": {"ids": "numbered"},)" + Paper.mid(1), {}, true);
        ObjectiveForm* form = openWindow(window);
        QVERIFY(exam.dialogs->boxes.isEmpty());
        const QString before = screen(*form);
        const QList<QStringList> rows = exam.rows(kind.table, QStringLiteral("*"));

        act(*form, action);
        QCOMPARE(exam.dialogs->boxes.size(), 1);
        QVERIFY2(exam.dialogs->lastText().startsWith(message),
                 qPrintable(exam.dialogs->lastText()));
        QVERIFY(form->isVisible());
        QCOMPARE(screen(*form), before);
        QCOMPARE(imageOf(*form, 1), 1);
        QCOMPARE(exam.rows(kind.table, QStringLiteral("*")), rows);

        // Moving and jumping still work, and tell nothing more.
        const QString next = window == QLatin1String("FormDUOXT") ? QStringLiteral("cmdnext")
                                                                  : QStringLiteral("cmdRSmove(2)");
        clickOn(*form, next);
        QVERIFY(positionShown(*form).contains(QStringLiteral("第2题（共3题）")));
        clickOn(*form, QStringLiteral("key3"));
        QVERIFY(positionShown(*form).contains(QStringLiteral("第3题（共3题）")));
        QCOMPARE(exam.dialogs->boxes.size(), 1);
        delete form;
    }

    // The main window opens the first type present (multiple choice before
    // fill-in before true/false) and the others from their menus, one window
    // each.
    void mainWindowOpensThem_data() {
        QTest::addColumn<QStringList>("omit");
        QTest::addColumn<QString>("first");
        QTest::newRow("all three") << QStringList{} << "FormDUOXT";
        QTest::newRow("fill-in before true/false") << QStringList{"任选题"} << "FormTKT";
        QTest::newRow("true/false alone") << QStringList{"任选题", "填空题"} << "FormPDT";
    }
    void mainWindowOpensThem() {
        QFETCH(QStringList, omit);
        QFETCH(QString, first);

        TestEnv env;
        SessionFixture fx;
        QJsonObject paper = QJsonDocument::fromJson(Paper).object();
        for (const QString& t : omit)
            paper.remove(t);
        buildPaper(env, QJsonDocument(paper).toJson());
        LoginWindow login(env.programFolder(), false);
        registerObjectiveForms();
        MainWindow w;
        w.show();
        QVERIFY2(fx.dialogs->boxes.isEmpty(), qPrintable(fx.dialogs->lastText()));
        QMdiSubWindow* sub = w.mdiArea->activeSubWindow();
        QVERIFY(sub);
        QCOMPARE(sub->widget()->objectName(), first);
        QVERIFY(sub->isMaximized());
        QVERIFY(questionButtons(*sub->widget()) > 0);

        const QList<QPair<QString, QString>> menus{
            {"menuDUOXT", "FormDUOXT"}, {"menuTKT", "FormTKT"}, {"menuPDT", "FormPDT"}};
        for (const auto& [menu, window] : menus) {
            QAction* item = w.findChild<QAction*>(menu);
            const bool present = !omit.contains(kindOf(window).table);
            QCOMPARE(item->isVisible(), present);
            if (!present)
                continue;
            item->trigger();
            QCOMPARE(w.mdiArea->activeSubWindow()->widget()->objectName(), window);
            QCOMPARE(w.mdiArea->activeSubWindow()->widget()->windowTitle(), kindOf(window).table);
        }
        QCOMPARE(w.mdiArea->subWindowList().size(), 3 - omit.size());
        QVERIFY(fx.dialogs->boxes.isEmpty());
    }
};

QTEST_MAIN(TestObjectiveForms)
#include "tst_objective_forms.moc"
