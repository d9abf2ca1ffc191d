/*
 * Exercises the roster readers: CSV parsing and its error numbers, GBK and UTF-8 input, SQLite
 * tables, the Jet reader's refusals, how openRosterSource picks a reader, and how rowsOfClass
 * matches class numbers. Each test writes its input into the single temporary directory held by
 * the class, opens it with one of the open functions, and then compares either the rows flattened
 * to strings or the number that errorNumber reports. Because every test slot and data row shares
 * that directory, a reused name such as r.csv is overwritten on each run.
 */
#include "admin/roster_source.h"
#include "roster_files.h"
#include "support/checks.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QTest>

using namespace lumora;
using namespace lumora::test;

namespace {

// Flattens a row in header order (班名, 学号, 姓名, 教学班号) so it lines up with the expected lists. A null
// QVariant becomes an empty QString here, so emptiness can be compared but nullness cannot;
// sqliteRoster checks nullness on its own.
QStringList texts(const RosterRow& r) {
    return {r.className.toString(), r.number.toString(), r.name.toString(),
            r.teachClass.toString()};
}

// Keeps rows in the order the source returns them, so the comparisons also check row order.
QList<QStringList> allTexts(const RosterSource& s) {
    QList<QStringList> out;
    for (const RosterRow& r : s.rows())
        out << texts(r);
    return out;
}

// SHA-256 of the whole file. It proves a read left the file unchanged and that the GBK and UTF-8
// copies really differ.
QByteArray digest(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Bytes of a file that starts like a Jet 4 database and holds nothing else.
QByteArray jetHeaderOnly(int pages) {
    // The buffer is 4096 bytes per page, so 40 pages gives 163840 bytes, every one set to the same
    // filler before the header is laid over the start.
    QByteArray b(4096 * pages, '\x5d');
    // The explicit length of 24 is needed because the literal contains NUL bytes, and without it
    // the QByteArray would stop at the first one.
    const QByteArray head("\x00\x01\x00\x00Standard Jet DB\x00\x01\x00\x00\x00", 24);
    b.replace(0, head.size(), head);
    return b;
}

} // namespace

class TestRosterSources : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // Paths go into the temporary directory, which is removed along with the test object.
    QString file(const QString& name) const { return dir.filePath(name); }

private Q_SLOTS:
    void csvParsing_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<QStringList>>("rows");
        // This is the one expected row for the first three cases, which differ only in layout and
        // line endings.
        const QStringList a{QStringLiteral("计科1"), QStringLiteral("2301001"),
                            QStringLiteral("张伟"), QStringLiteral("10")};
        QTest::newRow("plain LF") << QStringLiteral(
                                         "班名,学号,姓名,教学班号\n计科1,2301001,张伟,10\n")
                                  << QList<QStringList>{a};
        // Covers a leading BOM, CRLF endings and a last record with no line break, each of which
        // must leave the fields untouched.
        QTest::newRow("CRLF, no final break, BOM")
            << QStringLiteral("\uFEFF班名,学号,姓名,教学班号\r\n计科1,2301001,张伟,10")
            << QList<QStringList>{a};
        // Columns are found by header name rather than position, the unknown 备注 column is dropped,
        // and empty lines produce no records.
        QTest::newRow("columns in another order, extra column, blank lines")
            << QStringLiteral("学号,备注,教学班号,姓名,班名\r\n\r\n2301001,x,10,张伟,计科1\r\n\r\n")
            << QList<QStringList>{a};
        // Covers quoted fields: a doubled quote turns into one quote and a quoted line break stays
        // inside the field, so "1\n0" is read as a two-line 教学班号.
        QTest::newRow("quoted comma, quote, line break")
            << QStringLiteral(
                   "班名,学号,姓名,教学班号\n\"计科1, 二\",2301002,\"李\"\"娜\"\"\",\"1\n0\"\n")
            << QList<QStringList>{{QStringLiteral("计科1, 二"), QStringLiteral("2301002"),
                                   QStringLiteral("李\"娜\""), QStringLiteral("1\n0")}};
        // Unquoted and quoted empty fields both come back empty, and the spaces in " 12 " are kept
        // because the reader does not trim.
        QTest::newRow("empty fields, quoted empty, blanks kept")
            << QStringLiteral("班名,学号,姓名,教学班号\n,2301003,\"\", 12 \n")
            << QList<QStringList>{
                   {QString(), QStringLiteral("2301003"), QString(), QStringLiteral(" 12 ")}};
        // A header with no records gives an empty list, not an error.
        QTest::newRow("header only")
            << QStringLiteral("班名,学号,姓名,教学班号\n") << QList<QStringList>{};
    }
    void csvParsing() {
        QFETCH(QString, text);
        QFETCH(QList<QStringList>, rows);
        writeText(file(QStringLiteral("r.csv")), text);
        QCOMPARE(allTexts(*openCsvRoster(file(QStringLiteral("r.csv")))), rows);
    }

    // Each row gives raw bytes and the error number that opening them must raise.
    void csvErrors_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("number");
        QTest::newRow("unterminated quote")
            << QStringLiteral("班名,学号,姓名,教学班号\n计科1,\"2301001,张伟,10\n").toUtf8()
            << 3274;
        QTest::newRow("text after a closing quote")
            << QStringLiteral("班名,学号,姓名,教学班号\n计科1,\"23\"01,张伟,10\n").toUtf8() << 3274;
        QTest::newRow("record too short")
            << QStringLiteral("班名,学号,姓名,教学班号\n计科1,2301001\n").toUtf8() << 3274;
        QTest::newRow("column missing")
            << QStringLiteral("班名,学号,名字,教学班号\n计科1,2301001,张伟,10\n").toUtf8() << 3265;
        // A zero-byte file is refused with a different number from the malformed-text cases.
        QTest::newRow("empty file") << QByteArray() << 3078;
        // These bytes decode as neither encoding, and they raise the same number as the syntax
        // errors.
        QTest::newRow("neither UTF-8 nor GBK") << QByteArray("\xff\xfe\xff,\xff\n") << 3274;
    }
    void csvErrors() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, number);
        // The bytes are written raw instead of through writeText, so invalid encodings reach the
        // reader exactly as given.
        QFile f(file(QStringLiteral("bad.csv")));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        QCOMPARE(errorNumber([&] { openCsvRoster(f.fileName()); }), number);
    }

    void csvGbkAndUtf8ReadTheSame() {
        const QString text =
            QStringLiteral("班名,学号,姓名,教学班号\r\n计算机科学1班,2301001,欧阳娜娜,10\r\n"
                           "软件工程2班,2302001,\"王，小明\",12\r\n");
        writeText(file(QStringLiteral("utf8.csv")), text);
        writeText(file(QStringLiteral("gbk.csv")), text, true);
        // Without this byte-level difference, the equality checked further down would prove
        // nothing about decoding.
        QVERIFY(digest(file(QStringLiteral("utf8.csv"))) !=
                digest(file(QStringLiteral("gbk.csv"))));
        const auto utf8 = allTexts(*openCsvRoster(file(QStringLiteral("utf8.csv"))));
        QCOMPARE(utf8.size(), 2);
        // The full-width comma sits inside quotes and must survive as part of the name.
        QCOMPARE(utf8.at(1).at(2), QStringLiteral("王，小明"));
        QCOMPARE(allTexts(*openCsvRoster(file(QStringLiteral("gbk.csv")))), utf8);
    }

    // Uses a table name in another case, columns in another order, an extra column, and an
    // integer, a real and a null among the values.
    void sqliteRoster() {
        const QString path = file(QStringLiteral("roster.db"));
        // Names as a hand-made table may have them: other case, a number column.
        writeSqliteRoster(path, QStringLiteral("stuinfo"),
                          {QStringLiteral("学号"), QStringLiteral("姓名"), QStringLiteral("班名"),
                           QStringLiteral("教学班号"), QStringLiteral("备注")},
                          {{QStringLiteral("2301001"), QStringLiteral("张伟"),
                            QStringLiteral("计科1"), 10, QStringLiteral("x")},
                           {2301002, QVariant(), QStringLiteral("计科1"), 10.0, QVariant()}});
        QVERIFY(readTestFileHead(path).startsWith("SQLite format 3"));
        const QByteArray before = digest(path);
        const auto source = openSqliteRoster(path);
        // The integer 2301002 comes back as "2301002", and the real 10.0 as "10".
        QCOMPARE(allTexts(*source),
                 (QList<QStringList>{{QStringLiteral("计科1"), QStringLiteral("2301001"),
                                      QStringLiteral("张伟"), QStringLiteral("10")},
                                     {QStringLiteral("计科1"), QStringLiteral("2301002"), QString(),
                                      QStringLiteral("10")}}));
        // A null name stays null instead of turning into an empty string.
        QVERIFY(source->rows().at(1).name.isNull());
        // Opening and reading the database must leave its bytes unchanged.
        QCOMPARE(digest(path), before);
    }

    // other.db has the wrong table name, short.db lacks 教学班号, text.db is CSV text, and none.db is
    // never created.
    void sqliteErrors() {
        writeSqliteRoster(file(QStringLiteral("other.db")), QStringLiteral("Students"),
                          rosterColumns(), {});
        writeSqliteRoster(file(QStringLiteral("short.db")), QStringLiteral("StuInfo"),
                          {QStringLiteral("班名"), QStringLiteral("学号"), QStringLiteral("姓名")},
                          {});
        writeText(file(QStringLiteral("text.db")), QStringLiteral("班名,学号,姓名,教学班号\n"));
        QCOMPARE(errorNumber([&] { openSqliteRoster(file(QStringLiteral("none.db"))); }), 3024);
        QCOMPARE(errorNumber([&] { openSqliteRoster(file(QStringLiteral("text.db"))); }), 3051);
        QCOMPARE(errorNumber([&] { openSqliteRoster(file(QStringLiteral("other.db"))); }), 3078);
        QCOMPARE(errorNumber([&] { openSqliteRoster(file(QStringLiteral("short.db"))); }), 3265);
    }

    // No Jet file can be written here: the reader is held to what it must
    // refuse, without crashing on a file that only looks like Jet.
    void jetRefusesWhatIsNoJetDatabase_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("number");
        // No bytes are written for this row because the test skips creating none.mdb.
        QTest::newRow("missing") << QStringLiteral("none.mdb") << QByteArray() << 3024;
        QTest::newRow("text") << QStringLiteral("text.mdb")
                              << QStringLiteral("班名,学号,姓名,教学班号\n").toUtf8() << 3051;
        // The file exists but is zero bytes long, unlike the missing case.
        QTest::newRow("empty") << QStringLiteral("empty.mdb") << QByteArray() << 3051;
        QTest::newRow("Jet header, one page")
            << QStringLiteral("one.mdb") << jetHeaderOnly(1) << 3051;
        QTest::newRow("Jet header, garbage pages")
            << QStringLiteral("garbage.mdb") << jetHeaderOnly(40) << 3051;
    }
    void jetRefusesWhatIsNoJetDatabase() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(int, number);
        // Leaves the missing case absent so the test can tell it apart from an empty file.
        if (name != QLatin1String("none.mdb")) {
            QFile f(file(name));
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(bytes);
        }
        QCOMPARE(errorNumber([&] { openJetRoster(file(name)); }), number);
        // The import picks the Jet reader for .mdb whatever the file holds.
        QCOMPARE(errorNumber([&] { openRosterSource(file(name)); }), number);
    }

    // A valid SQLite file with an .mdb name must still be refused by the Jet reader.
    void jetRefusesAnSqliteFile() {
        writeSqliteRoster(file(QStringLiteral("sq.mdb")), QStringLiteral("StuInfo"),
                          rosterColumns(), {});
        QCOMPARE(errorNumber([&] { openJetRoster(file(QStringLiteral("sq.mdb"))); }), 3051);
    }

    // Without a known extension the first bytes decide.
    void kindWithoutExtension() {
        // With no extension, the SQLite content alone has to select the SQLite reader.
        writeSqliteRoster(file(QStringLiteral("roster")), QStringLiteral("StuInfo"),
                          rosterColumns(),
                          {{QStringLiteral("计科1"), QStringLiteral("1"), QStringLiteral("甲"),
                            QStringLiteral("3")}});
        QCOMPARE(openRosterSource(file(QStringLiteral("roster")))->rows().size(), 1);
        // An unknown extension does not fall back to CSV: the text is refused with the same number
        // sqliteErrors expects for text.db.
        writeText(file(QStringLiteral("list.dat")), QStringLiteral("班名,学号,姓名,教学班号\n"));
        QCOMPARE(errorNumber([&] { openRosterSource(file(QStringLiteral("list.dat"))); }), 3051);
        // The extension is matched regardless of case, and 0 means the open raised nothing, since
        // a header-only CSV is valid.
        writeText(file(QStringLiteral("list.CSV")), QStringLiteral("班名,学号,姓名,教学班号\n"));
        QCOMPARE(errorNumber([&] { openRosterSource(file(QStringLiteral("list.CSV"))); }), 0);
        // A missing CSV raises the same number as a missing database.
        QCOMPARE(errorNumber([&] { openRosterSource(file(QStringLiteral("gone.csv"))); }), 3024);
    }

    // 教学班号 is compared as a number, whatever type the file stores.
    void classComparedAsNumber() {
        // Each record's 学号 is its index, so the result lists which values matched.
        QString text = QStringLiteral("班名,学号,姓名,教学班号\n");
        const QStringList values{QStringLiteral("10"),
                                 QStringLiteral("010"),
                                 QStringLiteral(" 10 "),
                                 QStringLiteral("10.0"),
                                 QStringLiteral("1O"),
                                 QStringLiteral("10a"),
                                 QString(),
                                 QStringLiteral("100"),
                                 QStringLiteral("1")};
        // Quoting each value keeps its spaces and lets the empty value through as an empty field.
        for (int i = 0; i < values.size(); ++i)
            text += QStringLiteral("c,%1,n,\"%2\"\n").arg(i).arg(values.at(i));
        writeText(file(QStringLiteral("classes.csv")), text);
        const auto source = openCsvRoster(file(QStringLiteral("classes.csv")));
        QStringList numbers;
        for (const RosterRow& r : source->rowsOfClass(10))
            numbers << r.number.toString();
        // Indexes 0 to 3 ("10", "010", " 10 ", "10.0") match 10, while "1O", "10a", empty, "100"
        // and "1" do not, and the matches stay in file order.
        QCOMPARE(numbers, (QStringList{QStringLiteral("0"), QStringLiteral("1"),
                                       QStringLiteral("2"), QStringLiteral("3")}));
        QCOMPARE(source->rowsOfClass(12).size(), 0);
    }

private:
    // Reads the first 16 bytes, which in an SQLite database begin with "SQLite format 3".
    static QByteArray readTestFileHead(const QString& path) {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.read(16);
    }
};

QTEST_MAIN(TestRosterSources)
#include "tst_roster_sources.moc"
