#include "app/login_window.h"
#include "app/windows.h"
#include "shell/answer_stop_window.h"
#include "shell/main_window.h"
#include "support/paper_fixture.h"
#include "support/session_fixture.h"
#include "windows/window_registry.h"

#include <QAbstractScrollArea>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStyle>
#include <QTest>
#include <QTimer>

using namespace lumora;
using namespace lumora::test;

namespace {

const QStringList QuestionWindows{"FormDXT",    "FormDUOXT",  "FormTKT",       "FormPDT",
                                  "FormJianDa", "FormOFFICE", "FormChengXuSJ", "FormSheJiCZ"};

QString sourceDir() {
    return qEnvironmentVariable("LUMORA_SOURCE_DIR") + QStringLiteral("/examples/demo-paper");
}

// The demo paper has every question type, with its material and pictures.
struct DemoExam {
    TestEnv env;
    SessionFixture fx;
    std::unique_ptr<LoginWindow> login;
    std::unique_ptr<MainWindow> w;

    DemoExam() {
        QFile description(sourceDir() + QStringLiteral("/paper.json"));
        if (!description.open(QIODevice::ReadOnly))
            qFatal("the demo paper is missing: %s", qPrintable(description.fileName()));
        buildPaper(env, description.readAll(), {}, sourceDir());
        registerWindows();
        login = std::make_unique<LoginWindow>(env.programFolder(), false);
        w = std::make_unique<MainWindow>();
        w->show();
    }
    ~DemoExam() { w->Timer1->stop(); }

    // The main window at a screen's size, not maximised (offscreen has no
    // screens of these sizes).
    void sizeTo(const QSize& screen) {
        w->setWindowState(Qt::WindowNoState);
        w->setGeometry(QRect(QPoint(0, 0), screen));
        QCoreApplication::processEvents();
    }
};

QString describe(const QWidget* w) {
    return QStringLiteral("%1 (%2) at %3,%4 %5x%6")
        .arg(w->objectName(), QString::fromLatin1(w->metaObject()->className()))
        .arg(w->x())
        .arg(w->y())
        .arg(w->width())
        .arg(w->height());
}

// What a control shows of its box: a label only its text or picture, where
// its alignment puts it; an empty label nothing.
QRect shownRect(const QWidget* w) {
    const auto* label = qobject_cast<const QLabel*>(w);
    if (!label)
        return w->geometry();
    QSize shown;
    if (!label->pixmap().isNull())
        shown = label->pixmap().deviceIndependentSize().toSize();
    else if (!label->text().isEmpty() && !label->wordWrap())
        shown = label->fontMetrics().size(0, label->text());
    else if (label->text().isEmpty())
        return QRect();
    else
        return w->geometry();
    const QRect box = label->contentsRect();
    const QRect at = QStyle::alignedRect(label->layoutDirection(), label->alignment(),
                                         shown.boundedTo(box.size()), box);
    return at.translated(w->pos());
}

// Controls a window lays out itself: visible child widgets, without Qt's
// own parts of composite controls.
QList<QWidget*> controlsOf(const QWidget* parent) {
    QList<QWidget*> controls;
    for (QObject* o : parent->children()) {
        auto* c = qobject_cast<QWidget*>(o);
        if (!c || c->isWindow() || !c->isVisibleTo(parent) ||
            c->objectName().startsWith(QLatin1String("qt_")))
            continue;
        controls << c;
    }
    return controls;
}

// Containers whose children the window places: plain widgets and frames.
bool placesChildren(const QWidget* w) {
    return !qobject_cast<const QAbstractScrollArea*>(w) &&
           (qobject_cast<const QGroupBox*>(w) ||
            w->metaObject()->className() == QByteArrayLiteral("QWidget") ||
            w->metaObject()->className() == QByteArrayLiteral("QFrame"));
}

// Every control inside its parent and clear of its siblings, down the tree.
void checkLayout(const QWidget* parent, QStringList& faults) {
    const QList<QWidget*> controls = controlsOf(parent);
    for (int i = 0; i < controls.size(); ++i) {
        const QWidget* c = controls[i];
        const QRect shown = shownRect(c);
        if (!shown.isEmpty() && !parent->rect().contains(shown))
            faults << describe(c) + QStringLiteral(" outside ") + describe(parent);
        for (int j = i + 1; j < controls.size(); ++j) {
            // Neighbours placed edge to edge in twips may share a pixel.
            const QRect common = shown & shownRect(controls[j]);
            if (common.width() > 2 && common.height() > 2)
                faults << describe(c) + QStringLiteral(" overlaps ") + describe(controls[j]);
        }
        if (placesChildren(c))
            checkLayout(c, faults);
    }
}

} // namespace

