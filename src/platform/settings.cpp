/*
 * Reads settings from INI files stacked in layers, strongest first: a system file, counted only
 * when stat shows that it and its folder have the trusted owner and no group or other write bit,
 * then the user files. Layers::value and origin return the first layer that holds a key. The free
 * accessors build Layers::current() on every call, so each lookup rereads the files. The typed
 * accessors replace invalid values with fixed defaults. describe renders one line per key, and
 * rootFolder and runtimeFolder resolve working folders from settings and XDG variables.
 */
#include "settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>
#include <sys/stat.h>

namespace lumora {
namespace settings {
namespace {

const QString DatabaseKey = QStringLiteral("database/key");
const QString PasswordHash = QStringLiteral("admin/password_hash");

// Falls back to ~/.config when XDG_CONFIG_HOME is unset or empty.
QString userFile() {
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty())
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/lumora/lumora.conf");
}

// Falls back to ~/.local/state in the same way. It serves both rootFolder and the default shown by
// describe.
QString defaultRoot() {
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty())
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/lumora");
}

// Why `path` cannot be trusted as the invigilator's; empty when it can.
QString untrusted(const QString& path, uid_t owner, const QString& what) {
    // A failed stat also counts as untrusted, so an unreadable file is rejected rather than read.
    // stat follows symlinks, so the target's owner and mode are what gets checked.
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("无法读取%1的属性").arg(what);
    if (st.st_uid != owner)
        return QStringLiteral("%1不属于 root").arg(what);
    // Only the group and other write bits matter, so modes such as 644 or 755 pass.
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return QStringLiteral("%1可被组或其他用户写入").arg(what);
    return QString();
}

// Keys keep their INI group as a prefix: key in section [database] becomes "database/key", which
// matches the constants above.
QHash<QString, QVariant> read(const QString& file) {
    QHash<QString, QVariant> values;
    QSettings s(file, QSettings::IniFormat);
    for (const QString& key : s.allKeys()) {
        // Qt reads "#key=" as a key; in these files it is a key commented out.
        if (!key.section(QLatin1Char('/'), -1).startsWith(QLatin1Char('#')))
            values.insert(key, s.value(key));
    }
    return values;
}

} // namespace

// Weak, so a strong definition linked elsewhere replaces it. Without one, this fixed path is used.
[[gnu::weak]] QString systemFile() {
    return QStringLiteral("/etc/lumora/lumora.conf");
}

// The folder is checked only once the file passes. mode names what the failing object needs: a
// group-writable folder yields "chmod 755". A rejected system file adds no layer and is reported
// through problem_.
Layers::Layers(const QString& system, const QStringList& userFiles, uid_t trustedOwner) {
    if (!system.isEmpty() && QFileInfo::exists(system)) {
        QString why = untrusted(system, trustedOwner, QStringLiteral("文件"));
        QString mode = QStringLiteral("644");
        if (why.isEmpty()) {
            why = untrusted(QFileInfo(system).absolutePath(), trustedOwner,
                            QStringLiteral("所在文件夹"));
            // A folder needs its x bits to be entered.
            mode = QStringLiteral("755");
        }
        if (why.isEmpty())
            layers_ << Layer{system, read(system)};
        else
            problem_ = QStringLiteral("系统设置文件 %1 未生效：%2。请监考老师以 root 身份修正"
                                      "（chown root:root，chmod %3）。")
                           .arg(system, why, mode);
    }
    // userFiles come in increasing precedence, so walking them backwards appends the strongest
    // first. Given [user file, LUMORA_CONFIG], the order becomes system, LUMORA_CONFIG, user file.
    for (auto it = userFiles.crbegin(); it != userFiles.crend(); ++it)
        if (!it->isEmpty() && QFileInfo::exists(*it))
            layers_ << Layer{*it, read(*it)};
}

// Builds a fresh Layers on each call, so a changed file takes effect at the next lookup.
Layers Layers::current() {
    QStringList user{userFile()};
    const QString extra = qEnvironmentVariable("LUMORA_CONFIG");
    if (!extra.isEmpty())
        user << extra;
    return Layers(systemFile(), user);
}

// The first match wins because layers_ is ordered strongest first. A key set in both the system
// and a user file returns the system's value.
QVariant Layers::value(const QString& key, const QVariant& fallback) const {
    for (const Layer& layer : layers_) {
        const auto it = layer.values.constFind(key);
        if (it != layer.values.cend())
            return *it;
    }
    return fallback;
}

QString Layers::origin(const QString& key) const {
    for (const Layer& layer : layers_)
        if (layer.values.contains(key))
            return layer.file;
    return QString();
}

