#pragma once

#include <QString>

namespace lumora {

// One running copy per machine, whichever user starts it: an flock on a file
// in a folder all users share (/run/lock), held for as long as the object
// lives and released by the kernel when the process ends, so a crash leaves
// no stale lock. The file is made readable by all; a file another user made
// unreadable there cannot block a start: the runtime folder's lock is used
// then, as it is where the shared folder is missing or not writable.
class SingleInstance {
public:
    explicit SingleInstance(const QString& sharedFolder = QStringLiteral("/run/lock"),
                            const QString& fallbackFolder = QString(),
                            const QString& name = QStringLiteral("lumora"));
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // False when another live process holds the lock.
    bool acquired() const { return acquired_; }
    // The lock file in use, empty when no lock could be opened at all.
    const QString& lockPath() const { return path_; }

private:
    bool tryFolder(const QString& folder, const QString& name);
    int fd_ = -1;
    bool acquired_ = false;
    QString path_;
};

} // namespace lumora
