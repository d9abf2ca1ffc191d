/*
 * Sorts device events into removable storage or not, and keeps a map from each physical device to
 * the node paths seen for it. deviceArrived fires on the first node of a device, and deviceRemoved
 * fires when the device or its last node goes. UdevDeviceMonitor opens a udev or kernel netlink
 * monitor filtered to block and usb. A socket notifier then calls readEvents(), which turns each
 * udev device into a DeviceEvent with eventOf() and passes it to process().
 */
#include "device_monitor.h"

#include <QFile>
#include <QSocketNotifier>

#include <libudev.h>

#include <cerrno>
#include <cstring>

namespace lumora {

namespace {

// A block device with any of these subsystems among its parents counts as plugged in.
const QStringList kRemovableBuses{QStringLiteral("usb"), QStringLiteral("mmc"),
                                  QStringLiteral("firewire"), QStringLiteral("ieee1394")};

// USB classes of storage: 6 still image (cameras, PTP/MTP phones), 8 mass storage.
bool storageClass(int usbClass) {
    return usbClass == 6 || usbClass == 8;
}

// udev's ":080650:030101:" (two hex digits of class, subclass, protocol each).
bool interfacesHoldStorage(const QString& idUsbInterfaces) {
    // ":080650:030101:" splits into "080650" and "030101". The first two hex digits of the first
    // entry give 0x08, which is mass storage, so the result is true.
    for (const QString& entry : idUsbInterfaces.split(u':', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int usbClass = entry.left(2).toInt(&ok, 16);
        if (ok && storageClass(usbClass))
            return true;
    }
    return false;
}

// The kernel's "8/6/80" (decimal class/subclass/protocol).
bool classTripleIsStorage(const QString& triple) {
    bool ok = false;
    // "8/6/80" gives 8 from its first section.
    const int usbClass = triple.section(u'/', 0, 0).toInt(&ok);
    return ok && storageClass(usbClass);
}

bool isUsbStorage(const DeviceEvent& e) {
    const auto prop = [&e](const char* key) { return e.properties.value(QLatin1String(key)); };
    // An MTP flag, or any media-player property at all, counts as storage whatever the devtype.
    if (prop("ID_MTP_DEVICE") == QLatin1String("1") || prop("ID_MEDIA_PLAYER").size() > 0)
        return true;
    if (e.devtype == QLatin1String("usb_device"))
        return interfacesHoldStorage(prop("ID_USB_INTERFACES")) ||
               classTripleIsStorage(prop("TYPE"));
    if (e.devtype == QLatin1String("usb_interface"))
        return classTripleIsStorage(prop("INTERFACE")) ||
               e.interfaceName.contains(QLatin1String("MTP"));
    return false;
}

bool isRemovableBlock(const DeviceEvent& e) {
    // Only disks and partitions are judged; other block nodes never count.
    if (e.devtype != QLatin1String("disk") && e.devtype != QLatin1String("partition"))
        return false;
    // Loop, RAM, zram, device-mapper and RAID nodes: made by software, not plugged in.
    if (e.syspath.startsWith(QLatin1String("/sys/devices/virtual/")))
        return false;
    // `removable` is filled in only for arrivals, from the disk's sysfs attribute.
    if (e.removable)
        return true;
    // This udev property is missing when events come straight from the kernel, and the parent
    // subsystems then decide.
    const QString bus = e.properties.value(QStringLiteral("ID_BUS"));
    if (bus == QLatin1String("usb") || bus == QLatin1String("ieee1394"))
        return true;
    for (const QString& s : e.parentSubsystems)
        if (kRemovableBuses.contains(s))
            return true;
    return false;
}

} // namespace

bool isRemovableStorage(const DeviceEvent& event) {
    // Subsystems other than block and usb never count as storage.
    if (event.subsystem == QLatin1String("block"))
        return isRemovableBlock(event);
    if (event.subsystem == QLatin1String("usb"))
        return isUsbStorage(event);
    return false;
}

DeviceMonitor::~DeviceMonitor() = default;

void DeviceMonitor::process(const DeviceEvent& event) {
    // Every event goes out on the raw signal first, before it is filtered.
    Q_EMIT eventReceived(event);
    if (event.action == DeviceEvent::Action::Add) {
        if (!isRemovableStorage(event))
            return;
        // A USB stick's disk and its partition resolve to the same USB device, so they share one
        // entry and give one arrival. A node with no physical device is its own key.
        const QString device =
            event.physicalDevice.isEmpty() ? event.syspath : event.physicalDevice;
        auto it = present_.find(device);
        if (it == present_.end()) {
            present_[device].insert(event.syspath);
            Q_EMIT deviceArrived(device);
        } else {
            it->insert(event.syspath);
        }
    } else if (event.action == DeviceEvent::Action::Remove) {
        // Removals carry no physical device, so the entry is found by searching each device's
        // nodes, and its key, for the removed path. Only the first matching entry is handled.
        for (auto it = present_.begin(); it != present_.end(); ++it) {
            if (!it->remove(event.syspath) && it.key() != event.syspath)
                continue;
            // The device itself gone takes its nodes along, even when a
            // lost event left one of them behind.
            if (it->isEmpty() || it.key() == event.syspath) {
                const QString device = it.key();
                present_.erase(it);
                Q_EMIT deviceRemoved(device);
            }
            return;
        }
    }
}

// Owns the libudev handles. The notifier is deleted before the monitor is released, so it stops
// watching the socket before that socket is closed.
struct UdevDeviceMonitor::Impl {
    udev* context = nullptr;
    udev_monitor* monitor = nullptr;
    QSocketNotifier* notifier = nullptr;
    QString source;

