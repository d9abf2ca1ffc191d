/*
 * Tests QuestionCursor and relayQuestionTable on a single-choice table built by makePaper. Its
 * rows are inserted as 3, 1, 2, so table order and ID order differ. Each slot moves or edits a
 * cursor, then checks through a second Database connection what reached the file. stems reads a
 * cursor from first to last and rewinds it. tableSql returns the stored CREATE text, so a schema
 * change shows up as a string difference.
 */
#include "exam_db/database.h"
#include "exam_db/question_store.h"
#include "platform/run_time_error.h"
#include "support/checks.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace lumora;
using lumora::test::errorNumber;

namespace {

const QByteArray Key("k3y");
// 题干 is NOT NULL with a DEFAULT, so tableSql can show whether the re-laid table kept that
// constraint.
const QString Schema = QStringLiteral(
    "CREATE TABLE \"单选题\" (ID INTEGER, 题干 TEXT NOT NULL DEFAULT '', A TEXT, B TEXT, C TEXT, "
    "D TEXT, E TEXT, 答案 TEXT, 答案值 INTEGER, 回答 TEXT, 标记 INTEGER, 有题图 INTEGER, "
    "题图 BLOB)");

// Three single-choice rows laid down out of ID order, with Nulls where a
// fresh paper has them.
std::unique_ptr<Database> makePaper(const QString& path) {
    // Removing the file first means each call starts without rows from an earlier one.
    QFile::remove(path);
    auto db = Database::create(path, Key);
    db->exec(Schema);
    // ID 1 has D, E and the key columns Null, ID 3 lacks only E, and ID 2 fills all five options.
    // These are the cases optionCount_data picks by positions 1, 0 and 2.
    db->exec(QStringLiteral(
        "INSERT INTO 单选题 (ID, 题干, A, B, C, D, E, 答案, 答案值, 回答, 标记) VALUES "
        "(3, 'q3', 'a', 'b', 'c', 'd', NULL, 'A', 1, NULL, NULL),"
        "(1, 'q1', 'a', 'b', 'c', NULL, NULL, NULL, NULL, 'B', 1),"
        "(2, 'q2', 'a', 'b', 'c', 'd', 'e', 'E', 5, 'C', 2)"));
    return db;
}

// The cursor is rewound to its first row, so callers can read on from there.
QStringList stems(QuestionCursor& c) {
    QStringList out;
    for (c.moveFirst(); !c.eof(); c.moveNext())
        out << c.stem();
    c.moveFirst();
    return out;
}

QString tableSql(Database& db) {
    return db.scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE name='单选题'"))
        .toString();
}

} // namespace

class TestQuestionStore : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("paper.db")); }

