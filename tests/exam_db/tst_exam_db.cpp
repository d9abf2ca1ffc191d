// Exercises the encrypted database layer end to end. Each slot builds a keyed file in a temporary
// folder through makeDb or Database::create, then drives Recordset, Database and ExamStore against
// it. It checks both what the API returns and what a second connection, or a raw SQLCipher or
// OpenSSL call, finds on disk. Failures are compared by number through errorNumber.
// SQLITE_HAS_CODEC is defined before the headers so that SQLCipher's sqlite3.h declares
// sqlite3_key, which the raw open below uses.
#define SQLITE_HAS_CODEC 1
#include "exam_db/cipher_key.h"
#include "exam_db/database.h"
#include "exam_db/exam_store.h"
#include "exam_db/recordset.h"
#include "platform/run_time_error.h"
#include "support/checks.h"
#include "support/test_env.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

#include <openssl/evp.h>
#include <sqlcipher/sqlite3.h>

using namespace lumora;
using lumora::test::errorNumber;
using lumora::test::TestEnv;

namespace {
// Passphrase shared by every slot; a file created with it opens only with the same bytes, as
// openingNeedsTheKey checks.
const QByteArray Key("k3y");

// A small table of three rows with a NULL in it.
std::unique_ptr<Database> makeDb(const QString& path) {
    // Database::create encrypts with Key from the start; the Chinese column names check that
    // non-ASCII identifiers pass unchanged through exec and value lookups.
    auto db = Database::create(path, Key);
    db->exec(QStringLiteral("CREATE TABLE t (ID INTEGER, 名称 TEXT, 标记 INTEGER)"));
    // Insertion order 1, 2, 3 and the NULL in row 1's 标记 are what the cursor tests below count on.
    db->exec(QStringLiteral("INSERT INTO t VALUES (1,'a',NULL),(2,'b',1),(3,'c',2)"));
    return db;
}

} // namespace

// dir lives as long as the test object, so every slot's files sit in one folder reached through
// path().
class TestExamDb : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("x.db")); }

