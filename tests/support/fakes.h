#pragma once

#include "platform/desktop.h"
#include "platform/launcher.h"
#include "platform/machine_identity.h"

#include <QStringList>

namespace lumora::test {

// Keeps every file it was asked to start hidden, in order, and always reports that the start
// worked.
class RecordingLauncher : public Launcher {
public:
    bool startHidden(const QString& file) override {
        hidden << file;
        return true;
    }
    QStringList hidden;
};

// Records what the desktop was asked to open; answers `result`.
class RecordingDesktop : public Desktop {
public:
    void open(const QString& path, std::function<void()> failed) override {
        opened << path;
        if (!result && failed)
            failed();
    }
    QStringList opened;
    bool result = true;
};

// Answers each identity query from its public field, so a test can change one value before the
// code under test reads it.
class FixedIdentity : public MachineIdentity {
public:
    QString localIp() const override { return ip; }
    QString hostName() const override { return host; }
    QString macAddress() const override { return mac; }
    QString ip = QStringLiteral("10.1.2.3");
    QString host = QStringLiteral("lab-pc-07");
    QString mac = QStringLiteral("00-1A-2B-3C-4D-5E");
};

} // namespace lumora::test
