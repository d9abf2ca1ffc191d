/*
 * Exercises the true/false question form against an objective exam database: shuffling and
 * numbering a fresh paper, selecting and rewriting what is stored when a question is shown,
 * judging and marking clicks, moving between questions, the error trap when a write fails, and
 * focus on the stem box. Each slot builds its own exam and form, clicks named controls through the
 * shared helpers, and then compares the stored 回答 and 标记 columns, the selected option, the mark
 * caption and the question image.
 */
#include "objective_exam.h"
#include "platform/run_time_error.h"
#include "questions/objective/true_false_form.h"

#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>

using namespace lumora;
using namespace lumora::test;

namespace {

const QString Table = QStringLiteral("判断题");
// Column list for exam.row, so each row comes back as {回答, 标记} in that order and is compared with
// two-element lists.
const QString Answer = QStringLiteral("回答, 标记");
// Numbered, so IDs 1..3 keep t1..t3 in order; the moving test relies on this when it expects stem
// "t%1" for question %1.
const QByteArray Paper = R"({"options": {"ids": "numbered"},
    "判断题": [{"题干": "t1"}, {"题干": "t2"}, {"题干": "t3"}]})";

QRadioButton* option(QWidget& w, int i) {
    return control<QRadioButton>(w, QStringLiteral("OptTF(%1)").arg(i));
}

// Index of the first checked OptTF option, or -1 if none is checked; the tests expect 0 wherever
// nothing is judged, including after unmarking an unjudged question.
int selected(QWidget& w) {
    for (int i = 0; i <= 2; ++i)
        if (option(w, i)->isChecked())
            return i;
    return -1;
}

using CountingFormPDT = StagedFailureForm<TrueFalseForm>;

// The Null text stands for SQL NULL; any other text is stored as its integer, so "2" becomes 2.
void setRow(Database& db, int id, const QString& answer, const QString& state) {
    db.exec(QStringLiteral("UPDATE 判断题 SET 回答=?, 标记=? WHERE ID=?"),
            {answer == Null ? QVariant() : QVariant(answer.toInt()),
             state == Null ? QVariant() : QVariant(state.toInt()), id});
}

} // namespace

