#pragma once

#include <QByteArray>
#include <QString>

namespace lumora {

// The workstation's IP address, host name and MAC address.
class MachineIdentity {
public:
    virtual ~MachineIdentity() = default;
    virtual QString localIp() const = 0;
    virtual QString hostName() const = 0;
    // MAC address text of the machine's adapter; 00-00-00-00-00-00 when none.
    virtual QString macAddress() const = 0;
};

// Where the network configuration is read; tests point these at copies.
struct NetworkSources {
    QString sysClassNet = QStringLiteral("/sys/class/net");
    QString procNetRoute = QStringLiteral("/proc/net/route");
    // Ask the kernel for an adapter's permanent address (false for copies).
    bool askKernel = true;
};

// The MAC address is the permanent address of the machine's physical
// adapter, so it stays the same with the cable out or a VPN up: the adapter
// of the default route when that one is physical, else the first physical
// adapter by name. The IP address is the current one: that of the default
// route's interface, else of the first non-loopback interface that is up.
class SystemMachineIdentity : public MachineIdentity {
public:
    explicit SystemMachineIdentity(NetworkSources sources = {}) : sources_(std::move(sources)) {}
    QString localIp() const override;
    QString hostName() const override;
    QString macAddress() const override;

private:
    NetworkSources sources_;
};

// Six bytes as 00-1A-2B-3C-4D-5E: two upper-case hex digits each, five hyphens.
// Missing bytes count as zero.
QString formatMac(const QByteArray& bytes);

// Interface of the IPv4 default route (destination and mask 0, up; the lowest
// metric wins) in /proc/net/route text, or empty. A VPN's 0.0.0.0/1 is not one.
QString defaultRouteInterface(const QByteArray& procNetRoute);

// The physical adapter the MAC address is taken from, or empty when the
// machine has none. Physical: a device behind it, and not a bridge, tun or
// loopback interface.
QString physicalAdapter(const QString& sysClassNet, const QByteArray& procNetRoute);

} // namespace lumora
