// Large papers and rosters. For each size, a paper of N questions of each
// objective type in the main window: opening each question window, switching
// to each one, and one next-question step. The baseline is the same window
// of the same type, opened, switched to and stepped in the same MDI area the
// same way, whose question buttons are a QListWidget of the same N items in
// the bar's place; so the ratio compares the bar with a list view. A bare
// QListWidget of the items in a main window of its own is printed beside, for
// reference. Then the login window on a roster in many teaching classes
// against the same roster in few. Medians of repeated turns; every ratio is
// printed beside its goal where one is set.
//
//   bench_large_paper [--sizes 100,1000,5000] [--classes 50,5000]
//                     [--students N] [--repeat R]
#include "app/login_window.h"
#include "bench_support.h"
#include "lumora-paper/paper_builder.h"
#include "platform/settings.h"
#include "questions/common/sub_window.h"
#include "questions/objective/fill_in_form.h"
#include "questions/objective/multiple_choice_form.h"
#include "questions/objective/objective_forms.h"
#include "questions/objective/question_bar.h"
#include "questions/objective/single_choice_form.h"
#include "questions/objective/true_false_form.h"
#include "session/exam_session.h"
#include "shell/main_window.h"
#include "support/paper_fixture.h"
#include "support/session_fixture.h"
#include "support/test_env.h"
#include "windows/window_registry.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <iterator>
#include <vector>

using namespace lumora;

