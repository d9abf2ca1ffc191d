/*
 * Tests MultipleChoiceForm against an ObjectiveExam sandbox whose question table is Table. The
 * helpers build a JSON paper, find the check boxes and the mark button by object name, and read
 * the ticked boxes back as letters. Each test prepares a paper and opens a form over it. Some
 * tests pin the random sort keys and question draws through a ShuffleDraws queue. The tests then
 * click by object name and compare stored rows, button images and captions with the expected ones.
 * The dialog boxes gathered in exam.dialogs must stay empty wherever no error is expected.
 */
#include "objective_exam.h"
#include "questions/objective/multiple_choice_form.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTextEdit>

using namespace lumora;
using namespace lumora::test;

namespace {

// Question table for paper() and every row query; Answer is the column list given to exam.row, so
// each row comes back as answer then state.
const QString Table = QStringLiteral("任选题");
const QString Answer = QStringLiteral("回答, 标记");

// Finds the i-th check box by its object name ChkAnswer(i); the tests use i from 1 to 5.
QCheckBox* box(QWidget& w, int i) {
    return control<QCheckBox>(w, QStringLiteral("ChkAnswer(%1)").arg(i));
}

// Text of the mark button cmdBiaoji, which the ticking rows compare with one of two captions.
QString caption(QWidget& w) {
    return control<QPushButton>(w, QStringLiteral("cmdBiaoji"))->text();
}

// Ticked boxes as letters, hidden ones included.
QString ticks(QWidget& w) {
    QString t;
    // Walking boxes 1..5 in order yields ascending letters: QChar(64 + i) maps 1 to A and 5 to E,
    // so boxes 1 and 4 ticked give "AD".
    for (int i = 1; i <= 5; ++i)
        if (box(w, i)->isChecked())
            t += QChar(64 + i);
    return t;
}

// Questions m1.. with the given options (count 3 to 5) and key, numbered.
QByteArray paper(const QList<QPair<int, QString>>& questions, bool numbered = true) {
    QJsonArray list;
    int i = 0;
    // Counting i from 1 gives stems m1, m2, ...; a null key becomes JSON null, so the key column
    // loads as Null, as the withheld-keys test needs.
    for (const auto& [count, key] : questions) {
        ++i;
        QJsonObject q{{QStringLiteral("题干"), QStringLiteral("m%1").arg(i)},
                      {QStringLiteral("答案"), key.isNull() ? QJsonValue() : QJsonValue(key)}};
        // With count 3 only A to C are written (texts mN-a to mN-c), so D and E are absent from
        // the question object.
        for (int o = 0; o < count; ++o)
            q.insert(QString(QChar('A' + o)), QStringLiteral("m%1-%2").arg(i).arg(QChar('a' + o)));
        list << q;
    }
    QJsonObject p{{Table, list}};
    // The shuffle tests call this with numbered false; the others keep it true and address rows by
    // the IDs given.
    if (numbered)
        p.insert(QStringLiteral("options"),
                 QJsonObject{{QStringLiteral("ids"), QStringLiteral("numbered")}});
    return QJsonDocument(p).toJson();
}

} // namespace

