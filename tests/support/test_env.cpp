#include "test_env.h"

#include "platform/settings.h"

#include <QDir>
#include <QSettings>

// Replaces the program's system settings file: no test reads the machine's
// /etc/lumora/lumora.conf. Tests of the system file give Layers its path.
QString lumora::settings::systemFile() {
    return QString();
}

namespace lumora::test {

TestEnv::TestEnv()
    : oldConfig_(qgetenv("LUMORA_CONFIG")), oldRuntime_(qgetenv("XDG_RUNTIME_DIR")),
      oldConfigHome_(qgetenv("XDG_CONFIG_HOME")),
      hadConfig_(qEnvironmentVariableIsSet("LUMORA_CONFIG")),
      hadRuntime_(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")),
      hadConfigHome_(qEnvironmentVariableIsSet("XDG_CONFIG_HOME")) {
    QDir().mkpath(root());
    QDir().mkpath(runtime());
    QDir().mkpath(programFolder());
    qputenv("LUMORA_CONFIG", (path() + QStringLiteral("/lumora.conf")).toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", runtime().toLocal8Bit());
    // The developer's own settings must not reach a test.
    qputenv("XDG_CONFIG_HOME", (path() + QStringLiteral("/config")).toLocal8Bit());
    setSetting(QStringLiteral("paths/root"), root());
}

TestEnv::~TestEnv() {
    if (hadConfig_)
        qputenv("LUMORA_CONFIG", oldConfig_);
    else
        qunsetenv("LUMORA_CONFIG");
    if (hadRuntime_)
        qputenv("XDG_RUNTIME_DIR", oldRuntime_);
    else
        qunsetenv("XDG_RUNTIME_DIR");
    if (hadConfigHome_)
        qputenv("XDG_CONFIG_HOME", oldConfigHome_);
    else
        qunsetenv("XDG_CONFIG_HOME");
}

void TestEnv::setSetting(const QString& key, const QVariant& value) {
    QSettings s(path() + QStringLiteral("/lumora.conf"), QSettings::IniFormat);
    s.setValue(key, value);
    s.sync();
}

QProcessEnvironment localeEnvironment(const QString& lang) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"LANG", "LC_ALL", "LC_MESSAGES"})
        environment.insert(QString::fromLatin1(name), lang);
    // LANGUAGE would override the locale's language for messages.
    environment.remove(QStringLiteral("LANGUAGE"));
    return environment;
}

} // namespace lumora::test
