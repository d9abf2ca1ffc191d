#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

namespace lumora::test {

// A private sandbox for one test: a root folder standing for drive C, a
// runtime folder for the single-instance lock, and a settings file that
// points at them (LUMORA_CONFIG). Restores the environment when destroyed.
class TestEnv {
public:
    TestEnv();
    ~TestEnv();
    TestEnv(const TestEnv&) = delete;
    TestEnv& operator=(const TestEnv&) = delete;

    QString path() const { return dir_.path(); }
    QString root() const { return dir_.path() + QStringLiteral("/root"); }
    QString runtime() const { return dir_.path() + QStringLiteral("/run"); }
    // A folder for the program and its paper: <path>/exam
    QString programFolder() const { return dir_.path() + QStringLiteral("/exam"); }
    // Adds or replaces a setting in the test's settings file.
    void setSetting(const QString& key, const QVariant& value);

private:
    QTemporaryDir dir_;
    QByteArray oldConfig_, oldRuntime_, oldConfigHome_;
    bool hadConfig_, hadRuntime_, hadConfigHome_;
};

// This process's environment with every locale variable set to `lang`
// (e.g. "zh_CN.UTF-8"), for running a tool in that locale.
QProcessEnvironment localeEnvironment(const QString& lang);

} // namespace lumora::test
