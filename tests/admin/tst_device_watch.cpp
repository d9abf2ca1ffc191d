/*
 * Tests how a single device event is judged to be removable storage, how the monitor folds the
 * several nodes of one device into one arrival and one removal, and the watch that, on an arrival,
 * writes a GBK notice, sends it to the exam server and shows a modal warning. Events are built by
 * hand in the kernel's order and injected into a fake monitor. WatchFixture loads the watch
 * directly, and LoggedIn reaches it through the login window. A warning ends on a removal or the
 * admin code. One test, run as root, feeds a real kernel event to the udev monitor.
 */
#include "admin/device_warning.h"
#include "admin/invigilator_password.h"
#include "admin/storage_watch.h"
#include "app/login_window.h"
#include "platform/device_monitor.h"
#include "session/login_flow.h"
#include "shell/main_window.h"
#include "support/checks.h"
#include "support/ftp_server_fixture.h"
#include "support/paper_fixture.h"
#include "support/prompt_driver.h"
#include "support/session_fixture.h"
#include "transfer/ftp_channel.h"
#include "transfer/notice_file.h"

#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QStringEncoder>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <linux/netlink.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace lumora;
using namespace lumora::test;
using Action = DeviceEvent::Action;

namespace {

// ---- device events as the kernel and udev report them ----

const QString UsbPort = QStringLiteral("/sys/devices/pci0000:00/0000:00:14.0/usb1");
// Parent subsystems of a node right on the USB port, nearest first.
const QStringList UsbParents{"usb", "pci"};
// The chain above a disk reached through the USB storage stack, nearest first; the partition puts
// its disk's block level in front of it.
const QStringList ScsiOnUsb{"scsi", "scsi", "scsi", "scsi", "usb", "usb", "usb", "pci"};

// Only action, subsystem, device type, path and properties are set; the physical device, parents
// and removable flag keep DeviceEvent's defaults.
DeviceEvent node(Action action, const char* subsystem, const char* devtype, const QString& syspath,
                 QHash<QString, QString> properties = {}) {
    DeviceEvent e;
    e.action = action;
    e.subsystem = QLatin1String(subsystem);
    e.devtype = QLatin1String(devtype);
    e.syspath = syspath;
    e.properties = std::move(properties);
    return e;
}

// Adds what only arrivals carry in these tests: the physical device the node belongs to, its
// parent subsystems and the removable flag.
DeviceEvent arrival(DeviceEvent e, const QString& physical, const QStringList& parents,
                    bool removable = false) {
    e.physicalDevice = physical;
    e.parentSubsystems = parents;
    e.removable = removable;
    return e;
}

// The nodes a USB stick brings, in the kernel's order, keyed to its device.
QList<DeviceEvent> stickNodes(Action action, const QString& port) {
    // For port 1-2 the device is …/usb1/1-2 and its interface …/usb1/1-2/1-2:1.0, with the disk
    // and partition below that.
    const QString dev = UsbPort + u'/' + port;
    const QString intf = dev + u'/' + port + QStringLiteral(":1.0");
    const QString disk = intf + QStringLiteral("/host6/target6:0:0/6:0:0:0/block/sdb");
    QList<DeviceEvent> nodes{
        node(action, "usb", "usb_device", dev,
             {{"ID_USB_INTERFACES", ":080650:"}, {"TYPE", "0/0/0"}}),
        node(action, "usb", "usb_interface", intf, {{"INTERFACE", "8/6/80"}}),
        node(action, "block", "disk", disk, {{"ID_BUS", "usb"}}),
        node(action, "block", "partition", disk + QStringLiteral("/sdb1"), {{"ID_BUS", "usb"}}),
    };
    // On arrival all four nodes name the same physical device, which lets the monitor fold them
    // into one announcement; only the disk and partition are marked removable.
    if (action == Action::Add) {
        nodes[0] = arrival(nodes[0], dev, {"usb", "usb", "pci"});
        nodes[1] = arrival(nodes[1], dev, {"usb", "usb", "usb", "pci"});
        nodes[2] = arrival(nodes[2], dev, ScsiOnUsb, true);
        nodes[3] = arrival(nodes[3], dev, QStringList{"block"} + ScsiOnUsb, true);
    } else {
        // A removal comes leaf first: partition, disk, interface, device.
        std::reverse(nodes.begin(), nodes.end());
    }
    return nodes;
}

QString stickDevice(const QString& port) {
    return UsbPort + u'/' + port;
}

// Feeds the events to the fake monitor in list order.
void inject(FakeDeviceMonitor& m, const QList<DeviceEvent>& events) {
    for (const DeviceEvent& e : events)
        m.inject(e);
}

// A USB keyboard and a loop device coming and going.
QList<DeviceEvent> ignoredKinds(Action action) {
    const QString kbd = UsbPort + QStringLiteral("/1-4");
    const QString loop = QStringLiteral("/sys/devices/virtual/block/loop3");
    // Only arrivals get a physical device and parents; even then the loop disk gets an empty
    // physical device and no parents.
    const bool add = action == Action::Add;
    auto a = [add](DeviceEvent e, const QString& physical, const QStringList& parents) {
        return add ? arrival(e, physical, parents) : e;
    };
    return {
        a(node(action, "usb", "usb_device", kbd,
               {{"ID_USB_INTERFACES", ":030101:030000:"}, {"TYPE", "0/0/0"}}),
          kbd, UsbParents),
        a(node(action, "usb", "usb_interface", kbd + QStringLiteral("/1-4:1.0"),
               {{"INTERFACE", "3/1/1"}}),
          kbd, UsbParents),
        a(node(action, "block", "disk", loop, {{"DEVNAME", "/dev/loop3"}}), QString(), {}),
    };
}

// ---- the notice ----

QByteArray gbkLines(const QStringList& lines) {
    // Each line is GBK-encoded and ended with CR LF, the byte form the notice file is compared
    // against.
    QStringEncoder gbk("GBK");
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += QByteArray(gbk.encode(line)) + "\r\n";
    return bytes;
}

// A logged-in student's session, the exam server, and a window standing in
// for the main window that the watch lives under.
struct WatchFixture {
    TestEnv env;
    SessionFixture fx;
    FtpServerFixture server{
        FtpServerFixture::Options{{QStringLiteral("0"), QStringLiteral("A1")}, {}, true, false}};
    std::unique_ptr<QWidget> mainWindow = std::make_unique<QWidget>();
    StorageWatch* watch = nullptr;

