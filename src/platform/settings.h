#pragma once

#include <QString>
#include <QVariant>

namespace lumora {

// Settings from /etc/lumora/lumora.conf, then the user's
// $XDG_CONFIG_HOME/lumora/lumora.conf, then the file named by LUMORA_CONFIG;
// a later file overrides an earlier one.
namespace settings {

QVariant value(const QString& key, const QVariant& fallback = QVariant());

// The exam database key; defaults to the paper's database password.
QByteArray databaseKey();
int ftpPort();
int transferTimeoutSeconds();
// Encoding of remote folder and file names: GBK, or UTF-8.
QString nameEncoding();
// Upload speed limit of one workstation in bytes per second; 0: none.
qint64 maxSendBytesPerSecond();

} // namespace settings

// The folder that stands for drive C: notices, staging, scratch files.
// Created with mode 0700 when missing.
QString rootFolder();

// The folder for per-machine locks: $XDG_RUNTIME_DIR, else /tmp.
QString runtimeFolder();

} // namespace lumora
