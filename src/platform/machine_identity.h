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
    // MAC address text of the primary adapter; 00-00-00-00-00-00 when none.
    virtual QString macAddress() const = 0;
};

// Primary interface: the one of the default route, else the first
// non-loopback interface that is up with an IPv4 address.
class SystemMachineIdentity : public MachineIdentity {
public:
    QString localIp() const override;
    QString hostName() const override;
    QString macAddress() const override;
};

// Six bytes as 00-1A-2B-3C-4D-5E: two upper-case hex digits each, five hyphens.
// Missing bytes count as zero.
QString formatMac(const QByteArray& bytes);

// Interface name of the IPv4 default route in /proc/net/route text, or empty.
QString defaultRouteInterface(const QByteArray& procNetRoute);

} // namespace lumora