    explicit WatchFixture(const QString& teachClassNo = QString(),
                          const QString& serverIp = QStringLiteral("127.0.0.1")) {
        QString error;
        // Started before the session values are set and the watch is loaded, so a notice has a
        // server to go to.
        if (!server.start(env, &error))
            qFatal("exam server: %s", qPrintable(error));
        ExamSession& s = fx.session();
        s.StudentNo = QStringLiteral("2301001");
        s.StudentName = QStringLiteral("张伟");
        s.ClassName = QStringLiteral("计科1");
        s.TeachClassNo = teachClassNo;
        s.ServerIP = serverIp;
        s.LocalHostName = QStringLiteral("lab-pc-07");
        s.LocalMAC = QStringLiteral("00-1A-2B-3C-4D-5E");
        // A fixed clock makes the notice's time line and the admin code predictable.
        fx.clock->set(QDateTime(QDate(2026, 6, 1), QTime(10, 23, 45)));
        // The clock code decides, whatever the machine's settings say.
        env.setSetting(QStringLiteral("admin/password_hash"), QString());
        mainWindow->show();
        // Loaded last, once the session holds every value the notice lines read.
        watch = StorageWatch::load(mainWindow.get());
    }
    ~WatchFixture() {
        // Members are destroyed after this body, so a send still running finishes while the server
        // is alive.
        if (watch)
            waitUntilIdle(*watch->noticeChannel);
        // The password prompt is found through the registry and deleted here; when it was never
        // made, find gives null and the delete does nothing.
        delete WindowRegistry::instance().find(QStringLiteral("frmPassinput"));
    }
    // The admin code for the fixture clock's current time, the one the warning's button accepts.
    QString code() const { return LoginPassword(fx.clock->now().time()); }

    FakeDeviceMonitor& devices() const { return *fx.devices; }
    DeviceWarning* warning() const {
        return WindowRegistry::instance().find<DeviceWarning>("FrmUSB");
    }
    // False both when no warning window was ever made and when it is hidden.
    bool warningShown() const { return warning() && warning()->isVisible(); }
    QString noticePath() const { return env.root() + QStringLiteral("/usbwarn"); }
    // The nine notice lines in order; folder is the teaching class, or "0" when there is none, and
    // the time comes from the fixed clock.
    QStringList expectedLines(const QString& folder) const {
        return {QStringLiteral("该机器使用了移动设备！"),
                QStringLiteral("学号：2301001"),
                QStringLiteral("姓名：张伟"),
                QStringLiteral("专业班级：计科1"),
                QStringLiteral("教学班号：") + folder,
                QStringLiteral("时间：") + fx.clock->timeText(),
                QStringLiteral("IP地址：10.1.2.3"),
                QStringLiteral("主机名：lab-pc-07"),
                QStringLiteral("MAC地址：00-1A-2B-3C-4D-5E")};
    }
};

// A student logged in on a paper through the login window, the exam server
// running, the clock at 08:05 (code 805).
struct LoggedIn {
    TestEnv env;
    SessionFixture fx;
    FtpServerFixture server{FtpServerFixture::Options{{QStringLiteral("0")}, {}, true, false}};
    std::unique_ptr<LoginWindow> login;
    QPointer<MainWindow> main;
    QPointer<StorageWatch> watch;

