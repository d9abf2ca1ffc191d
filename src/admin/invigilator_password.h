#pragma once

#include <QByteArray>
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

// `lumora --hash-password`: reads a password from standard input (twice and
// without echo on a terminal) and prints the settings lines. Exit status.
int hashPasswordCommand();

} // namespace invigilator
} // namespace lumora
