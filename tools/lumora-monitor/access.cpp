/*
 * Keeps the monitor's state folder: the secret token file and the last listening address.
 * loadOrCreateToken first tries to read an existing token without following links. It refuses a
 * token that group or others may read, or one that is malformed. Otherwise it makes a new token
 * and creates the file exclusively with mode 0600. tokenMatches checks a request's secret against
 * that token. writeAddress and readAddress keep the single-line address file.
 */
#include "access.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStandardPaths>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumora::monitor {
namespace {

// 32 bytes are 8 quint32 words for generate(). Base64url without padding turns them into 43
// characters.
constexpr int TokenBytes = 32;

QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Allows only the base64url alphabet, at least 32 characters, after trimmed() has removed the
// newline.
bool validToken(const QByteArray& t) {
    if (t.size() < 32)
        return false;
    for (const char c : t)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_'))
            return false;
    return true;
}

} // namespace

// $STATE_DIRECTORY may list several folders split by ':'. For "/var/lib/a:/var/lib/b" the first,
// "/var/lib/a", is used.
QString defaultStateDir() {
    const QString systemd = qEnvironmentVariable("STATE_DIRECTORY");
    if (!systemd.isEmpty())
        return systemd.split(u':').first();
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/lumora-monitor");
}

QByteArray loadOrCreateToken(const QString& stateDir, QString* error) {
    if (!QDir().mkpath(stateDir)) {
        *error = QStringLiteral("%1: cannot create the state folder").arg(stateDir);
        return {};
    }
    const QByteArray path = QFile::encodeName(stateDir + QStringLiteral("/token"));
    // With O_NOFOLLOW a symbolic link named token fails to open. It then falls through to the
    // errno branch and is reported, not read.
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        struct stat st;
        // A single read of at most 256 bytes is enough for a 43-character token.
        char buffer[256];
        ssize_t n = -1;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
            n = ::read(fd, buffer, sizeof buffer);
        // 077 masks every group and other permission bit. Mode 0640 leaves 040 and is refused;
        // 0600 passes.
        const bool shared = (st.st_mode & 077) != 0;
        ::close(fd);
        // n stays -1 when fstat, the regular-file check or the read fails. That gives an empty
        // token, which validToken rejects.
        const QByteArray token = QByteArray(buffer, n > 0 ? n : 0).trimmed();
        if (shared) {
            *error = QStringLiteral("%1: readable by others; remove it and a new secret is made")
                         .arg(QFile::decodeName(path));
            return {};
        }
        if (!validToken(token)) {
            *error = QStringLiteral("%1: not a token; remove it and a new secret is made")
                         .arg(QFile::decodeName(path));
            return {};
        }
        return token;
    }
    // Only a missing file leads to a new token. Any other open failure is reported, so an existing
    // file is never replaced.
    if (errno != ENOENT) {
        *error = QStringLiteral("%1: %2").arg(QFile::decodeName(path), systemError());
        return {};
    }
    QByteArray raw(TokenBytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(raw.data()),
                                         reinterpret_cast<quint32*>(raw.data() + raw.size()));
    const QByteArray token =
        raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    // Made 0600 from the start: never readable by others, not even for a moment.
    const int out =
        ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // O_EXCL makes this fail if the file appeared after the first open, instead of overwriting it.
    if (out < 0) {
        *error = QStringLiteral("%1: %2").arg(QFile::decodeName(path), systemError());
        return {};
    }
    const QByteArray line = token + '\n';
    const bool written =
        ::write(out, line.constData(), size_t(line.size())) == line.size() && ::fsync(out) == 0;
    ::close(out);
    // A short write or a failed fsync removes the file, so the next start makes a fresh token
    // rather than refusing a broken one.
    if (!written) {
        *error = QStringLiteral("%1: %2").arg(QFile::decodeName(path), systemError());
        ::unlink(path.constData());
        return {};
    }
    return token;
}

// Only a length difference ends the check early. Otherwise every byte's XOR is ORed in, so the
// time does not depend on the first mismatch. An empty token never matches.
bool tokenMatches(const QByteArray& given, const QByteArray& token) {
    if (token.isEmpty() || given.size() != token.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < token.size(); ++i)
        diff |= static_cast<unsigned char>(given[i] ^ token[i]);
    return diff == 0;
}

bool writeAddress(const QString& stateDir, const QString& address, QString* error) {
    // QSaveFile writes a temporary file and renames it on commit, so readAddress sees either the
    // old line or the new one, never half of one.
    QSaveFile f(stateDir + QStringLiteral("/address"));
    if (!f.open(QIODevice::WriteOnly) || f.write(address.toUtf8() + '\n') < 0 || !f.commit()) {
        *error = QStringLiteral("%1: %2").arg(f.fileName(), f.errorString());
        return false;
    }
    return true;
}

QString readAddress(const QString& stateDir) {
    QFile f(stateDir + QStringLiteral("/address"));
    // With a missing or unreadable file the result is empty.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readLine()).trimmed() : QString();
}

} // namespace lumora::monitor
