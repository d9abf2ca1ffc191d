#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

class QTime;

namespace lumora {

// The clock code: the hour without a leading zero followed by the minute as
// two digits ("805" at 08:05, "1432" at 14:32). Built when needed, never kept.
QString LoginPassword(const QTime& time);

namespace invigilator {

// The setting admin/password_hash; empty when unset (the clock code stands).
QString configuredHash();

// True when `hash` is a password hash this client can verify.
bool isPasswordHash(const QString& hash);

// A salted Argon2id hash of `password` (libsodium's crypto_pwhash_str).
// Throws RunTimeError when the hash cannot be made (out of memory).
QByteArray hashPassword(const QByteArray& password);

// The library's own verification of `password` against `hash`.
bool verifyPassword(const QString& hash, const QString& password);

// Wrong entries of the invigilator password: after AllowedFailures in a row
// every entry is refused for LockOutSeconds. The count and the lock time are
// kept in a file of the user's state folder as well as in memory, so a
// restart of the client gives no fresh guesses.
class PasswordLockout {
public:
    static constexpr int AllowedFailures = 5;
    static constexpr int LockOutSeconds = 60;

    // Reads what an earlier run left in `file`.
    explicit PasswordLockout(QString file);
    // The file in the client's root folder.
    static QString defaultFile();

    // The end of the lock in force at `now`; invalid when there is none.
    QDateTime lockedUntil(const QDateTime& now) const;
    void failed(const QDateTime& now);
    void succeeded();

private:
    void save() const;

    QString file_;
    int failures_ = 0;
    QDateTime lockedUntil_;
};

// `lumora --hash-password`: reads a password from standard input (twice and
// without echo on a terminal) and prints the settings lines. Exit status.
int hashPasswordCommand();

} // namespace invigilator
} // namespace lumora
