#pragma once

#include <QHash>
#include <QMetaType>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>

namespace lumora {

// What the kernel (or udev) says about one device in one event.
struct DeviceEvent {
    enum class Action { Add, Remove, Other };
    Action action = Action::Other;
    QString syspath;   // /sys/devices/...
    QString subsystem; // "block", "usb", ...
    QString devtype;   // "disk", "partition", "usb_device", "usb_interface", ...
    // The physical device the node belongs to (a USB device, an MMC card, a
    // FireWire node, the disk of a partition); empty for the node itself.
    // One stick brings several nodes; they count as one arrival.
    QString physicalDevice;
    // Subsystems of the node's ancestors, nearest first (known at arrival only).
    QStringList parentSubsystems;
    // sysfs "removable" of the disk (a partition's disk).
    bool removable = false;
    // sysfs "interface" text of a USB interface ("MTP" on phones).
    QString interfaceName;
    // udev properties: ID_BUS, ID_USB_INTERFACES, INTERFACE, ID_MTP_DEVICE, ...
    QHash<QString, QString> properties;
};

// True for a node of removable storage: a block disk or partition that is
// removable or sits on the USB, MMC or FireWire bus, or a USB device or
// interface of the mass-storage, still-image or MTP kind.
bool isRemovableStorage(const DeviceEvent& event);

// Announces removable storage appearing and going away, one arrival per
// physical device however many nodes it brings. Device events are passed to
// process(); implementations differ in where they come from.
class DeviceMonitor : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~DeviceMonitor() override;

    // Begins listening; false with `error` set when events cannot be had.
    virtual bool start(QString* error) = 0;

    // Filters one event and announces what it means.
    void process(const DeviceEvent& event);

Q_SIGNALS:
    // Every event received, before filtering.
    void eventReceived(const DeviceEvent& event);
    // `device` is the physical device's syspath.
    void deviceArrived(const QString& device);
    void deviceRemoved(const QString& device);

private:
    // Nodes seen arriving, by physical device. A removal is announced when
    // the device itself or its last node goes: only removals of what arrived
    // count, since sysfs can no longer be asked about a node that is gone.
    QHash<QString, QSet<QString>> present_;
};

// The kernel's device events through libudev: the udev daemon's events when
// it runs (with its properties), else the kernel's own. Read when the socket
// is readable, on the thread that owns the monitor.
class UdevDeviceMonitor : public DeviceMonitor {
    Q_OBJECT
public:
    explicit UdevDeviceMonitor(QObject* parent = nullptr);
    ~UdevDeviceMonitor() override;

    bool start(QString* error) override;
    // "udev" or "kernel": where events are taken from once started.
    QString source() const;

private:
    void readEvents();
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace lumora

Q_DECLARE_METATYPE(lumora::DeviceEvent)
