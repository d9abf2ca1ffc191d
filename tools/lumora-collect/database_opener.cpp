/*
 * Opens exam databases by deriving each file salt's cipher key once, caching it under a mutex, and
 * trying that key before the slower passphrase open. keyFor holds the lock through the derivation.
 */
#include "database_opener.h"

#include "exam_db/cipher_key.h"
#include "platform/run_time_error.h"

namespace lumora::collect {

DatabaseOpener::DatabaseOpener(QByteArray passphrase)
    : passphrase_(std::move(passphrase)), iterations_(cipher_key::libraryIterations()) {}

// Every cached key is wiped before the hash itself goes.
DatabaseOpener::~DatabaseOpener() {
    for (QByteArray& key : keys_)
        cipher_key::wipe(key);
}

int DatabaseOpener::derivedKeys() const {
    const std::lock_guard guard(lock_);
    return int(keys_.size());
}

QByteArray DatabaseOpener::keyFor(const QByteArray& salt) {
    // Held while deriving: threads meeting the same new salt wait for one
    // derivation instead of each running their own.
    const std::lock_guard guard(lock_);
    const auto it = keys_.constFind(salt);
    if (it != keys_.constEnd())
        return *it;
    const QByteArray key = cipher_key::derive(passphrase_, salt, iterations_);
    keys_.insert(salt, key);
    return key;
}

std::unique_ptr<Database> DatabaseOpener::open(const QString& path) {
    // With no known iteration count or an empty passphrase no key is derived, and every file takes
    // the passphrase path.
    if (iterations_ > 0 && !passphrase_.isEmpty()) {
        const QByteArray salt = cipher_key::fileSalt(path);
        if (!salt.isEmpty()) {
            const QByteArray key = keyFor(salt);
            // An empty derived key is cached like any other, so later files with that salt also go
            // straight to the passphrase open.
            if (!key.isEmpty()) {
                try {
                    auto db = Database::openWithRawKey(path, key, salt);
                    ++derivedOpens_;
                    return db;
                } catch (const RunTimeError& e) {
                    // Only a database the key cannot open falls through to the passphrase open;
                    // any other error reaches the caller.
                    if (e.number() != RunTimeError::DbCannotOpen)
                        throw;
                }
            }
        }
    }
    return Database::open(path, passphrase_);
}

} // namespace lumora::collect