namespace {

constexpr double kSwitchGoal = 1.5; // toolbar switch against the list
constexpr double kLoginGoal = 1.2;  // many classes against few

const char* const kUsage =
    "usage: bench_large_paper [--sizes N,N,...] [--classes N,N] [--students N] [--repeat R]\n"
    "  --sizes     questions per objective type, one paper each (default 100,1000,5000)\n"
    "  --classes   teaching classes of the login roster; the first is the baseline\n"
    "              (default 50,5000; none: --classes 0)\n"
    "  --students  students of the login roster (default: the largest class count)\n"
    "  --repeat    turns of each switch, step and login (default 5)\n"
    "Question windows: the baseline is the same question window whose buttons\n"
    "are a QListWidget of the same items where the bar is, in the same MDI area,\n"
    "opened, switched to and stepped the same way (the list moves to the\n"
    "question shown). \"bare list\" is a QListWidget of the items alone in a\n"
    "main window of its own, for reference. Opening is timed after the paper's\n"
    "one-time shuffle, which is printed apart.\n";

// The baseline's question window: `Form` with a QListWidget of the same
// items (caption and mark) in place of its bar, loaded from the paper as the
// bar is, filling the room the bar has, and moved to the question shown.
template <class Form> class ListForm : public Form {
public:
    ListForm() {
        // The bar sits in its scroll area's viewport; the area stays hidden.
        this->Tbar->parentWidget()->parentWidget()->hide();
        list_ = new QListWidget(this);
        list_->setFlow(QListView::LeftToRight);
        list_->setWrapping(true);
        list_->setResizeMode(QListView::Adjust);
        list_->setUniformItemSizes(true);
        list_->setIconSize(QSize(16, 16));
    }
    QListWidget* list() const { return list_; }

protected:
    void Form_Load() override {
        this->guarded([this] {
            maximizeSubWindow(this);
            list_->clear();
            QuestionCursor& rs = this->questions();
            rs.open();
            this->shuffleOnFirstOpen();
            rs.moveFirst();
            while (!rs.eof()) {
                const int k = this->currentId();
                list_->addItem(new QListWidgetItem(this->listImage(this->imageForState(rs.state())),
                                                   this->kind_.shortName + QString::number(k)));
                rs.moveNext();
            }
            rs.moveFirst();
            this->ShowQuestion();
        });
        this->layoutFrame();
    }
    void layoutFrame() override {
        Form::layoutFrame();
        const int top = this->Frame1->geometry().bottom() + 1;
        list_->setGeometry(0, top, this->width(), this->StatusBar1->geometry().top() - top);
    }
    void ShowQuestion() override {
        Form::ShowQuestion();
        if (list_->count() > 0)
            list_->setCurrentRow(this->questions().position());
    }

private:
    QListWidget* list_ = nullptr;
};

struct ObjectiveType {
    const char* window;     // the registry's name
    const char* listWindow; // the baseline's
    const char* caption;    // of the bare list's items
    std::function<QWidget*()> makeList;
};
const ObjectiveType kTypes[] = {
    {"FormDXT", "ListFormDXT", "单", [] { return new ListForm<SingleChoiceForm>; }},
    {"FormDUOXT", "ListFormDUOXT", "多", [] { return new ListForm<MultipleChoiceForm>; }},
    {"FormPDT", "ListFormPDT", "判", [] { return new ListForm<TrueFalseForm>; }},
    {"FormTKT", "ListFormTKT", "填", [] { return new ListForm<FillInForm>; }}};

QList<int> listArgument(const QStringList& args, QLatin1String name, const QList<int>& fallback) {
    const QString text = bench::textArgument(args, name, QString());
    if (text.isEmpty())
        return fallback;
    QList<int> out;
    for (const QString& part : text.split(u',', Qt::SkipEmptyParts))
        if (part.toInt() > 0)
            out << part.toInt();
    return out;
}

// Runs what the step queued (layout, painting) before the clock stops.
void settle() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

double timed(const std::function<void()>& step) {
    QElapsedTimer t;
    t.start();
    step();
    settle();
    return double(t.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> v) {
    return bench::percentile(std::move(v), 0.5);
}

QByteArray objectivePaper(int n) {
    QJsonArray dx, duox, pd, tk;
    for (int k = 1; k <= n; ++k) {
        const QString stem = QStringLiteral("第%1题").arg(k);
        dx.append(QJsonObject{
            {"题干", stem}, {"A", "a"}, {"B", "b"}, {"C", "c"}, {"D", "d"}, {"答案", "A"}});
        duox.append(
            QJsonObject{{"题干", stem}, {"A", "a"}, {"B", "b"}, {"C", "c"}, {"答案", "AB"}});
        pd.append(QJsonObject{{"题干", stem}});
        tk.append(QJsonObject{{"题干", stem + QStringLiteral("（ ）")}, {"空个数", 1}});
    }
    const QJsonObject paper{
        {"ExamInfo", QJsonObject{{"SeverIp", ""}, {"CourseStyle", "QiTa"}, {"时长", 600}}},
        {"StuInfo",
         QJsonArray{QJsonObject{{"学号", "2301001"}, {"姓名", "张伟"}, {"教学班号", "A1"}}}},
        {"单选题", dx},
        {"任选题", duox},
        {"判断题", pd},
        {"填空题", tk}};
    return QJsonDocument(paper).toJson(QJsonDocument::Compact);
}

QByteArray rosterPaper(int students, int classes) {
    QJsonArray roster;
    for (int i = 0; i < students; ++i)
        roster.append(QJsonObject{{"学号", QString::number(23000000 + i)},
                                  {"姓名", QStringLiteral("学生%1").arg(i)},
                                  {"教学班号", QString::number(1000 + i % classes)}});
    const QJsonObject paper{{"StuInfo", roster},
                            {"单选题", QJsonArray{QJsonObject{{"题干", "1 + 1 = ?"},
                                                              {"A", "1"},
                                                              {"B", "2"},
                                                              {"C", "3"},
                                                              {"D", "4"},
                                                              {"答案", "B"}}}}};
    return QJsonDocument(paper).toJson(QJsonDocument::Compact);
}

// `bare`: the bare list's time, printed after the ratio when not negative.
void printRow(const char* what, double subject, double baseline, double goal, double bare = -1) {
    const double ratio = baseline > 0 ? subject / baseline : 0;
    const QByteArray reference =
        bare < 0 ? QByteArray() : QStringLiteral("  bare list %1 ms").arg(bare, 0, 'f', 2).toUtf8();
    if (goal > 0)
        std::printf("  %-30s %8.2f ms  baseline %8.2f ms  ratio %5.2f  (goal <= %.1f): %s%s\n",
                    what, subject, baseline, ratio, goal, ratio <= goal ? "met" : "MISSED",
                    reference.constData());
    else
        std::printf("  %-30s %8.2f ms  baseline %8.2f ms  ratio %5.2f  (no goal)%s\n", what,
                    subject, baseline, ratio, reference.constData());
}

// The objective windows of one paper of `n` questions per type. False when
// something measured did not happen.
bool measureQuestionWindows(int n, int repeat) {
    test::TestEnv env;
    test::SessionFixture fx;
    registerObjectiveForms();
    for (const ObjectiveType& t : kTypes)
        WindowRegistry::instance().setFactory(QString::fromUtf8(t.listWindow), t.makeList);
    QElapsedTimer building;
    building.start();
    const ExamLayout layout = test::buildPaper(env, objectivePaper(n));
    const double buildMs = double(building.nsecsElapsed()) / 1e6;

    ExamSession& s = fx.session();
    // Start-up as the client runs it: its connection and the paper's parameters.
    try {
        ExamStartup::Result shown;
        ExamStartup::run(env.programFolder(), shown);
    } catch (const RunTimeError& e) {
        std::fprintf(stderr, "start-up: %s\n", qPrintable(e.description()));
        return false;
    }
    s.CourseStyle = QStringLiteral("QiTa");
    s.ExamMinutes = QStringLiteral("600");
    s.StudentNo = QStringLiteral("2301001");

    // No question counts yet, so the main window opens none by itself; each
    // is then opened, timed, through the window's own call.
    s.singleChoiceCount = s.multipleChoiceCount = s.trueFalseCount = s.fillInCount = 0;
    MainWindow window;
    window.Timer1->stop();
    window.EndProgram = [] {};
    window.show();
    // The bare lists' own main window of the same size: beside the question
    // windows they would pay for those, not for themselves.
    QMainWindow listWindow;
    auto* listArea = new QMdiArea(&listWindow);
    listWindow.setCentralWidget(listArea);
    listWindow.resize(window.size());
    listWindow.show();
    // The main window is the active one, as in an exam.
    window.activateWindow();
    settle();
    s.singleChoiceCount = s.multipleChoiceCount = s.trueFalseCount = s.fillInCount = qint16(n);
    fx.dialogs->boxes.clear();

    bool ok = true;
    std::printf("large_paper: %d questions per objective type (paper built in %.1f s)\n", n,
                buildMs / 1000);

    // The paper's one-time shuffle, in a window of each type thrown away,
    // so that neither opening timed below pays for it.
    for (const ObjectiveType& t : kTypes) {
        std::unique_ptr<QWidget> first(t.makeList());
        std::printf("  %-30s %8.2f ms\n",
                    qPrintable(QStringLiteral("shuffle, %1").arg(QString::fromUtf8(t.window))),
                    timed([&] { first->show(); }));
        first->close();
    }
    window.activateWindow();

    const std::size_t types = std::size(kTypes);
    std::vector<QWidget*> forms, listForms;
    std::vector<QListWidget*> lists;
    std::vector<QMdiSubWindow*> listSubs;
    std::vector<double> openForm, openListForm, openList;
    const auto showWindow = [&](const char* name) {
        return window.showQuestionWindow(QString::fromUtf8(name));
    };
    for (const ObjectiveType& t : kTypes) {
        QWidget* form = nullptr;
        QWidget* listForm = nullptr;
        openForm.push_back(timed([&] { form = showWindow(t.window); }));
        openListForm.push_back(timed([&] { listForm = showWindow(t.listWindow); }));
        if (!form || !listForm) {
            std::fprintf(stderr, "large_paper: no window %s or %s\n", t.window, t.listWindow);
            return false;
        }
        // Both show every question.
        const auto* bar = form->findChild<QuestionBar*>();
        const auto* items = listForm->findChild<QListWidget*>();
        if (!bar || bar->count() != n || !items || items->count() != n || items->height() <= 0) {
            std::fprintf(stderr, "large_paper: %s or %s does not show %d questions\n", t.window,
                         t.listWindow, n);
            return false;
        }
        forms.push_back(form);
        listForms.push_back(listForm);
        QListWidget* list = nullptr;
        QMdiSubWindow* sub = nullptr;
        openList.push_back(timed([&] {
            list = new QListWidget;
            list->setFlow(QListView::LeftToRight);
            list->setWrapping(true);
            list->resize(form->size());
            for (int k = 1; k <= n; ++k)
                list->addItem(QString::fromUtf8(t.caption) + QString::number(k));
            list->setCurrentRow(0);
            sub = listArea->addSubWindow(list);
            sub->show();
            listArea->setActiveSubWindow(sub);
        }));
        lists.push_back(list);
        listSubs.push_back(sub);
    }
    for (std::size_t i = 0; i < types; ++i)
        printRow(qPrintable(QStringLiteral("open %1").arg(QString::fromUtf8(kTypes[i].window))),
                 openForm[i], openListForm[i], 0, openList[i]);

    // Switching: to each window in turn, from the one before it, `repeat`
    // rounds; then the baseline's windows alike, among themselves, and the
    // bare lists.
    std::vector<std::vector<double>> switchForm(types), switchListForm(types), switchList(types);
    const auto showList = [&](std::size_t i) {
        listSubs[i]->show();
        lists[i]->show();
        listArea->setActiveSubWindow(listSubs[i]);
        listSubs[i]->raise();
    };
    for (int round = 0; round < repeat; ++round) {
        timed([&] { showWindow(kTypes[types - 1].window); });
        for (std::size_t i = 0; i < types; ++i)
            switchForm[i].push_back(timed([&] { showWindow(kTypes[i].window); }));
        timed([&] { showWindow(kTypes[types - 1].listWindow); });
        for (std::size_t i = 0; i < types; ++i)
            switchListForm[i].push_back(timed([&] { showWindow(kTypes[i].listWindow); }));
        timed([&] { showList(types - 1); });
        for (std::size_t i = 0; i < types; ++i)
            switchList[i].push_back(timed([&] { showList(i); }));
    }
    for (std::size_t i = 0; i < types; ++i) {
        const double goal = i < 2 ? kSwitchGoal : 0; // set for single <-> multiple choice
        printRow(
            qPrintable(QStringLiteral("switch to %1").arg(QString::fromUtf8(kTypes[i].window))),
            median(switchForm[i]), median(switchListForm[i]), goal, median(switchList[i]));
    }

    // One next-question step in each window, `repeat` times.
    const auto stepper = [&](QWidget* form, const char* name) {
        auto* next = form->findChild<QAbstractButton*>(QStringLiteral("cmdnext"));
        if (!next)
            next = form->findChild<QAbstractButton*>(QStringLiteral("cmdRSmove(2)"));
        auto* position = form->findChild<QLineEdit*>(QStringLiteral("txtCount"));
        if (!next || !position) {
            std::fprintf(stderr, "large_paper: %s has no next button or position\n", name);
            return std::function<double()>();
        }
        return std::function<double()>([&ok, next, position, name] {
            const QString before = position->text();
            const double ms = timed([&] { QTest::mouseClick(next, Qt::LeftButton); });
            if (position->text() == before) {
                std::fprintf(stderr, "large_paper: %s did not move on from %s\n", name,
                             qPrintable(before));
                ok = false;
            }
            return ms;
        });
    };
    for (std::size_t i = 0; i < types; ++i) {
        showWindow(kTypes[i].window);
        const auto stepForm = stepper(forms[i], kTypes[i].window);
        const auto stepListForm = stepper(listForms[i], kTypes[i].listWindow);
        if (!stepForm || !stepListForm)
            return false;
        settle();
        std::vector<double> form, listForm, list;
        for (int k = 0; k < repeat; ++k)
            form.push_back(stepForm());
        showWindow(kTypes[i].listWindow);
        settle();
        for (int k = 0; k < repeat; ++k) {
            listForm.push_back(stepListForm());
            QListWidget* bare = lists[i];
            list.push_back(timed([&] { bare->setCurrentRow(bare->currentRow() + 1); }));
        }
        printRow(
            qPrintable(
                QStringLiteral("next question in %1").arg(QString::fromUtf8(kTypes[i].window))),
            median(form), median(listForm), 0, median(list));
    }
    if (!fx.dialogs->boxes.isEmpty()) {
        std::fprintf(stderr, "large_paper: messages: %s\n",
                     qPrintable(fx.dialogs->texts().join(u'|')));
        ok = false;
    }
    std::fflush(stdout);
    return ok;
}

// The login window, from creation (start-up included) to shown, on each
// roster in turn, `repeat` times; medians. False when a class list is wrong.
bool measureLogin(const QList<int>& classes, int students, int repeat) {
    test::TestEnv env;
    std::vector<QString> folders;
    for (int c : classes) {
        paper::BuildSettings settings;
        settings.key = settings::databaseKey();
        settings.sourceDir = env.path();
        const QString folder = env.path() + QStringLiteral("/classes%1").arg(c);
        try {
            paper::buildPaper(rosterPaper(students, c), folder, settings);
        } catch (const paper::PaperError& e) {
            std::fprintf(stderr, "large_paper: roster paper: %s\n", qPrintable(e.message()));
            return false;
        }
        folders.push_back(folder);
    }
    std::vector<std::vector<double>> ms(classes.size());
    bool ok = true;
    for (int round = 0; round < repeat; ++round) {
        for (std::size_t i = 0; i < folders.size(); ++i) {
            test::SessionFixture fx;
            std::unique_ptr<LoginWindow> w;
            ms[i].push_back(timed([&] {
                w = std::make_unique<LoginWindow>(folders[i], false);
                w->show();
            }));
            const auto* list = w->findChild<QLineEdit*>(QStringLiteral("txtfolderup"));
            const int shown = list ? int(list->text().count(u',')) : -1;
            if (shown != qMin(classes[int(i)], students)) {
                std::fprintf(stderr, "large_paper: %d classes, the login window lists %d\n",
                             classes[int(i)], shown);
                ok = false;
            }
        }
    }
    std::printf("large_paper: login window, %d students\n", students);
    for (std::size_t i = 0; i < folders.size(); ++i)
        printRow(qPrintable(QStringLiteral("login window, %1 classes").arg(classes[int(i)])),
                 median(ms[i]), median(ms[0]), i == 0 ? 0 : kLoginGoal);
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    if (bench::helpAsked(argc, argv, kUsage))
        return 0;
    bench::offscreenUnlessSet();
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); i += 2)
        if (!QStringList{"--sizes", "--classes", "--students", "--repeat"}.contains(args[i]) ||
            i + 1 >= args.size()) {
            std::fputs(kUsage, stderr);
            return 2;
        }
    const QList<int> sizes = listArgument(args, QLatin1String("--sizes"), {100, 1000, 5000});
    const QList<int> classes =
        bench::textArgument(args, QLatin1String("--classes"), {}) == QLatin1String("0")
            ? QList<int>{}
            : listArgument(args, QLatin1String("--classes"), {50, 5000});
    const int repeat = qMax(1, bench::textArgument(args, QLatin1String("--repeat"), "5").toInt());
    int students = bench::textArgument(args, QLatin1String("--students"), "0").toInt();
    if (students <= 0)
        students = classes.isEmpty() ? 0 : *std::max_element(classes.begin(), classes.end());

    bool ok = true;
    for (int n : sizes)
        ok = measureQuestionWindows(n, repeat) && ok;
    if (!classes.isEmpty())
        ok = measureLogin(classes, students, repeat) && ok;
    std::printf("large_paper: the goals are set for switching between single and multiple "
                "choice (<= %.1fx the list) and the login window (<= %.1fx the first roster)\n",
                kSwitchGoal, kLoginGoal);
    return ok ? 0 : 1;
}
