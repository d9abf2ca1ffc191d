#pragma once

#include <QLockFile>
#include <QString>
#include <memory>

namespace lumora {

// One running copy per machine: holds a lock file in the runtime folder for
// as long as the object lives.
class SingleInstance {
public:
    explicit SingleInstance(const QString& name = QStringLiteral("lumora"));
    // False when another live process holds the lock.
    bool acquired() const { return acquired_; }

private:
    std::unique_ptr<QLockFile> lock_;
    bool acquired_ = false;
};

} // namespace lumora
