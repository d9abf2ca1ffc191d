// Computes SQLCipher cipher keys outside the library. libraryIterations asks a throwaway in-memory
// SQLCipher connection, once, whether its derivation is version 3 and for its default round count.
// derive runs PBKDF2-HMAC-SHA1 with that count, and rawKeyText packs the key and the file's salt
// into the library's hex key form. The salt is read from the file's first bytes, or drawn from
// OpenSSL's generator for a new file. Secret intermediates are cleansed before returning, and wipe
// lets callers cleanse what they get back.
#define SQLITE_HAS_CODEC 1
// The one-block SHA-1 transform is what makes the derivation fast; OpenSSL 3
// still ships it, marked deprecated.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "cipher_key.h"

#include <QFile>
#include <QScopeGuard>

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <sqlcipher/sqlite3.h>

#include <array>
#include <cstring>

namespace lumora::cipher_key {
namespace {

constexpr int BlockSize = 64;
constexpr int DigestSize = SHA_DIGEST_LENGTH;

// Returns 0 when the in-memory open fails, when the version text is not 3.x, or when the count is
// not a number; 0 tells callers to let the library derive.
int queryIterations() {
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

// The big-endian digest words of a state into `out`.
void digestOf(const SHA_CTX& state, unsigned char* out) {
    // SHA1_Transform leaves no finished digest, so the raw state words are read and laid out
    // big-endian, as SHA1_Final would write them.
    const std::array<unsigned, 5> h{state.h0, state.h1, state.h2, state.h3, state.h4};
    for (std::size_t i = 0; i < h.size(); ++i) {
        out[4 * i] = static_cast<unsigned char>(h[i] >> 24);
        out[4 * i + 1] = static_cast<unsigned char>(h[i] >> 16);
        out[4 * i + 2] = static_cast<unsigned char>(h[i] >> 8);
        out[4 * i + 3] = static_cast<unsigned char>(h[i]);
    }
}

} // namespace

int libraryIterations() {
    // The function-local static is computed on the first call only; later calls reuse the value.
    static const int iterations = queryIterations();
    return iterations;
}

QByteArray derive(QByteArrayView passphrase, QByteArrayView salt, int iterations) {
    // HMAC's key block: the passphrase, hashed first when longer than a block.
    unsigned char key[BlockSize] = {};
    // HMAC key rule: a key longer than 64 bytes is replaced by its 20-byte SHA-1, and a shorter
    // one is zero-padded; an empty passphrase leaves all zeros.
    if (passphrase.size() > BlockSize)
        SHA1(reinterpret_cast<const unsigned char*>(passphrase.data()), size_t(passphrase.size()),
             key);
    else if (!passphrase.isEmpty())
        std::memcpy(key, passphrase.data(), size_t(passphrase.size()));
    unsigned char pad[BlockSize];
    SHA_CTX inner, outer; // the states after the padded key block
    for (int i = 0; i < BlockSize; ++i)
        pad[i] = key[i] ^ 0x36;
    // The inner and outer states are computed once, so each round only copies them instead of
    // rehashing the key block.
    SHA1_Init(&inner);
    SHA1_Update(&inner, pad, BlockSize);
    for (int i = 0; i < BlockSize; ++i)
        pad[i] = key[i] ^ 0x5c;
    SHA1_Init(&outer);
    SHA1_Update(&outer, pad, BlockSize);
    OPENSSL_cleanse(key, sizeof key);
    OPENSSL_cleanse(pad, sizeof pad);

    // Every later round hashes one 20-byte digest after a key block: a
    // single padded block, whose padding and length never change.
    unsigned char block[BlockSize] = {};
    // The message is the 64-byte key block plus a 20-byte digest, which is 84 bytes or 672 bits
    // (0x2A0). So 0x80 goes at byte 20, and bytes 62 and 63 become 0x02 and 0xA0.
    block[DigestSize] = 0x80;
    constexpr unsigned bits = (BlockSize + DigestSize) * 8;
    block[BlockSize - 2] = static_cast<unsigned char>(bits >> 8);
    block[BlockSize - 1] = static_cast<unsigned char>(bits);

    QByteArray out(KeySize, Qt::Uninitialized);
    unsigned char u[DigestSize], sum[DigestSize];
    // Each index yields one 20-byte block. With KeySize 32, index 1 gives 20 bytes and index 2
    // gives the remaining 12.
    for (int index = 1, done = 0; done < KeySize; ++index) {
        const unsigned char counter[4] = {
            static_cast<unsigned char>(index >> 24), static_cast<unsigned char>(index >> 16),
            static_cast<unsigned char>(index >> 8), static_cast<unsigned char>(index)};
        // The first round hashes the salt and counter, whose length varies, so it uses the full
        // Update/Final path.
        SHA_CTX c = inner;
        SHA1_Update(&c, salt.data(), size_t(salt.size()));
        SHA1_Update(&c, counter, sizeof counter);
        SHA1_Final(u, &c);
        c = outer;
        SHA1_Update(&c, u, DigestSize);
        SHA1_Final(u, &c);
        std::memcpy(sum, u, DigestSize);
        // Each later round costs two single-block transforms. With iterations of 1 or less, sum
        // stays the first digest.
        for (int round = 1; round < iterations; ++round) {
            std::memcpy(block, u, DigestSize);
            c = inner;
            SHA1_Transform(&c, block);
            // This overwrites only the block's first 20 bytes, so its fixed padding and length
            // stay in place for the outer transform.
            digestOf(c, block);
            c = outer;
            SHA1_Transform(&c, block);
            digestOf(c, u);
            for (int i = 0; i < DigestSize; ++i)
                sum[i] ^= u[i];
        }
        const int n = std::min(DigestSize, KeySize - done);
        std::memcpy(out.data() + done, sum, size_t(n));
        done += n;
        OPENSSL_cleanse(&c, sizeof c);
    }
    OPENSSL_cleanse(&inner, sizeof inner);
    OPENSSL_cleanse(&outer, sizeof outer);
    OPENSSL_cleanse(block, sizeof block);
    OPENSSL_cleanse(u, sizeof u);
    OPENSSL_cleanse(sum, sizeof sum);
    return out;
}

QByteArray fileSalt(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    // A file shorter than SaltSize yields an empty salt.
    const QByteArray salt = f.read(SaltSize);
    return salt.size() == SaltSize ? salt : QByteArray();
}

QByteArray randomSalt() {
    QByteArray salt(SaltSize, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), SaltSize) != 1)
        return QByteArray();
    return salt;
}

QByteArray rawKeyText(QByteArrayView key, QByteArrayView salt) {
    // Written in place, so that the only copy is the one the caller wipes.
    QByteArray keyText(3 + 2 * (key.size() + salt.size()), '\'');
    keyText[0] = 'x';
    char* hex = keyText.data() + 2;
    for (const QByteArrayView part : {key, salt})
        for (const char byte : part) {
            *hex++ = "0123456789abcdef"[(uchar(byte) >> 4) & 0xf];
            *hex++ = "0123456789abcdef"[uchar(byte) & 0xf];
        }
    return keyText;
}

void wipe(QByteArray& bytes) {
    if (!bytes.isEmpty())
        OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
}

} // namespace lumora::cipher_key
