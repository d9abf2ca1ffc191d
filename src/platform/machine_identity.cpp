#include "machine_identity.h"

#include <QFile>
#include <QNetworkInterface>

#include <unistd.h>

namespace lumora {
namespace {

QNetworkInterface primaryInterface() {
    QFile route(QStringLiteral("/proc/net/route"));
    if (route.open(QIODevice::ReadOnly)) {
        const QString name = defaultRouteInterface(route.readAll());
        if (!name.isEmpty()) {
            const QNetworkInterface iface = QNetworkInterface::interfaceFromName(name);
            if (iface.isValid())
                return iface;
        }
    }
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
        const auto b = i < bytes.size() ? static_cast<unsigned char>(bytes.at(i)) : 0u;
        parts << QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
    }
    return parts.join(QLatin1Char('-'));
}

QString defaultRouteInterface(const QByteArray& procNetRoute) {
    const QList<QByteArray> lines = procNetRoute.split('\n');
    for (int i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> f = lines.at(i).simplified().split(' ');
        // Iface Destination Gateway Flags ...; destination 0 is the default route.
        if (f.size() > 3 && f.at(1) == "00000000")
            return QString::fromLatin1(f.at(0));
    }
    return {};
}

QString SystemMachineIdentity::localIp() const {
    const QNetworkInterface iface = primaryInterface();
    for (const QNetworkAddressEntry& e : iface.addressEntries())
        if (e.ip().protocol() == QAbstractSocket::IPv4Protocol)
            return e.ip().toString();
    return QStringLiteral("127.0.0.1");
}

QString SystemMachineIdentity::hostName() const {
    char buf[256] = {};
    if (::gethostname(buf, sizeof buf - 1) != 0)
        return {};
    return QString::fromLocal8Bit(buf);
}

QString SystemMachineIdentity::macAddress() const {
    const QString hw = primaryInterface().hardwareAddress(); // "00:1A:..." or empty
    return formatMac(QByteArray::fromHex(hw.toLatin1().replace(':', "")));
}

} // namespace lumora