private Q_SLOTS:
    // Rows come in the table's order on disk, not by number, with Null read
    // as the windows expect it.
    void loadsRowsInTableOrder() {
        auto db = makePaper(path());
        QuestionCursor c(*db, QuestionType::SingleChoice);
        c.open();
        QCOMPARE(c.count(), 3);
        QCOMPARE(stems(c), (QStringList{"q3", "q1", "q2"}));
        QCOMPARE(c.id().toInt(), 3);
        // A Null 标记 reads as Unanswered.
        QCOMPARE(c.state(), int(Unanswered)); // Null
        QVERIFY(c.answer().isNull());
        QVERIFY(!c.hasRichStem()); // Null
        // option counts from 1, so 4 is D and 5 is E, which is Null in ID 3.
        QCOMPARE(c.option(4).toString(), QStringLiteral("d"));
        QVERIFY(c.option(5).isNull());
        c.moveLast();
        // The last row in table order is ID 2: 标记 2 reads as Doubtful and 答案值 5 as keyValue.
        QCOMPARE(c.state(), int(Doubtful));
        QCOMPARE(c.keyValue().toInt(), 5);
        // A column this table does not have is the paper's fault, told by number.
        QCOMPARE(errorNumber([&] { c.blankCount(); }), 3265);
        c.moveNext();
        QCOMPARE(errorNumber([&] { c.id(); }), 3021);
    }

    // Options in use follow the first Null after the least count.
    void optionCount_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("least");
        QTest::addColumn<int>("count");
        QTest::newRow("D and E Null, multiple choice") << 1 << 3 << 3;
        QTest::newRow("D and E Null, single choice keeps four") << 1 << 4 << 4;
        QTest::newRow("E Null") << 0 << 3 << 4;
        QTest::newRow("all five") << 2 << 3 << 5;
        QTest::newRow("all five, single choice") << 2 << 4 << 5;
    }
    void optionCount() {
        QFETCH(int, row);
        QFETCH(int, least);
        QFETCH(int, count);
        auto db = makePaper(path());
        QuestionCursor c(*db, QuestionType::SingleChoice);
        c.open();
        // move takes a 0-based position in table order.
        c.move(row);
        // Options count up to the first Null but never below least. ID 1 with D and E Null gives 3
        // for least 3 and 4 for least 4.
        QCOMPARE(c.optionCount(least), count);
    }

    // A stored answer is on disk, seen by another connection, as soon as the
    // call that writes it returns; a dropped one never is.
    void answerOnDiskAtReturn_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("expected");
        QTest::newRow("update") << "update"
                                << "D";
        QTest::newRow("moving off the row") << "move"
                                            << "D";
        QTest::newRow("closing") << "close"
                                 << "D";
        QTest::newRow("cancelled") << "cancel"
                                   << "B";
    }
    void answerOnDiskAtReturn() {
        QFETCH(QString, how);
        QFETCH(QString, expected);
        auto db = makePaper(path());
        QuestionCursor c(*db, QuestionType::SingleChoice);
        c.open();
        c.moveNext(); // q1, answered B
        // q1 holds B and 1 on disk; D and Doubtful are pending until one of the four endings
        // below.
        c.setAnswer(QStringLiteral("D"));
        c.setState(Doubtful);
        if (how == QLatin1String("update"))
            c.update();
        else if (how == QLatin1String("move"))
            c.moveNext();
        else if (how == QLatin1String("close"))
            c.close();
        else
            c.cancelUpdate();
        // A new connection reads only what was written before the call returned.
        auto other = Database::open(path(), Key);
        QCOMPARE(other->scalar(QStringLiteral("SELECT 回答 FROM 单选题 WHERE ID=1")).toString(),
                 expected);
        QCOMPARE(other->scalar(QStringLiteral("SELECT 标记 FROM 单选题 WHERE ID=1")).toInt(),
                 how == QLatin1String("cancel") ? 1 : 2);
    }

    // Re-laying in number order keeps the table's schema; cut off after any
    // step, inside the store's transaction, it leaves the old table as it was.
    void relay_data() {
        QTest::addColumn<int>("cutAfter"); // 0: not cut
        QTest::addColumn<bool>("staleBackup");
        QTest::addColumn<QStringList>("order");
        const QStringList relaid{"q1", "q2", "q3"};
        const QStringList old{"q3", "q1", "q2"};
        QTest::newRow("whole") << 0 << false << relaid;
        QTest::newRow("a backup table left in the paper") << 0 << true << relaid;
        QTest::newRow("cut after the copy") << 1 << false << old;
        QTest::newRow("cut after the delete") << 2 << false << old;
        QTest::newRow("cut after inserting back") << 3 << false << old;
    }
    void relay() {
        QFETCH(int, cutAfter);
        QFETCH(bool, staleBackup);
        QFETCH(QStringList, order);
        auto db = makePaper(path());
        // A leftover table named backup must not stop the relay.
        if (staleBackup)
            db->exec(QStringLiteral("CREATE TABLE backup (x)"));
        const QString schema = tableSql(*db);
        QuestionCursor c(*db, QuestionType::SingleChoice);
        c.open();
        // errorNumber gives 0 when nothing is thrown, which the uncut rows expect.
        const int error = errorNumber([&] {
            // atomically wraps close, relay and reopen. The cut throws from the relay's step
            // callback (1 copy, 2 delete, 3 insert back) and must leave the cursor closed and the
            // rows in their old order.
            c.atomically([&] {
                c.close();
                relayQuestionTable(*db, QuestionType::SingleChoice, [&](int step) {
                    if (step == cutAfter)
                        throw RunTimeError(RunTimeError::DbDiskError, QStringLiteral("cut"));
                });
                c.open();
            });
        });
        QCOMPARE(error, cutAfter ? int(RunTimeError::DbDiskError) : 0);
        QCOMPARE(c.isOpen(), cutAfter == 0);
        // The stored CREATE text is identical after the relay, with or without a cut.
        QCOMPARE(tableSql(*db), schema);
        auto other = Database::open(path(), Key);
        QuestionCursor fresh(*other, QuestionType::SingleChoice);
        fresh.open();
        QCOMPARE(stems(fresh), order);
        // No temporary table survives in either case.
        QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) FROM sqlite_temp_master")).toInt(), 0);
    }

    // Numbering touches only the first `limit` rows and leaves the cursor on
    // the first.
    void numberRows() {
        auto db = makePaper(path());
        QuestionCursor c(*db, QuestionType::SingleChoice);
        c.open();
        c.moveLast();
        // From the last row, numberRows(2) writes IDs 1 and 2 into the first two rows in table
        // order. The third row keeps ID 2, giving 1, 2, 2, and the cursor ends at position 0.
        c.numberRows(2);
        QCOMPARE(c.position(), 0);
        auto other = Database::open(path(), Key);
        QuestionCursor fresh(*other, QuestionType::SingleChoice);
        fresh.open();
        QList<int> ids;
        for (; !fresh.eof(); fresh.moveNext())
            ids << fresh.id().toInt();
        QCOMPARE(ids, (QList<int>{1, 2, 2}));
    }
};

QTEST_GUILESS_MAIN(TestQuestionStore)
#include "tst_question_store.moc"
