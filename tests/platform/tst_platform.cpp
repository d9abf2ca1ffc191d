/*
 * Tests the platform layer against fakes built in temporary folders: an opener script for the
 * desktop, dialogs answered by timers, route text and a sysfs-like net folder for the machine
 * identity, errno numbers, layered settings files with owner and mode checks, the private root
 * folder, and the single-instance lock across copies and users. Helpers in the anonymous namespace
 * write route text in the /proc/net/route layout and adapter folders shaped like /sys/class/net.
 * test::TestEnv gives a scratch path, settings and a runtime folder; test::runAsUser runs a lambda
 * as another user.
 */
#include "platform/desktop.h"
#include "platform/dialogs.h"
#include "platform/machine_identity.h"
#include "platform/run_time_error.h"
#include "platform/settings.h"
#include "platform/single_instance.h"
#include "support/other_user.h"
#include "support/test_env.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

using namespace lumora;

namespace {

// Every route text handed to the code starts with this header line, as the kernel's file does.
const QByteArray kHeader =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
// The first line has destination and mask zero, a default route; the second is a subnet route on
// the same interface.
const QByteArray kEthDefault = "enp3s0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
                               "enp3s0\t0001A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n";
const QByteArray kWifiDefault = "wlp2s0\t00000000\t0100000A\t0003\t0\t0\t600\t00000000\t0\t0\t0\n";
const QByteArray kBridgeDefault = "br0\t00000000\t0101A8C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n";
// A VPN's two halves of the address space: 0.0.0.0/1 and 128.0.0.0/1.
const QByteArray kVpnSplit = "tun0\t00000000\t0100080A\t0003\t0\t0\t0\t00000080\t0\t0\t0\n"
                             "tun0\t00000080\t0100080A\t0003\t0\t0\t0\t00000080\t0\t0\t0\n";
// A non-default route on the docker bridge, put first in one row to show it is skipped.
const QByteArray kDocker = "docker0\t000011AC\t00000000\t0001\t0\t0\t0\t0000FFFF\t0\t0\t0\n";
const QString kEthMac = QStringLiteral("00-1A-2B-3C-4D-5E");
const QString kWifiMac = QStringLiteral("A4-C3-F0-11-22-33");

// Fails on a short write as well as on a failed open, so callers can check it.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// One interface folder as the kernel shows it: a device behind physical
// adapters, a bridge folder, tun flags, the loopback type.
bool makeAdapter(const QString& net, const QString& name) {
    const QString base = net + u'/' + name + u'/';
    if (!QDir().mkpath(base))
        return false;
    // Loopback and tun keep the all-zero address; bridges and virtual adapters get their own
    // below.
    QByteArray address = "00:00:00:00:00:00";
    QByteArray type = "1";
    // Only these two get a device subfolder, and their addresses match kEthMac and kWifiMac in
    // upper case with dashes.
    if (name == QLatin1String("enp3s0") || name == QLatin1String("wlp2s0")) {
        if (!QDir().mkpath(base + QStringLiteral("device")))
            return false;
        address = name == QLatin1String("enp3s0") ? "00:1a:2b:3c:4d:5e" : "a4:c3:f0:11:22:33";
    } else if (name.startsWith(QLatin1String("br")) || name.startsWith(QLatin1String("docker"))) {
        address = "02:42:ac:11:00:01";
        if (!QDir().mkpath(base + QStringLiteral("bridge")))
            return false;
    } else if (name.startsWith(QLatin1String("tun"))) {
        // tun gets a tun_flags file and its own type instead of 1.
        type = "65534";
        if (!writeFile(base + QStringLiteral("tun_flags"), "0x1002\n"))
            return false;
    } else if (name == QLatin1String("lo")) {
        type = "772";
    } else {
        // Any other name, such as virbr0-nic, has type 1 and an address but no device folder.
        address = "52:54:00:12:34:56"; // a virtual adapter: no device behind it
    }
    // Both files end in a newline, as sysfs files do.
    return writeFile(base + QStringLiteral("address"), address + '\n') &&
           writeFile(base + QStringLiteral("type"), type + '\n');
}

// A folder like /run/lock: every user may create files, only the owner remove them.
QString sharedLockFolder(const test::TestEnv& env) {
    const QString folder = env.path() + QStringLiteral("/run-lock");
    QDir().mkpath(folder);
    ::chmod(QFile::encodeName(folder).constData(), 01777);
    return folder;
}

// Starts a copy as `user`: 0 admitted, 1 refused.
int copyAsUser(const passwd& user, const QString& shared, const QString& runtime) {
    // The lambda's 0 or 1 is what copyAsUser returns.
    return test::runAsUser(user,
                           [&] { return SingleInstance(shared, runtime).acquired() ? 0 : 1; });
}

} // namespace

