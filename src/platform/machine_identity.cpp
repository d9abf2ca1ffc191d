/*
 * Finds the workstation's addresses from Linux sources: the route table text, the per-interface
 * folders under the configured sys path, an ethtool ioctl, and Qt's interface list.
 * defaultRouteInterface parses the route table and feeds both currentInterface, which picks the
 * interface whose IPv4 address localIp reports, and physicalAdapter, which picks the adapter for
 * macAddress. macAddress prefers the kernel's permanent address and falls back to the adapter's
 * address file. Every MAC path ends in formatMac, so the result is always six hyphen-separated
 * bytes.
 */
#include "machine_identity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkInterface>

#include <cstring>
#include <linux/ethtool.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lumora {
namespace {

// The value the kernel writes into an interface's type file for loopback.
constexpr int ArphrdLoopback = 772;

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A device entry marks hardware; bridges and tun devices are told apart by their bridge and
// tun_flags entries.
bool isPhysical(const QDir& net, const QString& name) {
    const QString base = net.filePath(name) + QLatin1Char('/');
    if (!QFileInfo::exists(base + QStringLiteral("device")))
        return false;
    if (QFileInfo::exists(base + QStringLiteral("bridge")) ||
        QFileInfo::exists(base + QStringLiteral("tun_flags")))
        return false;
    return readFile(base + QStringLiteral("type")).trimmed().toInt() != ArphrdLoopback;
}

// The address the adapter was made with, which a changed or randomised
// address does not hide; empty when the kernel does not tell.
QByteArray permanentAddress(const QString& name) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return {};
    constexpr unsigned MaxAddressLength = 32; // the kernel's MAX_ADDR_LEN
    // The request header, followed by room for the address the kernel writes after it.
    alignas(ethtool_perm_addr) unsigned char buffer[sizeof(ethtool_perm_addr) + MaxAddressLength]{};
    auto* request = reinterpret_cast<ethtool_perm_addr*>(buffer);
    request->cmd = ETHTOOL_GPERMADDR;
    request->size = MaxAddressLength;
    ifreq ifr{};
    const QByteArray native = name.toLocal8Bit();
    // IFNAMSIZ - 1 leaves the zeroed last byte as the terminator, so an overlong name is cut, not
    // left unterminated.
    std::strncpy(ifr.ifr_name, native.constData(), IFNAMSIZ - 1);
    ifr.ifr_data = reinterpret_cast<char*>(buffer);
    // Fewer than six bytes is no Ethernet address and counts as unknown.
    const bool ok = ::ioctl(fd, SIOCETHTOOL, &ifr) == 0 && request->size >= 6;
    ::close(fd);
    if (!ok)
        return {};
    const QByteArray bytes(reinterpret_cast<const char*>(buffer + sizeof(ethtool_perm_addr)), 6);
    // All zeros means the kernel knows no permanent address; macAddress then reads the current
    // one.
    return bytes.count('\0') == 6 ? QByteArray() : bytes;
}

QNetworkInterface currentInterface(const NetworkSources& sources) {
    const QString name = defaultRouteInterface(readFile(sources.procNetRoute));
    if (!name.isEmpty()) {
        const QNetworkInterface iface = QNetworkInterface::interfaceFromName(name);
        if (iface.isValid())
            return iface;
    }
    // The fallback is the first interface, in Qt's order, that is up, is not loopback, and has an
    // IPv4 address.
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        const auto flags = iface.flags();
        if (!(flags & QNetworkInterface::IsUp) || (flags & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& e : iface.addressEntries())
            if (e.ip().protocol() == QAbstractSocket::IPv4Protocol)
                return iface;
    }
    return {};
}

} // namespace

QString formatMac(const QByteArray& bytes) {
    QStringList parts;
    for (int i = 0; i < 6; ++i) {
        // Example: bytes 00 1a 2b give "00-1A-2B-00-00-00".
        const auto b = i < bytes.size() ? static_cast<unsigned char>(bytes.at(i)) : 0u;
        parts << QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
    }
    return parts.join(QLatin1Char('-'));
}

QString defaultRouteInterface(const QByteArray& procNetRoute) {
    constexpr unsigned RouteUp = 0x1;
    const QList<QByteArray> lines = procNetRoute.split('\n');
    QString best;
    qint64 bestMetric = -1;
    // Starts at 1 because the first line holds the column headers.
    for (int i = 1; i < lines.size(); ++i) {
        // Iface Destination Gateway Flags RefCnt Use Metric Mask ...
        const QList<QByteArray> f = lines.at(i).simplified().split(' ');
        if (f.size() < 8 || f.at(1).toUInt(nullptr, 16) != 0 || f.at(7).toUInt(nullptr, 16) != 0)
            continue;
        bool ok = false;
        // Routes with unparsable flags, or that are not up, are passed over.
        if (!(f.at(3).toUInt(&ok, 16) & RouteUp) || !ok)
            continue;
        const qint64 metric = f.at(6).toLongLong();
        // A strictly lower metric wins, so on equal metrics the earlier line stays.
        if (bestMetric < 0 || metric < bestMetric) {
            best = QString::fromLatin1(f.at(0));
            bestMetric = metric;
        }
    }
    return best;
}

QString physicalAdapter(const QString& sysClassNet, const QByteArray& procNetRoute) {
    const QDir net(sysClassNet);
    const QString routed = defaultRouteInterface(procNetRoute);
    if (!routed.isEmpty() && net.exists(routed) && isPhysical(net, routed))
        return routed;
    // Sorted by name, so the fallback is the first physical adapter in name order.
    const QStringList names =
        net.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QString& name : names)
        if (isPhysical(net, name))
            return name;
    return {};
}

QString SystemMachineIdentity::localIp() const {
    const QNetworkInterface iface = currentInterface(sources_);
    for (const QNetworkAddressEntry& e : iface.addressEntries())
        if (e.ip().protocol() == QAbstractSocket::IPv4Protocol)
            return e.ip().toString();
    // When no interface has an IPv4 address, the loopback address is returned.
    return QStringLiteral("127.0.0.1");
}

QString SystemMachineIdentity::hostName() const {
    char buf[256] = {};
    // One byte is held back, so the zeroed buffer stays terminated even if the name is cut.
    if (::gethostname(buf, sizeof buf - 1) != 0)
        return {};
    return QString::fromLocal8Bit(buf);
}

QString SystemMachineIdentity::macAddress() const {
    const QString name = physicalAdapter(sources_.sysClassNet, readFile(sources_.procNetRoute));
    if (name.isEmpty())
        return formatMac({});
    if (sources_.askKernel) {
        const QByteArray permanent = permanentAddress(name);
        if (!permanent.isEmpty())
            return formatMac(permanent);
    }
    QByteArray text =
        readFile(QDir(sources_.sysClassNet).filePath(name) + QStringLiteral("/address")).trimmed();
    // Text such as "aa:bb:cc:dd:ee:ff" becomes six bytes; text that does not parse gives fewer
    // bytes, which formatMac pads with zeros.
    return formatMac(QByteArray::fromHex(text.replace(':', "")));
}

} // namespace lumora
