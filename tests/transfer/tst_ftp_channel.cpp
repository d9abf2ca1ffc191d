/*
 * Exercises FtpChannel end to end against a local FtpServerFixture. Each case sets a remote host,
 * calls execute with a SendOperation and waits until the channel is idle. It then compares the
 * integer states StateLog recorded, plus responseCode, responseInfo and the bytes the server
 * stored. Refusals found before any transfer appear as a RunTimeError thrown from execute, with an
 * empty state log. Failures during the send arrive asynchronously as a final state 11 with a code,
 * and the data-driven cases set the time-out and port through TestEnv.
 */
#include "platform/file_use.h"
#include "platform/run_time_error.h"
#include "support/ftp_server_fixture.h"
#include "support/test_env.h"
#include "transfer/ftp_channel.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <QTimer>

using namespace lumora;
using namespace lumora::test;

namespace {

// The complete state sequence a successful send records; 11 is left out because every failure row
// below ends in it instead.
const QList<int> kSuccess{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12};

// Shorthand so data rows read as local path, then the backslash-separated remote name.
SendOperation send(const QString& local, const QString& remote) {
    return SendOperation{local, remote};
}

// Threads of this process, from the kernel's account of it.
int threadCount() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // Reads the Linux procfs status text and returns -1 if it cannot be opened or has no Threads
    // line. mid(8) skips the eight characters of "Threads:", so "Threads:\t4" gives 4.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toInt();
    return -1;
}

// The number of the RunTimeError `f` throws; 0 when it throws none.
template <class F> int thrownNumber(F&& f) {
    // Only RunTimeError is caught here; any other exception leaves the lambda and this helper and
    // reaches the test function.
    try {
        f();
    } catch (const RunTimeError& e) {
        return e.number();
    }
    return 0;
}

// Builds fixture options positionally: which class folders exist, which are read-only, whether
// anonymous login works, and the dropData flag the "connection dropped" row sets. The defaults
// give a writable anonymous server.
FtpServerFixture::Options serverOptions(const QStringList& classes,
                                        const QStringList& readOnly = {}, bool anonymous = true,
                                        bool dropData = false) {
    FtpServerFixture::Options o;
    o.classes = classes;
    o.readOnlyClasses = readOnly;
    o.anonymous = anonymous;
    o.dropData = dropData;
    return o;
}

// Where the exam server for a failure case comes from.
enum class Peer { Server, NoServer, Silent };

} // namespace

// Registration lets QTest::addColumn and QFETCH carry these types through the data tables.
Q_DECLARE_METATYPE(Peer)
Q_DECLARE_METATYPE(lumora::SendOperation)
Q_DECLARE_METATYPE(lumora::test::FtpServerFixture::Options)