    LoggedIn() {
        if (!server.start(env))
            qFatal("exam server did not start");
        env.setSetting(QStringLiteral("admin/password_hash"), QString());
        fx.clock->set(QDateTime(QDate(2026, 6, 1), QTime(8, 5, 30)));
        buildPaper(env, R"({
  "ExamInfo": {"SeverIp": "127.0.0.1", "DanWei": "信息学院", "CourseName": "计算机基础",
               "CourseStyle": "QiTa", "XueQi": "2025春", "ChangCi": "1", "时长": 90,
               "结束否": "F", "累计时间": 0},
  "StuInfo": [{"学号": "2301009", "姓名": "王芳", "班名": "计科2", "教学班号": ""}],
  "单选题": [{"题干": "q1", "A": "a", "B": "b", "C": "c", "D": "d", "答案": "A"}]
})");
        login = std::make_unique<LoginWindow>(env.programFolder(), false);
        login->show();
        QTest::mouseClick(login->Command1, Qt::LeftButton);
        // After the first click the watch must not exist yet; it comes only with the finished
        // login.
        if (WindowRegistry::instance().find(QStringLiteral("Form1")))
            qFatal("a watch before the login");
        login->txtID->setText(QStringLiteral("2301009"));
        QTest::mouseClick(login->cmdIDok, Qt::LeftButton);
        QTest::mouseClick(login->cmdlog, Qt::LeftButton);
        // The login runs asynchronously; this waits up to 60 s for the flow to finish.
        QTest::qWaitFor([this] { return !login->loginFlow().waiting(); }, 60000);
        // Held as QPointers, so the tests can see the main window and the watch being destroyed.
        main = WindowRegistry::instance().find<MainWindow>(QStringLiteral("frmMain"));
        watch = WindowRegistry::instance().find<StorageWatch>(QStringLiteral("Form1"));
    }
    ~LoggedIn() {
        if (watch)
            waitUntilIdle(*watch->noticeChannel);
        // Deleting the main window takes the watch along; a main window already gone reads as null
        // here.
        delete main;
        delete WindowRegistry::instance().find(QStringLiteral("frmPassinput"));
    }
};

// ---- real kernel events ----

// The kernel's own uevent broadcast, read beside the monitor to tell "the
// kernel said nothing here" from "the monitor missed it".
class RawUevents {
public:
    RawUevents() {
        // Non-blocking, so the reads in saw() never wait.
        fd_ =
            ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_KOBJECT_UEVENT);
        sockaddr_nl addr{};
        addr.nl_family = AF_NETLINK;
        addr.nl_groups = 1;
        // A failed bind closes the socket and leaves fd_ at -1, so ok() reports false and saw() is
        // not relied on.
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~RawUevents() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool ok() const { return fd_ >= 0; }
    // True when a kernel message about `devpath` (below /sys) has come.
    bool saw(const QByteArray& devpath) {
        char buf[8192];
        ssize_t n;
        // Drains every queued message; recv returns -1 once the queue is empty. Uevent messages
        // are NUL-separated KEY=value strings, and matching up to the NUL keeps a message for
        // …/block/sdb1 from counting for …/block/sdb.
        while ((n = ::recv(fd_, buf, sizeof buf, 0)) > 0)
            if (QByteArray(buf, n).contains("DEVPATH=" + devpath + '\0'))
                seen_ = true;
        // seen_ stays set, so a match drained by an earlier call still counts.
        return seen_;
    }

private:
    int fd_ = -1;
    bool seen_ = false;
};

// A block disk to announce again: a loop device (which must be ignored),
// and only on a machine without one a removable disk. Announcing a real
// stick runs its udev rules again (mounting, say) on the tester's machine.
QString deviceToAnnounce(bool* removable) {
    const QDir block(QStringLiteral("/sys/class/block"));
    QString stick;
    for (const QString& name : block.entryList(QDir::Dirs | QDir::System | QDir::NoDotAndDotDot)) {
        // Entries in /sys/class/block are links; the canonical path is the device under
        // /sys/devices.
        const QString path = QFileInfo(block.filePath(name)).canonicalFilePath();
        // Among virtual devices only a loop device is taken, and at once, because announcing it
        // touches no hardware.
        if (path.startsWith(QLatin1String("/sys/devices/virtual/"))) {
            if (name.startsWith(QLatin1String("loop"))) {
                *removable = false;
                return path;
            }
            continue;
        }
        QFile attr(path + QStringLiteral("/removable"));
        // Only the first disk whose removable attribute reads 1 is kept, and it is used only when
        // the whole listing has no loop device.
        if (stick.isEmpty() && attr.open(QIODevice::ReadOnly) && attr.readAll().trimmed() == "1")
            stick = path;
    }
    *removable = !stick.isEmpty();
    return stick;
}

} // namespace