private Q_SLOTS:
    // Runs before every slot, so no slot inherits x.db or its rows from the slot before.
    void init() { QFile::remove(path()); }

    // Walks the cursor over all three rows and past both ends. At EOF both reading a value and
    // moving further raise 3021, and the same holds for movePrevious at BOF. An unknown column
    // raises 3265 rather than yielding an empty value.
    void movesAndBounds() {
        auto db = makeDb(path());
        Recordset rs(*db);
        rs.open(QStringLiteral("SELECT * FROM t"));
        QCOMPARE(rs.recordCount(), 3);
        QVERIFY(!rs.eof());
        QVERIFY(!rs.bof());
        QCOMPARE(rs.value(QStringLiteral("名称")).toString(), QStringLiteral("a"));
        // The NULL in row 1 arrives as a null QVariant, not as 0 or empty text.
        QVERIFY(rs.value(QStringLiteral("标记")).isNull());
        rs.moveLast();
        QCOMPARE(rs.value(QStringLiteral("ID")).toInt(), 3);
        rs.moveNext();
        QVERIFY(rs.eof());
        QCOMPARE(errorNumber([&] { rs.value(QStringLiteral("ID")); }), 3021);
        QCOMPARE(errorNumber([&] { rs.moveNext(); }), 3021);
        rs.moveFirst();
        rs.movePrevious();
        QVERIFY(rs.bof());
        QCOMPARE(errorNumber([&] { rs.movePrevious(); }), 3021);
        QCOMPARE(errorNumber([&] { rs.value(QStringLiteral("nope")); }), 3265);

        Recordset empty(*db);
        // With 99 bound to the placeholder nothing matches, and an empty result is at EOF and BOF
        // at once.
        empty.open(QStringLiteral("SELECT * FROM t WHERE ID=?"), {99});
        QCOMPARE(empty.recordCount(), 0);
        QVERIFY(empty.eof());
        QVERIFY(empty.bof());
    }

    // setValue only buffers the change. value() shows it at once, but the table keeps 'a' until
    // the cursor leaves the row, and moveNext is what writes it. update then writes an explicit
    // NULL, and close writes what is still pending, so row 2's 标记 goes NULL and then 1.
    void pendingValueCommittedByMove() {
        auto db = makeDb(path());
        Recordset rs(*db);
        rs.open(QStringLiteral("SELECT * FROM t ORDER BY ID"));
        rs.setValue(QStringLiteral("名称"), QStringLiteral("changed"));
        QCOMPARE(rs.value(QStringLiteral("名称")).toString(), QStringLiteral("changed"));
        // Not written yet.
        QCOMPARE(db->scalar(QStringLiteral("SELECT 名称 FROM t WHERE ID=1")).toString(),
                 QStringLiteral("a"));
        rs.moveNext();
        QCOMPARE(db->scalar(QStringLiteral("SELECT 名称 FROM t WHERE ID=1")).toString(),
                 QStringLiteral("changed"));
        rs.setValue(QStringLiteral("标记"), QVariant());
        rs.update();
        QVERIFY(db->scalar(QStringLiteral("SELECT 标记 FROM t WHERE ID=2")).isNull());
        // A bool is stored as integer 1, which the scalar read after close confirms.
        rs.setValue(QStringLiteral("标记"), true);
        rs.close();
        QCOMPARE(db->scalar(QStringLiteral("SELECT 标记 FROM t WHERE ID=2")).toInt(), 1);
    }

    // addNew on an empty result followed by update inserts the row and makes it current.
    // recordCount becomes 1, and columns never set read NULL.
    void addNewAndDelete() {
        auto db = makeDb(path());
        Recordset rs(*db);
        rs.open(QStringLiteral("SELECT * FROM t WHERE ID > ?"), {100});
        rs.addNew();
        rs.setValue(QStringLiteral("ID"), 7);
        // A quote and a semicolon in a value must reach the table verbatim, as the scalar check
        // below shows.
        rs.setValue(QStringLiteral("名称"), QStringLiteral("o'neil; DROP TABLE t"));
        rs.update();
        QCOMPARE(rs.recordCount(), 1);
        QCOMPARE(rs.value(QStringLiteral("ID")).toInt(), 7);
        QVERIFY(rs.value(QStringLiteral("标记")).isNull());
        QCOMPARE(db->scalar(QStringLiteral("SELECT 名称 FROM t WHERE ID=7")).toString(),
                 QStringLiteral("o'neil; DROP TABLE t"));

        // Reopening the same Recordset replaces the old result with rows 1, 2, 3 and 7 in ID
        // order.
        rs.open(QStringLiteral("SELECT * FROM t ORDER BY ID"));
        rs.moveNext(); // ID 2
        // Deleting ID 2 drops it from the table and from the cursor's count, 4 to 3. moveNext from
        // the deleted row lands on ID 3.
        rs.deleteCurrent();
        rs.moveNext();
        QCOMPARE(rs.value(QStringLiteral("ID")).toInt(), 3);
        QCOMPARE(rs.recordCount(), 3);
        QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) FROM t")).toInt(), 3);
        QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) FROM t WHERE ID=2")).toInt(), 0);
        // Deleting every row the usual way leaves the cursor at EOF.
        rs.moveFirst();
        // The delete-then-moveNext loop must end at EOF without a 3021 on the last move, and it
        // leaves the table empty.
        while (!rs.eof()) {
            rs.deleteCurrent();
            rs.moveNext();
        }
        QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) FROM t")).toInt(), 0);
    }

    // The extra 'a' row makes four rows collapse to three distinct names. setValue on such a
    // result raises 3027, even with mixed-case keywords and a trailing space in the query.
    void distinctIsReadOnly() {
        auto db = makeDb(path());
        db->exec(QStringLiteral("INSERT INTO t VALUES (4,'a',0)"));
        Recordset rs(*db);
        rs.open(QStringLiteral("Select Distinct 名称 From t "));
        QCOMPARE(rs.recordCount(), 3);
        QCOMPARE(errorNumber([&] { rs.setValue(QStringLiteral("名称"), 1); }), 3027);
    }

    // The file must hold no schema text in plain bytes. A wrong passphrase raises 3051, and a
    // missing file raises 3024 without being created. The snapshot in before shows the failed open
    // wrote nothing, and the right Key still reads all three rows.
    void openingNeedsTheKey() {
        // reset() closes the connection at once, so the file is complete before its raw bytes are
        // read.
        makeDb(path()).reset();
        QFile f(path());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(!f.readAll().contains("CREATE TABLE"));
        f.close();
        const QByteArray before = [&] {
            QFile g(path());
            g.open(QIODevice::ReadOnly);
            return g.readAll();
        }();
        QCOMPARE(errorNumber([&] { Database::open(path(), "wrong"); }), 3051);
        QCOMPARE(errorNumber([&] { Database::open(dir.filePath(QStringLiteral("none.db")), Key); }),
                 3024);
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("none.db"))));
        QFile g(path());
        QVERIFY(g.open(QIODevice::ReadOnly));
        QCOMPARE(g.readAll(), before); // a failed open leaves the file untouched
        auto db = Database::open(path(), Key);
        QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) FROM t")).toInt(), 3);
    }

    // The key derived here is the library's PBKDF2-HMAC-SHA1, for
    // passphrases shorter than, as long as and longer than a hash block.
    void derivationMatchesTheLibrary_data() {
        QTest::addColumn<QByteArray>("passphrase");
        QTest::addColumn<int>("iterations");
        // An empty passphrase and a single round are the edge cases. 64 and 65 bytes sit on either
        // side of the HMAC-SHA1 block size, above which HMAC hashes the key first.
        QTest::newRow("empty") << QByteArray() << 2;
        QTest::newRow("short, one round") << QByteArray("qvn4718") << 1;
        QTest::newRow("short") << QByteArray("qvn4718") << 1000;
        QTest::newRow("one block") << QByteArray(64, 'p') << 3;
        QTest::newRow("over a block") << QByteArray(65, 'p') << 3;
        // Nine repeats of the 12-byte UTF-8 phrase give 108 bytes of multi-byte text, well over
        // one block.
        QTest::newRow("UTF-8, long") << QStringLiteral("考试密码").toUtf8().repeated(9) << 7;
    }
    // Runs OpenSSL's PBKDF2-HMAC-SHA1 with the same inputs and KeySize output, then compares hex
    // strings so a mismatch prints readably.
    void derivationMatchesTheLibrary() {
        QFETCH(QByteArray, passphrase);
        QFETCH(int, iterations);
        // A fixed 16-byte salt makes both derivations see identical input.
        const QByteArray salt = QByteArray::fromHex("000102030405060708090a0b0c0d0eff");
        QByteArray expected(cipher_key::KeySize, 0);
        // The OpenSSL call returns 1 on success; any other value leaves expected as zeros, so this
        // guards the comparison.
        QVERIFY(PKCS5_PBKDF2_HMAC_SHA1(passphrase.constData(), int(passphrase.size()),
                                       reinterpret_cast<const unsigned char*>(salt.constData()),
                                       int(salt.size()), iterations, int(expected.size()),
                                       reinterpret_cast<unsigned char*>(expected.data())) == 1);
        QCOMPARE(cipher_key::derive(passphrase, salt, iterations).toHex(), expected.toHex());
    }

    // A file made here carries a salt of its own and opens with the
    // passphrase through the library's own derivation, as other readers of
    // the paper (an older client, a marker's tool) open it.
    void createdFileOpensWithThePassphraseAlone() {
        QVERIFY(cipher_key::libraryIterations() > 0);
        makeDb(path()).reset();
        const QString other = dir.filePath(QStringLiteral("other.db"));
        QFile::remove(other);
        makeDb(other).reset();
        // Two files created with the same Key must carry different salts, read back through
        // cipher_key::fileSalt.
        QVERIFY(cipher_key::fileSalt(path()) != cipher_key::fileSalt(other));

        sqlite3* db = nullptr;
        // The file is opened with plain SQLCipher calls and no Database code, read-only so nothing
        // is written back.
        QCOMPARE(sqlite3_open_v2(QFile::encodeName(path()).constData(), &db, SQLITE_OPEN_READONLY,
                                 nullptr),
                 SQLITE_OK);
        // The guard closes the handle on every exit, including an early return from a failed
        // QCOMPARE.
        const auto close = qScopeGuard([&] { sqlite3_close(db); });
        // sqlite3_key receives the passphrase itself, so SQLCipher derives the key with its own
        // iterations and the file's salt. Reading the names back proves that derivation matches.
        QCOMPARE(sqlite3_key(db, Key.constData(), int(Key.size())), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        // group_concat with an empty separator joins the three names into one string.
        QCOMPARE(sqlite3_prepare_v2(db, "SELECT group_concat(名称, '') FROM t", -1, &st, nullptr),
                 SQLITE_OK);
        QCOMPARE(sqlite3_step(st), SQLITE_ROW);
        const QByteArray names(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        QCOMPARE(names, QByteArray("abc"));
    }

    // Every commit syncs the folder too (EXTRA), so a power cut cannot bring
    // the deleted journal back and roll the last answer back.
    void commitsSyncTheFolder() {
        makeDb(path()).reset();
        auto db = Database::open(path(), Key);
        QCOMPARE(db->scalar(QStringLiteral("PRAGMA synchronous")).toInt(), 3); // EXTRA
        QCOMPARE(db->scalar(QStringLiteral("PRAGMA journal_mode")).toString(),
                 QStringLiteral("delete"));
    }

    // The client's connection: write-ahead log under a lock no other
    // connection gets past, no shared-memory file, and a closed paper back
    // to one rollback-journal file that a read-only open reads whole.
    void exclusiveConnection() {
        // A 100 ms busy timeout lets the second open below fail quickly with DbLocked instead of
        // waiting long.
        TestEnv env;
        env.setSetting(QStringLiteral("database/busy_timeout_ms"), 100);
        makeDb(path()).reset();
        {
            // openExclusive switches to WAL with FULL sync. The write makes the -wal file appear,
            // and while this connection lives a plain connection cannot read the table.
            auto db = Database::openExclusive(path(), Key);
            QCOMPARE(db->scalar(QStringLiteral("PRAGMA journal_mode")).toString(),
                     QStringLiteral("wal"));
            QCOMPARE(db->scalar(QStringLiteral("PRAGMA synchronous")).toInt(), 2); // FULL
            db->exec(QStringLiteral("UPDATE t SET 标记=9 WHERE ID=3"));
            QVERIFY(QFile::exists(path() + QStringLiteral("-wal")));
            QVERIFY(!QFile::exists(path() + QStringLiteral("-shm")));
            QCOMPARE(errorNumber([&] {
                         Database::open(path(), Key)->scalar(QStringLiteral("SELECT 1 FROM t"));
                     }),
                     int(RunTimeError::DbLocked));
        }
        // Ending the block destroys the exclusive connection. The log is gone and the main file
        // alone holds the update to ID 3.
        QVERIFY(!QFile::exists(path() + QStringLiteral("-wal")));
        // With the file read-only, a plain open must still read it in delete mode. Write
        // permission is restored at the end so the temporary folder can be removed.
        QFile::setPermissions(path(), QFile::ReadOwner);
        const auto reader = Database::open(path(), Key);
        QCOMPARE(reader->scalar(QStringLiteral("PRAGMA journal_mode")).toString(),
                 QStringLiteral("delete"));
        QCOMPARE(reader->scalar(QStringLiteral("SELECT 标记 FROM t WHERE ID=3")).toInt(), 9);
        QFile::setPermissions(path(), QFile::ReadOwner | QFile::WriteOwner);
    }

    // What a crash leaves (the file and its log, never checkpointed) is
    // whole at the next open: the commits live in the synced log.
    void logRecoveredAfterCrash() {
        makeDb(path()).reset();
        const QString crashed = dir.filePath(QStringLiteral("crashed.db"));
        // db stays open throughout, so the log is not checkpointed while the copies are taken.
        auto db = Database::openExclusive(path(), Key);
        for (int i = 0; i < 20; ++i)
            db->exec(QStringLiteral("INSERT INTO t VALUES (?, 'n', 0)"), {10 + i});
        // Copying the main file and its -wal while the connection lives reproduces what a crash
        // leaves behind.
        for (const QString& suffix : {QString(), QStringLiteral("-wal")}) {
            QFile::remove(crashed + suffix);
            QVERIFY(QFile::copy(path() + suffix, crashed + suffix));
        }
        const auto reopened = Database::openExclusive(crashed, Key);
        // Three original rows plus 20 inserts give 23, which holds only if the copied log is
        // replayed at open.
        QCOMPARE(reopened->scalar(QStringLiteral("SELECT count(*) FROM t")).toInt(), 23);
        QVERIFY(!QFile::exists(crashed + QStringLiteral("-shm")));
    }

    // The upload's copy: the last commit in it although it is still in the
    // log, one file in rollback-journal mode (a read-only open reads it),
    // changed by onCopy alone; the connection goes on and copies again.
    void copyOfLiveDatabase() {
        makeDb(path()).reset();
        const QString copy = dir.filePath(QStringLiteral("copy.db"));
        QFile::remove(copy);
        auto db = Database::openExclusive(path(), Key);
        // Two rounds check that the live connection can copy again, and that each copy carries
        // that round's name.
        for (int round = 1; round <= 2; ++round) {
            db->exec(QStringLiteral("UPDATE t SET 名称=? WHERE ID=1"),
                     {QStringLiteral("round %1").arg(round)});
            // The previous round left the copy read-only; write permission comes back before
            // saveCopy replaces it.
            QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
            // The callback's change to row 2 goes through the copy schema. The checks below find 7
            // in the copy and 1 in the live table.
            db->saveCopy(copy,
                         [&] { db->exec(QStringLiteral("UPDATE copy.t SET 标记=7 WHERE ID=2")); });
            // No companion file may remain beside the copy; the one found becomes the failure
            // message.
            for (const char* companion : {"-wal", "-journal", "-shm"})
                QVERIFY2(!QFile::exists(copy + QLatin1String(companion)), companion);
            // Read-only permission proves the copy opens without creating a journal.
            QFile::setPermissions(copy, QFile::ReadOwner);
            const auto reader = Database::open(copy, Key);
            QCOMPARE(reader->scalar(QStringLiteral("PRAGMA journal_mode")).toString(),
                     QStringLiteral("delete"));
            QCOMPARE(reader->scalar(QStringLiteral("SELECT 名称 FROM t WHERE ID=1")).toString(),
                     QStringLiteral("round %1").arg(round));
            QCOMPARE(reader->scalar(QStringLiteral("SELECT 标记 FROM t WHERE ID=2")).toInt(), 7);
            QCOMPARE(db->scalar(QStringLiteral("SELECT 标记 FROM t WHERE ID=2")).toInt(), 1);
            QCOMPARE(db->scalar(QStringLiteral("PRAGMA journal_mode")).toString(),
                     QStringLiteral("wal"));
        }
        QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    }

    // A file of no bytes, or a database without a single table, is not a
    // paper: said at open, not later as a missing table; the file stays as it was.
    void emptyDatabase_data() {
        QTest::addColumn<bool>("zeroBytes");
        QTest::newRow("zero bytes") << true;
        QTest::newRow("no tables") << false;
    }
    void emptyDatabase() {
        QFETCH(bool, zeroBytes);
        // A WriteOnly open truncates to zero bytes, and f closes when the block ends.
        if (zeroBytes) {
            QFile f(path());
            QVERIFY(f.open(QIODevice::WriteOnly));
        } else {
            // create with no exec leaves a keyed file that has no tables.
            Database::create(path(), Key).reset();
        }
        const qint64 size = QFileInfo(path()).size();
        QString text;
        try {
            // Both cases must throw 3051 from open itself, with the path in the description,
            // instead of failing later on a missing table.
            Database::open(path(), Key);
            QFAIL("an empty database was opened");
        } catch (const RunTimeError& e) {
            QCOMPARE(e.number(), 3051);
            text = e.description();
        }
        QVERIFY2(text.contains(QStringLiteral("是空的")) && text.contains(path()),
                 qPrintable(text));
        // The same size before and after shows the open wrote nothing to the file.
        QCOMPARE(QFileInfo(path()).size(), size);
    }

    void readOnlyFileRefusesWrites() {
        makeDb(path()).reset();
        // Without write permission the open and the SELECT still succeed; only update fails, with
        // 70.
        QFile::setPermissions(path(), QFile::ReadOwner | QFile::ReadUser);
        auto db = Database::open(path(), Key);
        Recordset rs(*db);
        rs.open(QStringLiteral("SELECT * FROM t"));
        rs.setValue(QStringLiteral("标记"), 1);
        QCOMPARE(errorNumber([&] { rs.update(); }), 70);
        // Write permission is restored so the temporary folder can be cleaned up.
        QFile::setPermissions(path(), QFile::ReadOwner | QFile::WriteOwner);
    }

    void transactionRollsBack() {
        auto db = makeDb(path());
        {
            // tx is destroyed without a commit, which undoes the DELETE, so all three rows remain.
            Database::Transaction tx(*db);
            db->exec(QStringLiteral("DELETE FROM t"));
        }
        QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) FROM t")).toInt(), 3);
    }

    // A number where ExamInfo holds text reads as text; a whole number without
    // its fraction. A paper from another tool may hold any double there, also
    // one that no 64-bit integer can hold.
    void examInfoNumberAsText_data() {
        QTest::addColumn<double>("stored");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 90.0 << "90";
        QTest::newRow("fraction") << 90.5 << "90.5";
        // -2^63 is exact in a double and within int64, so it prints as the full integer.
        QTest::newRow("lowest 64-bit integer") << -0x1p63 << "-9223372036854775808";
        // 2^63 is one past int64's range, so it prints with trailing zeros rather than wrapping
        // around.
        QTest::newRow("just beyond 64 bits") << 0x1p63 << "9223372036854776000";
        // -1e300 falls back to exponent form, and infinity prints as inf.
        QTest::newRow("far beyond 64 bits") << -1e300 << "-1e+300";
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << "inf";
    }
    void examInfoNumberAsText() {
        QFETCH(double, stored);
        QFETCH(QString, text);
        auto db = Database::create(path(), Key);
        // Columns without a type keep a double as it was stored.
        db->exec(QStringLiteral("CREATE TABLE ExamInfo (SeverIp, 考试日期, DanWei, CourseName, "
                                "CourseStyle, XueQi, ChangCi, 时长, 结束否)"));
        // typeof confirms the bound double kept REAL storage, so parameters() has to turn a real
        // into text.
        db->exec(QStringLiteral("INSERT INTO ExamInfo (时长) VALUES (?)"), {stored});
        QCOMPARE(db->scalar(QStringLiteral("SELECT typeof(时长) FROM ExamInfo")).toString(),
                 QStringLiteral("real"));
        // minutes is read from 时长 and compared as an optional string.
        QCOMPARE(ExamStore(*db).parameters().minutes, std::optional<QString>(text));
    }
};

// QTEST_GUILESS_MAIN runs the slots without a GUI application; the .moc include supplies the
// Q_OBJECT code.
QTEST_GUILESS_MAIN(TestExamDb)
#include "tst_exam_db.moc"
