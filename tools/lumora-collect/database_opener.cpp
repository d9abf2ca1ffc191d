#define SQLITE_HAS_CODEC 1
#include "database_opener.h"

#include "platform/run_time_error.h"

#include <QFile>
#include <QScopeGuard>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sqlcipher/sqlite3.h>

namespace lumora::collect {
namespace {

constexpr int SaltSize = 16;
constexpr int KeySize = 32;

// The PBKDF2 iteration count SQLCipher uses for a passphrase, when its key
// derivation is the one known here (SQLCipher 3: PBKDF2-HMAC-SHA1, the
// library's default count, which neither the client nor the builder
// changes); else 0.
int libraryIterations() {
    sqlite3* db = nullptr;
    const auto close = qScopeGuard([&] { sqlite3_close(db); });
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return 0;
    const auto text = [db](const char* sql) {
        QByteArray value;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            value = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
        return value;
    };
    if (!text("PRAGMA cipher_version").startsWith("3."))
        return 0;
    return text("PRAGMA cipher_default_kdf_iter").toInt();
}

QByteArray saltOf(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray salt = f.read(SaltSize);
    return salt.size() == SaltSize ? salt : QByteArray();
}

void wipe(QByteArray& bytes) {
    if (!bytes.isEmpty())
        OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
}

} // namespace

DatabaseOpener::DatabaseOpener(QByteArray passphrase)
    : passphrase_(std::move(passphrase)), iterations_(libraryIterations()) {}

DatabaseOpener::~DatabaseOpener() {
    for (QByteArray& key : keys_)
        wipe(key);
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
    QByteArray key(KeySize, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC_SHA1(passphrase_.constData(), int(passphrase_.size()),
                               reinterpret_cast<const unsigned char*>(salt.constData()),
                               int(salt.size()), iterations_, KeySize,
                               reinterpret_cast<unsigned char*>(key.data())) != 1)
        return QByteArray();
    keys_.insert(salt, key);
    return key;
}

std::unique_ptr<Database> DatabaseOpener::open(const QString& path) {
    if (iterations_ > 0 && !passphrase_.isEmpty()) {
        const QByteArray salt = saltOf(path);
        if (!salt.isEmpty()) {
            const QByteArray key = keyFor(salt);
            if (!key.isEmpty()) {
                try {
                    auto db = Database::openWithRawKey(path, key, salt);
                    ++derivedOpens_;
                    return db;
                } catch (const RunTimeError& e) {
                    if (e.number() != RunTimeError::DbCannotOpen)
                        throw;
                }
            }
        }
    }
    return Database::open(path, passphrase_);
}

} // namespace lumora::collect
