/*
 * Checks that the fill-in window shows as many answer boxes as the question's blank count and
 * stores each box's text and the question's state in the 填空题 table as the student types or marks.
 * Each test builds a paper with paper(), may seed rows through the ObjectiveExam callback, then
 * drives a FillInForm with the helpers below and reads stored rows back through exam.row. The
 * expected state pairs with the question-bar image seen by imageOf: state 1 with image 0, state 0
 * with image 1, and state 2 (marked) with image 2.
 */
#include "objective_exam.h"
#include "questions/objective/fill_in_form.h"

#include <QInputMethodEvent>
#include <QLabel>
#include <QPushButton>

using namespace lumora;
using namespace lumora::test;

namespace {

// (box, keys typed into it); "\b" erases one character.
using Keys = QList<QPair<int, QString>>;

// Table name and the column list that exam.row reads, in the order the stored and after rows of
// typing_data use.
const QString Table = QStringLiteral("填空题");
const QString Blanks = QStringLiteral("空1回答, 空2回答, 空3回答, 空4回答, 空5回答, 标记");

// Boxes are looked up by object name, Texttct(1) to Texttct(5).
QLineEdit* blank(QWidget& w, int i) {
    return control<QLineEdit>(w, QStringLiteral("Texttct(%1)").arg(i));
}

// Types into a box as the student does: focus, then keys.
void type(QWidget& w, int i, const QString& keys) {
    QLineEdit* b = blank(w, i);
    b->setFocus();
    // end(false) puts the cursor after the text without selecting it, so typed keys append and a
    // backspace removes the last character rather than a selection.
    b->end(false);
    // Each character is sent as its own key click, so every key can trigger a store; "\bd" is one
    // backspace, then "d".
    for (const QChar c : keys) {
        if (c == QLatin1Char('\b'))
            QTest::keyClick(b, Qt::Key_Backspace);
        else
            QTest::keyClicks(b, QString(c));
    }
}

// Builds a numbered paper with one 填空题 row per entry; paper({2, 5}) gives f1 with 空个数 2 and f2
// with 空个数 5, joined with a comma only from the second row on.
QByteArray paper(const QList<int>& blanks) {
    QByteArray rows;
    for (int i = 0; i < blanks.size(); ++i)
        rows +=
            (i ? "," : "") +
            QStringLiteral(R"({"题干": "f%1", "空个数": %2})").arg(i + 1).arg(blanks[i]).toUtf8();
    return R"({"options": {"ids": "numbered"}, "填空题": [)" + rows + "]}";
}

} // namespace

