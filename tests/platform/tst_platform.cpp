#include "platform/machine_identity.h"
#include "platform/run_time_error.h"
#include "platform/settings.h"
#include "platform/single_instance.h"
#include "support/test_env.h"

#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <cerrno>

using namespace lumora;

class TestPlatform : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void macFormatting_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("mixed") << QByteArray("\x00\x0a\xab\x05\xff\x10", 6)
                               << QStringLiteral("00-0A-AB-05-FF-10");
        QTest::newRow("none") << QByteArray() << QStringLiteral("00-00-00-00-00-00");
        QTest::newRow("short") << QByteArray("\x01\x02", 2) << QStringLiteral("01-02-00-00-00-00");
    }
    void macFormatting() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(formatMac(bytes), text);
    }

    void defaultRoute() {
        const QByteArray table = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\n"
                                 "docker0\t0000FEA9\t00000000\t0001\t0\t0\t0\t0000FFFF\n"
                                 "enp3s0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\n";
        QCOMPARE(defaultRouteInterface(table), QStringLiteral("enp3s0"));
        QCOMPARE(defaultRouteInterface("Iface\tDestination\n"), QString());
    }

    void errnoNumbers_data() {
        QTest::addColumn<int>("err");
        QTest::addColumn<int>("number");
        QTest::newRow("ENOENT") << ENOENT << 53;
        QTest::newRow("EACCES") << EACCES << 70;
        QTest::newRow("EPERM") << EPERM << 70;
        QTest::newRow("EROFS") << EROFS << 70;
        QTest::newRow("EIO") << EIO << 57;
        QTest::newRow("ENOSPC") << ENOSPC << 61;
    }
    void errnoNumbers() {
        QFETCH(int, err);
        QFETCH(int, number);
        QCOMPARE(numberForErrno(err), number);
        const RunTimeError e = errnoError(err, QStringLiteral("/x/y"));
        QCOMPARE(e.number(), number);
        QVERIFY(e.description().startsWith(QStringLiteral("/x/y: ")));
    }

    void settingsLayering() {
        test::TestEnv env;
        QCOMPARE(settings::ftpPort(), 21);
        QCOMPARE(settings::databaseKey(), QByteArray("qvn4718"));
        env.setSetting(QStringLiteral("server/ftp_port"), 2121);
        env.setSetting(QStringLiteral("database/key"), QStringLiteral("other"));
        QCOMPARE(settings::ftpPort(), 2121);
        QCOMPARE(settings::databaseKey(), QByteArray("other"));
        env.setSetting(QStringLiteral("server/ftp_port"), QStringLiteral("nonsense"));
        QCOMPARE(settings::ftpPort(), 21);
    }

    void rootFolderIsPrivate() {
        test::TestEnv env;
        const QString root = env.path() + QStringLiteral("/fresh/root");
        env.setSetting(QStringLiteral("paths/root"), root);
        QCOMPARE(rootFolder(), root);
        const QFileInfo info(root);
        QVERIFY(info.isDir());
        QCOMPARE(info.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther),
                 QFile::Permissions());
    }

    // A second copy is refused while the first holds the lock, and admitted
    // once the first is gone.
    void singleInstance() {
        test::TestEnv env;
        auto first = std::make_unique<SingleInstance>(QStringLiteral("t"));
        QVERIFY(first->acquired());
        QVERIFY(!SingleInstance(QStringLiteral("t")).acquired());
        first.reset();
        QVERIFY(SingleInstance(QStringLiteral("t")).acquired());
    }
};

QTEST_MAIN(TestPlatform)
#include "tst_platform.moc"
