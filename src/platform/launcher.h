#pragma once

#include <QString>

namespace lumora {

// Starting programs and documents; tests replace it to see what was started.
class Launcher {
public:
    virtual ~Launcher() = default;
    // Runs a batch file with /bin/sh, detached, output discarded, not waited for.
    // Returns false when it could not be started.
    virtual bool startHidden(const QString& file) = 0;
    // The desktop's default action for a document or folder.
    virtual bool openDocument(const QString& path) = 0;
};

class SystemLauncher : public Launcher {
public:
    bool startHidden(const QString& file) override;
    bool openDocument(const QString& path) override;
};

} // namespace lumora
