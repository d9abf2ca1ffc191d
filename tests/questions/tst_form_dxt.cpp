/*
 * Tests SingleChoiceForm, the ObjectiveForm base it shares, and the QuestionBar of question
 * buttons. Exam wraps ObjectiveExam: it sets the session's single-choice count and reads the whole
 * table in a fixed column order. numberedPaper builds JSON papers of uniform questions. Most tests
 * build their own Exam, open a form, click by object name, and then compare rows, button images,
 * dialog boxes and geometry. The moving and toolbar rows instead share one Exam through
 * sharedExam, which rebuilds only when the function-and-paper key changes. FaultyFormDXT injects
 * failures into writes and into the re-laying of the table, and JudgeForm drives the base over the
 * true/false table.
 */
#include "objective_exam.h"
#include "platform/run_time_error.h"
#include "questions/objective/objective_forms.h"
#include "questions/objective/single_choice_form.h"
#include "session/exam_session.h"
#include "support/paper_fixture.h"
#include "support/scripted_dialogs.h"
#include "support/test_env.h"
#include "windows/window_registry.h"

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QQueue>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFragment>
#include <QTextImageFormat>

#include <functional>
#include <memory>

using namespace lumora;
using namespace lumora::test;

namespace {

const QString Table = QStringLiteral("单选题");

// The shared exam with the single-choice count given, which may differ from
// the rows the paper holds; rows() reads the whole single-choice table.
struct Exam : ObjectiveExam {
    Exam(const QByteArray& json, int count, const std::function<void(Database&)>& adjust = {},
         bool readOnly = false, const QString& sourceDir = QString())
        : ObjectiveExam(json, adjust, readOnly, sourceDir) {
        ExamSession::instance().singleChoiceCount = qint16(count);
    }
    // Column order fixes the indexes the tests use: 0 ID, 1 题干, 2 to 6 A to E, 7 答案, 8 答案值, 9 回答,
    // 10 标记.
    QList<QStringList> rows() const {
        return ObjectiveExam::rows(
            Table, QStringLiteral("ID, 题干, A, B, C, D, E, 答案, 答案值, 回答, 标记"));
    }
};

// Single-choice questions q1..qn with options "qi-A".., key B; `omit` leaves
// out parts of the paper (tables, columns).
QByteArray numberedPaper(int n, bool numbered = true, const QStringList& omit = {}) {
    QJsonArray list;
    for (int i = 1; i <= n; ++i) {
        QJsonObject q{{QStringLiteral("题干"), QStringLiteral("q%1").arg(i)},
                      {QStringLiteral("答案"), QStringLiteral("B")}};
        // Option texts take the form qi-L, for example q3-C.
        for (const char* l : {"A", "B", "C", "D", "E"})
            q.insert(QString::fromLatin1(l), QStringLiteral("q%1-%2").arg(i).arg(QLatin1String(l)));
        list << q;
    }
    QJsonObject paper{{Table, list}};
    if (!omit.isEmpty())
        paper.insert(QStringLiteral("omit"), QJsonArray::fromStringList(omit));
    if (numbered)
        paper.insert(QStringLiteral("options"),
                     QJsonObject{{QStringLiteral("ids"), QStringLiteral("numbered")}});
    return QJsonDocument(paper).toJson();
}

// Index 0 exists too: the tests expect OpAnswer(0) to be checked whenever no answer is shown.
QRadioButton* option(QWidget& w, int i) {
    return control<QRadioButton>(w, QStringLiteral("OpAnswer(%1)").arg(i));
}

// Where `w` can be seen inside `top`: its rectangle cut by every parent's.
QRect visibleRect(const QWidget* w, const QWidget* top) {
    // The rectangle starts as w's own rectangle in top's coordinates and is cut by each ancestor
    // below top, then by top. A 100-wide child at x=350 in a 400-wide parent keeps a width of 50.
    QRect r(w->mapTo(top, QPoint(0, 0)), w->size());
    for (const QWidget* p = w->parentWidget(); p && p != top; p = p->parentWidget())
        r &= QRect(p->mapTo(top, QPoint(0, 0)), p->size());
    return r & top->rect();
}

// Where the button of question k can be seen inside `form`.
QRect visibleButtonRect(QWidget& form, int k) {
    // The button's rectangle is mapped from the bar to the form and clipped to the bar's visible
    // part, so a size equal to buttonRect(k) means the button is fully visible.
    const QuestionBar* bar = questionBar(form);
    const QRect r = bar->buttonRect(k);
    return QRect(bar->mapTo(&form, r.topLeft()), r.size()) & visibleRect(bar, &form);
}

// A single-choice form whose writes or re-laying fail on demand.
class FaultyFormDXT : public StagedFailureForm<SingleChoiceForm> {
public:
    // Re-laying step at which to throw; interruptedRelaying sets it to 1, 2 or 3.
    int cutRelayAfterStep = 0;

protected:
    // Runs the same table re-laying with a step callback that throws DbDiskError when the chosen
    // step is reached; the test expects the message to start with 3043.
    void relayQuestions() override {
        relayQuestionTable(ExamSession::instance().db(), QuestionType::SingleChoice,
                           [this](int step) {
                               if (step == cutRelayAfterStep)
                                   throw RunTimeError(RunTimeError::DbDiskError,
                                                      QStringLiteral("磁盘或网络错误。"));
                           });
    }
};

// The shared base as a window without options uses it: the true/false
// table, the move buttons named as one array, no handler on the stem.
class JudgeForm : public ObjectiveForm {
public:
    // Builds the base for the true/false table with toolbar TbarPD and the session's
    // trueFalseCount; nullptr gives the stem no handler.
    JudgeForm()
        : ObjectiveForm({QuestionType::TrueFalse, QStringLiteral("判断"), QStringLiteral("TbarPD"),
                         QStringLiteral("题目内容"), &ExamSession::trueFalseCount, true},
                        nullptr) {}

protected:
    // Shows only the position line, the stem and the mark; a Doubtful state sets mark 1, and any
    // other state sets 0.
    void ShowQuestion() override {
        txtCount->setText(positionLine());
        showStem();
        setMarked(currentState() == Doubtful ? 1 : 0);
    }
    bool answeredForUnmark() override { return false; }
};

} // namespace

class TestFormDXT : public QObject {
    Q_OBJECT

    // The rows of one test function that only look at a paper share it:
    // built for the first of them, dropped when another function starts.
    // Each row checks that it left the questions as it found them.
    std::unique_ptr<Exam> shared_;
    QByteArray sharedFor_; // test function and paper
    QList<QStringList> sharedRows_;

    Exam& sharedExam(const QByteArray& paper, const std::function<std::unique_ptr<Exam>()>& build) {
        const QByteArray key = QByteArray(QTest::currentTestFunction()) + '\n' + paper;
        // The old exam is reset before build() runs. The key includes the function name, so two
        // functions using the same paper label never share.
        if (sharedFor_ != key) {
            shared_.reset(); // one sandbox at a time: each restores the environment
            shared_ = build();
            sharedFor_ = key;
            sharedRows_ = shared_->rows();
        }
        // Boxes left by an earlier row are cleared so that each row starts with none.
        shared_->dialogs->boxes.clear();
        return *shared_;
    }
    // False when nothing is shared, so a row that never built an exam fails the check.
    bool sharedPaperUntouched() const { return shared_ && shared_->rows() == sharedRows_; }

private Q_SLOTS:
    void init() {
        // Matching the name plus a newline stops "moving" from also matching the key of a function
        // called "movingX".
        if (!sharedFor_.startsWith(QByteArray(QTest::currentTestFunction()) + '\n')) {
            shared_.reset();
            sharedFor_.clear();
        }
    }
    // Clearing the registry after each row keeps a window registered by hostedInMdiArea from being
    // handed out again.
    void cleanup() { WindowRegistry::instance().clear(); }
    void cleanupTestCase() { shared_.reset(); }

