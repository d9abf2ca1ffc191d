#include "single_instance.h"

#include "settings.h"

namespace lumora {

SingleInstance::SingleInstance(const QString& name)
    : lock_(std::make_unique<QLockFile>(runtimeFolder() + QLatin1Char('/') + name +
                                        QStringLiteral(".lock"))) {
    // Never treat a lock as stale by age: an exam runs for hours. A lock left
    // by a dead process is still recovered by tryLock().
    lock_->setStaleLockTime(0);
    acquired_ = lock_->tryLock(0);
}

} // namespace lumora