    ~Impl() {
        delete notifier;
        if (monitor)
            udev_monitor_unref(monitor);
        if (context)
            udev_unref(context);
    }
};

namespace {

QString text(const char* s) {
    // A null C string becomes a null QString.
    return s ? QString::fromUtf8(s) : QString();
}

// The node's physical device: the nearest USB device, MMC card or FireWire
// node above it (itself included), else a partition's disk, else itself.
QString physicalDeviceOf(udev_device* dev) {
    // The walk starts at the node itself and climbs through parents. These parents belong to the
    // child device and are not unreferenced here.
    for (udev_device* d = dev; d; d = udev_device_get_parent(d)) {
        const QString subsystem = text(udev_device_get_subsystem(d));
        const QString devtype = text(udev_device_get_devtype(d));
        if ((subsystem == QLatin1String("usb") && devtype == QLatin1String("usb_device")) ||
            subsystem == QLatin1String("mmc") || subsystem == QLatin1String("firewire") ||
            subsystem == QLatin1String("ieee1394"))
            return text(udev_device_get_syspath(d));
    }
    if (text(udev_device_get_devtype(dev)) == QLatin1String("partition"))
        if (udev_device* disk = udev_device_get_parent_with_subsystem_devtype(dev, "block", "disk"))
            return text(udev_device_get_syspath(disk));
    // An empty result makes process() key the node by its own syspath.
    return {};
}

DeviceEvent eventOf(udev_device* dev) {
    DeviceEvent e;
    const QString action = text(udev_device_get_action(dev));
    // Actions other than add and remove become Other, which process() only emits raw.
    e.action = action == QLatin1String("add")      ? DeviceEvent::Action::Add
               : action == QLatin1String("remove") ? DeviceEvent::Action::Remove
                                                   : DeviceEvent::Action::Other;
    e.syspath = text(udev_device_get_syspath(dev));
    e.subsystem = text(udev_device_get_subsystem(dev));
    e.devtype = text(udev_device_get_devtype(dev));
    for (udev_list_entry* p = udev_device_get_properties_list_entry(dev); p;
         p = udev_list_entry_get_next(p))
        e.properties.insert(text(udev_list_entry_get_name(p)), text(udev_list_entry_get_value(p)));
    // sysfs is gone once a node is removed; only an arrival can be asked.
    if (e.action != DeviceEvent::Action::Add)
        return e;
    // The parents' subsystems are listed from the nearest parent upward.
    for (udev_device* d = udev_device_get_parent(dev); d; d = udev_device_get_parent(d))
        e.parentSubsystems << text(udev_device_get_subsystem(d));
    e.physicalDevice = physicalDeviceOf(dev);
    if (e.subsystem == QLatin1String("block")) {
        // The removable attribute sits on the disk, so a partition asks its parent disk.
        udev_device* disk =
            e.devtype == QLatin1String("partition")
                ? udev_device_get_parent_with_subsystem_devtype(dev, "block", "disk")
                : dev;
        if (disk)
            e.removable =
                text(udev_device_get_sysattr_value(disk, "removable")) == QLatin1String("1");
    } else if (e.devtype == QLatin1String("usb_interface")) {
        e.interfaceName = text(udev_device_get_sysattr_value(dev, "interface"));
    }
    return e;
}

} // namespace

UdevDeviceMonitor::UdevDeviceMonitor(QObject* parent)
    : DeviceMonitor(parent), d(std::make_unique<Impl>()) {}

UdevDeviceMonitor::~UdevDeviceMonitor() = default;

QString UdevDeviceMonitor::source() const {
    return d->source;
}

bool UdevDeviceMonitor::start(QString* error) {
    // A monitor that is already running makes the call succeed without doing anything.
    if (d->monitor)
        return true;
    // The error text is the failing step's name followed by the errno text. It is written only
    // when `error` is given.
    const auto fail = [error](const QString& what) {
        if (error)
            *error = what + QStringLiteral(": ") + QString::fromLocal8Bit(strerror(errno));
        return false;
    };
    d->context = udev_new();
    if (!d->context)
        return fail(QStringLiteral("udev_new"));
    // Without the daemon no "udev" event ever comes; the kernel's own events
    // still do, without udev's properties (sysfs tells the rest).
    d->source = QFile::exists(QStringLiteral("/run/udev/control")) ? QStringLiteral("udev")
                                                                   : QStringLiteral("kernel");
    // The netlink source name is either "udev" or "kernel".
    udev_monitor* m = udev_monitor_new_from_netlink(d->context, d->source.toLatin1().constData());
    if (!m)
        return fail(QStringLiteral("udev_monitor_new_from_netlink"));
    d->monitor = m;
    // Only the block and usb subsystems pass the filter, with any devtype.
    if (udev_monitor_filter_add_match_subsystem_devtype(m, "block", nullptr) < 0 ||
        udev_monitor_filter_add_match_subsystem_devtype(m, "usb", nullptr) < 0)
        return fail(QStringLiteral("udev_monitor_filter_add_match_subsystem_devtype"));
    // A stick brings a burst of events; a larger buffer keeps them (best effort).
    udev_monitor_set_receive_buffer_size(m, 1024 * 1024);
    if (udev_monitor_enable_receiving(m) < 0)
        return fail(QStringLiteral("udev_monitor_enable_receiving"));
    // The notifier has no Qt parent; Impl deletes it.
    d->notifier = new QSocketNotifier(udev_monitor_get_fd(m), QSocketNotifier::Read);
    connect(d->notifier, &QSocketNotifier::activated, this, &UdevDeviceMonitor::readEvents);
    return true;
}

void UdevDeviceMonitor::readEvents() {
    // The socket is non-blocking: read what is there.
    while (udev_device* dev = udev_monitor_receive_device(d->monitor)) {
        // The event copies everything it needs from the device before the device is released, so
        // process() runs on the copy alone.
        const DeviceEvent e = eventOf(dev);
        udev_device_unref(dev);
        process(e);
    }
}

} // namespace lumora
