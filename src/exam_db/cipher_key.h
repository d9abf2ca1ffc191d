#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace lumora::cipher_key {

// SQLCipher derives a database's cipher key from the passphrase and the
// file's salt on every open, slowly on purpose (PBKDF2-HMAC-SHA1 in the
// library's version 3). The client derives it here instead, the same
// function done without the library's per-round overhead, and opens with
// the key itself.
constexpr int SaltSize = 16;
constexpr int KeySize = 32;

// The PBKDF2 rounds the library uses for a passphrase when its derivation is
// the one known here (version 3, its default count, which nothing here
// changes); 0 when it is not, and the library must derive.
int libraryIterations();

// PBKDF2-HMAC-SHA1 of `passphrase` and `salt`, KeySize bytes.
QByteArray derive(QByteArrayView passphrase, QByteArrayView salt, int iterations);

// The salt at the head of an encrypted file; empty when the file is shorter.
QByteArray fileSalt(const QString& path);
// A new random salt; empty when the system has no randomness to give.
QByteArray randomSalt();

// SQLCipher's raw key form x'<key><salt>' in hex.
QByteArray rawKeyText(QByteArrayView key, QByteArrayView salt);

// Overwrites the bytes, so that no key is left in freed memory.
void wipe(QByteArray& bytes);

} // namespace lumora::cipher_key
