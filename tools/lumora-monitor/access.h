#pragma once

#include <QByteArray>
#include <QString>

namespace lumora::monitor {

// The monitor's state folder: --state DIR, else $STATE_DIRECTORY (a systemd
// unit's StateDirectory=), else $XDG_STATE_HOME/lumora-monitor, else
// ~/.local/state/lumora-monitor.
QString defaultStateDir();

// The secret that opens the monitor: read from `stateDir`/token, or made
// (32 random bytes, base64url) and written there 0600 when there is none, so
// that a restart keeps the address the invigilators were given. Empty with
// `error` when the folder or file cannot be used, or when the file could be
// read by others (the secret may have leaked: the office removes it).
QByteArray loadOrCreateToken(const QString& stateDir, QString* error);

// Whether `given` is the token, in time that does not depend on where they differ.
bool tokenMatches(const QByteArray& given, const QByteArray& token);

// The address the monitor last listened on (`scheme://host:port/`), kept in
// `stateDir`/address so that --url can print the full address again.
bool writeAddress(const QString& stateDir, const QString& address, QString* error);
QString readAddress(const QString& stateDir);

} // namespace lumora::monitor
