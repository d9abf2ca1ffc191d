/*
 * Exercises the upload core end to end. Each test builds an exam paper in a temporary environment
 * and drives a Workstation's core through start(). It then polls busy() until the background work
 * ends and checks the UploadOutcome, the packed archive, the copy the FTP fixture holds and the
 * receipt log. The receipt tests fix the time with a SettableClock so receipt times compare
 * exactly. The data-driven test writes log bytes directly to see how lastReceipt and appendReceipt
 * treat whole, torn and mismatched lines.
 */
#include "platform/clock.h"
#include "support/checks.h"
#include "support/ftp_server_fixture.h"
#include "support/lab_workstation.h"
#include "support/paper_fixture.h"
#include "support/test_env.h"
#include "transfer/paper_packer.h"
#include "transfer/paper_upload_core.h"
#include "transfer/upload_receipt.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

using namespace lumora;
using namespace lumora::test;

class TestUploadCore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Two workstations upload at once, twice, through the core alone, to
    // vsftpd with the shipped configuration: every upload confirmed, and the
    // server holds each one's last archive byte for byte.
    void twoWorkstationsWithoutWindows() {
        QString why;
        // vsftpdUsable fills why with the reason, so the skip message tells why this machine
        // cannot run the real server.
        if (!FtpServerFixture::vsftpdUsable(&why))
            QSKIP(qPrintable(why));
        TestEnv env;
        FtpServerFixture::Options options;
        options.classes = {QStringLiteral("L1")};
        options.kind = FtpServerFixture::Kind::Vsftpd;
        FtpServerFixture server(options);
        QString error;
        QVERIFY2(server.start(env, &error), qPrintable(error));
        const ExamLayout layout = buildPaper(env, kLabPaper);
        std::vector<std::unique_ptr<Workstation>> lab;
        // Workstation numbers start at 1; both share the same paper database and the same class,
        // so they upload into one class on the server.
        for (int i = 1; i <= 2; ++i)
            lab.push_back(std::make_unique<Workstation>(env.path(), i, layout.dbfPath(),
                                                        QStringLiteral("L1")));
        for (int round = 0; round < 2; ++round) {
            for (auto& ws : lab) {
                // Each round writes content unique to the round and the workstation, so an archive
                // left from round 0 or taken from the other workstation would fail the hash
                // comparison below.
                QVERIFY(writeTestFile(ws->paperFolder() + QStringLiteral("/data/round.txt"),
                                      QByteArray::number(round) + ws->id.toUtf8()));
                QVERIFY(ws->core.start(ws->request(QStringLiteral("127.0.0.1"))));
                // A second start while the first upload is still running must be refused, because
                // the core takes one request at a time.
                QVERIFY(!ws->core.start(ws->request(QStringLiteral("127.0.0.1")))); // busy
            }
            // Both uploads run at the same time, and outcomes are read only once neither core is
            // busy.
            waitUntil([&] {
                for (const auto& ws : lab) {
                    if (ws->core.busy())
                        return false;
                }
                return true;
            });
            for (const auto& ws : lab) {
                const UploadOutcome& o = ws->core.outcome();
                // The failure message uses the pack error's description when there is one and
                // falls back to the server's response text.
                QVERIFY2(o.confirmed,
                         qPrintable(o.packError ? o.packError->description() : o.responseInfo));
                QVERIFY(!o.packError && !o.sendError);
                QCOMPARE(o.archiveSize, QFileInfo(ws->archive()).size());
                // The server's copy must match this round's archive byte for byte, which shows
                // that the second round replaced the first.
                QCOMPARE(sha256Of(server.file(ws->serverPath())), sha256Of(ws->archive()));
                // Archive entries sit under a folder named by the workstation id.
                QVERIFY(zipEntryNames(ws->archive()).contains(ws->id.toUtf8() + "/data/round.txt"));
            }
        }
    }

    // Without a server address the core packs and checks, and sends nothing;
    // a student number that would leave the root folder is a packing failure.
    void packOnlyAndBadNumber() {
        TestEnv env;
        const ExamLayout layout = buildPaper(env, R"({
  "StuInfo": [{"学号": "23010001", "姓名": "张伟", "教学班号": "L1"}]
})");
        Workstation ws(env.path(), 1, layout.dbfPath(), QStringLiteral("L1"));
        // An address made only of spaces counts as no server: start still succeeds, the paper is
        // packed and checked, and nothing is sent.
        QVERIFY(ws.core.start(ws.request(QStringLiteral("  "))));
        waitUntil([&] { return !ws.core.busy(); });
        QVERIFY(!ws.core.outcome().packError);
        QVERIFY(!ws.core.outcome().sent);
        QVERIFY(zipEntryNames(ws.archive()).contains(ws.id.toUtf8() + "/ExamStuDB.db"));

        UploadRequest bad = ws.request(QStringLiteral("127.0.0.1"));
        // An id with a parent step would put entries outside the root folder, so packing must
        // refuse it before any send is tried.
        bad.paper.id = QStringLiteral("../out");
        QVERIFY(ws.core.start(bad));
        waitUntil([&] { return !ws.core.busy(); });
        QVERIFY(ws.core.outcome().packError);
        QCOMPARE(ws.core.outcome().packError->number(), 52);
        QVERIFY(!ws.core.outcome().sent);
    }

    // A confirmed upload appends the receipt of the archive the server
    // holds; a failed one appends nothing; a log that cannot be written is
    // reported and the upload stays confirmed.
    void receiptOfConfirmedUploadsOnly() {
        TestEnv env;
        FtpServerFixture::Options options;
        options.classes = {QStringLiteral("L1")};
        FtpServerFixture server(options);
        QString error;
        QVERIFY2(server.start(env, &error), qPrintable(error));
        const ExamLayout layout = buildPaper(env, R"({
  "StuInfo": [{"学号": "23010001", "姓名": "张伟", "教学班号": "L1"}]
})");
        Workstation ws(env.path(), 1, layout.dbfPath(), QStringLiteral("L1"));
        // A fixed clock makes both the receipt's time and the prefix of its log line predictable.
        SettableClock clock;
        const QDateTime at(QDate(2026, 6, 30), QTime(10, 15, 7));
        clock.set(at);
        // Each call reuses the same workstation and clock, and only the submission flag changes;
        // the outcome is copied out after the core goes idle.
        const auto upload = [&](bool submission) {
            UploadRequest r = ws.request(QStringLiteral("127.0.0.1"));
            r.clock = &clock;
            r.submission = submission;
            ws.core.start(r);
            waitUntil([&] { return !ws.core.busy(); });
            return ws.core.outcome();
        };
        const QString log = receiptLogPath(ws.paperFolder());

        UploadOutcome o = upload(true);
        QVERIFY2(o.confirmed, qPrintable(o.responseInfo));
        QVERIFY(!o.receiptError);
        // Hex hash of what the server really holds; both the outcome and the stored receipt must
        // carry it.
        const QByteArray held = sha256Of(server.file(ws.serverPath())).toHex();
        QCOMPARE(o.sha256, held);
        std::optional<UploadReceipt> last = lastReceipt(ws.paperFolder());
        QVERIFY(last);
        QCOMPARE(last->sha256, held);
        QCOMPARE(last->size, QFileInfo(server.file(ws.serverPath())).size());
        QCOMPARE(last->time, at);
        QVERIFY(last->submission);
        // The receipt code is the first eight hex characters of the hash, split four and four by a
        // hyphen; a hash starting 0123456789 gives 0123-4567.
        QCOMPARE(last->code(), QString::fromLatin1(held.left(4) + '-' + held.mid(4, 4)));
        const QByteArray oneLine = readTestFile(log);
        // One confirmed upload writes exactly one newline-terminated line.
        QCOMPARE(oneLine.count('\n'), 1);
        // Each log line starts with the time as yyyy-MM-dd HH:mm:ss, then the code, then a space.
        QVERIFY(oneLine.startsWith("2026-06-30 10:15:07 " + last->code().toLatin1() + ' '));

        // Nothing listens: packed and sent, never confirmed.
        env.setSetting(QStringLiteral("server/ftp_port"), unusedLoopbackPort());
        o = upload(false);
        QVERIFY(o.sent && !o.confirmed);
        QCOMPARE(readTestFile(log), oneLine);

        // A folder where the log should be: the server has the paper all
        // the same, and the caller learns why there is no receipt.
        env.setSetting(QStringLiteral("server/ftp_port"), server.port());
        QVERIFY(QFile::remove(log));
        // A directory at the log path makes the append fail while the upload itself still
        // succeeds.
        QVERIFY(QDir().mkdir(log));
        o = upload(false);
        QVERIFY2(o.confirmed, qPrintable(o.responseInfo));
        QVERIFY(o.receiptError);
        // The receipt error must name the log path so the caller knows where writing failed.
        QVERIFY2(o.receiptError->description().contains(log),
                 qPrintable(o.receiptError->description()));
        QCOMPARE(sha256Of(server.file(ws.serverPath())).toHex(), o.sha256);
    }

    // The last whole line counts: a line torn by a power cut is passed
    // over and the next receipt starts on a line of its own.
    void receiptLogReading_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<bool>("appendOne");
        QTest::addColumn<QString>("lastCode"); // empty: none
        // A well-formed line holds the time, the code, the size, 64 hex characters of hash and a
        // kind word, and ends in a newline; its code matches the first eight hex characters of its
        // hash.
        const QByteArray good = "2026-06-30 10:00:00 0123-4567 42 "
                                "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef "
                                "upload\n";
        QTest::newRow("no log") << QByteArray() << false << QString();
        QTest::newRow("one line") << good << false << QStringLiteral("0123-4567");
        // A trailing line with no newline is torn, and the last whole line before it still wins.
        QTest::newRow("torn after a good line")
            << good + "2026-06-30 10:05:00 89ab-cdef 43 89abcdef" << false
            << QStringLiteral("0123-4567");
        // Changing one character of the code so it no longer matches the hash makes the only line
        // unusable, so no receipt is found.
        QTest::newRow("code not of the hash")
            << QByteArray(good).replace("0123-4567", "0123-4568") << false << QString();
        // After a torn tail the append must start on a fresh line; the new hash is "fedcba98"
        // repeated, so its code is fedc-ba98.
        QTest::newRow("appended after a torn line")
            << good + "2026-06-30 10:05:00 89ab" << true << QStringLiteral("fedc-ba98");
    }
    void receiptLogReading() {
        QFETCH(QByteArray, before);
        QFETCH(bool, appendOne);
        QFETCH(QString, lastCode);
        QTemporaryDir folder;
        if (!before.isEmpty())
            QVERIFY(writeTestFile(receiptLogPath(folder.path()), before));
        if (appendOne) {
            UploadReceipt r;
            r.time = QDateTime(QDate(2026, 6, 30), QTime(10, 10));
            r.sha256 = QByteArray("fedcba98").repeated(8);
            r.size = 44;
            appendReceipt(folder.path(), r);
            const QList<QByteArray> lines = readTestFile(receiptLogPath(folder.path())).split('\n');
            // Splitting three newline-terminated lines on '\n' gives four pieces, the last one
            // empty.
            QCOMPARE(lines.size(), 4); // the good line, the torn one, the new one, ""
            // The good line must survive unchanged; left(indexOf('\n') + 1) is that line with its
            // newline.
            QCOMPARE(lines[0] + '\n', before.left(before.indexOf('\n') + 1));
        }
        const std::optional<UploadReceipt> last = lastReceipt(folder.path());
        // A missing receipt compares as an empty code, which matches the rows that expect none.
        QCOMPARE(last ? last->code() : QString(), lastCode);
    }
};

QTEST_GUILESS_MAIN(TestUploadCore)
#include "tst_upload_core.moc"
