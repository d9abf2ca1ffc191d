// The commands that need no display run without one: no DISPLAY, no
// WAYLAND_DISPLAY, no QT_QPA_PLATFORM.
#include "admin/invigilator_password.h"
#include "support/test_env.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <lumora/version.h>

using namespace lumora;

namespace {

// exitCode stays -1 when the process fails to start, times out or does not exit normally.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the built client with the given environment and feeds input on standard input. Output is
// decoded with the local 8-bit codec.
Run runClient(const QStringList& args, const QProcessEnvironment& env,
              const QByteArray& input = QByteArray()) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QDir(qEnvironmentVariable("LUMORA_BINARY_DIR")).filePath("src/app/lumora"), args);
    Run r;
    if (!p.waitForStarted())
        return r;
    // The write channel is closed so that a command reading standard input sees end of input
    // instead of waiting for the 60-second kill.
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(60000))
        p.kill();
    // A killed or crashed process reports -1 instead of its meaningless exit code.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

} // namespace

class TestCommandLine : public QObject {
    Q_OBJECT

    test::TestEnv env_;

    // Strips every variable that could give Qt a display platform, so a command that touched the
    // GUI would fail here.
    QProcessEnvironment headless() const {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            e.remove(QString::fromLatin1(name));
        return e;
    }

private Q_SLOTS:
    void withoutDisplay_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("expected"); // a line of standard output
        QTest::newRow("--help") << QStringList{QStringLiteral("--help")}
                                << QStringLiteral("--settings");
        QTest::newRow("-h") << QStringList{QStringLiteral("-h")} << QStringLiteral("--home <DIR>");
        QTest::newRow("--version")
            << QStringList{QStringLiteral("--version")} << QStringLiteral("Lumora " LUMORA_VERSION);
        // %1 is filled with LUMORA_CONFIG later, so the line shows both the value and where it
        // came from.
        QTest::newRow("--settings") << QStringList{QStringLiteral("--settings")}
                                    << QStringLiteral("server/ftp_port = 2121  (%1)");
    }
    void withoutDisplay() {
        QFETCH(QStringList, args);
        QFETCH(QString, expected);
        // The settings are written before each run. The key is set so the test can check that no
        // command prints it.
        env_.setSetting(QStringLiteral("server/ftp_port"), 2121);
        env_.setSetting(QStringLiteral("database/key"), QStringLiteral("topsecret"));
        const Run r = runClient(args, headless());
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        if (expected.contains(QStringLiteral("%1")))
            expected = expected.arg(qEnvironmentVariable("LUMORA_CONFIG"));
        QVERIFY2(r.out.contains(expected), qPrintable(r.out + r.err));
        QVERIFY(!r.out.contains(QStringLiteral("topsecret")));
    }

    void hashPasswordWithoutDisplay() {
        // The trailing newline ends the input line; the checks below show it is not part of the
        // password.
        const Run r = runClient({QStringLiteral("--hash-password")}, headless(), "s3cret pw\n");
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.value(0), QStringLiteral("[admin]"));
        QString line = lines.value(1);
        QVERIFY2(line.startsWith(QStringLiteral("password_hash=\"")), qPrintable(r.out));
        // mid(15) skips the 15 characters of password_hash=" and chopped(1) drops the closing
        // quote.
        const QString hash = line.mid(15).chopped(1);
        QVERIFY(invigilator::isPasswordHash(hash));
        QVERIFY(invigilator::verifyPassword(hash, QStringLiteral("s3cret pw")));
        // Because a prefix fails, the whole line, space included, must have been hashed.
        QVERIFY(!invigilator::verifyPassword(hash, QStringLiteral("s3cret")));
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_command_line.moc"