// Qt Test runs each private slot as a test; a _data slot supplies the rows for the slot of the
// same name.
class TestDeviceWatch : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void removableStorage_data() {
        QTest::addColumn<DeviceEvent>("event");
        QTest::addColumn<bool>("storage");
        const QString kbd = UsbPort + QStringLiteral("/1-4");
        // Builds an arrival without a physical device, so each row tests the event on its own.
        auto add = [](const char* subsystem, const char* devtype, const QString& syspath,
                      QHash<QString, QString> props, const QStringList& parents,
                      bool removable = false) {
            return arrival(node(Action::Add, subsystem, devtype, syspath, std::move(props)),
                           QString(), parents, removable);
        };
        const auto stick = stickNodes(Action::Add, QStringLiteral("1-2"));
        // Every node of a stick counts as storage by itself.
        QTest::newRow("stick device (udev)") << stick[0] << true;
        QTest::newRow("stick interface (kernel)") << stick[1] << true;
        QTest::newRow("stick disk") << stick[2] << true;
        QTest::newRow("stick partition") << stick[3] << true;
        QTest::newRow("partition known by udev's bus only")
            << add("block", "partition", "/sys/devices/x/block/sdc/sdc1", {{"ID_BUS", "usb"}}, {})
            << true;
        // A stick's device node without ID_USB_INTERFACES does not count; as the row name says,
        // its interface node is the one that counts.
        QTest::newRow("stick device, kernel only: its interface tells")
            << add("usb", "usb_device", stickDevice("1-3"), {{"TYPE", "0/0/0"}}, UsbParents)
            << false;
        QTest::newRow("camera interface")
            << add("usb", "usb_interface", kbd + ":1.0", {{"INTERFACE", "6/1/1"}}, UsbParents)
            << true;
        QTest::newRow("phone known to libmtp")
            << add("usb", "usb_device", kbd,
                   {{"ID_MTP_DEVICE", "1"}, {"ID_USB_INTERFACES", ":ffff00:"}}, UsbParents)
            << true;
        // Counts only through interfaceName, which is set after the event is built.
        DeviceEvent mtp =
            add("usb", "usb_interface", kbd + ":1.0", {{"INTERFACE", "255/255/0"}}, UsbParents);
        mtp.interfaceName = QStringLiteral("MTP");
        QTest::newRow("phone interface named MTP") << mtp << true;
        QTest::newRow("SD card")
            << add("block", "disk",
                   "/sys/devices/pci0000:00/0000:00:1e.6/mmc_host/mmc0/mmc0:aaaa/block/mmcblk0", {},
                   {"mmc", "mmc_host", "pci"})
            << true;
        QTest::newRow("FireWire disk")
            << add("block", "disk", "/sys/devices/x/fw1/fw1.0/host7/block/sdd", {},
                   {"scsi", "firewire"})
            << true;
        // The removable flag counts even on a disk that is not on USB.
        QTest::newRow("internal disk with removable media")
            << add("block", "disk", "/sys/devices/pci0000:00/ata2/host1/block/sr0", {},
                   {"scsi", "scsi", "pci"}, true)
            << true;
        QTest::newRow("keyboard device") << ignoredKinds(Action::Add)[0] << false;
        QTest::newRow("keyboard interface") << ignoredKinds(Action::Add)[1] << false;
        QTest::newRow("loop device") << ignoredKinds(Action::Add)[2] << false;
        // A loop device stays ignored even when flagged removable.
        QTest::newRow("loop device claiming removable")
            << add("block", "disk", "/sys/devices/virtual/block/loop0", {}, {}, true) << false;
        QTest::newRow("network adapter")
            << add("usb", "usb_device", kbd, {{"ID_USB_INTERFACES", ":020600:0a0000:"}}, UsbParents)
            << false;
        // A disk whose ID_BUS is not usb and whose removable flag is unset is not storage.
        QTest::newRow("internal SATA disk")
            << add("block", "disk", "/sys/devices/pci0000:00/ata1/host0/block/sda",
                   {{"ID_BUS", "ata"}}, {"scsi", "scsi", "pci"})
            << false;
        QTest::newRow("virtio disk")
            << add("block", "disk", "/sys/devices/pci0000:00/0000:00:02.0/virtio1/block/vda", {},
                   {"virtio", "pci"})
            << false;
        // The node sits below a USB keyboard, but its input subsystem keeps it from counting.
        QTest::newRow("input device of a USB keyboard")
            << add("input", "", kbd + ":1.0/input/input9", {}, {"hid", "usb", "usb", "pci"})
            << false;
    }
    void removableStorage() {
        QFETCH(DeviceEvent, event);
        QFETCH(bool, storage);
        QCOMPARE(isRemovableStorage(event), storage);
    }

    // One stick brings several nodes: one arrival, one removal.
    void oneAnnouncementPerDevice() {
        FakeDeviceMonitor m;
        QSignalSpy arrived(&m, &DeviceMonitor::deviceArrived);
        QSignalSpy removed(&m, &DeviceMonitor::deviceRemoved);
        // Two sticks of four nodes each, then the ignored kinds: two arrivals, each carrying the
        // stick's device path.
        inject(m, stickNodes(Action::Add, "1-2"));
        inject(m, stickNodes(Action::Add, "1-3"));
        inject(m, ignoredKinds(Action::Add));
        QCOMPARE(arrived.size(), 2);
        QCOMPARE(arrived[0][0].toString(), stickDevice("1-2"));
        QCOMPARE(arrived[1][0].toString(), stickDevice("1-3"));

        // Removals of things that never arrived announce nothing.
        inject(m, ignoredKinds(Action::Remove));
        // Something that never arrived while watched goes unannounced.
        m.inject(
            node(Action::Remove, "block", "disk", "/sys/devices/x/block/sdz", {{"ID_BUS", "usb"}}));
        const auto leaving = stickNodes(Action::Remove, "1-2");
        // While any node of the stick remains, no removal is announced; the last one, the usb
        // device itself, brings it.
        inject(m, leaving.mid(0, 3));
        QCOMPARE(removed.size(), 0);
        m.inject(leaving[3]);
        QCOMPARE(removed.size(), 1);
        QCOMPARE(removed[0][0].toString(), stickDevice("1-2"));

        // The device itself going takes its nodes along, though an event was lost.
        m.inject(stickNodes(Action::Remove, "1-3").last());
        QCOMPARE(removed.size(), 2);
        QCOMPARE(removed[1][0].toString(), stickDevice("1-3"));
        // Plugged in again: a new arrival.
        inject(m, stickNodes(Action::Add, "1-2"));
        QCOMPARE(arrived.size(), 3);
    }

    // The notice goes to a folder named by the teaching class, or to "0" when the student has
    // none.
    void arrivalWritesSendsAndWarns_data() {
        QTest::addColumn<QString>("teachClassNo");
        QTest::addColumn<QString>("folder");
        QTest::newRow("no teaching class") << QString() << QStringLiteral("0");
        QTest::newRow("teaching class") << QStringLiteral("A1") << QStringLiteral("A1");
    }
    void arrivalWritesSendsAndWarns() {
        QFETCH(QString, teachClassNo);
        QFETCH(QString, folder);
        WatchFixture f(teachClassNo);
        // Loading the watch starts the monitor; the watch window itself stays hidden.
        QVERIFY(f.devices().started);
        QVERIFY(!f.watch->isVisible());
        QCOMPARE(f.watch->windowTitle(), QStringLiteral("USB设备检测"));
        QVERIFY(!f.warningShown());

        inject(f.devices(), stickNodes(Action::Add, "1-2"));
        const QByteArray expected = gbkLines(f.expectedLines(folder));
        // The local notice is already written when inject returns, byte for byte the expected GBK
        // lines.
        QCOMPARE(readTestFile(f.noticePath()), expected);
        QVERIFY(f.warningShown());
        QVERIFY(f.warning()->isModal());
        QCOMPARE(f.warning()->windowTitle(), QStringLiteral("警告"));
        QCOMPARE(f.warning()->Text1->toPlainText(),
                 QStringLiteral("警告：\n考试过程中禁止使用移动存储设备！\n已向服务器报告！\n"
                                "解除本警告需联系管理员。"));
        QCOMPARE(f.warning()->Command1->text(), QStringLiteral("管理员操作"));
        // Above the main window.
        QCOMPARE(f.warning()->parentWidget(), f.mainWindow.get());

        // The send is asynchronous; once the channel is idle, the server holds the same bytes
        // under <folder>/lab-pc-07-USBwarn.txt.
        QVERIFY(waitUntilIdle(*f.watch->noticeChannel));
        QCOMPARE(f.watch->noticeChannel->responseCode(), 0);
        QCOMPARE(readTestFile(f.server.file(folder + QStringLiteral("/lab-pc-07-USBwarn.txt"))),
                 expected);
        // The normal path raises no message box.
        QVERIFY(f.fx.dialogs->boxes.isEmpty());
    }

    void removalClosesWarningWithoutPassword() {
        WatchFixture f;
        inject(f.devices(), stickNodes(Action::Add, "1-2"));
        QVERIFY(f.warningShown());
        // Neither the frame nor Escape ends it.
        QVERIFY(!f.warning()->close());
        QTest::keyClick(f.warning(), Qt::Key_Escape);
        QVERIFY(f.warningShown());

        inject(f.devices(), stickNodes(Action::Remove, "1-2"));
        QVERIFY(!f.warningShown());
        QVERIFY(f.fx.dialogs->boxes.isEmpty());
        // A removal with no warning open does nothing.
        inject(f.devices(), stickNodes(Action::Add, "1-3"));
        inject(f.devices(), stickNodes(Action::Remove, "1-3"));
        // The repeated removal leaves pending at 0 and does not take it below.
        inject(f.devices(), stickNodes(Action::Remove, "1-3"));
        QVERIFY(!f.warningShown());
        QCOMPARE(f.warning()->pending(), 0);
    }

    void ignoredKindsRaiseNothing() {
        WatchFixture f;
        inject(f.devices(), ignoredKinds(Action::Add));
        inject(f.devices(), ignoredKinds(Action::Remove));
        QVERIFY(!f.warningShown());
        // Nothing is written and nothing is sent: neither the local notice nor the server copy
        // exists.
        QVERIFY(!QFile::exists(f.noticePath()));
        QVERIFY(!f.watch->noticeChannel->stillExecuting());
        QVERIFY(!QFile::exists(f.server.file("0/lab-pc-07-USBwarn.txt")));
    }

    // A second arrival while the warning is open: a new notice, sent, and the
    // warning once more; each removal closes one.
    void secondArrivalWhileWarned() {
        WatchFixture f;
        // Records every state the notice channel passes through, for the counts below.
        StateLog log(*f.watch->noticeChannel);
        const QString remote = f.server.file("0/lab-pc-07-USBwarn.txt");
        inject(f.devices(), stickNodes(Action::Add, "1-2"));
        QVERIFY(waitUntilIdle(*f.watch->noticeChannel));
        const QByteArray first = readTestFile(remote);
        QVERIFY(first.contains("10:23"));

        f.fx.clock->set(QDateTime(QDate(2026, 6, 1), QTime(11, 5, 9)));
        inject(f.devices(), stickNodes(Action::Add, "1-3"));
        // Both arrivals stay pending in the one warning.
        QCOMPARE(f.warning()->pending(), 2);
        QVERIFY(waitUntilIdle(*f.watch->noticeChannel));
        // The second notice overwrites the server copy, now stamped 11:05.
        QCOMPARE(readTestFile(remote), gbkLines(f.expectedLines("0")));
        QVERIFY(readTestFile(remote).contains("11:05"));
        // Two notices, two passes through state 12.
        QCOMPARE(log.states.count(12), 2);

        // Removing 1-3 leaves one warning pending, so it stays shown; removing 1-2 closes it.
        inject(f.devices(), stickNodes(Action::Remove, "1-3"));
        QVERIFY(f.warningShown());
        inject(f.devices(), stickNodes(Action::Remove, "1-2"));
        QVERIFY(!f.warningShown());
    }

    // Arrivals faster than the sends: the later notice follows the one on its way.
    void arrivalWhileSending() {
        WatchFixture f;
        StateLog log(*f.watch->noticeChannel);
        inject(f.devices(), stickNodes(Action::Add, "1-2"));
        // The first send is still running when the second arrival comes.
        QVERIFY(f.watch->noticeChannel->stillExecuting());
        f.fx.clock->set(QDateTime(QDate(2026, 6, 1), QTime(11, 5, 9)));
        inject(f.devices(), stickNodes(Action::Add, "1-3"));
        // Waits up to 60 s for both sends, not only the first.
        QVERIFY(QTest::qWaitFor([&] { return log.states.count(12) == 2; }, 60000));
        QVERIFY(waitUntilIdle(*f.watch->noticeChannel));
        // The server keeps the later notice, the one stamped 11:05.
        QCOMPARE(readTestFile(f.server.file("0/lab-pc-07-USBwarn.txt")),
                 gbkLines(f.expectedLines("0")));
        QVERIFY(f.fx.dialogs->boxes.isEmpty());
    }

    void noServerAddressWarnsWithoutSending() {
        // With an empty server address the notice is still written and the warning shown, but no
        // send starts.
        WatchFixture f{QString(), QString()};
        inject(f.devices(), stickNodes(Action::Add, "1-2"));
        QVERIFY(QFile::exists(f.noticePath()));
        QVERIFY(!f.watch->noticeChannel->stillExecuting());
        QVERIFY(f.warningShown());
        QVERIFY(f.fx.dialogs->boxes.isEmpty());
    }

    // The notice cannot be written: said so, and the warning shows all the same.
    void unwritableNoticeStillWarns() {
        WatchFixture f;
        // A plain file stands where a folder is needed; the root setting points below it, so the
        // notice path cannot be created.
        QVERIFY(writeTestFile(f.env.path() + "/plain-file", "x"));
        f.env.setSetting(QStringLiteral("paths/root"), f.env.path() + "/plain-file/root");
        inject(f.devices(), stickNodes(Action::Add, "1-2"));
        QCOMPARE(f.fx.dialogs->boxes.size(), 1);
        // The one message box names the path that failed.
        QVERIFY(f.fx.dialogs->lastText().contains("plain-file"));
        QVERIFY(f.warningShown());
        QVERIFY(!f.watch->noticeChannel->stillExecuting());
    }

    void monitorThatCannotStartIsReported() {
        TestEnv env;
        SessionFixture fx;
        // Replaced before load, so the watch gets a monitor that fails to start with the given
        // error.
        fx.session().makeDeviceMonitor = [&fx] {
            auto m = std::make_unique<FakeDeviceMonitor>();
            m->failure = QStringLiteral("udev_monitor_new_from_netlink: Operation not permitted");
            fx.devices = m.get();
            return std::unique_ptr<DeviceMonitor>(std::move(m));
        };
        QWidget mainWindow;
        StorageWatch::load(&mainWindow);
        QCOMPARE(fx.dialogs->boxes.size(), 1);
        QCOMPARE(fx.dialogs->boxes[0].title, QStringLiteral("提示"));
        // The monitor's own error text reaches the message box.
        QVERIFY(fx.dialogs->lastText().contains("Operation not permitted"));
    }

    // A logged-in student is watched; the watch ends with the main window.
    void loggedInStudentIsWatched() {
        LoggedIn f;
        QVERIFY(f.main && f.main->isVisible());
        QVERIFY(f.watch);
        // The watch takes its values from the login; the student has no teaching class, so the
        // folder is "0".
        QCOMPARE(f.watch->StudentNo, QStringLiteral("2301009"));
        QCOMPARE(f.watch->ClassFolder, QStringLiteral("0"));

        inject(*f.fx.devices, stickNodes(Action::Add, "1-2"));
        QVERIFY(WindowRegistry::instance().find<DeviceWarning>("FrmUSB")->isVisible());
        QVERIFY(waitUntilIdle(*f.watch->noticeChannel));
        QVERIFY(readTestFile(f.server.file("0/lab-pc-07-USBwarn.txt"))
                    .startsWith(gbkLines({QStringLiteral("该机器使用了移动设备！")})));
        inject(*f.fx.devices, stickNodes(Action::Remove, "1-2"));

        // With NoExitPrompt set close() succeeds, and the watch, held by a QPointer, reads null
        // once the main window has gone.
        f.main->NoExitPrompt = true;
        QVERIFY(f.main->close());
        QVERIFY(!f.watch);
    }

    // "管理员操作": the right code closes the warning, a wrong one leaves it
    // and says nothing.
    void warningClosedByPassword() {
        WatchFixture f;
        PromptDriver prompt;
        DeviceWarning* w = nullptr;
        inject(f.devices(), stickNodes(Action::Add, "1-2"));
        inject(f.devices(), stickNodes(Action::Add, "1-3"));
        w = f.warning();
        QCOMPARE(w->pending(), 2);

        // A wrong code and a cancelled prompt leave both warnings pending and raise no message.
        prompt.confirm(QStringLiteral("9999"));
        QTest::mouseClick(w->Command1, Qt::LeftButton);
        prompt.cancel();
        QTest::mouseClick(w->Command1, Qt::LeftButton);
        QCOMPARE(w->pending(), 2);
        QVERIFY(w->isVisible());
        QVERIFY(f.fx.dialogs->boxes.isEmpty());

        // Each confirmation ends one of the warnings shown.
        prompt.confirm(f.code());
        QTest::mouseClick(w->Command1, Qt::LeftButton);
        QCOMPARE(w->pending(), 1);
        QVERIFY(w->isVisible());
        prompt.confirm(f.code());
        QTest::mouseClick(w->Command1, Qt::LeftButton);
        QVERIFY(!w->isVisible());
        // Four prompts in all: the wrong code, the cancel and the two right codes.
        QCOMPARE(prompt.shown(), 4);
        QCOMPARE(prompt.unexpected(), 0);
        QVERIFY(f.fx.dialogs->boxes.isEmpty());
        // The devices leaving afterwards find nothing to close.
        inject(f.devices(), stickNodes(Action::Remove, "1-2"));
        QCOMPARE(w->pending(), 0);
    }

    // menuUSB: the right code frees removable storage, a wrong one nothing.
    void menuUSBWithPassword() {
        LoggedIn f;
        PromptDriver prompt;
        QVERIFY(f.main);
        QVERIFY(f.main->menu_admin->menuAction()->isVisible());
        QCOMPARE(f.main->menu_admin->title(), QStringLiteral("管理员操作"));
        QCOMPARE(f.main->menuUSB->text(), QStringLiteral("解禁U盘"));
        const QString ushow = f.env.programFolder() + QStringLiteral("/dbf/ushow.bat");
        QVERIFY(QFile::exists(ushow));
        // Counted beforehand, so the checks below see only the launches the menu makes.
        const int started = int(f.fx.launcher->hidden.size()); // the login's ustp.bat
        const int boxes = int(f.fx.dialogs->boxes.size());

        // At 08:05 the right code is 805, so 806 is wrong; neither it nor the cancel launches
        // anything.
        prompt.confirm(QStringLiteral("806"));
        f.main->menuUSB->trigger();
        prompt.cancel();
        f.main->menuUSB->trigger();
        QCOMPARE(f.fx.launcher->hidden.size(), started);

        prompt.confirm(QStringLiteral("805"));
        f.main->menuUSB->trigger();
        // The right code launches ushow.bat hidden, and nothing else.
        QCOMPARE(f.fx.launcher->hidden.mid(started), QStringList{ushow});
        QCOMPARE(f.fx.dialogs->boxes.size(), boxes);
        QCOMPARE(prompt.unexpected(), 0);
    }

    // The real monitor receives an event from the kernel: a block disk is
    // announced again (as `udevadm trigger` does) and must be classified.
    void realKernelEvent() {
        if (::geteuid() != 0)
            QSKIP("announcing a device needs root (writing its uevent file)");
        bool removable = false;
        const QString syspath = deviceToAnnounce(&removable);
        if (syspath.isEmpty())
            QSKIP("no block device to announce on this machine");
        UdevDeviceMonitor monitor;
        QString error;
        if (!monitor.start(&error))
            QSKIP(qPrintable("no device events here: " + error));
        RawUevents raw;
        QList<DeviceEvent> seen;
        // Every event received is kept, not only arrivals, so the loop device's event can be
        // checked as well.
        connect(&monitor, &DeviceMonitor::eventReceived,
                [&seen](const DeviceEvent& e) { seen << e; });
        QSignalSpy arrived(&monitor, &DeviceMonitor::deviceArrived);

        QFile uevent(syspath + QStringLiteral("/uevent"));
        // A failure to write is a skip, not a test failure.
        if (!uevent.open(QIODevice::WriteOnly) || uevent.write("add") < 0 || !uevent.flush())
            QSKIP(qPrintable("cannot ask the kernel to announce " + syspath + ": " +
                             uevent.errorString()));
        uevent.close();
        auto received = [&seen, &syspath] {
            return std::any_of(seen.begin(), seen.end(),
                               [&syspath](const DeviceEvent& e) { return e.syspath == syspath; });
        };
        // Guard against a hang only: the event is there within milliseconds.
        if (!QTest::qWaitFor(received, 10000)) {
            // /sys/devices/virtual/block/loop3 becomes /devices/virtual/block/loop3, the form
            // DEVPATH takes.
            const QByteArray devpath = syspath.mid(4).toUtf8(); // without /sys
            // A message the raw socket saw but the monitor did not is a failure; no message at all
            // is a skip.
            if (raw.ok() && raw.saw(devpath))
                QFAIL(qPrintable("the kernel announced " + syspath + " but the monitor (" +
                                 monitor.source() + ") did not pass it on"));
            QSKIP("kernel device events do not reach this machine's network namespace");
        }
        const auto it = std::find_if(seen.begin(), seen.end(), [&syspath](const DeviceEvent& e) {
            return e.syspath == syspath;
        });
        QCOMPARE(it->action, Action::Add);
        QCOMPARE(it->subsystem, QStringLiteral("block"));
        // The removable flag must match the sysfs attribute read while choosing the device.
        QCOMPARE(it->removable, removable);
        if (removable) {
            QCOMPARE(arrived.size(), 1);
        } else {
            // A loop device is received and judged, but never announced as an arrival.
            QVERIFY(it->syspath.startsWith("/sys/devices/virtual/"));
            QCOMPARE(arrived.size(), 0);
        }
    }
};

// Supplies main, which runs every test slot; the moc include below builds the slots' meta-object.
QTEST_MAIN(TestDeviceWatch)
#include "tst_device_watch.moc"
