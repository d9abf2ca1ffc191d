#pragma once

#include <QString>

namespace lumora {

// Starting programs; tests replace it to see what was started. Documents and
// folders open through Desktop.
class Launcher {
public:
    virtual ~Launcher() = default;
    // Runs a batch file with /bin/sh, detached, output discarded, not waited for.
    // Returns false when it could not be started.
    virtual bool startHidden(const QString& file) = 0;
};

class SystemLauncher : public Launcher {
public:
    bool startHidden(const QString& file) override;
};

} // namespace lumora