class TestPlatform : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The desktop's open is judged by the opener's exit status: xdg-open
    // exits 3 or 4 when nothing can open the path, and an opener that stays
    // (an application run in the foreground) has opened it. The opener gets
    // the path as one argument, blanks and all.
    void desktopOpen_data() {
        QTest::addColumn<QByteArray>("script"); // empty: no opener at all
        QTest::addColumn<bool>("opened");
        // $0 is the script's own path, so the opener writes its first argument to "<opener>.arg"
        // for the test to compare with the path.
        QTest::newRow("opened") << QByteArray("printf %s \"$1\" > \"$0.arg\"; exit 0") << true;
        QTest::newRow("no application for the type") << QByteArray("exit 3") << false;
        QTest::newRow("the action failed") << QByteArray("exit 4") << false;
        // The opener dies by a signal instead of exiting, which must count as failure.
        QTest::newRow("killed") << QByteArray("kill -9 $$") << false;
        QTest::newRow("application still open")
            << QByteArray("printf %s \"$1\" > \"$0.arg\"; exec sleep 30") << true;
        // No script is written, so the opener path does not exist.
        QTest::newRow("no opener installed") << QByteArray() << false;
    }
    void desktopOpen() {
        QFETCH(QByteArray, script);
        QFETCH(bool, opened);
        QTemporaryDir dir;
        const QString opener = dir.filePath(QStringLiteral("opener"));
        if (!script.isEmpty()) {
            QVERIFY(writeFile(opener, "#!/bin/sh\n" + script + "\n"));
            QVERIFY(QFile::setPermissions(opener, QFile::ReadOwner | QFile::ExeOwner));
        }
        // A blank and non-ASCII characters in the name check that the path reaches the opener as
        // one unchanged argument.
        const QString path = dir.filePath(QStringLiteral("素材 文件夹"));
        // An opener that ends is waited for as long as a loaded machine may
        // need; only the one that stays is cut short.
        const bool stays = script.contains("exec sleep");
        bool failed = false;
        // The second argument is the wait in milliseconds: 1.5 s for the opener that stays, 60 s
        // otherwise. The lambda only records a failure, so opened means it never ran.
        SystemDesktop(opener, stays ? 1500 : 60000).open(path, [&failed] { failed = true; });
        // The answer comes later, when the opener ends; one that outlives the
        // wait holds its application and ends as it likes.
        const auto openers = [] { return QCoreApplication::instance()->findChildren<QProcess*>(); };
        if (stays) {
            // Waits past the 1.5 s limit, so the open has been judged, before killing the openers
            // still left.
            QTest::qWait(2000);
            for (QProcess* p : openers())
                p->kill();
        }
        // Waits until every opener process is gone, so the answer has been given before it is
        // checked.
        QTRY_VERIFY_WITH_TIMEOUT(openers().isEmpty(), 60000);
        QCOMPARE(!failed, opened);
        if (script.contains("$0.arg")) {
            QFile arg(opener + QStringLiteral(".arg"));
            QVERIFY(arg.open(QIODevice::ReadOnly));
            QCOMPARE(QString::fromUtf8(arg.readAll()), path);
        }
    }

    // Dismissed, an open box answers as cancelled and an open file dialog
    // as if nothing was chosen; one left alone would be answered after 10 s.
    void dismissedDialogsAnswerCancelled() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("chosen.txt"));
        QVERIFY(writeFile(file, "x"));
        QtDialogs dialogs;
        // The fallback answers the opposite of what the test expects, choosing the file or
        // clicking Ok, so a dismissAll that did nothing fails the comparison instead of hanging.
        const auto answerIfStillOpen = [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* files = qobject_cast<QFileDialog*>(w); files && files->isVisible()) {
                    files->selectFile(file);
                    QMetaObject::invokeMethod(files, "accept");
                } else if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                    box->button(QMessageBox::Ok)->click();
                }
            }
        };
        // The timers fire inside the dialog's own event loop while openFile waits for an answer.
        QTimer::singleShot(50, [&] { dialogs.dismissAll(); });
        QTimer::singleShot(10000, answerIfStillOpen);
        QCOMPARE(dialogs.openFile(QStringLiteral("t"), dir.path(), QStringLiteral("*.txt")),
                 QString());
        // Each singleShot fires once, so the message box needs a fresh pair of timers.
        QTimer::singleShot(50, [&] { dialogs.dismissAll(); });
        QTimer::singleShot(10000, answerIfStillOpen);
        QCOMPARE(dialogs.message(QStringLiteral("m"), Dialogs::Buttons::OkCancel,
                                 Dialogs::Icon::None, QString()),
                 Dialogs::Answer::Cancel);
    }

    // By these rows, formatMac writes upper-case hex pairs joined by dashes and fills missing
    // bytes with 00 up to six.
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

    void defaultRoute_data() {
        QTest::addColumn<QByteArray>("routes");
        QTest::addColumn<QString>("iface");
        QTest::newRow("one default") << QByteArray(kDocker + kEthDefault) << "enp3s0";
        // Together the two halves cover all addresses, yet neither is a default route, so the
        // ethernet default wins.
        QTest::newRow("vpn split routes are not default")
            << QByteArray(kVpnSplit + kEthDefault) << "enp3s0";
        QTest::newRow("vpn split routes only") << kVpnSplit << QString();
        // The wifi default has metric 600 and the ethernet one 100; the lower metric wins.
        QTest::newRow("lowest metric") << QByteArray(kWifiDefault + kEthDefault) << "enp3s0";
        // This line differs from the first line of kEthDefault in its flags field, and such a
        // route gives no interface.
        QTest::newRow("route down") << QByteArray("enp3s0\t00000000\t0101A8C0\t0002\t0\t0"
                                                  "\t100\t00000000\n")
                                    << QString();
        QTest::newRow("no routes") << QByteArray() << QString();
    }
    void defaultRoute() {
        QFETCH(QByteArray, routes);
        QFETCH(QString, iface);
        // The function takes the route text itself, not a path.
        QCOMPARE(defaultRouteInterface(kHeader + routes), iface);
    }

    // The MAC address comes from the machine's physical adapter, whatever
    // the routes and links: a fake /sys/class/net and /proc/net/route.
    void machineIdentity_data() {
        QTest::addColumn<QStringList>("adapters");
        QTest::addColumn<QByteArray>("routes");
        QTest::addColumn<QString>("mac");
        // Loopback, two physical adapters, a tun device, a docker bridge and a virtual adapter
        // without a device folder.
        const QStringList lab{"lo", "enp3s0", "wlp2s0", "tun0", "docker0", "virbr0-nic"};
        QTest::newRow("cable in") << lab << kEthDefault << kEthMac;
        // With no routes the physical adapter first by name wins: enp3s0 sorts before wlp2s0.
        QTest::newRow("cable out: first physical by name") << lab << QByteArray() << kEthMac;
        QTest::newRow("vpn split route on tun0")
            << lab << QByteArray(kVpnSplit + kEthDefault) << kEthMac;
        // Default routes only on tun0 do not move the choice off the ethernet adapter.
        QTest::newRow("vpn only") << lab << kVpnSplit << kEthMac;
        // A default route on a physical adapter picks that adapter, here the wifi one.
        QTest::newRow("default route on the wifi adapter") << lab << kWifiDefault << kWifiMac;
        // A default route on a bridge does not give the bridge's address; the physical adapter
        // first by name is used.
        QTest::newRow("bridge carries the default route")
            << QStringList{"lo", "br0", "enp3s0"} << QByteArray(kBridgeDefault) << kEthMac;
        // The list order does not matter: wlp2s0 is the only physical adapter.
        QTest::newRow("bridge, the adapter named later")
            << QStringList{"br0", "wlp2s0", "lo"} << QByteArray(kBridgeDefault) << kWifiMac;
        // Without any physical adapter the result is six zero bytes, as formatMac gives for no
        // bytes.
        QTest::newRow("no physical adapter")
            << QStringList{"lo", "tun0", "br0"} << QByteArray(kBridgeDefault)
            << QStringLiteral("00-00-00-00-00-00");
    }
    void machineIdentity() {
        QFETCH(QStringList, adapters);
        QFETCH(QByteArray, routes);
        QFETCH(QString, mac);
        QTemporaryDir dir;
        const QString net = dir.filePath(QStringLiteral("net"));
        for (const QString& name : adapters)
            QVERIFY(makeAdapter(net, name));
        const QString route = dir.filePath(QStringLiteral("route"));
        QVERIFY(writeFile(route, kHeader + routes));
        const SystemMachineIdentity identity(NetworkSources{net, route, false});
        QCOMPARE(identity.macAddress(), mac);
    }

    void errnoNumbers_data() {
        QTest::addColumn<int>("err");
        QTest::addColumn<int>("number");
        // Several errno values share a number: EACCES, EPERM and EROFS all give 70.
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
        // The description begins with the path and a colon.
        QVERIFY(e.description().startsWith(QStringLiteral("/x/y: ")));
    }

    void settingsLayering() {
        test::TestEnv env;
        // With nothing set, the built-in defaults apply.
        QCOMPARE(settings::ftpPort(), 21);
        QCOMPARE(settings::databaseKey(), QByteArray("qvn4718"));
        env.setSetting(QStringLiteral("server/ftp_port"), 2121);
        env.setSetting(QStringLiteral("database/key"), QStringLiteral("other"));
        QCOMPARE(settings::ftpPort(), 2121);
        QCOMPARE(settings::databaseKey(), QByteArray("other"));
        // A value that does not read as a number falls back to the default port 21, not to the
        // previous setting.
        env.setSetting(QStringLiteral("server/ftp_port"), QStringLiteral("nonsense"));
        QCOMPARE(settings::ftpPort(), 21);
    }

    // Which file a key comes from. A system file counts only when it and its
    // folder belong to the trusted owner and are writable by nobody else.
    void settingsPrecedence_data() {
        QTest::addColumn<QByteArray>("system"); // empty: no system file
        QTest::addColumn<int>("systemMode");
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<bool>("trustedOwner");
        QTest::addColumn<QByteArray>("user");
        QTest::addColumn<QByteArray>("extra"); // LUMORA_CONFIG
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("origin"); // system, user, extra or empty
        QTest::addColumn<QString>("problem");

        // Each file sets the port to its own value, so the value shows which file won; other sets
        // only a different key.
        const QByteArray sys = "[server]\nftp_port=2100\n";
        const QByteArray user = "[server]\nftp_port=2200\n";
        const QByteArray extra = "[server]\nftp_port=2300\n";
        const QByteArray other = "[server]\nname_encoding=UTF-8\n";
        const QString none;
        QTest::newRow("no file") << QByteArray() << 0644 << 0755 << true << QByteArray()
                                 << QByteArray() << none << none << none;
        QTest::newRow("system only")
            << sys << 0644 << 0755 << true << QByteArray() << QByteArray() << "2100"
            << "system" << none;
        QTest::newRow("user only")
            << QByteArray() << 0644 << 0755 << true << user << QByteArray() << "2200"
            << "user" << none;
        // The system file wins over every other file; LUMORA_CONFIG wins over the user file.
        QTest::newRow("system wins over user")
            << sys << 0644 << 0755 << true << user << QByteArray() << "2100"
            << "system" << none;
        QTest::newRow("system wins over LUMORA_CONFIG")
            << sys << 0644 << 0755 << true << user << extra << "2100"
            << "system" << none;
        // A key the system file leaves unset is taken from the next file that has it.
        QTest::newRow("user fills a key system leaves unset")
            << other << 0644 << 0755 << true << user << QByteArray() << "2200"
            << "user" << none;
        QTest::newRow("LUMORA_CONFIG over user")
            << other << 0644 << 0755 << true << user << extra << "2300"
            << "extra" << none;
        // A system file writable by group or others is ignored and a message is reported; the
        // value comes from the next file.
        QTest::newRow("system writable by others")
            << sys << 0646 << 0755 << true << user << QByteArray() << "2200"
            << "user"
            << QStringLiteral("可被组或其他用户写入。请监考老师以 root 身份修正（chown "
                              "root:root，chmod 644）");
        QTest::newRow("system writable by group")
            << sys << 0664 << 0755 << true << user << QByteArray() << "2200"
            << "user"
            << QStringLiteral("可被组或其他用户写入。请监考老师以 root 身份修正（chown "
                              "root:root，chmod 644）");
        QTest::newRow("system folder writable by others")
            << sys << 0644 << 0777 << true << user << QByteArray() << "2200"
            << "user"
            << QStringLiteral("所在文件夹可被组或其他用户写入。请监考老师以 root 身份修正（chown "
                              "root:root，chmod 755）");
        // With the system file under another owner and no user file, LUMORA_CONFIG supplies the
        // port.
        QTest::newRow("system not owned by root")
            << sys << 0644 << 0755 << false << QByteArray() << extra << "2300"
            << "extra"
            << QStringLiteral(
                   "不属于 root。请监考老师以 root 身份修正（chown root:root，chmod 644）");
    }
    void settingsPrecedence() {
        QFETCH(QByteArray, system);
        QFETCH(int, systemMode);
        QFETCH(int, folderMode);
        QFETCH(bool, trustedOwner);
        QFETCH(QByteArray, user);
        QFETCH(QByteArray, extra);
        QFETCH(QString, port);
        QFETCH(QString, origin);
        QFETCH(QString, problem);

        QTemporaryDir dir;
        // The system file sits in its own etc folder so that folder's mode can be set per row.
        QHash<QString, QString> files{{QStringLiteral("system"), dir.filePath("etc/lumora.conf")},
                                      {QStringLiteral("user"), dir.filePath("user.conf")},
                                      {QStringLiteral("extra"), dir.filePath("extra.conf")}};
        QVERIFY(QDir().mkpath(dir.filePath("etc")));
        if (!system.isEmpty())
            QVERIFY(writeFile(files[QStringLiteral("system")], system));
        if (!user.isEmpty())
            QVERIFY(writeFile(files[QStringLiteral("user")], user));
        if (!extra.isEmpty())
            QVERIFY(writeFile(files[QStringLiteral("extra")], extra));
        // Whatever the umask, the modes are the row's.
        QCOMPARE(::chmod(QFile::encodeName(files[QStringLiteral("system")]).constData(),
                         mode_t(systemMode)) == 0,
                 !system.isEmpty());
        // The etc folder gets the row's mode after its file has been written.
        QCOMPARE(::chmod(QFile::encodeName(dir.filePath("etc")).constData(), mode_t(folderMode)),
                 0);
        // Tests need not run as root: the owner trusted is this user, or another.
        const uid_t owner = trustedOwner ? ::getuid() : ::getuid() + 1;

        // Later files in the list win over earlier ones, extra over user; the last argument is the
        // uid the system file must belong to.
        const settings::Layers layers(
            files[QStringLiteral("system")],
            {files[QStringLiteral("user")], files[QStringLiteral("extra")]}, owner);
        const QString key = QStringLiteral("server/ftp_port");
        QCOMPARE(layers.value(key).toString(), port);
        // The origin is the path of the file that supplied the key, and empty when no file did.
        QCOMPARE(layers.origin(key), origin.isEmpty() ? QString() : files[origin]);
        if (problem.isEmpty()) {
            QVERIFY2(layers.systemProblem().isEmpty(), qPrintable(layers.systemProblem()));
        } else {
            QVERIFY2(layers.systemProblem().contains(problem), qPrintable(layers.systemProblem()));
            // The message must also name the system file's path.
            QVERIFY(layers.systemProblem().contains(files[QStringLiteral("system")]));
        }
    }

    // `lumora --settings`: every known key with its value and file; secrets
    // only as "set".
    void settingsDescription() {
        QTemporaryDir dir;
        QVERIFY(QDir().mkpath(dir.filePath("etc")));
        QVERIFY(::chmod(QFile::encodeName(dir.filePath("etc")).constData(), 0755) == 0);
        const QString system = dir.filePath("etc/lumora.conf");
        const QString user = dir.filePath("user.conf");
        const QByteArray hash = "$argon2id$v=19$m=65536,t=2,p=1$c2FsdHNhbHQ$aGFzaGhhc2g";
        // The system file quotes its value; only whether it is set may be shown.
        QVERIFY(writeFile(system, "[admin]\npassword_hash=\"" + hash + "\"\n"));
        QVERIFY(::chmod(QFile::encodeName(system).constData(), 0644) == 0);
        // The user file holds two secrets, a port, a commented-out key and an unknown key in
        // [misc].
        QVERIFY(writeFile(user, "[admin]\npassword_hash=mine\n[database]\nkey=secretkey\n"
                                "[server]\nftp_port=2121\n#name_encoding=UTF-8\n[misc]\ntypo=1\n"));
        const settings::Layers layers(system, {user}, ::getuid());
        const QStringList lines = settings::describe(layers);
        const QString all = lines.join(u'\n');
        // No secret value may appear anywhere in the output, from the system file or the user
        // file.
        QVERIFY2(!all.contains(QStringLiteral("argon2")) && !all.contains(QStringLiteral("mine")) &&
                     !all.contains(QStringLiteral("secretkey")),
                 qPrintable(all));
        // The system file's hash wins over the user's, and each line names its file after two
        // blanks in parentheses.
        QVERIFY2(lines.contains(QStringLiteral("admin/password_hash = set  (%1)").arg(system)),
                 qPrintable(all));
        QVERIFY2(lines.contains(QStringLiteral("database/key = set  (%1)").arg(user)),
                 qPrintable(all));
        QVERIFY2(lines.contains(QStringLiteral("server/ftp_port = 2121  (%1)").arg(user)),
                 qPrintable(all));
        // Keys set in no file show their default with "(default)".
        QVERIFY2(lines.contains(QStringLiteral("transfer/timeout_s = 30  (default)")),
                 qPrintable(all));
        // An unknown key is still listed, with its value shown only as set.
        QVERIFY2(lines.contains(QStringLiteral("misc/typo = set  (%1)").arg(user)),
                 qPrintable(all));
        // A key commented out is no key.
        QVERIFY2(lines.contains(QStringLiteral("server/name_encoding = GBK  (default)")),
                 qPrintable(all));
        // No commented line leaks into the output.
        QVERIFY2(!all.contains(QStringLiteral("#")), qPrintable(all));
    }

    void rootFolderIsPrivate() {
        test::TestEnv env;
        // The configured folder and its parent do not exist yet; rootFolder must create them.
        const QString root = env.path() + QStringLiteral("/fresh/root");
        env.setSetting(QStringLiteral("paths/root"), root);
        QCOMPARE(rootFolder(), root);
        const QFileInfo info(root);
        QVERIFY(info.isDir());
        // Group read, other read and other write must all be off.
        QCOMPARE(info.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther),
                 QFile::Permissions());
    }

    // A second copy is refused while the first holds the lock, and admitted
    // once the first is gone; the lock file is readable by every user.
    void singleInstance() {
        test::TestEnv env;
        const QString shared = sharedLockFolder(env);
        // Held in a unique_ptr so the first copy can be destroyed mid-test, which must free the
        // lock.
        auto first = std::make_unique<SingleInstance>(shared);
        QVERIFY(first->acquired());
        // The lock file is lumora.lock in the shared folder.
        QCOMPARE(first->lockPath(), shared + QStringLiteral("/lumora.lock"));
        QVERIFY(QFileInfo(first->lockPath()).permissions() & QFile::ReadOther);
        // A second copy is refused even inside the same process.
        QVERIFY(!SingleInstance(shared).acquired());
        first.reset();
        // Once the first copy is destroyed, a new one is admitted.
        QVERIFY(SingleInstance(shared).acquired());
    }

    // Without the shared folder the runtime folder holds the lock.
    void singleInstanceFallback() {
        test::TestEnv env;
        const QString missing = env.path() + QStringLiteral("/no-such-folder");
        const SingleInstance first(missing);
        QVERIFY(first.acquired());
        // When the shared folder is missing, the lock file goes into the runtime folder from
        // TestEnv.
        QCOMPARE(first.lockPath(), env.runtime() + QStringLiteral("/lumora.lock"));
        QVERIFY(!SingleInstance(missing).acquired());
    }

    // Another user's copy is refused; and a lock file another user left
    // unreadable does not block a start. Needs two users: run as root, the
    // child switches to nobody.
    void singleInstanceAcrossUsers() {
        const passwd* nobody = test::otherUser();
        // otherUser gives null when no other user is available, and the test is skipped.
        if (!nobody)
            QSKIP("needs root and the user nobody to start a copy as another user");
        test::TestEnv env;
        // Others may enter and read the scratch folder, so nobody can reach the shared folder and
        // its own runtime folder below it.
        QVERIFY(QFile::setPermissions(env.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                      QFile::ExeOwner | QFile::ReadOther |
                                                      QFile::ExeOther));
        const QString shared = sharedLockFolder(env);
        // nobody's own runtime folder, for the fallback.
        const QString runtime = env.path() + QStringLiteral("/nobody-run");
        QVERIFY(QDir().mkpath(runtime));
        // The runtime folder must belong to nobody for its fallback lock.
        QCOMPARE(::chown(QFile::encodeName(runtime).constData(), nobody->pw_uid, nobody->pw_gid),
                 0);

        {
            // Held only to the end of this block; its destruction frees the lock before the next
            // copy.
            const SingleInstance mine(shared);
            QVERIFY(mine.acquired());
            QCOMPARE(copyAsUser(*nobody, shared, runtime), 1); // refused
        }
        QCOMPARE(copyAsUser(*nobody, shared, runtime), 0); // admitted once the first is gone

        // Pre-empted by a file nobody may read: the runtime folder is used.
        const QString lock = shared + QStringLiteral("/lumora.lock");
        // The lock file is now readable only by its owner, so nobody cannot open it, yet must
        // still be admitted, with a lock in its runtime folder.
        QVERIFY(QFile::setPermissions(lock, QFile::ReadOwner | QFile::WriteOwner));
        QCOMPARE(copyAsUser(*nobody, shared, runtime), 0);
        QVERIFY(QFileInfo::exists(runtime + QStringLiteral("/lumora.lock")));
    }
};

QTEST_MAIN(TestPlatform)
#include "tst_platform.moc"