    // The option half of the shuffle, one question at a time, with the sort
    // keys pinned: the texts land where the exchange sort puts them and the
    // key follows the correct option.
    void optionShuffle_data() {
        QTest::addColumn<QVariant>("id");         // ID before: Null or 0 both shuffle
        QTest::addColumn<QStringList>("options"); // A..E before, <null> for Null
        QTest::addColumn<QVariant>("keyValue");   // 答案值 before
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QString>("answer");       // 答案 after
        QTest::addColumn<QVariant>("answerValue"); // 答案值 after
        // Whether option 5 and txtxx(5) are visible after the shuffle.
        QTest::addColumn<bool>("fifthShown");

        const QStringList five{"a", "b", "c", "d", "e"};
        // Keys 90 to 10 reverse the options. Key value 2 pointed at b, which now sits at place 4,
        // so the key becomes D with value 4.
        QTest::newRow("five reversed")
            << QVariant() << five << QVariant(2) << QList<int>{90, 70, 50, 30, 10}
            << QStringList{"e", "d", "c", "b", "a"} << "D" << QVariant(4) << true;
        QTest::newRow("first ID 0 shuffles too")
            << QVariant(0) << five << QVariant(2) << QList<int>{90, 70, 50, 30, 10}
            << QStringList{"e", "d", "c", "b", "a"} << "D" << QVariant(4) << true;
        // E is Null and keeps its place, while keys 90 to 30 reverse A to D. Value 1 (a) moves to
        // place 4.
        QTest::newRow("four options keep E Null")
            << QVariant() << QStringList{"a", "b", "c", "d", Null} << QVariant(1)
            << QList<int>{90, 70, 50, 30, 0} << QStringList{"d", "c", "b", "a", Null} << "D"
            << QVariant(4) << false;
        // A blank E joins the sort with key 0, so it goes first. Value 3 (c) ends up at place 4.
        QTest::newRow("blank E takes part")
            << QVariant() << QStringList{"a", "b", "c", "d", "  "} << QVariant(3)
            << QList<int>{10, 20, 30, 40, 0} << QStringList{"  ", "a", "b", "c", "d"} << "D"
            << QVariant(4) << true;
        // The blank E keeps key 50 and stays last, and a blank row 5 is hidden. The key E stays E
        // with value 5.
        QTest::newRow("blank E left in place hides row 5")
            << QVariant() << QStringList{"a", "b", "c", "d", "  "} << QVariant(5)
            << QList<int>{10, 20, 30, 40, 50} << QStringList{"a", "b", "c", "d", "  "} << "E"
            << QVariant(5) << false;
        // Only the 10 under C trades places with A, so a lands at C and the key becomes C with
        // value 3.
        QTest::newRow("equal keys are not swapped directly")
            << QVariant() << five << QVariant(1) << QList<int>{50, 50, 10, 50, 50}
            << QStringList{"c", "b", "a", "d", "e"} << "C" << QVariant(3) << true;
        // The options still reorder, but with no key value both 答案 and 答案值 stay as they were.
        QTest::newRow("Null key value leaves the key")
            << QVariant() << five << QVariant() << QList<int>{90, 70, 50, 30, 10}
            << QStringList{"e", "d", "c", "b", "a"} << "B" << QVariant() << true;
        // Value 5 points at the Null E, so the options reorder but the key stays B with value 5.
        QTest::newRow("key value beyond the options leaves the key")
            << QVariant() << QStringList{"a", "b", "c", "d", Null} << QVariant(5)
            << QList<int>{90, 70, 50, 30, 10} << QStringList{"d", "c", "b", "a", Null} << "B"
            << QVariant(5) << false;
        // Sorting keys 1 (Null B), 5 (a), 7 (d), 9 (c) puts the Null first, where it is written
        // back as "". Value 1 (a) moves to place 2, so the key becomes B with value 2.
        QTest::newRow("Null option written back empty")
            << QVariant() << QStringList{"a", Null, "c", "d", Null} << QVariant(1)
            << QList<int>{5, 1, 9, 7, 0} << QStringList{"", "a", "d", "c", Null} << "B"
            << QVariant(2) << false;
    }
    void optionShuffle() {
        QFETCH(QVariant, id);
        QFETCH(QStringList, options);
        QFETCH(QVariant, keyValue);
        QFETCH(QList<int>, keys);
        QFETCH(QStringList, after);
        QFETCH(QString, answer);
        QFETCH(QVariant, answerValue);
        QFETCH(bool, fifthShown);

        // QJsonValue::fromVariant turns an empty QVariant into JSON null, so ID and 答案值 can load
        // as Null.
        QJsonObject q{{QStringLiteral("ID"), QJsonValue::fromVariant(id)},
                      {QStringLiteral("题干"), QStringLiteral("q")},
                      {QStringLiteral("答案"), QStringLiteral("B")},
                      {QStringLiteral("答案值"), QJsonValue::fromVariant(keyValue)}};
        for (int i = 0; i < 5; ++i)
            q.insert(QString(QChar('A' + i)),
                     options[i] == Null ? QJsonValue() : QJsonValue(options[i]));
        Exam exam(withKeys(QJsonDocument(QJsonObject{{Table, QJsonArray{q}}}).toJson()), 1);
        // Confirms that the ID loaded as given (Null or 0) before the shuffle renumbers it to 1.
        QCOMPARE(exam.value(QStringLiteral("SELECT ID FROM 单选题")), id);

        ShuffleDraws draws;
        draws.keys(keys);
        draws.id(321);
        SingleChoiceForm form;
        form.setRandomSource(draws.source());
        form.show();
        QVERIFY2(exam.dialogs->boxes.isEmpty(), qPrintable(exam.dialogs->lastText()));
        QVERIFY2(draws.queue.isEmpty(), "every draw of the shuffle is taken");

        const QStringList row = exam.rows().value(0);
        QCOMPARE(row.mid(2, 5), after);
        QCOMPARE(row.at(7), answer);
        // An empty answerValue is compared with the Null marker; otherwise its number is compared
        // as text.
        QCOMPARE(row.at(8), answerValue.isNull() ? Null : answerValue.toString());
        QCOMPARE(row.at(0), QStringLiteral("1"));
        QCOMPARE(option(form, 5)->isVisibleTo(&form), fifthShown);
        QCOMPARE(control<QLineEdit>(form, QStringLiteral("txtxx(5)"))->isVisibleTo(&form),
                 fifthShown);
        // Only rows 1 to 4 are compared by text, because row 5 may be hidden.
        for (int i = 1; i <= 4; ++i)
            QCOMPARE(control<QLineEdit>(form, QStringLiteral("txtxx(%1)").arg(i))->text(),
                     after[i - 1]);
    }