class TestFormPDT : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // No options to shuffle: the rows are laid down in a random order and
    // numbered; a second opening keeps it.
    void shuffleNumbersTheRows() {
        // Without the "numbered" option the rows count as fresh, so showing the form shuffles
        // them.
        ObjectiveExam exam(R"({"判断题": [{"题干": "t1"}, {"题干": "t2"}, {"题干": "t3"}]})");
        ShuffleDraws draws;
        // IDs 500, 20 and 300 go to t1, t2 and t3; sorted ascending that is t2, t3, t1, which is
        // then renumbered 1, 2, 3.
        for (int id : {500, 20, 300})
            draws.id(id);
        {
            TrueFalseForm form;
            form.setRandomSource(draws.source());
            form.show();
            QVERIFY(exam.dialogs->boxes.isEmpty());
            QCOMPARE(positionShown(form), QStringLiteral("判断 第1题（共3题）"));
        }
        const QList<QStringList> rows = exam.rows(Table, QStringLiteral("ID, 题干"));
        QCOMPARE(rows, (QList<QStringList>{{"1", "t2"}, {"2", "t3"}, {"3", "t1"}}));
        // No random source is set here, so equal rows show that the second opening draws nothing
        // and keeps the order.
        TrueFalseForm again;
        again.show();
        QCOMPARE(exam.rows(Table, QStringLiteral("ID, 题干")), rows);
    }

    // Showing selects what is stored; a stored judgement is written again,
    // an empty question is not written at all.
    void showing_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("option");
        QTest::addColumn<int>("writes");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("image");

        // Per row: stored answer and state, expected option, number of writes counted by the form,
        // mark caption and image index; state 2 means marked (caption 解除标记, image 2), and an
        // unjudged, unmarked question shows image 1.
        QTest::newRow("unanswered") << Null << Null << 0 << 0 << "标记本题" << 1;
        QTest::newRow("judged correct") << "1"
                                        << "1" << 1 << 1 << "标记本题" << 0;
        QTest::newRow("judged wrong") << "2"
                                      << "1" << 2 << 1 << "标记本题" << 0;
        QTest::newRow("marked, judged") << "2"
                                        << "2" << 2 << 1 << "解除标记" << 2;
        QTest::newRow("marked, unjudged") << Null << "2" << 0 << 0 << "解除标记" << 2;
        QTest::newRow("unmarked before judging") << "0"
                                                 << "0" << 0 << 0 << "标记本题" << 1;
    }
    void showing() {
        QFETCH(QString, answer);
        QFETCH(QString, state);
        QFETCH(int, option);
        QFETCH(int, writes);
        QFETCH(QString, caption);
        QFETCH(int, image);

        ObjectiveExam exam(Paper, [&](Database& db) { setRow(db, 2, answer, state); });
        CountingFormPDT form;
        form.show();
        // Question 1 has no stored row values, so showing it writes nothing.
        QCOMPARE(form.updates, 0);
        // cmdRSmove(2) steps to the next question, which is row 2 as prepared by setRow.
        clickOn(form, QStringLiteral("cmdRSmove(2)"));
        QCOMPARE(positionShown(form), QStringLiteral("判断 第2题（共3题）"));
        QCOMPARE(selected(form), option);
        QCOMPARE(form.updates, writes);
        QCOMPARE(control<QPushButton>(form, QStringLiteral("cmdBiaoji"))->text(), caption);
        QCOMPARE(imageOf(form, 2), image);
        // The rewrite on showing leaves the stored values unchanged.
        QCOMPARE(exam.row(Table, Answer, 2), (QStringList{answer, state}));
        QVERIFY(exam.dialogs->boxes.isEmpty());
    }

    void judging_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<QString>("answerAfter");
        QTest::addColumn<QString>("stateAfter");
        QTest::addColumn<int>("image");
        QTest::addColumn<int>("option");
        QTest::addColumn<QString>("caption");

        const QString mark = QStringLiteral("cmdBiaoji");
        QTest::newRow("judge correct") << Null << Null << QStringList{"OptTF(1)"} << "1"
                                       << "1" << 0 << 1 << "标记本题";
        QTest::newRow("change to wrong") << "1"
                                         << "1" << QStringList{"OptTF(2)"} << "2"
                                         << "1" << 0 << 2 << "标记本题";
        QTest::newRow("judging keeps a mark") << Null << "2" << QStringList{"OptTF(2)"} << "2"
                                              << "2" << 2 << 2 << "解除标记";
        QTest::newRow("mark a judged one") << "1"
                                           << "1" << QStringList{mark} << "1"
                                           << "2" << 2 << 1 << "解除标记";
        QTest::newRow("unmark a judged one") << "2"
                                             << "2" << QStringList{mark} << "2"
                                             << "1" << 0 << 2 << "标记本题";
        // The first click marks and the second unmarks; with no judgement yet, both columns become
        // 0 and image 1 is shown.
        QTest::newRow("unmark before any judgement writes 0")
            << Null << Null << QStringList{mark, mark} << "0"
            << "0" << 1 << 0 << "标记本题";
        QTest::newRow("judge after unmarking")
            << Null << "2" << QStringList{mark, "OptTF(1)"} << "1"
            << "1" << 0 << 1 << "标记本题";
    }
    void judging() {
        QFETCH(QString, answer);
        QFETCH(QString, state);
        QFETCH(QStringList, clicks);
        QFETCH(QString, answerAfter);
        QFETCH(QString, stateAfter);
        QFETCH(int, image);
        QFETCH(int, option);
        QFETCH(QString, caption);

        ObjectiveExam exam(Paper, [&](Database& db) { setRow(db, 1, answer, state); });
        TrueFalseForm form;
        form.show();
        for (const QString& c : clicks)
            clickOn(form, c);
        // Only row 1 was prepared and clicked, so any change must show up there.
        QCOMPARE(exam.row(Table, Answer, 1), (QStringList{answerAfter, stateAfter}));
        QCOMPARE(imageOf(form, 1), image);
        QCOMPARE(selected(form), option);
        QCOMPARE(control<QPushButton>(form, QStringLiteral("cmdBiaoji"))->text(), caption);
        // Clicks on question 1 never touch question 2.
        QCOMPARE(exam.row(Table, Answer, 2), (QStringList{Null, Null}));
        QVERIFY2(exam.dialogs->boxes.isEmpty(), qPrintable(exam.dialogs->lastText()));

        // Shown again, the question selects what is stored: nothing visible
        // after unmarking an unjudged one.
        clickOn(form, QStringLiteral("cmdRSmove(2)"));
        // cmdRSmove(0) jumps back to the first question, where the option must be reselected from
        // the stored values.
        clickOn(form, QStringLiteral("cmdRSmove(0)"));
        QCOMPARE(selected(form), option);
    }

    void moving_data() {
        QTest::addColumn<QList<int>>("buttons");
        QTest::addColumn<int>("question");
        // Button numbers as the rows use them: 0 first, 1 previous, 2 next, 3 last; for example
        // {3, 0} ends on question 1 and {2, 2, 2, 2, 1} stops at 3, then steps back to 2.
        QTest::newRow("previous on the first stays") << QList<int>{1} << 1;
        QTest::newRow("next on the last stays") << QList<int>{3, 2} << 3;
        QTest::newRow("next, next, previous") << QList<int>{2, 2, 1} << 2;
        QTest::newRow("last, first") << QList<int>{3, 0} << 1;
        QTest::newRow("past the end and back") << QList<int>{2, 2, 2, 2, 1} << 2;
    }
    void moving() {
        QFETCH(QList<int>, buttons);
        QFETCH(int, question);
        ObjectiveExam exam(Paper);
        TrueFalseForm form;
        form.show();
        for (int b : buttons)
            clickOn(form, QStringLiteral("cmdRSmove(%1)").arg(b));
        QCOMPARE(positionShown(form), QStringLiteral("判断 第%1题（共3题）").arg(question));
        QCOMPARE(control<QTextEdit>(form, QStringLiteral("rtxtTigan"))->toPlainText(),
                 QStringLiteral("t%1").arg(question));
        // keyN jumps straight to question N: from question 1, key3 goes to 3, and from question 2,
        // key2 stays on 2.
        clickOn(form, QStringLiteral("key%1").arg(4 - question));
        QCOMPARE(positionShown(form), QStringLiteral("判断 第%1题（共3题）").arg(4 - question));
        QVERIFY(exam.dialogs->boxes.isEmpty());
    }

    // The judging handler's error trap: the drive and write-protect numbers
    // with their hints, others with number and description; never stored.
    void judgeErrors_data() { answerErrorRows(); }
    // Columns number, text and title come from answerErrorRows.
    void judgeErrors() {
        QFETCH(int, number);
        QFETCH(QString, text);
        QFETCH(QString, title);
        // Row 1 starts judged correct (1) and marked (2), so a failure must leave both as they
        // are.
        ObjectiveExam exam(Paper, [](Database& db) { setRow(db, 1, "1", "2"); });
        CountingFormPDT form;
        form.show();
        // A nonzero value makes the form's next update fail with that error number.
        form.failUpdateWith = number;
        clickOn(form, QStringLiteral("OptTF(2)"));
        QCOMPARE(exam.dialogs->texts(), QStringList{text});
        QCOMPARE(exam.dialogs->boxes.first().title, title);
        // After the failed write the selection returns to the stored judgement while the mark
        // image stays.
        QCOMPARE(selected(form), 1);
        QCOMPARE(imageOf(form, 1), 2);
        QCOMPARE(exam.row(Table, Answer, 1), (QStringList{"1", "2"}));
        form.failUpdateWith = 0;
        // With failures off, the same click stores 2 and keeps the mark, and no further box
        // appears.
        clickOn(form, QStringLiteral("OptTF(2)"));
        QCOMPARE(exam.row(Table, Answer, 1), (QStringList{"2", "2"}));
        QCOMPARE(exam.dialogs->boxes.size(), 1);
    }

    // The stem box has no handler of its own here: it may keep the focus.
    void stemKeepsFocus() {
        ObjectiveExam exam(Paper);
        TrueFalseForm form;
        form.show();
        form.activateWindow();
        // Focus checks need the window to be active first.
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QTextEdit* stem = clickIntoStem(form);
        QVERIFY(stem);
        // Pending events are delivered before the check, so any handler that moved focus away
        // would already have acted.
        QCoreApplication::processEvents();
        QVERIFY(stem->hasFocus());
    }
};

QTEST_MAIN(TestFormPDT)
#include "tst_form_pdt.moc"