QStringList Layers::keys() const {
    QStringList all;
    for (const Layer& layer : layers_)
        for (auto it = layer.values.cbegin(); it != layer.values.cend(); ++it)
            if (!all.contains(it.key()))
                all << it.key();
    std::sort(all.begin(), all.end());
    return all;
}

QVariant value(const QString& key, const QVariant& fallback) {
    return Layers::current().value(key, fallback);
}

QByteArray databaseKey() {
    // The paper's database password, unless the workstation is configured otherwise.
    return value(DatabaseKey, QStringLiteral("qvn4718")).toString().toUtf8();
}

// A missing key, a non-number, or an out-of-range value such as 0 or 70000 all give 21.
int ftpPort() {
    bool ok = false;
    const int port = value(QStringLiteral("server/ftp_port"), 21).toInt(&ok);
    return ok && port > 0 && port < 65536 ? port : 21;
}

// Zero, negative or unparsable timeouts fall back to 30.
int transferTimeoutSeconds() {
    bool ok = false;
    const int s = value(QStringLiteral("transfer/timeout_s"), 30).toInt(&ok);
    return ok && s > 0 ? s : 30;
}

// 0 is accepted here; only negative or unparsable values fall back to 2000.
int databaseBusyMilliseconds() {
    bool ok = false;
    const int ms = value(QStringLiteral("database/busy_timeout_ms"), 2000).toInt(&ok);
    return ok && ms >= 0 ? ms : 2000;
}

// A blank or whitespace-only value gives GBK. Any other text is returned unchecked.
QString nameEncoding() {
    const QString e = value(QStringLiteral("server/name_encoding")).toString().trimmed();
    return e.isEmpty() ? QStringLiteral("GBK") : e;
}

// Negative or unparsable values collapse to 0, the no-limit value.
qint64 maxSendBytesPerSecond() {
    bool ok = false;
    const qint64 n = value(QStringLiteral("transfer/max_bytes_per_s"), 0).toLongLong(&ok);
    return ok && n > 0 ? n : 0;
}

QStringList describe(const Layers& layers) {
    struct Known {
        QString key;
        QString fallback; // shown when no file sets it
        bool secret;
    };
    // These fallbacks are display text only and must track the defaults the accessors use, such as
    // 21 for the port.
    const QList<Known> known{
        {DatabaseKey, QStringLiteral("the paper's database password"), true},
        {QStringLiteral("server/ftp_port"), QStringLiteral("21"), false},
        {QStringLiteral("server/name_encoding"), QStringLiteral("GBK"), false},
        {QStringLiteral("paths/root"), defaultRoot(), false},
        {QStringLiteral("transfer/timeout_s"), QStringLiteral("30"), false},
        {QStringLiteral("transfer/max_bytes_per_s"), QStringLiteral("0"), false},
        {QStringLiteral("database/busy_timeout_ms"), QStringLiteral("2000"), false},
        {PasswordHash, QStringLiteral("unset (the clock code)"), true},
    };
    QStringList lines;
    if (!layers.systemProblem().isEmpty())
        lines << layers.systemProblem();
    // Secret keys show only "set". A QStringList value, which QSettings returns for a
    // comma-separated INI value, is joined back with commas.
    const auto line = [&layers](const QString& key, const QString& fallback, bool secret) {
        const QString from = layers.origin(key);
        if (from.isEmpty())
            return QStringLiteral("%1 = %2  (default)").arg(key, fallback);
        const QVariant v = layers.value(key);
        const QString shown = secret ? QStringLiteral("set")
                              : v.typeId() == QMetaType::QStringList
                                  ? v.toStringList().join(QLatin1Char(','))
                                  : v.toString();
        return QStringLiteral("%1 = %2  (%3)").arg(key, shown, from);
    };
    QStringList knownKeys;
    for (const Known& k : known) {
        lines << line(k.key, k.fallback, k.secret);
        knownKeys << k.key;
    }
    // Keys this version does not read are shown too: a misspelt key is found here.
    // Their values may be secrets as well.
    for (const QString& key : layers.keys())
        if (!knownKeys.contains(key))
            lines << line(key, QString(), true);
    return lines;
}

} // namespace settings

// Only a missing folder is created and chmodded to 0700, and the chmod covers the last component
// alone. An existing folder keeps its mode.
QString rootFolder() {
    QString root = settings::value(QStringLiteral("paths/root")).toString();
    if (root.isEmpty())
        root = settings::defaultRoot();
    if (!QDir(root).exists()) {
        QDir().mkpath(root);
        ::chmod(QFile::encodeName(root).constData(), 0700);
    }
    return QDir::cleanPath(root);
}

// Falls back to /tmp when XDG_RUNTIME_DIR is unset, empty, or names a folder that does not exist.
QString runtimeFolder() {
    const QString run = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return run.isEmpty() || !QDir(run).exists() ? QStringLiteral("/tmp") : run;
}

} // namespace lumora