    // The question half: rows laid down by their random numbers, numbered
    // 1..N; a second opening, of the same window or a new one, changes nothing.
    void questionOrderAndSecondOpening() {
        Exam exam(numberedPaper(4, false), 4);
        ShuffleDraws draws;
        // Ascending keys 0 to 4 leave each question's options in place. The question draws 700,
        // 100, 400 and 250 put q2(100), q4(250), q3(400) and q1(700) in that order.
        for (int id : {700, 100, 400, 250}) {
            draws.keys({0, 1, 2, 3, 4});
            draws.id(id);
        }
        auto form = std::make_unique<SingleChoiceForm>();
        form->setRandomSource(draws.source());
        form->show();
        QVERIFY(exam.dialogs->boxes.isEmpty());

        const QList<QStringList> rows = exam.rows();
        QStringList order, ids;
        for (const QStringList& r : rows) {
            order << r.at(1);
            ids << r.at(0);
        }
        QCOMPARE(order, (QStringList{"q2", "q4", "q3", "q1"}));
        QCOMPARE(ids, (QStringList{"1", "2", "3", "4"}));
        // The shuffle must leave no table named backup in the database.
        QCOMPARE(
            exam.value(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name='backup'"))
                .toInt(),
            0);
        QCOMPARE(positionShown(*form), QStringLiteral("单选 第1题（共4题）"));
        QCOMPARE(control<QTextEdit>(*form, QStringLiteral("rtxtTigan"))->toPlainText(),
                 QStringLiteral("q2"));
        // Every question gets a button captioned 单选k, with image 1 while unanswered.
        for (int k = 1; k <= 4; ++k) {
            QVERIFY(questionBar(*form)->contains(k));
            QCOMPARE(questionBar(*form)->caption(k), QStringLiteral("单选%1").arg(k));
            QCOMPARE(imageOf(*form, k), 1);
        }

        // Reopening draws nothing and keeps every row.
        ShuffleDraws again;
        again.keys({90, 70, 50, 30, 10});
        again.id(5);
        form->setRandomSource(again.source());
        form->close();
        form->show();
        QCOMPARE(again.queue.size(), 6);
        QCOMPARE(exam.rows(), rows);
        QCOMPARE(questionButtons(*form), 4);

        // The first form is destroyed first, so that a fresh form on the same paper can show that
        // the paper is not shuffled again.
        form.reset();
        SingleChoiceForm fresh;
        fresh.setRandomSource(again.source());
        fresh.show();
        QCOMPARE(again.queue.size(), 6);
        QCOMPARE(exam.rows(), rows);
    }

    // With the clock-seeded generator: whatever the draws, every question
    // keeps its options and its key names the correct one.
    void shuffleKeepsOptionsAndKey() {
        QJsonArray list;
        const int n = 24;
        for (int i = 1; i <= n; ++i) {
            QJsonObject q{{QStringLiteral("题干"), QStringLiteral("q%1").arg(i)}};
            // Every third question has 4 options, and the key is letter i % count: q3 gets D, q4
            // gets E, q5 gets A.
            const int count = i % 3 == 0 ? 4 : 5;
            for (int o = 0; o < count; ++o)
                q.insert(QString(QChar('A' + o)),
                         QStringLiteral("q%1 option %2").arg(i).arg(o + 1));
            q.insert(QStringLiteral("答案"), QString(QChar('A' + i % count)));
            list << q;
        }
        Exam exam(withKeys(QJsonDocument(QJsonObject{{Table, list}}).toJson()), n);
        // No random source is set, so the clock-seeded generator decides the order.
        SingleChoiceForm form;
        form.show();
        QVERIFY(exam.dialogs->boxes.isEmpty());

        const QList<QStringList> rows = exam.rows();
        QCOMPARE(rows.size(), n);
        bool anyMoved = false;
        for (int r = 0; r < n; ++r) {
            const QStringList& row = rows[r];
            QCOMPARE(row.at(0), QString::number(r + 1));
            const int i = row.at(1).mid(1).toInt();
            const int count = i % 3 == 0 ? 4 : 5;
            // Option numbers run 1 to 5, so sorting the texts restores their original order and
            // shows that none was lost or duplicated.
            QStringList expected, got = row.mid(2, count);
            for (int o = 0; o < count; ++o)
                expected << QStringLiteral("q%1 option %2").arg(i).arg(o + 1);
            anyMoved = anyMoved || got != expected;
            std::sort(got.begin(), got.end());
            QCOMPARE(got, expected);
            if (count == 4)
                QCOMPARE(row.at(6), Null);
            // 答案值 is the new place of the correct option, and 答案 is its letter. The correct
            // option's text, number i % count + 1, must sit at column 1 + place, because A is at
            // index 2.
            const int place = row.at(8).toInt();
            QCOMPARE(row.at(7), QString(QChar('A' + place - 1)));
            QCOMPARE(row.at(1 + place), QStringLiteral("q%1 option %2").arg(i).arg(i % count + 1));
        }
        // The check fails only if not one of the 24 questions had an option moved.
        QVERIFY2(anyMoved, "24 questions without a single option moved");
    }

    // The answer states of one question, checked on disk, on its toolbar
    // button and on the mark button.
    void answerStates_data() {
        QTest::addColumn<QString>("answer"); // 回答 before
        QTest::addColumn<QString>("state");  // 标记 before
        QTest::addColumn<int>("imageBefore");
        QTest::addColumn<int>("selectedBefore"); // -1: none
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<QString>("answerAfter");
        QTest::addColumn<QString>("stateAfter");
        QTest::addColumn<int>("imageAfter");
        QTest::addColumn<QString>("caption");

        const QString mark = QStringLiteral("cmdBiaoji");
        QTest::newRow("Null state, click")
            << Null << Null << 1 << 0 << QStringList{"OpAnswer(1)"} << "A"
            << "1" << 0 << "标记本题";
        QTest::newRow("state 0, click")
            << Null << "0" << 1 << 0 << QStringList{"OpAnswer(4)"} << "D"
            << "1" << 0 << "标记本题";
        // B stored with state 1 shows image 0 and OpAnswer(2) checked; the click then replaces it
        // with C.
        QTest::newRow("answered, click replaces")
            << "B"
            << "1" << 0 << 2 << QStringList{"OpAnswer(3)"} << "C"
            << "1" << 0 << "标记本题";
        QTest::newRow("marked, click keeps the mark")
            << "B"
            << "2" << 2 << 2 << QStringList{"OpAnswer(3)"} << "C"
            << "2" << 2 << "解除标记";
        QTest::newRow("unanswered, mark")
            << Null << Null << 1 << 0 << QStringList{mark} << Null << "2" << 2 << "解除标记";
        QTest::newRow("answered, mark") << "B"
                                        << "1" << 0 << 2 << QStringList{mark} << "B"
                                        << "2" << 2 << "解除标记";
        QTest::newRow("marked unanswered, unmark")
            << Null << "2" << 2 << 0 << QStringList{mark} << Null << "0" << 1 << "标记本题";
        QTest::newRow("marked answered, unmark") << "B"
                                                 << "2" << 2 << 2 << QStringList{mark} << "B"
                                                 << "1" << 0 << "标记本题";
        // Answering a marked question and then unmarking it leaves state 1, because the question
        // is now answered.
        QTest::newRow("marked unanswered, click, unmark")
            << Null << "2" << 2 << 0 << QStringList{"OpAnswer(5)", mark} << "E"
            << "1" << 0 << "标记本题";
        // Three presses of the mark button toggle it from state 1 to 2, to 1, and back to 2.
        QTest::newRow("mark, unmark, mark") << "A"
                                            << "1" << 0 << 1 << QStringList{mark, mark, mark} << "A"
                                            << "2" << 2 << "解除标记";
        // With an unrecognised state 7, no option is checked (-1), image 0 is shown, and nothing
        // is written.
        QTest::newRow("unknown state leaves the button bare")
            << "B"
            << "7" << 0 << -1 << QStringList{} << "B"
            << "7" << 0 << "标记本题";
    }
    void answerStates() {
        QFETCH(QString, answer);
        QFETCH(QString, state);
        QFETCH(int, imageBefore);
        QFETCH(int, selectedBefore);
        QFETCH(QStringList, actions);
        QFETCH(QString, answerAfter);
        QFETCH(QString, stateAfter);
        QFETCH(int, imageAfter);
        QFETCH(QString, caption);

        // Only row 1 is prepared; row 2 must stay Null throughout.
        Exam exam(numberedPaper(2), 2, [&](Database& db) {
            db.exec(QStringLiteral("UPDATE 单选题 SET 回答=?, 标记=? WHERE ID=1"),
                    {answer == Null ? QVariant() : QVariant(answer),
                     state == Null ? QVariant() : QVariant(state.toInt())});
        });
        SingleChoiceForm form;
        form.show();
        QCOMPARE(imageOf(form, 1), imageBefore);
        // OpAnswer(0) to OpAnswer(5) are walked, and exactly the one at selectedBefore may be
        // checked; -1 allows none.
        for (int i = 0; i <= 5; ++i)
            QCOMPARE(option(form, i)->isChecked(), i == selectedBefore);
        for (const QString& a : actions)
            clickOn(form, a);

        const QStringList row = exam.rows().value(0);
        QCOMPARE(row.at(9), answerAfter);
        QCOMPARE(row.at(10), stateAfter);
        QCOMPARE(imageOf(form, 1), imageAfter);
        QCOMPARE(control<QPushButton>(form, QStringLiteral("cmdBiaoji"))->text(), caption);
        // The other question is untouched, on disk and on its button.
        QCOMPARE(exam.rows().value(1).mid(9), (QStringList{Null, Null}));
        QCOMPARE(imageOf(form, 2), 1);
        QVERIFY2(exam.dialogs->boxes.isEmpty(), qPrintable(exam.dialogs->lastText()));

        // What is stored comes back when the window is opened again.
        form.close();
        form.show();
        QCOMPARE(imageOf(form, 1), imageAfter);
        QCOMPARE(control<QPushButton>(form, QStringLiteral("cmdBiaoji"))->text(), caption);
        if (answerAfter != Null && stateAfter != QLatin1String("7"))
            QVERIFY(option(form, answerAfter.at(0).unicode() - 64)->isChecked());
        QCOMPARE(exam.rows().value(0).mid(9), (QStringList{answerAfter, stateAfter}));
    }

    void moving_data() {
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<int>("question");

        QTest::newRow("previous on the first stays") << QStringList{"cmdpre"} << 1;
        QTest::newRow("next on the last stays") << QStringList{"cmdlast", "cmdnext"} << 3;
        QTest::newRow("next twice") << QStringList{"cmdnext", "cmdnext"} << 3;
        QTest::newRow("last then previous") << QStringList{"cmdlast", "cmdpre"} << 2;
        QTest::newRow("back to the first") << QStringList{"cmdlast", "cmdfirst"} << 1;
        QTest::newRow("toolbar jump") << QStringList{"key3", "key2"} << 2;
        // Three cmdnext clicks from question 1 stop at 3, so cmdpre lands on 2.
        QTest::newRow("past the end, then back")
            << QStringList{"cmdnext", "cmdnext", "cmdnext", "cmdpre"} << 2;
    }
    void moving() {
        QFETCH(QStringList, clicks);
        QFETCH(int, question);

        // The rows share a paper in which question 2 holds C with state 1.
        Exam& exam = sharedExam("3, the second answered", [] {
            return std::make_unique<Exam>(numberedPaper(3), 3, [](Database& db) {
                db.exec(QStringLiteral("UPDATE 单选题 SET 回答='C', 标记=1 WHERE ID=2"));
            });
        });
        SingleChoiceForm form;
        form.show();
        for (const QString& c : clicks)
            clickOn(form, c);
        QCOMPARE(positionShown(form), QStringLiteral("单选 第%1题（共3题）").arg(question));
        QCOMPARE(control<QTextEdit>(form, QStringLiteral("rtxtTigan"))->toPlainText(),
                 QStringLiteral("q%1").arg(question));
        QCOMPARE(control<QLineEdit>(form, QStringLiteral("txtxx(1)"))->text(),
                 QStringLiteral("q%1-A").arg(question));
        // Question 2 shows OpAnswer(3) for its stored C; the others show OpAnswer(0).
        QCOMPARE(option(form, question == 2 ? 3 : 0)->isChecked(), true);
        QVERIFY(exam.dialogs->boxes.isEmpty());
        QVERIFY(sharedPaperUntouched());
    }

    // A stem stored as a document with its picture inside is shown as such,
    // and nothing is written to the paper folder for it.
    void richTextStem() {
        // Writes a 24 by 12 picture and an HTML stem that refers to it by a relative name inside a
        // temporary folder.
        TestEnv pictures;
        QImage picture(24, 12, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        QVERIFY(picture.save(pictures.path() + QStringLiteral("/pic.png")));
        QFile html(pictures.path() + QStringLiteral("/stem.html"));
        QVERIFY(html.open(QIODevice::WriteOnly));
        html.write("<p>看图作答：<b>哪个</b><img src=\"pic.png\"></p>");
        html.close();
        // The first question's stem comes from the file named in 题图, the second from plain 题干 text
        // containing markup.
        const QByteArray json = R"({"options": {"ids": "numbered"}, "单选题": [
            {"题图": "stem.html", "A": "1", "B": "2", "C": "3", "D": "4", "答案": "A"},
            {"题干": "<b>plain</b>", "A": "1", "B": "2", "C": "3", "D": "4", "答案": "A"}]})";

