#include "settings.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>

#include <sys/stat.h>

namespace lumora {
namespace {

QStringList settingsFiles() {
    QStringList files{QStringLiteral("/etc/lumora/lumora.conf")};
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty())
        config = QDir::homePath() + QStringLiteral("/.config");
    files << config + QStringLiteral("/lumora/lumora.conf");
    const QString extra = qEnvironmentVariable("LUMORA_CONFIG");
    if (!extra.isEmpty())
        files << extra;
    return files;
}

} // namespace

namespace settings {

QVariant value(const QString& key, const QVariant& fallback) {
    QVariant result = fallback;
    for (const QString& file : settingsFiles()) {
        if (!QFile::exists(file))
            continue;
        QSettings s(file, QSettings::IniFormat);
        if (s.contains(key))
            result = s.value(key);
    }
    return result;
}

QByteArray databaseKey() {
    // The paper's database password, unless the workstation is configured otherwise.
    return value(QStringLiteral("database/key"), QStringLiteral("qvn4718")).toString().toUtf8();
}

int ftpPort() {
    bool ok = false;
    const int port = value(QStringLiteral("server/ftp_port"), 21).toInt(&ok);
    return ok && port > 0 && port < 65536 ? port : 21;
}

int transferTimeoutSeconds() {
    bool ok = false;
    const int s = value(QStringLiteral("transfer/timeout_s"), 30).toInt(&ok);
    return ok && s > 0 ? s : 30;
}

QString nameEncoding() {
    const QString e = value(QStringLiteral("server/name_encoding")).toString().trimmed();
    return e.isEmpty() ? QStringLiteral("GBK") : e;
}

qint64 maxSendBytesPerSecond() {
    bool ok = false;
    const qint64 n = value(QStringLiteral("transfer/max_bytes_per_s"), 0).toLongLong(&ok);
    return ok && n > 0 ? n : 0;
}

} // namespace settings

QString rootFolder() {
    QString root = settings::value(QStringLiteral("paths/root")).toString();
    if (root.isEmpty()) {
        QString state = qEnvironmentVariable("XDG_STATE_HOME");
        if (state.isEmpty())
            state = QDir::homePath() + QStringLiteral("/.local/state");
        root = state + QStringLiteral("/lumora");
    }
    if (!QDir(root).exists()) {
        QDir().mkpath(root);
        ::chmod(QFile::encodeName(root).constData(), 0700);
    }
    return QDir::cleanPath(root);
}

QString runtimeFolder() {
    const QString run = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return run.isEmpty() || !QDir(run).exists() ? QStringLiteral("/tmp") : run;
}

} // namespace lumora