class TestFormTKT : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // As many boxes and labels as the question has blanks; a count the form
    // cannot show is taken as the nearest it can.
    void blankCounts_data() {
        // count is a QVariant so that a null value can be bound into the UPDATE as SQL NULL.
        QTest::addColumn<QVariant>("count");
        QTest::addColumn<int>("boxes");
        QTest::newRow("0 shows one box") << QVariant(0) << 1;
        QTest::newRow("1") << QVariant(1) << 1;
        QTest::newRow("3") << QVariant(3) << 3;
        QTest::newRow("5") << QVariant(5) << 5;
        QTest::newRow("Null as 1") << QVariant() << 1;
        QTest::newRow("7 as 5") << QVariant(7) << 5;
        QTest::newRow("-2 as 1") << QVariant(-2) << 1;
        // 70000 does not fit in 16 bits and is expected to show five boxes, like 7.
        QTest::newRow("beyond 16 bits as 5") << QVariant(70000) << 5;
    }
    void blankCounts() {
        QFETCH(QVariant, count);
        QFETCH(int, boxes);
        // Only question 1 is altered; 空5回答 is seeded so the last check sees whether box 5 shows
        // it.
        ObjectiveExam exam(paper({2, 5}), [&](Database& db) {
            db.exec(QStringLiteral("UPDATE 填空题 SET 空个数=?, 空1回答='x', 空5回答='y' "
                                   "WHERE ID=1"),
                    {count});
        });
        FillInForm form;
        form.show();
        QVERIFY(exam.dialogs->boxes.isEmpty());
        for (int i = 1; i <= 5; ++i) {
            QCOMPARE(blank(form, i)->isVisibleTo(&form), i <= boxes);
            QCOMPARE(
                control<QLabel>(form, QStringLiteral("Labeltc(%1)").arg(i))->isVisibleTo(&form),
                i <= boxes);
        }
        QCOMPARE(blank(form, 1)->text(), QStringLiteral("x"));
        // With fewer than five boxes shown, box 5 must stay empty even though 空5回答 holds 'y'.
        QCOMPARE(blank(form, 5)->text(), boxes == 5 ? QStringLiteral("y") : QString());

        // The all-filled test looks at the shown boxes only.
        for (int i = 2; i <= boxes; ++i)
            type(form, i, QStringLiteral("z"));
        // The last key fills box 1 from 'x' to 'x1'; with every shown box now non-empty the state
        // becomes "1". When only one box is shown, the loop above types nothing.
        type(form, 1, QStringLiteral("1"));
        QCOMPARE(exam.row(Table, QStringLiteral("标记"), 1), QStringList{"1"});
        QCOMPARE(imageOf(form, 1), 0);
    }

    // Every key stores the whole box, and the state follows the blanks.
    void typing_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("stored"); // 空1..空5回答, 标记 before
        QTest::addColumn<Keys>("keys");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<int>("image");

        // Typing "ab" into box 2 of three stores only that column; blanks 1 and 3 are still empty,
        // so the state is "0" and the image 1.
        QTest::newRow("one of three blanks")
            << 3 << QStringList{Null, Null, Null, Null, Null, Null} << Keys{{2, "ab"}}
            << QStringList{Null, "ab", Null, Null, Null, "0"} << 1;
        QTest::newRow("three blanks filled, 4 and 5 never written")
            << 3 << QStringList{Null, Null, Null, Null, Null, Null}
            << Keys{{1, "a"}, {3, "c"}, {2, "b"}} << QStringList{"a", "b", "c", Null, Null, "1"}
            << 0;
        QTest::newRow("spaces count as filled")
            << 1 << QStringList{Null, Null, Null, Null, Null, "0"} << Keys{{1, "  "}}
            << QStringList{"  ", Null, Null, Null, Null, "1"} << 0;
        // A marked question keeps state 2 and image 2 while its blanks are filled.
        QTest::newRow("typing into a marked question keeps state 2")
            << 2 << QStringList{Null, Null, Null, Null, Null, "2"} << Keys{{1, "x"}, {2, "y"}}
            << QStringList{"x", "y", Null, Null, Null, "2"} << 2;
        // Backspacing "c" stores an empty string, not NULL, and the state drops to "0" on that
        // key.
        QTest::newRow("clearing the last character sets state 0 at once")
            << 2 << QStringList{"ab", "c", Null, Null, Null, "1"} << Keys{{2, "\b"}}
            << QStringList{"ab", "", Null, Null, Null, "0"} << 1;
        QTest::newRow("and typing again sets state 1")
            << 2 << QStringList{"ab", "c", Null, Null, Null, "1"} << Keys{{2, "\bd"}}
            << QStringList{"ab", "d", Null, Null, Null, "1"} << 0;
        QTest::newRow("emptied blank of a marked question keeps the mark")
            << 1 << QStringList{"a", Null, Null, Null, Null, "2"} << Keys{{1, "\b"}}
            << QStringList{"", Null, Null, Null, Null, "2"} << 2;
    }
    void typing() {
        QFETCH(int, count);
        QFETCH(QStringList, stored);
        QFETCH(Keys, keys);
        QFETCH(QStringList, after);
        QFETCH(int, image);

        // The second question of the paper is never touched and must stay all NULL after typing
        // into the first.
        ObjectiveExam exam(paper({count, 2}), [&](Database& db) {
            QVariantList values;
            for (const QString& v : stored)
                values << (v == Null ? QVariant() : QVariant(v));
            db.exec(QStringLiteral("UPDATE 填空题 SET 空1回答=?, 空2回答=?, 空3回答=?, "
                                   "空4回答=?, 空5回答=?, 标记=? WHERE ID=1"),
                    values);
        });
        FillInForm form;
        form.show();
        for (const auto& [box, text] : keys)
            type(form, box, text);
        QCOMPARE(exam.row(Table, Blanks, 1), after);
        QCOMPARE(imageOf(form, 1), image);
        QCOMPARE(exam.row(Table, Blanks, 2), (QStringList{Null, Null, Null, Null, Null, Null}));
        // On failure the last dialog text is printed to show what the form reported.
        QVERIFY2(exam.dialogs->boxes.isEmpty(), qPrintable(exam.dialogs->lastText()));
    }

    void marking_data() {
        QTest::addColumn<QStringList>("texts"); // boxes 1 and 2 before unmarking
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("image");
        QTest::newRow("both filled") << QStringList{"a", "b"} << "1" << 0;
        QTest::newRow("one empty") << QStringList{"a", ""} << "0" << 1;
    }
    void marking() {
        QFETCH(QStringList, texts);
        QFETCH(QString, state);
        QFETCH(int, image);
        ObjectiveExam exam(paper({2}));
        FillInForm form;
        form.show();
        // Pressing cmdBiaoji marks the question (state 2, image 2, button text 解除标记); pressing it
        // again unmarks it.
        auto* mark = control<QPushButton>(form, QStringLiteral("cmdBiaoji"));
        clickOn(form, QStringLiteral("cmdBiaoji"));
        QCOMPARE(mark->text(), QStringLiteral("解除标记"));
        QCOMPARE(imageOf(form, 1), 2);
        for (int i = 0; i < 2; ++i)
            type(form, i + 1, texts[i]);
        // Typing while marked leaves 标记 at "2"; the state is recomputed from the boxes only when
        // the mark is removed.
        QCOMPARE(exam.row(Table, QStringLiteral("标记"), 1), QStringList{"2"});
        clickOn(form, QStringLiteral("cmdBiaoji"));
        QCOMPARE(exam.row(Table, QStringLiteral("标记"), 1), QStringList{state});
        QCOMPARE(imageOf(form, 1), image);
        QCOMPARE(mark->text(), QStringLiteral("标记本题"));
    }

    // Going through the paper, and the boxes being filled by the window,
    // writes nothing.
    void showingNeverWrites() {
        // Question 1 has three blanks all filled and state 1, question 2 has one blank filled and
        // is marked; nothing else is seeded.
        ObjectiveExam exam(paper({3, 1, 0, 5}), [](Database& db) {
            db.exec(QStringLiteral("UPDATE 填空题 SET 空1回答='a', 空2回答='b', 空3回答='c', "
                                   "标记=1 WHERE ID=1"));
            db.exec(QStringLiteral("UPDATE 填空题 SET 空1回答='d', 标记=2 WHERE ID=2"));
        });
        FillInForm form;
        form.show();
        // The paper's bytes are compared before and after to prove that navigating and filling
        // boxes writes nothing.
        const QByteArray before = exam.fileBytes();
        for (const char* c : {"cmdRSmove(2)", "cmdRSmove(2)", "cmdRSmove(3)", "key1",
                              "cmdRSmove(1)", "key2", "cmdRSmove(0)"})
            clickOn(form, QString::fromLatin1(c));
        // After the move sequence the window must again show question 1, whose third blank is 'c'.
        QCOMPARE(blank(form, 3)->text(), QStringLiteral("c"));
        clickOn(form, QStringLiteral("key2"));
        QCOMPARE(blank(form, 1)->text(), QStringLiteral("d"));
        // Question 2 has 标记=2, so the mark button offers to remove the mark.
        QCOMPARE(control<QPushButton>(form, QStringLiteral("cmdBiaoji"))->text(),
                 QStringLiteral("解除标记"));
        QVERIFY(exam.fileBytes() == before);
        QVERIFY(exam.dialogs->boxes.isEmpty());
    }

    // Text still being composed in an input method is not the answer yet.
    void compositionIsStoredWhenCommitted() {
        ObjectiveExam exam(paper({1}));
        FillInForm form;
        form.show();
        QLineEdit* b = blank(form, 1);
        b->setFocus();
        const QByteArray before = exam.fileBytes();
        // A preedit-only event carries text being composed and must not change the file.
        QInputMethodEvent composing(QStringLiteral("zhong"), {});
        QCoreApplication::sendEvent(b, &composing);
        QVERIFY(exam.fileBytes() == before);
        QCOMPARE(exam.row(Table, QStringLiteral("空1回答"), 1), QStringList{Null});

        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("中"));
        QCoreApplication::sendEvent(b, &commit);
        // The committed text is stored, and with the single blank filled the state becomes "1".
        QCOMPARE(exam.row(Table, QStringLiteral("空1回答, 标记"), 1), (QStringList{"中", "1"}));
        QVERIFY(exam.dialogs->boxes.isEmpty());
    }
};

QTEST_MAIN(TestFormTKT)
#include "tst_form_tkt.moc"