        // The pictures folder is passed as the source directory so that stem.html and pic.png can
        // be found.
        Exam exam(json, 2, {}, false, pictures.path());
        // Files in the paper folder before showing; the list must be unchanged after both stems
        // are shown.
        const QStringList before = QDir(exam.layout.dbfPath()).entryList(QDir::Files);
        {
            SingleChoiceForm form;
            form.show();
            QVERIFY(exam.dialogs->boxes.isEmpty());
            auto* stem = control<QTextEdit>(form, QStringLiteral("rtxtTigan"));
            QVERIFY(stem->toPlainText().contains(QStringLiteral("看图作答：哪个")));
            QSize pictureSize;
            // Each image fragment's name must be a data: URL, so the picture is held inside the
            // document. The resource may come back as a QPixmap or a QImage, which is why both are
            // tried.
            for (QTextBlock b = stem->document()->begin(); b.isValid(); b = b.next())
                for (auto it = b.begin(); !it.atEnd(); ++it) {
                    const QTextCharFormat f = it.fragment().charFormat();
                    if (!f.isImageFormat())
                        continue;
                    const QString src = f.toImageFormat().name();
                    QVERIFY(src.startsWith(QLatin1String("data:")));
                    const QVariant res =
                        stem->document()->resource(QTextDocument::ImageResource, QUrl(src));
                    pictureSize = res.value<QPixmap>().size();
                    if (pictureSize.isEmpty())
                        pictureSize = res.value<QImage>().size();
                }
            QCOMPARE(pictureSize, QSize(24, 12));

            clickOn(form, QStringLiteral("cmdnext"));
            // Markup in a plain 题干 is shown as literal text.
            QCOMPARE(stem->toPlainText(), QStringLiteral("<b>plain</b>"));
            QCOMPARE(QDir(exam.layout.dbfPath()).entryList(QDir::Files), before);
        }
    }

    // A paper whose database file is read-only: the click is refused with
    // the write-protect message, nothing looks stored, the window goes on.
    void readOnlyDatabase() {
        // The last argument opens the paper database read-only.
        Exam exam(numberedPaper(2), 2, {}, true);
        SingleChoiceForm form;
        form.show();
        QVERIFY(exam.dialogs->boxes.isEmpty());

        // The refused click leaves nothing stored, keeps image 1, and leaves OpAnswer(0) checked.
        clickOn(form, QStringLiteral("OpAnswer(2)"));
        QCOMPARE(exam.dialogs->boxes.size(), 1);
        const ScriptedDialogs::Box box = exam.dialogs->boxes.first();
        QCOMPARE(box.text, QStringLiteral("磁盘写保护!"));
        QCOMPARE(box.title, QStringLiteral("提示"));
        QCOMPARE(box.icon, Dialogs::Icon::Warning);
        QVERIFY(form.isVisible());
        QCOMPARE(exam.rows().value(0).mid(9), (QStringList{Null, Null}));
        QCOMPARE(imageOf(form, 1), 1);
        QVERIFY(option(form, 0)->isChecked());

        // Marking fails the same way and names the error; the window still moves.
        clickOn(form, QStringLiteral("cmdBiaoji"));
        QCOMPARE(exam.dialogs->boxes.size(), 2);
        QVERIFY2(exam.dialogs->lastText().startsWith(QStringLiteral("70 没有权限\n")),
                 qPrintable(exam.dialogs->lastText()));
        QCOMPARE(imageOf(form, 1), 1);
        QCOMPARE(control<QPushButton>(form, QStringLiteral("cmdBiaoji"))->text(),
                 QStringLiteral("标记本题"));
        clickOn(form, QStringLiteral("cmdnext"));
        QCOMPARE(positionShown(form), QStringLiteral("单选 第2题（共2题）"));
        QCOMPARE(exam.dialogs->boxes.size(), 2);
    }

    // The answer handler's error trap, by error number.
    void answerErrors_data() { answerErrorRows(); }
    void answerErrors() {
        QFETCH(int, number);
        QFETCH(QString, text);
        QFETCH(QString, title);

        // The only question holds B with state 2 before the failing write.
        Exam exam(numberedPaper(1), 1, [](Database& db) {
            db.exec(QStringLiteral("UPDATE 单选题 SET 回答='B', 标记=2"));
        });
        FaultyFormDXT form;
        form.show();
        // The failure is armed after show, so loading is unaffected and only the click fails.
        form.failUpdateWith = number;
        clickOn(form, QStringLiteral("OpAnswer(4)"));
        QCOMPARE(exam.dialogs->boxes.size(), 1);
        QCOMPARE(exam.dialogs->boxes.first().text, text);
        QCOMPARE(exam.dialogs->boxes.first().title, title);
        // The stored answer is on screen again and the next write is clean.
        QVERIFY(option(form, 2)->isChecked());
        QCOMPARE(imageOf(form, 1), 2);
        form.failUpdateWith = 0;
        clickOn(form, QStringLiteral("OpAnswer(1)"));
        QCOMPARE(exam.rows().value(0).mid(9), (QStringList{"A", "2"}));
        QCOMPARE(exam.dialogs->boxes.size(), 1);
    }

    // Cut off anywhere, the re-laying leaves the table as it was, and the next
    // opening shuffles. A backup table left in the paper does not matter.
    void interruptedRelaying_data() {
        QTest::addColumn<int>("step");
        QTest::newRow("after the copy") << 1;
        QTest::newRow("between delete and insert") << 2;
        QTest::newRow("after the insert") << 3;
    }
    void interruptedRelaying() {
        QFETCH(int, step);
        // A leftover backup table with one row; the re-laying must neither trip over it nor drop
        // it.
        Exam exam(numberedPaper(5, false), 5, [](Database& db) {
            db.exec(QStringLiteral("CREATE TABLE backup (ID INTEGER, note TEXT)"));
            db.exec(QStringLiteral("INSERT INTO backup VALUES (1, 'left over')"));
        });
        const QList<QStringList> before = exam.rows();
        {
            // The failed re-laying reports one box, leaves the rows untouched and creates no
            // question buttons; moving then adds a second box.
            FaultyFormDXT form;
            form.cutRelayAfterStep = step;
            form.show();
            QCOMPARE(exam.dialogs->boxes.size(), 1);
            QVERIFY2(exam.dialogs->lastText().startsWith(QStringLiteral("3043 磁盘或网络错误")),
                     qPrintable(exam.dialogs->lastText()));
            QVERIFY(form.isVisible());
            QCOMPARE(exam.rows(), before);
            QCOMPARE(questionButtons(form), 0);
            // The window stays usable: moving reports rather than crashes.
            clickOn(form, QStringLiteral("cmdnext"));
            QCOMPARE(exam.dialogs->boxes.size(), 2);
        }
        // A fresh form shuffles without any further box and numbers the rows 1 to 5.
        SingleChoiceForm again;
        again.show();
        QCOMPARE(exam.dialogs->boxes.size(), 2);
        const QList<QStringList> after = exam.rows();
        QCOMPARE(after.size(), 5);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(after[i].at(0), QString::number(i + 1));
        QCOMPARE(exam.value(QStringLiteral("SELECT note FROM backup")).toString(),
                 QStringLiteral("left over"));
    }

    // What a click or a jump cannot do is told, and nothing of it looks done:
    // the cursor stays on the question shown, and no option stays chosen
    // that is not stored.
    void nothingLooksStoredThatIsNot_data() {
        QTest::addColumn<QStringList>("omit"); // parts the paper lacks
        QTest::addColumn<QString>("setup");    // run on the paper before the window opens
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<QStringList>("messages"); // how each box starts
        QTest::addColumn<QString>("position");
        QTest::addColumn<int>("selected"); // the option checked at the end
        QTest::addColumn<int>("image");    // of button key1, -1 for no button
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("stored");

        // Question 2's ID becomes 5, so the table holds IDs 1, 5 and 3.
        const QString gap = QStringLiteral("UPDATE 单选题 SET ID=5 WHERE ID=2"); // IDs 1, 5, 3
        const QString noRecord = QStringLiteral("3021 无当前记录。");
        // Each row becomes its 回答 followed by its 标记, with '-' for Null, so "B1,--,--" means that
        // row 1 holds B with state 1 and the others are Null.
        const QString answers =
            QStringLiteral("SELECT group_concat(ifnull(回答, '-') || ifnull(标记, '-'), ',') "
                           "FROM 单选题");
        const QString states =
            QStringLiteral("SELECT group_concat(ifnull(标记, '-'), ',') FROM 单选题");
        // After the failed jump, the answer still goes to question 1 and shows as OpAnswer(2).
        QTest::newRow("jump past the table, then answer")
            << QStringList() << gap << QStringList{"key5", "OpAnswer(2)"} << QStringList{noRecord}
            << "单选 第1题（共3题）" << 2 << 0 << answers << "B1,--,--";
        // After the failed jump, cmdnext leaves the position line reading 第5题 and stores nothing.
        QTest::newRow("jump past the table, then next")
            << QStringList() << gap << QStringList{"key5", "cmdnext"} << QStringList{noRecord}
            << "单选 第5题（共3题）" << 0 << 1 << answers << "--,--,--";
        // The paper lacks the 回答 column, so only 标记 can be queried; the click reports 3265 and no
        // state is stored.
        QTest::newRow("no answer column")
            << QStringList{"单选题.回答"} << "" << QStringList{"OpAnswer(2)"}
            << QStringList{"3265 在对应所需名称或序数的集合中，未找到项目"} << "单选 第1题（共3题）"
            << 0 << 1 << states << "-,-,-";
        // With no questions, both the showing and the click report 3021, the position line is
        // empty, and key1 does not exist (-1).
        QTest::newRow("no question at all")
            << QStringList() << "DELETE FROM 单选题" << QStringList{"OpAnswer(2)"}
            << QStringList{noRecord, noRecord} << "" << 0 << -1 << "SELECT count(*) FROM 单选题"
            << "0";
    }
    void nothingLooksStoredThatIsNot() {
        QFETCH(QStringList, omit);
        QFETCH(QString, setup);
        QFETCH(QStringList, clicks);
        QFETCH(QStringList, messages);
        QFETCH(QString, position);
        QFETCH(int, selected);
        QFETCH(int, image);
        QFETCH(QString, query);
        QFETCH(QString, stored);

        Exam exam(numberedPaper(3, true, omit), 3, [&](Database& db) {
            if (!setup.isEmpty())
                db.exec(setup);
        });
        SingleChoiceForm form;
        form.show();
        for (const QString& c : clicks)
            clickOn(form, c);
        QStringList texts;
        for (const ScriptedDialogs::Box& b : exam.dialogs->boxes)
            texts << b.text;
        // The box count must match, and each text must start with its expected prefix, in order.
        QCOMPARE(texts.size(), messages.size());
        for (int i = 0; i < messages.size(); ++i)
            QVERIFY2(texts[i].startsWith(messages[i]), qPrintable(texts[i]));
        QCOMPARE(positionShown(form), position);
        QVERIFY(option(form, selected)->isChecked());
        QCOMPARE(imageOf(form, 1), image);
        QCOMPARE(exam.value(query).toString(), stored);
    }

    // However many questions and however small the window, the question
    // buttons leave every answer row free, and each of them can be scrolled to.
    void toolbarLeavesAnswersFree_data() {
        QTest::addColumn<int>("questions");
        QTest::addColumn<QSize>("size");
        // Rows of one paper next to each other, so that they share it.
        QTest::newRow("60 in a small window") << 60 << QSize(692, 532);
        QTest::newRow("60 in a large window") << 60 << QSize(1400, 1000);
        QTest::newRow("200 in a small window") << 200 << QSize(692, 532);
        QTest::newRow("3 in a small window") << 3 << QSize(692, 532);
    }
    void toolbarLeavesAnswersFree() {
        QFETCH(int, questions);
        QFETCH(QSize, size);

        Exam& exam = sharedExam(QByteArray::number(questions), [questions] {
            return std::make_unique<Exam>(numberedPaper(questions), questions);
        });
        SingleChoiceForm form;
        form.resize(size);
        form.show();
        QVERIFY(exam.dialogs->boxes.isEmpty());
        // The TbarDX bar must be visible and must not overlap the status bar.
        const QRect bar = visibleRect(control<QWidget>(form, QStringLiteral("TbarDX")), &form);
        QVERIFY(!bar.isEmpty());
        QVERIFY(!bar.intersects(
            visibleRect(control<QStatusBar>(form, QStringLiteral("StatusBar1")), &form)));
        // The radio button and txtxx box of each of the five rows must be visible and clear of the
        // bar.
        for (int i = 1; i <= 5; ++i) {
            const QList<QWidget*> row{option(form, i),
                                      control<QLineEdit>(form, QStringLiteral("txtxx(%1)").arg(i))};
            for (const QWidget* w : row) {
                QVERIFY(w->isVisibleTo(&form));
                QVERIFY2(!visibleRect(w, &form).intersects(bar),
                         qPrintable(QStringLiteral("row %1 under the question buttons").arg(i)));
            }
        }

        QuestionBar* tbar = questionBar(form);
        // showButton(k) scrolls button k into view; a visible size equal to its full size means it
        // is not clipped.
        for (int k = 1; k <= questions; ++k) {
            QVERIFY(tbar->contains(k));
            tbar->showButton(k);
            QCOMPARE(visibleButtonRect(form, k).size(), tbar->buttonRect(k).size());
        }
        clickOn(form, QStringLiteral("key%1").arg(questions));
        QCOMPARE(positionShown(form), QStringLiteral("单选 第%1题（共%1题）").arg(questions));

        // Moving brings the shown question's button into view.
        for (const auto& [move, k] : {std::pair{"cmdfirst", 1}, std::pair{"cmdlast", questions}}) {
            clickOn(form, QString::fromLatin1(move));
            QCOMPARE(visibleButtonRect(form, k).size(), tbar->buttonRect(k).size());
        }
        QVERIFY(sharedPaperUntouched());
    }

    // The question buttons work as buttons: a click counts when released
    // over the button pressed; Tab, Shift+Tab and the arrows step from one
    // to the next, Space clicks the one with the focus, and past the last
    // one Tab leaves the bar.
    void toolbarKeysAndMouse() {
        Exam exam(numberedPaper(3), 3);
        SingleChoiceForm form;
        form.show();
        QVERIFY(exam.dialogs->boxes.isEmpty());
        QuestionBar* bar = questionBar(form);
        // The point lies 4 pixels inside the button's left edge, halfway down.
        const auto at = [bar](int k) {
            const QRect r = bar->buttonRect(k);
            return r.topLeft() + QPoint(4, r.height() / 2);
        };

        // A press on 3 and a release on 2 is no click, so the form stays on question 1.
        QTest::mousePress(bar, Qt::LeftButton, {}, at(3));
        QTest::mouseRelease(bar, Qt::LeftButton, {}, at(2));
        QCOMPARE(positionShown(form), QStringLiteral("单选 第1题（共3题）"));
        QTest::mousePress(bar, Qt::LeftButton, {}, at(3));
        QTest::mouseRelease(bar, Qt::LeftButton, {}, at(3));
        QCOMPARE(positionShown(form), QStringLiteral("单选 第3题（共3题）"));

        bar->setFocus(Qt::TabFocusReason);
        QVERIFY(QTest::qWaitFor([bar] { return bar->hasFocus(); }));
        // Each key moves the focus and Space then clicks the focused button. Space alone clicks
        // button 1, Tab moves to 2, Right to 3, Backtab to 2, Left to 1 and Down to 2.
        const QList<std::pair<Qt::Key, int>> steps{{Qt::Key_Space, 1}, {Qt::Key_Tab, 2},
                                                   {Qt::Key_Right, 3}, {Qt::Key_Backtab, 2},
                                                   {Qt::Key_Left, 1},  {Qt::Key_Down, 2}};
        for (const auto& [key, expected] : steps) {
            if (key != Qt::Key_Space)
                QTest::keyClick(bar, key);
            QTest::keyClick(bar, Qt::Key_Space);
            QCOMPARE(positionShown(form), QStringLiteral("单选 第%1题（共3题）").arg(expected));
            QVERIFY(bar->hasFocus());
        }
        // From button 2, one Tab reaches 3 and the next leaves the bar.
        QTest::keyClick(bar, Qt::Key_Tab);
        QTest::keyClick(bar, Qt::Key_Tab);
        QVERIFY(!bar->hasFocus());
    }

    // The bar keeps pictures of its rows: after each change it must look as
    // when painted anew in the same state.
    void toolbarPicturesFollowChanges_data() {
        using Change = std::function<void(QuestionBar&)>;
        QTest::addColumn<Change>("change");
        const auto centre = [](QuestionBar& bar, int k) { return bar.buttonRect(k).center(); };
        QTest::newRow("mark") << Change([](QuestionBar& bar) { bar.setImage(7, 2); });
        // The image changes while arranged at width 240, then the bar is laid out at 400 again;
        // the picture at 400 must show the new image.
        QTest::newRow("mark while narrower") << Change([](QuestionBar& bar) {
            bar.arrange(240);
            bar.setImage(2, 1);
            bar.arrange(400);
        });
        // Adding caption 单选100 and re-arranging may widen every cell.
        QTest::newRow("wider caption") << Change([](QuestionBar& bar) {
            bar.add(100, QStringLiteral("单选100"), 0);
            bar.arrange(400);
        });
        // Holds the mouse down on button 5 without releasing it.
        QTest::newRow("pressed") << Change([centre](QuestionBar& bar) {
            QTest::mousePress(&bar, Qt::LeftButton, {}, centre(bar, 5));
        });
        QTest::newRow("focus") << Change([](QuestionBar& bar) {
            // Fusion shows the focus only once it was moved by keyboard.
            bar.setAttribute(Qt::WA_KeyboardFocusChange);
            bar.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&bar));
            bar.setFocus(Qt::TabFocusReason);
            // Right after the tab focus moves the focus to the next button.
            QTest::keyClick(&bar, Qt::Key_Right);
        });
        QTest::newRow("font") << Change([](QuestionBar& bar) {
            QFont f = bar.font();
            f.setPointSize(f.pointSize() + 4);
            bar.setFont(f);
            bar.arrange(400);
        });
        QTest::newRow("disabled") << Change([](QuestionBar& bar) { bar.setEnabled(false); });
    }
    void toolbarPicturesFollowChanges() {
        using Change = std::function<void(QuestionBar&)>;
        QFETCH(Change, change);
        // Registers the objective resources so that the icon paths below resolve.
        Q_INIT_RESOURCE(objective);
        // Twenty buttons with images k % 3; the height is arrange(400)'s return value plus 60.
        const auto make = [](QuestionBar& bar) {
            bar.setImages({QIcon(QStringLiteral(":/objective/exclamation.png")),
                           QIcon(QStringLiteral(":/objective/question.png"))});
            for (int k = 1; k <= 20; ++k)
                bar.add(k, QStringLiteral("单选%1").arg(k), k % 3);
            bar.resize(400, bar.arrange(400) + 60);
            bar.show();
            QVERIFY(QTest::qWaitForWindowExposed(&bar));
        };
        QuestionBar painted;
        make(painted);
        const QImage before = painted.grab().toImage();
        change(painted);
        const QImage after = painted.grab().toImage();

        // Each change must alter what is painted, or the comparison below would prove nothing.
        QVERIFY(after != before);
        // The same bar painted anew: a style change drops every picture.
        QEvent styleChange(QEvent::StyleChange);
        QCoreApplication::sendEvent(&painted, &styleChange);
        QCOMPARE(after, painted.grab().toImage());
    }

    // Every cell is as wide as the widest caption needs, though captions
    // alike but for their digits are measured once.
    void toolbarCellsFitTheWidestCaption_data() {
        QTest::addColumn<QStringList>("captions");
        QStringList numbered;
        for (int k = 1; k <= 120; ++k)
            numbered << QStringLiteral("单选%1").arg(k);
        QTest::newRow("numbers") << numbered;
        QTest::newRow("other letters, same digits")
            << QStringList{QStringLiteral("i1"), QStringLiteral("W1"), QStringLiteral("l2")};
        // Digits stand at different places in the captions, so lengths alike do not mean widths
        // alike.
        QTest::newRow("digits between") << QStringList{
            QStringLiteral("1选11"), QStringLiteral("11选1"), QStringLiteral("1选1")};
    }
    void toolbarCellsFitTheWidestCaption() {
        QFETCH(QStringList, captions);
        QuestionBar bar;
        QString widest;
        // The widest caption is found by horizontalAdvance; the strict comparison keeps the first
        // of equal widths.
        for (int i = 0; i < captions.size(); ++i) {
            bar.add(i + 1, captions.at(i), 0);
            if (bar.fontMetrics().horizontalAdvance(captions.at(i)) >
                bar.fontMetrics().horizontalAdvance(widest))
                widest = captions.at(i);
        }
        QuestionBar alone;
        alone.add(1, widest, 0);
        bar.arrange(400);
        alone.arrange(400);
        // Cell 1 of the full bar must be as wide as the cell of a bar that holds only the widest
        // caption.
        QCOMPARE(bar.buttonRect(1).width(), alone.buttonRect(1).width());
    }

    // More rows than the paper's count: every row is numbered and reachable.
    void moreRowsThanCount() {
        // Five rows with a count of 3: all five are numbered and get buttons.
        Exam exam(numberedPaper(5, false), 3);
        SingleChoiceForm form;
        form.show();
        QVERIFY(exam.dialogs->boxes.isEmpty());
        QStringList ids;
        for (const QStringList& r : exam.rows())
            ids << r.at(0);
        QCOMPARE(ids, (QStringList{"1", "2", "3", "4", "5"}));
        QCOMPARE(questionButtons(form), 5);
        clickOn(form, QStringLiteral("key5"));
        QCOMPARE(positionShown(form), QStringLiteral("单选 第5题（共5题）"));
        // Answering question 5 stores A with state 1, and its button shows image 0.
        clickOn(form, QStringLiteral("OpAnswer(1)"));
        QCOMPARE(exam.rows().value(4).mid(9), (QStringList{"A", "1"}));
        QCOMPARE(imageOf(form, 5), 0);
    }

    // A missing question table is reported with its number; the window stays.
    void loadFailureIsReported() {
        // The table is dropped before opening; the box must read as a number followed by text.
        Exam exam(numberedPaper(2), 2,
                  [](Database& db) { db.exec(QStringLiteral("DROP TABLE 单选题")); });
        SingleChoiceForm form;
        form.show();
        QCOMPARE(exam.dialogs->boxes.size(), 1);
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d+ \\S"))
                     .match(exam.dialogs->lastText())
                     .hasMatch(),
                 qPrintable(exam.dialogs->lastText()));
        QVERIFY(form.isVisible());
        // Marking and answering each add one box, making 3 in all.
        clickOn(form, QStringLiteral("cmdBiaoji"));
        clickOn(form, QStringLiteral("OpAnswer(1)"));
        QCOMPARE(exam.dialogs->boxes.size(), 3);
    }

    void layout() {
        Exam exam(numberedPaper(1), 1);
        SingleChoiceForm form;
        form.resize(800, 600);
        form.show();
        auto* frame = control<QGroupBox>(form, QStringLiteral("Frame1"));
        auto* stem = control<QTextEdit>(form, QStringLiteral("rtxtTigan"));
        const auto boxWidth = [&](int i) {
            return control<QLineEdit>(form, QStringLiteral("txtxx(%1)").arg(i))->width();
        };
        // Each width is (parent × 15 − 500) / 15 with integer division. At 800 that gives 766 for
        // the frame, (11490 − 500) / 15 = 732 for the stem, and 698 for the boxes.
        QCOMPARE(frame->width(), (800 * 15 - 500) / 15);
        QCOMPARE(stem->width(), (frame->width() * 15 - 500) / 15);
        QCOMPARE(boxWidth(1), (stem->width() * 15 - 500) / 15);
        for (int i = 2; i <= 5; ++i)
            QCOMPARE(boxWidth(i), boxWidth(1));

        // Too narrow for the frame: that step is passed over, the rest follow it.
        const int frameBefore = frame->width();
        // At width 20, (300 − 500) / 15 is negative, so the frame keeps its width while the stem
        // is still worked out from it.
        form.resize(20, 600);
        QCOMPARE(form.width(), 20);
        QCOMPARE(frame->width(), frameBefore);
        QCOMPARE(stem->width(), (frameBefore * 15 - 500) / 15);

        // A width of 0 (minimised) leaves everything as it is.
        form.resize(800, 600);
        const int stemBefore = stem->width();
        // A width of 0 leaves the stem as it was, and the boxes still follow the stem's width.
        form.resize(0, 600);
        QCOMPARE(form.width(), 0);
        QCOMPARE(stem->width(), stemBefore);
        QCOMPARE(boxWidth(3), (stemBefore * 15 - 500) / 15);
    }

    void stemClickGivesFocusAway() {
        Exam exam(numberedPaper(1), 1);
        SingleChoiceForm form;
        form.show();
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QVERIFY(clickIntoStem(form));
        // A click into the stem must end with the focus on txtCount.
        QTRY_VERIFY(control<QLineEdit>(form, QStringLiteral("txtCount"))->hasFocus());
    }

    // The base serves a window without options: the default shuffle numbers
    // the rows, the move buttons carry the window's own names, and the stem
    // box keeps the focus when that window gives it no handler.
    void baseServesWindowsWithoutOptions() {
        // The single-choice count is 0 and the true/false count is set to 3 separately.
        Exam exam(R"({"判断题": [{"题干": "p1"}, {"题干": "p2"}, {"题干": "p3"}]})", 0);
        ExamSession::instance().trueFalseCount = 3;
        JudgeForm form;
        form.show();
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QVERIFY(exam.dialogs->boxes.isEmpty());
        // The default shuffle numbers the rows 1 to 3; the stems are sorted so that only their
        // presence is checked.
        QCOMPARE(exam.value(QStringLiteral("SELECT group_concat(ID, ',') FROM 判断题")).toString(),
                 QStringLiteral("1,2,3"));
        QCOMPARE(exam.value(QStringLiteral("SELECT group_concat(题干, ',') FROM "
                                           "(SELECT 题干 FROM 判断题 ORDER BY 题干)"))
                     .toString(),
                 QStringLiteral("p1,p2,p3"));

        const QStringList captions{"|<", "<", ">", ">|"};
        for (int i = 0; i < 4; ++i)
            QCOMPARE(control<QPushButton>(form, QStringLiteral("cmdRSmove(%1)").arg(i))->text(),
                     captions[i]);
        QVERIFY(!form.findChild<QPushButton*>(QStringLiteral("cmdfirst")));
        // Pairs of a button index and the expected question. > at the last question stays at 3,
        // and < at the first stays at 1.
        const QList<QPair<int, int>> moves{{2, 2}, {3, 3}, {2, 3}, {1, 2}, {0, 1}, {1, 1}};
        for (const auto& [button, question] : moves) {
            clickOn(form, QStringLiteral("cmdRSmove(%1)").arg(button));
            QCOMPARE(positionShown(form), QStringLiteral("判断 第%1题（共3题）").arg(question));
        }

        // With no stem handler, the stem still has the focus after pending events are processed.
        QTextEdit* stem = clickIntoStem(form);
        QVERIFY(stem);
        QCoreApplication::processEvents();
        QVERIFY(stem->hasFocus());
        QVERIFY(exam.dialogs->boxes.isEmpty());
    }

    // The main window's way: from the registry, inside an MDI child that is
    // closed and shown again; each showing loads what is stored.
    void hostedInMdiArea() {
        Exam exam(numberedPaper(3), 3);
        registerObjectiveForms();
        // Repeated lookups return the same widget, titled 单选题.
        QWidget* w = WindowRegistry::instance().get(QStringLiteral("FormDXT"));
        QVERIFY(qobject_cast<SingleChoiceForm*>(w));
        QCOMPARE(w->windowTitle(), QStringLiteral("单选题"));
        QCOMPARE(WindowRegistry::instance().get(QStringLiteral("FormDXT")), w);

        QMdiArea area;
        area.resize(1000, 700);
        area.show();
        QMdiSubWindow* sub = area.addSubWindow(w);
        // Closing the subwindow must not delete w, so that it can be shown again.
        sub->setAttribute(Qt::WA_DeleteOnClose, false);
        sub->show();
        area.setActiveSubWindow(sub);
        QVERIFY(w->isVisible());
        QVERIFY(sub->isMaximized());
        QCOMPARE(questionButtons(*w), 3);
        clickOn(*w, QStringLiteral("OpAnswer(2)"));
        // Answering B on question 1 stores B with state 1.
        QCOMPARE(exam.rows().value(0).mid(9), (QStringList{"B", "1"}));

        sub->close();
        QVERIFY(!w->isVisible());
        // Changed while the window is closed: the next showing reads it.
        ExamSession::instance().db().exec(QStringLiteral("UPDATE 单选题 SET 标记=2 WHERE ID=3"));
        sub->show();
        area.setActiveSubWindow(sub);
        QVERIFY(w->isVisible());
        QCOMPARE(imageOf(*static_cast<SingleChoiceForm*>(w), 3), 2);
        QCOMPARE(imageOf(*static_cast<SingleChoiceForm*>(w), 1), 0);
        QVERIFY(option(*w, 2)->isChecked());
        QVERIFY(exam.dialogs->boxes.isEmpty());
        // Deleting the subwindow also deletes w, which addSubWindow made its child.
        delete sub;
    }
};

// QTEST_MAIN runs the slots with init and cleanup around each row; the moc include is needed for
// Q_OBJECT in this .cpp file.
QTEST_MAIN(TestFormDXT)
#include "tst_form_dxt.moc"