class TestFtpChannel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // remoteSegments splits a name on either separator. A single leading backslash is dropped, so
    // a paper without class gives one segment. Two leading separators, empty, "." or ".."
    // segments, a trailing separator and embedded CR LF are all refused.
    void remoteNamesBecomePaths_data() {
        QTest::addColumn<QString>("remote");
        QTest::addColumn<QStringList>("segments"); // empty: refused
        QTest::newRow("class folder")
            << QStringLiteral("10\\1234567-pc.txt") << QStringList{"10", "1234567-pc.txt"};
        QTest::newRow("top folder")
            << QStringLiteral("1234567-pc.txt") << QStringList{"1234567-pc.txt"};
        QTest::newRow("paper without class")
            << QStringLiteral("\\1234567-pc.exe") << QStringList{"1234567-pc.exe"};
        QTest::newRow("forward slash")
            << QStringLiteral("10/a/b.txt") << QStringList{"10", "a", "b.txt"};
        QTest::newRow("empty") << QString() << QStringList();
        QTest::newRow("empty segment") << QStringLiteral("10\\\\x.txt") << QStringList();
        QTest::newRow("two leading separators") << QStringLiteral("\\\\x.txt") << QStringList();
        QTest::newRow("trailing separator") << QStringLiteral("10\\") << QStringList();
        QTest::newRow("separator only") << QStringLiteral("\\") << QStringList();
        QTest::newRow("parent class") << QStringLiteral("..\\x.txt") << QStringList();
        QTest::newRow("parent inside") << QStringLiteral("10\\..\\..\\x.txt") << QStringList();
        QTest::newRow("dot") << QStringLiteral(".\\x.txt") << QStringList();
        QTest::newRow("command in a host name")
            << QStringLiteral("10\\pc\r\nDELE x.txt") << QStringList();
    }
    void remoteNamesBecomePaths() {
        QFETCH(QString, remote);
        QFETCH(QStringList, segments);
        const std::optional<QStringList> got = remoteSegments(remote);
        // has_value must agree with a non-empty expectation, so no accepted name may yield zero
        // segments.
        QCOMPARE(got.has_value(), !segments.isEmpty());
        if (got)
            QCOMPARE(*got, segments);
    }

    // Every row must be rejected synchronously by execute: an empty, blank or malformed host, or a
    // remote name whose ".." segments climb out of the class folder.
    void refusesWhatCannotStart_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<SendOperation>("operation");
        QTest::newRow("no remote address") << QString() << send("/etc/hostname", "x.txt");
        QTest::newRow("blank remote address")
            << QStringLiteral(" ") << send("/etc/hostname", "x.txt");
        QTest::newRow("malformed address")
            << QStringLiteral("127.0.0.1/x@y") << send("/etc/hostname", "x.txt");
        QTest::newRow("remote name leaves the class folder")
            << QStringLiteral("127.0.0.1") << send("/etc/hostname", "10\\..\\..\\x.txt");
    }
    void refusesWhatCannotStart() {
        QFETCH(QString, host);
        QFETCH(SendOperation, operation);
        TestEnv env;
        FtpChannel channel;
        StateLog log(channel);
        channel.setRemoteHost(host);
        // Each refusal, including the bad remote name, carries TransferCannotConnect and leaves
        // stillExecuting false.
        QCOMPARE(thrownNumber([&] { channel.execute(operation); }),
                 RunTimeError::TransferCannotConnect);
        QVERIFY(!channel.stillExecuting());
        // The short wait lets queued stateChanged signals be delivered, so a transfer started
        // despite the throw would still show up in the log.
        QTest::qWait(50);
        QVERIFY2(log.states.isEmpty(), "a refused operation must not start a transfer");
    }

    // The explicit size makes QByteArray keep the bytes past the embedded NUL. The CR LF, LF and
    // high bytes make any text-mode conversion or truncation visible in the byte comparison. The
    // rows vary where the file lands, a local path with blanks and non-ASCII characters, and an
    // empty file.
    void sendsFileExactly_data() {
        QTest::addColumn<QString>("localName");
        QTest::addColumn<QString>("remote");
        QTest::addColumn<QString>("serverPath");
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray binary("line 1\r\nline 2\n\x00\xff\xd1\xa7 end", 24);
        QTest::newRow("class folder")
            << QStringLiteral("StuLogin") << QStringLiteral("10\\1234567-lab-pc.txt")
            << QStringLiteral("10/1234567-lab-pc.txt") << binary;
        QTest::newRow("top folder")
            << QStringLiteral("StuLogin") << QStringLiteral("1234567-lab-pc.txt")
            << QStringLiteral("1234567-lab-pc.txt") << binary;
        QTest::newRow("local path with blanks, paper without class")
            << QStringLiteral("考生 1/1234567 a.exe") << QStringLiteral("\\1234567-lab-pc.exe")
            << QStringLiteral("1234567-lab-pc.exe") << binary;
        QTest::newRow("empty file") << QStringLiteral("empty") << QStringLiteral("10\\empty.txt")
                                    << QStringLiteral("10/empty.txt") << QByteArray();
    }
    void sendsFileExactly() {
        QFETCH(QString, localName);
        QFETCH(QString, remote);
        QFETCH(QString, serverPath);
        QFETCH(QByteArray, bytes);
        TestEnv env;
        FtpServerFixture server(serverOptions({"10"}));
        QString error;
        QVERIFY2(server.start(env, &error), qPrintable(error));
        const QString local = env.root() + u'/' + localName;
        QVERIFY(writeTestFile(local, bytes));

        FtpChannel channel;
        StateLog log(channel);
        channel.setRemoteHost(QStringLiteral("127.0.0.1"));
        channel.execute(send(local, remote));
        // execute returns while the send still runs, so results are only checked after
        // waitUntilIdle; responseCode 0 marks success.
        QVERIFY(channel.stillExecuting());
        QVERIFY(waitUntilIdle(channel));

        QCOMPARE(log.states, kSuccess);
        QVERIFY(log.busyUntilFinal());
        QCOMPARE(channel.responseCode(), 0);
        QVERIFY(QFileInfo::exists(server.file(serverPath)));
        QCOMPARE(readTestFile(server.file(serverPath)), bytes);
    }

    // Each row gives the peer source, fixture options, local file size (-1 leaves it absent),
    // remote name, expected code and the states reached before 11. A missing folder or refused
    // login stop after 4, a read-only folder after 5 and a dropped connection after 6. No server
    // or a silent one stop after 3. A missing local file emits 11 alone.
    void failuresEndInStateElevenWithTheirNumber_data() {
        QTest::addColumn<Peer>("peer");
        QTest::addColumn<FtpServerFixture::Options>("options");
        QTest::addColumn<qint64>("size"); // -1: no local file
        QTest::addColumn<QString>("remote");
        QTest::addColumn<int>("code");
        QTest::addColumn<QList<int>>("states");
        const FtpServerFixture::Options classes = serverOptions({"10"}, {"20"});
        QTest::newRow("missing class folder")
            << Peer::Server << classes << qint64(100) << QStringLiteral("99\\1234567-pc.txt")
            << 12003 << QList<int>{1, 2, 3, 4, 11};
        QTest::newRow("class folder without write permission")
            << Peer::Server << classes << qint64(100) << QStringLiteral("20\\1234567-pc.txt")
            << 12003 << QList<int>{1, 2, 3, 4, 5, 11};
        QTest::newRow("no anonymous login")
            << Peer::Server << serverOptions({"10"}, {}, false) << qint64(100)
            << QStringLiteral("10\\1234567-pc.txt") << 12015 << QList<int>{1, 2, 3, 4, 11};
        // 8 << 20 is 8 MiB.
        QTest::newRow("connection dropped")
            << Peer::Server << serverOptions({"10"}, {}, true, true) << qint64(8 << 20)
            << QStringLiteral("10\\1234567-pc.exe") << 12111 << QList<int>{1, 2, 3, 4, 5, 6, 11};
        QTest::newRow("no server")
            << Peer::NoServer << FtpServerFixture::Options{} << qint64(100)
            << QStringLiteral("10\\1234567-pc.txt") << 12029 << QList<int>{1, 2, 3, 11};
        QTest::newRow("silent server")
            << Peer::Silent << FtpServerFixture::Options{} << qint64(100)
            << QStringLiteral("10\\1234567-pc.txt") << 12002 << QList<int>{1, 2, 3, 11};
        QTest::newRow("missing local file")
            << Peer::Server << classes << qint64(-1) << QStringLiteral("10\\1234567-pc.txt")
            << int(RunTimeError::FileNotFound) << QList<int>{11};
    }
    void failuresEndInStateElevenWithTheirNumber() {
        QFETCH(Peer, peer);
        QFETCH(FtpServerFixture::Options, options);
        QFETCH(qint64, size);
        QFETCH(QString, remote);
        QFETCH(int, code);
        QFETCH(QList<int>, states);
        TestEnv env;
        // Short only where the time-out is what is tested: a busy machine
        // must not turn a real server's slow reply into 12002.
        const int timeoutSeconds = peer == Peer::Silent ? 1 : 30;
        // The same value sets the wait below: (1 + 10) * 1000 = 11000 ms for a silent peer, 40000
        // ms otherwise.
        env.setSetting(QStringLiteral("transfer/timeout_s"), timeoutSeconds);
        FtpServerFixture server(options);
        // Built in every row, but only the Silent case uses its port.
        SilentListener silent;
        switch (peer) {
        case Peer::Server: {
            QString error;
            QVERIFY2(server.start(env, &error), qPrintable(error));
            break;
        }
        case Peer::NoServer:
            // No fixture is started in this case; the channel is pointed at the port
            // unusedLoopbackPort returns.
            env.setSetting(QStringLiteral("server/ftp_port"), unusedLoopbackPort());
            break;
        case Peer::Silent:
            QVERIFY(silent.listening());
            env.setSetting(QStringLiteral("server/ftp_port"), silent.port());
            break;
        }
        const QString local = env.root() + QStringLiteral("/payload");
        if (size >= 0)
            QVERIFY(writePatternFile(local, size));

        FtpChannel channel;
        StateLog log(channel);
        channel.setRemoteHost(QStringLiteral("127.0.0.1"));
        channel.execute(send(local, remote));
        // Far beyond the configured time-out: a send that ignores it fails here.
        QVERIFY(waitUntilIdle(channel, (timeoutSeconds + 10) * 1000));

        QCOMPARE(channel.responseCode(), code);
        QCOMPARE(log.states, states);
        QVERIFY(log.busyUntilFinal());
        QVERIFY2(!channel.responseInfo().isEmpty(), "a failure explains itself");
        // For these rows the info must begin with a 5xx FTP reply code.
        if (code == 12003)
            QVERIFY2(channel.responseInfo().startsWith(u'5'), qPrintable(channel.responseInfo()));
    }

    // The 4 MiB first send keeps the channel busy, so a second execute issued right after it
    // throws TransferStillExecuting. The first send must still complete unchanged and store all 4
    // << 20 bytes, and the second file must never arrive.
    void busyChannelRaises35764() {
        TestEnv env;
        FtpServerFixture server(serverOptions({"10"}));
        QString error;
        QVERIFY2(server.start(env, &error), qPrintable(error));
        const QString first = env.root() + QStringLiteral("/first");
        const QString second = env.root() + QStringLiteral("/second");
        QVERIFY(writePatternFile(first, 4 << 20));
        QVERIFY(writeTestFile(second, "second"));

        FtpChannel channel;
        StateLog log(channel);
        channel.setRemoteHost(QStringLiteral("127.0.0.1"));
        channel.execute(send(first, QStringLiteral("10\\first")));
        QCOMPARE(thrownNumber([&] { channel.execute(send(second, QStringLiteral("10\\second"))); }),
                 RunTimeError::TransferStillExecuting);
        QVERIFY(channel.stillExecuting());
        QVERIFY(waitUntilIdle(channel));

        // The refused send changed nothing about the running one.
        QCOMPARE(log.states, kSuccess);
        QCOMPARE(QFileInfo(server.file(QStringLiteral("10/first"))).size(), qint64(4 << 20));
        QVERIFY(!QFileInfo::exists(server.file(QStringLiteral("10/second"))));
    }

    // The 200 MiB file keeps the upload in progress when the connected lambda calls cancel from
    // inside the RequestSent handler. The log then stops at 6 with no final state, and the thread
    // count is awaited back to its starting value. The same channel must then run a full
    // successful send.
    void cancelEndsRunningSend() {
        TestEnv env;
        FtpServerFixture server(serverOptions({"10"}));
        QString error;
        QVERIFY2(server.start(env, &error), qPrintable(error));
        const qint64 size = qint64(200) << 20;
        const QString big = env.root() + QStringLiteral("/big");
        const QString small = env.root() + QStringLiteral("/small");
        QVERIFY(writePatternFile(big, size));
        QVERIFY(writeTestFile(small, "after the cancel"));

        FtpChannel channel;
        StateLog log(channel);
        const int threadsBefore = threadCount();
        QVERIFY(threadsBefore > 0);
        const QMetaObject::Connection canceller = QObject::connect(
            &channel, &FtpChannel::stateChanged, &channel, [&](TransferState state) {
                if (state == TransferState::RequestSent)
                    channel.cancel(); // the upload has begun
            });
        channel.setRemoteHost(QStringLiteral("127.0.0.1"));
        channel.execute(send(big, QStringLiteral("10\\big")));
        QVERIFY(waitUntilIdle(channel));
        QCOMPARE(log.states, (QList<int>{1, 2, 3, 4, 5, 6}));
        // Once the abandoned send's thread has ended, whatever it posted is
        // in the queue; none of it may come out as a state.
        QTRY_COMPARE_WITH_TIMEOUT(threadCount(), threadsBefore, 30000);
        // processEvents and the short wait deliver anything the ended thread queued, so a late
        // state would reach the log before the second comparison.
        QCoreApplication::processEvents();
        QTest::qWait(50);
        QCOMPARE(log.states, (QList<int>{1, 2, 3, 4, 5, 6})); // nothing more about it
        // A stored size below 200 MiB shows the cancel cut the upload short.
        QVERIFY(QFileInfo(server.file(QStringLiteral("10/big"))).size() < size);

        // The channel is free again, and the abandoned send does not mix in.
        QObject::disconnect(canceller);
        // The canceller is disconnected first, or it would cancel the small send at its own
        // RequestSent too. Clearing the log lets the new sequence be compared alone.
        log.states.clear();
        channel.execute(send(small, QStringLiteral("10\\small")));
        QVERIFY(waitUntilIdle(channel));
        QCOMPARE(log.states, kSuccess);
        QCOMPARE(readTestFile(server.file(QStringLiteral("10/small"))),
                 QByteArray("after the cancel"));
    }

    // A 2 ms timer counts ticks on the test's event loop. The ticks between execute returning and
    // Completed must number at least 3, which holds only if the loop keeps dispatching timers
    // while the 50 MiB send runs.
    void eventsKeepRunningDuringLargeSend() {
        TestEnv env;
        FtpServerFixture server(serverOptions({"10"}));
        QString error;
        QVERIFY2(server.start(env, &error), qPrintable(error));
        const qint64 size = qint64(50) << 20;
        const QString paper = env.root() + QStringLiteral("/1234567.exe");
        QVERIFY(writePatternFile(paper, size));

        FtpChannel channel;
        channel.setRemoteHost(QStringLiteral("127.0.0.1"));
        int ticks = 0;
        QTimer timer;
        timer.setInterval(2);
        QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start();
        int ticksAtEnd = -1;
        QObject::connect(&channel, &FtpChannel::stateChanged, [&](TransferState state) {
            if (state == TransferState::Completed)
                ticksAtEnd = ticks;
        });
        channel.execute(send(paper, QStringLiteral("10\\1234567-pc.exe")));
        // Read after execute returns, so ticks from any synchronous work inside execute are not
        // counted.
        const int ticksAtStart = ticks;
        QVERIFY(channel.stillExecuting());
        QVERIFY(waitUntilIdle(channel));

        QVERIFY2(
            ticksAtEnd - ticksAtStart >= 3,
            qPrintable(
                QStringLiteral("timer ticks during the send: %1").arg(ticksAtEnd - ticksAtStart)));
        QCOMPARE(QFileInfo(server.file(QStringLiteral("10/1234567-pc.exe"))).size(), size);
    }

    // The same operation is sent three times. The first time only the partial file from
    // partialName exists; the second time another process holds the file open for appending. Both
    // fail at once with FileInUse, state 11 alone and nothing stored. The third send, after the
    // writer is killed, succeeds.
    void fileStillBeingWrittenGives32() {
        TestEnv env;
        FtpServerFixture server(serverOptions({"10"}));
        QString error;
        QVERIFY2(server.start(env, &error), qPrintable(error));
        const QString paper = env.root() + QStringLiteral("/1234567.exe");
        FtpChannel channel;
        StateLog log(channel);
        channel.setRemoteHost(QStringLiteral("127.0.0.1"));
        const SendOperation operation = send(paper, QStringLiteral("10\\1234567-pc.exe"));

        // The packer has not renamed its partial file yet.
        QVERIFY(writeTestFile(partialName(paper), "half"));
        channel.execute(operation);
        QVERIFY(waitUntilIdle(channel));
        QCOMPARE(channel.responseCode(), int(RunTimeError::FileInUse));
        QCOMPARE(log.states, QList<int>{11});
        QFile::remove(partialName(paper));

        // Another program still writes the file under its final name.
        QVERIFY(writeTestFile(paper, "growing"));
        QProcess writer;
        // The shell opens the file on descriptor 3 for appending, then execs sleep, which inherits
        // the descriptor. The file therefore stays open for 30 s unless the process is killed.
        writer.start(QStringLiteral("/bin/sh"),
                     {QStringLiteral("-c"), QStringLiteral("exec 3>>\"$1\"; exec sleep 30"),
                      QStringLiteral("sh"), paper});
        QVERIFY(writer.waitForStarted());
        // waitForStarted can return before the shell opens the file, so this polls
        // fileBeingWritten for up to 10 s before sending.
        QTRY_VERIFY_WITH_TIMEOUT(fileBeingWritten(paper), 10000);
        log.states.clear();
        channel.execute(operation);
        QVERIFY(waitUntilIdle(channel));
        QCOMPARE(channel.responseCode(), int(RunTimeError::FileInUse));
        QCOMPARE(log.states, QList<int>{11});
        QVERIFY(!QFileInfo::exists(server.file(QStringLiteral("10/1234567-pc.exe"))));
        writer.kill();
        writer.waitForFinished();

        // Once the writer is gone the same send goes through.
        log.states.clear();
        channel.execute(operation);
        QVERIFY(waitUntilIdle(channel));
        QCOMPARE(log.states, kSuccess);
        QCOMPARE(channel.responseCode(), 0);
        QCOMPARE(readTestFile(server.file(QStringLiteral("10/1234567-pc.exe"))),
                 QByteArray("growing"));
    }
};

QTEST_MAIN(TestFtpChannel)
#include "tst_ftp_channel.moc"