class TestWindowGeometry : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void mainWindowStartsMaximised() {
        DemoExam exam;
        QVERIFY(exam.w->isMaximized());
    }

    // Every question window, maximised as it opens, at the lab's screen sizes.
    void questionWindows_data() {
        QTest::addColumn<QSize>("screen");
        QTest::newRow("1024x768") << QSize(1024, 768);
        QTest::newRow("1366x768") << QSize(1366, 768);
        QTest::newRow("1920x1080") << QSize(1920, 1080);
    }
    void questionWindows() {
        QFETCH(QSize, screen);
        DemoExam exam;
        exam.sizeTo(screen);
        QStringList faults;
        for (const QString& name : QuestionWindows) {
            QWidget* form = exam.w->showQuestionWindow(name);
            QVERIFY2(form, qPrintable(name));
            auto* sub = qobject_cast<QMdiSubWindow*>(form->parentWidget());
            QVERIFY2(sub, qPrintable(name));
            sub->showMaximized();
            QCoreApplication::processEvents();
            QCOMPARE(sub->geometry(), exam.w->mdiArea->viewport()->rect());
            QStringList found;
            checkLayout(form, found);
            for (const QString& fault : found)
                faults << name + QStringLiteral(": ") + fault;
        }
        for (const QString& fault : faults)
            qWarning().noquote() << fault;
        QCOMPARE(faults.size(), 0);
    }

    // Restored, cascaded or tiled, no window reaches past the work area.
    void subWindowsStayInsideTheArea_data() {
        QTest::addColumn<QString>("arrangement");
        QTest::newRow("restored") << QStringLiteral("restore");
        QTest::newRow("cascaded") << QStringLiteral("cascade");
        QTest::newRow("tiled side by side") << QStringLiteral("columns");
        QTest::newRow("tiled one above another") << QStringLiteral("rows");
    }
    void subWindowsStayInsideTheArea() {
        QFETCH(QString, arrangement);
        DemoExam exam;
        exam.sizeTo(QSize(1024, 768));
        for (const QString& name : QuestionWindows)
            exam.w->showQuestionWindow(name);
        QMdiArea* area = exam.w->mdiArea;
        if (arrangement == QLatin1String("restore")) {
            for (QMdiSubWindow* sub : area->subWindowList()) {
                sub->showMaximized();
                sub->showNormal();
            }
        } else if (arrangement == QLatin1String("cascade")) {
            exam.w->menuarrang_Click();
        } else if (arrangement == QLatin1String("columns")) {
            exam.w->menup1_Click();
        } else {
            exam.w->menup2_Click();
        }
        QCoreApplication::processEvents();
        const QRect work = area->viewport()->rect();
        for (QMdiSubWindow* sub : area->subWindowList()) {
            QVERIFY2(!sub->isMaximized(), qPrintable(sub->widget()->objectName()));
            QVERIFY2(work.contains(sub->geometry()),
                     qPrintable(describe(sub->widget()) + QStringLiteral(" in ") + describe(sub)));
        }
    }

    // The answer-stop window: nothing to minimise or maximise it with, in
    // front of the main window.
    void stopWindowStaysWithTheMainWindow() {
        DemoExam exam;
        AnswerStopWindow& stop = exam.w->stopWindow();
        QCOMPARE(stop.parentWidget(), exam.w.get());
        QVERIFY(stop.isWindow());
        const Qt::WindowFlags flags = stop.windowFlags();
        QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
        QVERIFY(flags.testFlag(Qt::WindowTitleHint));
        QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        // A window manager that minimises it anyway gets it back, and the
        // main window with it.
        stop.show();
        exam.w->showMinimized();
        stop.showMinimized();
        QTRY_VERIFY(!stop.isMinimized());
        QVERIFY(stop.isVisible());
        QVERIFY(!exam.w->isMinimized());
    }
};

QTEST_MAIN(TestWindowGeometry)
#include "tst_window_geometry.moc"