// Every slot builds its own ObjectiveExam and form, so nothing carries over between tests.
class TestFormDUOXT : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The option half of the shuffle with pinned sort keys: texts land where
    // the exchange sort puts them and the key lists the new places.
    void optionShuffle_data() {
        QTest::addColumn<QStringList>("options"); // A..E before
        QTest::addColumn<QString>("key");
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QString>("keyAfter");
        // Number of check box rows and txtxx boxes that must be visible after showing.
        QTest::addColumn<int>("rowsShown");

        // The keys sort ascending: c(50), b(70), a(90). The old key AB held a and b, which now sit
        // at C and B, giving BC.
        QTest::newRow("three options: D and E stay Null, key within A-C")
            << QStringList{"a", "b", "c", Null, Null} << "AB" << QList<int>{90, 70, 50, 1, 0}
            << QStringList{"c", "b", "a", Null, Null} << "BC" << 3;
        // Ascending keys give d(10), a(20), c(30), b(60), e(90), so b moves to place 4 and d to
        // place 1, and the key BD becomes AD.
        QTest::newRow("key BD follows D to place 1 and B to place 4")
            << QStringList{"a", "b", "c", "d", "e"} << "BD" << QList<int>{20, 60, 30, 10, 90}
            << QStringList{"d", "a", "c", "b", "e"} << "AD" << 5;
        // Keys 40 to 10 reverse A to D into d, c, b, a. The old key ACD then names places D, B and
        // A, which is ABD.
        QTest::newRow("four options keep E Null")
            << QStringList{"a", "b", "c", "d", Null} << "ACD" << QList<int>{40, 30, 20, 10, 0}
            << QStringList{"d", "c", "b", "a", Null} << "ABD" << 4;
        // Only the strictly smaller 10 under C trades places with A, giving c, b, a, d, e; the 50s
        // never trade with each other, so e stays at E and the key stays E.
        QTest::newRow("equal keys are not swapped directly")
            << QStringList{"a", "b", "c", "d", "e"} << "E" << QList<int>{50, 50, 10, 50, 50}
            << QStringList{"c", "b", "a", "d", "e"} << "E" << 5;
    }
    void optionShuffle() {
        QFETCH(QStringList, options);
        QFETCH(QString, key);
        QFETCH(QList<int>, keys);
        QFETCH(QStringList, after);
        QFETCH(QString, keyAfter);
        QFETCH(int, rowsShown);

        // Only options not marked Null are inserted, so the paper lacks those letters altogether.
        QJsonObject q{{QStringLiteral("题干"), QStringLiteral("q")}, {QStringLiteral("答案"), key}};
        for (int i = 0; i < 5; ++i)
            if (options[i] != Null)
                q.insert(QString(QChar('A' + i)), options[i]);
        ObjectiveExam exam(withKeys(QJsonDocument(QJsonObject{{Table, QJsonArray{q}}}).toJson()));

        // One set of five option sort keys and one question draw are queued for the single
        // question; the form takes them through setRandomSource.
        ShuffleDraws draws;
        draws.keys(keys);
        draws.id(321);
        MultipleChoiceForm form;
        form.setRandomSource(draws.source());
        form.show();
        QVERIFY2(exam.dialogs->boxes.isEmpty(), qPrintable(exam.dialogs->lastText()));
        // An empty queue shows that every queued draw was taken.
        QVERIFY(draws.queue.isEmpty());

        // The single question gets ID 1, followed by the five options and the rewritten key.
        QCOMPARE(exam.rows(Table, QStringLiteral("ID, A, B, C, D, E, 答案")).value(0),
                 QStringList{"1"} + after + QStringList{keyAfter});
        // Row i's check box and its txtxx box must be visible exactly when i is within rowsShown.
        for (int i = 1; i <= 5; ++i) {
            QCOMPARE(box(form, i)->isVisibleTo(&form), i <= rowsShown);
            QCOMPARE(
                control<QLineEdit>(form, QStringLiteral("txtxx(%1)").arg(i))->isVisibleTo(&form),
                i <= rowsShown);
        }
        // Only the shown rows' texts are compared; hidden rows may hold anything.
        for (int i = 1; i <= rowsShown; ++i)
            QCOMPARE(control<QLineEdit>(form, QStringLiteral("txtxx(%1)").arg(i))->text(),
                     after[i - 1]);
    }

    // Questions and options in their own order, every key following its
    // options; a second opening changes nothing.
    void wholePaperShuffle() {
        // Twelve questions whose option counts cycle 3, 4, 5, with keys alternating B (even i) and
        // AC (odd i); for example, i=4 has 4 options and key B.
        QList<QPair<int, QString>> qs;
        for (int i = 0; i < 12; ++i)
            qs << qMakePair(3 + i % 3, i % 2 ? QStringLiteral("AC") : QStringLiteral("B"));
        // No random source is set, so the form shuffles with its own draws.
        ObjectiveExam exam(withKeys(paper(qs, false)));
        const QString columns = QStringLiteral("ID, 题干, A, B, C, D, E, 答案");
        {
            // The inner scope destroys the first form before the rows are read.
            MultipleChoiceForm form;
            form.show();
            QVERIFY(exam.dialogs->boxes.isEmpty());
        }
        const QList<QStringList> rows = exam.rows(Table, columns);
        QCOMPARE(rows.size(), 12);
        for (int r = 0; r < rows.size(); ++r) {
            const QStringList& row = rows[r];
            QCOMPARE(row[0], QString::number(r + 1));
            // Stem mN gives the original index N-1, from which the old key and option count are
            // worked out again.
            const int i = row[1].mid(1).toInt() - 1;
            const QString oldKey = i % 2 ? QStringLiteral("AC") : QStringLiteral("B");
            const int count = 3 + i % 3;
            QString correct;
            for (int o = 0; o < 5; ++o) {
                if (o >= count) {
                    QCOMPARE(row[2 + o], Null);
                    continue;
                }
                // Each option text ends with its original letter in lower case. For example,
                // options m2-c, m2-a, m2-b with old key AC give the new key AB.
                const QChar was = row[2 + o].back().toUpper();
                if (oldKey.contains(was))
                    correct += QChar('A' + o);
            }
            QCOMPARE(row[7], correct);
        }
        // A second form reopening the same paper must leave every row exactly as the first opening
        // left it.
        MultipleChoiceForm again;
        again.show();
        QCOMPARE(exam.rows(Table, columns), rows);
    }

    // Keys withheld from the workstation (Null): the paper is shuffled
    // without a word, the keys stay Null, and a tick stored before the
    // shuffle (an older client showed such a paper unshuffled) still names
    // the option the student ticked.
    void withheldKeysShuffle() {
        // Three questions, all with a Null key.
        ObjectiveExam exam(paper({{4, QString()}, {5, QString()}, {3, QString()}}, false));
        // A tick is stored directly in the session database before the form ever opens.
        ExamSession::instance().db().exec(
            QStringLiteral("UPDATE 任选题 SET 回答='AB' WHERE 题干='m2'"));
        // Draws are queued per question, sort keys then question draw. The draws 500, 100 and 900
        // put m2 first, m1 second and m3 third.
        ShuffleDraws draws;
        draws.keys({40, 30, 20, 10, 0}); // m1: reversed
        draws.id(500);
        draws.keys({50, 40, 30, 20, 10}); // m2: in order
        draws.id(100);
        draws.keys({30, 10, 20, 0, 0}); // m3: b c a
        draws.id(900);
        MultipleChoiceForm form;
        form.setRandomSource(draws.source());
        form.show();
        QVERIFY2(exam.dialogs->boxes.isEmpty(), qPrintable(exam.dialogs->lastText()));
        QVERIFY(draws.queue.isEmpty());

        // m2's keys reverse its options, so a lands at E and b at D, and its stored answer AB
        // becomes DE. Each key column stays Null.
        QCOMPARE(
            exam.rows(Table, QStringLiteral("ID, 题干, A, B, C, D, E, 答案, 回答")),
            (QList<QStringList>{{"1", "m2", "m2-e", "m2-d", "m2-c", "m2-b", "m2-a", Null, "DE"},
                                {"2", "m1", "m1-d", "m1-c", "m1-b", "m1-a", Null, Null, Null},
                                {"3", "m3", "m3-b", "m3-c", "m3-a", Null, Null, Null, Null}}));
        QCOMPARE(positionShown(form), QStringLiteral("任选 第1题（共3题）"));
        // Question 3 is m3, whose place C now holds m3-a, so ticking box 3 stores C.
        clickOn(form, QStringLiteral("key3"));
        clickOn(form, QStringLiteral("ChkAnswer(3)"));
        QCOMPARE(exam.value(QStringLiteral("SELECT 回答 FROM 任选题 WHERE 题干='m3'")).toString(),
                 QStringLiteral("C"));
    }

    // Ticks and marks of one question, on disk, on its button and on the
    // mark button.
    void ticking_data() {
        QTest::addColumn<QString>("answer"); // 回答 before
        QTest::addColumn<QString>("state");  // 标记 before
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<QString>("answerAfter");
        QTest::addColumn<QString>("stateAfter");
        // Image index expected on button 1 after the clicks.
        QTest::addColumn<int>("image");
        QTest::addColumn<QString>("caption");

        const QString mark = QStringLiteral("cmdBiaoji");
        // Clicks in the order C then A are still stored sorted as AC, with state 1.
        QTest::newRow("C then A stores AC")
            << Null << Null << QStringList{"ChkAnswer(3)", "ChkAnswer(1)"} << "AC"
            << "1" << 0 << "标记本题";
        // Ticking and unticking box 2 leaves the empty text, not Null, with state 0 and image 1.
        QTest::newRow("removing the last tick stores the empty text")
            << Null << Null << QStringList{"ChkAnswer(2)", "ChkAnswer(2)"} << ""
            << "0" << 1 << "标记本题";
        QTest::newRow("tick on a marked question keeps the mark")
            << "B"
            << "2" << QStringList{"ChkAnswer(4)"} << "BD"
            << "2" << 2 << "解除标记";
        // Removing the only tick on a marked question sets state 0, but the caption keeps its
        // marked text until the question is shown again.
        QTest::newRow("no tick left clears the mark, caption until shown")
            << "B"
            << "2" << QStringList{"ChkAnswer(2)"} << ""
            << "0" << 1 << "解除标记";
        // Pressing the mark button after that brings the caption back to 标记本题, with the state
        // staying 0.
        QTest::newRow("then unmarking sets state 0")
            << "B"
            << "2" << QStringList{"ChkAnswer(2)", mark} << ""
            << "0" << 1 << "标记本题";
        // Unmarking an answered question gives state 1; unmarking with an empty answer gives state
        // 0 instead.
        QTest::newRow("unmark answered") << "BE"
                                         << "2" << QStringList{mark} << "BE"
                                         << "1" << 0 << "标记本题";
        QTest::newRow("unmark empty answer") << ""
                                             << "2" << QStringList{mark} << ""
                                             << "0" << 1 << "标记本题";
        // Marking without ticks leaves 回答 Null and stores state 2.
        QTest::newRow("mark unanswered")
            << Null << "0" << QStringList{mark} << Null << "2" << 2 << "解除标记";
    }
    void ticking() {
        QFETCH(QString, answer);
        QFETCH(QString, state);
        QFETCH(QStringList, clicks);
        QFETCH(QString, answerAfter);
        QFETCH(QString, stateAfter);
        QFETCH(int, image);
        QFETCH(QString, caption);

        // The lambda prepares row 1 before the window opens; Null strings become SQL NULL through
        // an empty QVariant.
        ObjectiveExam exam(paper({{5, "AB"}, {5, "C"}}), [&](Database& db) {
            db.exec(QStringLiteral("UPDATE 任选题 SET 回答=?, 标记=? WHERE ID=1"),
                    {answer == Null ? QVariant() : QVariant(answer),
                     state == Null ? QVariant() : QVariant(state.toInt())});
        });
        MultipleChoiceForm form;
        form.show();
        // On showing, nothing is ticked when the state is 0 or the answer is Null; otherwise the
        // stored letters are ticked.
        QCOMPARE(ticks(form), state == QLatin1String("0") || answer == Null ? QString() : answer);
        for (const QString& c : clicks)
            clickOn(form, c);
        QCOMPARE(exam.row(Table, Answer, 1), (QStringList{answerAfter, stateAfter}));
        QCOMPARE(imageOf(form, 1), image);
        QCOMPARE(::caption(form), caption);
        // Question 2 must stay Null in both columns, whatever was clicked on question 1.
        QCOMPARE(exam.row(Table, Answer, 2), (QStringList{Null, Null}));
        QVERIFY2(exam.dialogs->boxes.isEmpty(), qPrintable(exam.dialogs->lastText()));
    }

    // A tick left in a row that the next question hides never joins that
    // question's answer.
    void hiddenRowsNeverAnswer() {
        // Question 1 has D and E ticked; question 2 has only three options, so rows 4 and 5 are
        // hidden there.
        ObjectiveExam exam(paper({{5, "D"}, {3, "A"}}), [](Database& db) {
            db.exec(QStringLiteral("UPDATE 任选题 SET 回答='DE', 标记=1 WHERE ID=1"));
        });
        MultipleChoiceForm form;
        form.show();
        QCOMPARE(ticks(form), QStringLiteral("DE"));
        clickOn(form, QStringLiteral("cmdnext"));
        QVERIFY(!box(form, 4)->isVisibleTo(&form));
        clickOn(form, QStringLiteral("ChkAnswer(1)"));
        QCOMPARE(exam.row(Table, Answer, 2), (QStringList{"A", "1"}));
        // ticks reads hidden boxes too, so "A" shows that D and E were cleared, not merely hidden.
        QCOMPARE(ticks(form), QStringLiteral("A"));
    }

    // Going through answered, marked and empty questions writes nothing.
    void showingNeverWrites() {
        // Questions 1 to 3 are answered and marked, have an empty answer, or are blank; question 4
        // stays Null.
        ObjectiveExam exam(paper({{5, "A"}, {3, "B"}, {4, "C"}, {4, "D"}}), [](Database& db) {
            db.exec(QStringLiteral("UPDATE 任选题 SET 回答='AC', 标记=1 WHERE ID=1"));
            db.exec(QStringLiteral("UPDATE 任选题 SET 回答='B', 标记=2 WHERE ID=2"));
            db.exec(QStringLiteral("UPDATE 任选题 SET 回答='', 标记=0 WHERE ID=3"));
        });
        MultipleChoiceForm form;
        form.show();
        // Snapshot of the paper file; the byte comparison below proves that moving wrote nothing.
        const QByteArray before = exam.fileBytes();
        // Pairs of a button and the ticks expected after it. cmdpre on question 1 stays there, so
        // AC is shown again.
        const QList<QPair<QString, QString>> walk{
            {"cmdnext", "B"}, {"cmdnext", ""}, {"cmdlast", ""},   {"key1", "AC"},
            {"cmdpre", "AC"}, {"key2", "B"},   {"cmdfirst", "AC"}};
        for (const auto& [c, shown] : walk) {
            clickOn(form, c);
            QCOMPARE(ticks(form), shown);
        }
        QCOMPARE(::caption(form), QStringLiteral("标记本题"));
        clickOn(form, QStringLiteral("key2"));
        QCOMPARE(::caption(form), QStringLiteral("解除标记"));
        QVERIFY(exam.fileBytes() == before);
        // Button images follow the stored states: state 1 shows 0, state 2 shows 2, and state 0
        // and Null both show 1.
        QCOMPARE(imageOf(form, 1), 0);
        QCOMPARE(imageOf(form, 2), 2);
        QCOMPARE(imageOf(form, 3), 1);
        QCOMPARE(imageOf(form, 4), 1);
        QVERIFY(exam.dialogs->boxes.isEmpty());
    }

    // Focus set on the stem rtxtTigan must end on txtCount; QTRY_VERIFY keeps polling while events
    // run, so a handoff made later still passes.
    void stemGivesFocusAway() {
        ObjectiveExam exam(paper({{3, "A"}}));
        MultipleChoiceForm form;
        form.show();
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        control<QTextEdit>(form, QStringLiteral("rtxtTigan"))->setFocus();
        QTRY_VERIFY(control<QLineEdit>(form, QStringLiteral("txtCount"))->hasFocus());
    }
};

// QTEST_MAIN creates the application and runs every private slot; the moc include is needed
// because Q_OBJECT is declared in this .cpp file.
QTEST_MAIN(TestFormDUOXT)
#include "tst_form_duoxt.moc"
