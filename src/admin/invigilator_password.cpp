#include "invigilator_password.h"

#include "platform/error_report.h"
#include "platform/run_time_error.h"
#include "platform/settings.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>
#include <QTime>
#include <cstdio>
#include <cstring>
#include <sodium.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace lumora {

QString LoginPassword(const QTime& time) {
    return QString::number(time.hour()) +
           QStringLiteral("%1").arg(time.minute(), 2, 10, QChar('0'));
}

namespace invigilator {
namespace {

bool sodiumReady() {
    // Safe to call again; fails only when the system has no random source.
    return sodium_init() >= 0;
}

// One line of standard input without its line end; false at end of input.
bool readLine(std::string& line) {
    line.clear();
    int c;
    while ((c = std::fgetc(stdin)) != EOF && c != '\n')
        line.push_back(char(c));
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return c != EOF || !line.empty();
}

// Asks on the terminal with echo off; the typed text never shows.
bool readHidden(const char* prompt, std::string& line) {
    std::fputs(prompt, stderr);
    std::fflush(stderr);
    termios saved{};
    const bool tty = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (tty) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    const bool ok = readLine(line);
    if (tty) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::fputc('\n', stderr);
    }
    return ok;
}

void wipe(std::string& s) {
    sodium_memzero(s.data(), s.size());
    s.clear();
}

} // namespace

QString configuredHash() {
    const QVariant v = settings::value(QStringLiteral("admin/password_hash"));
    // An unquoted hash has commas, which the settings reader splits into a list.
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(QLatin1Char(',')).trimmed();
    return v.toString().trimmed();
}

bool isPasswordHash(const QString& hash) {
    if (!sodiumReady())
        return false;
    const QByteArray h = hash.toUtf8();
    // -1 means the text is not a hash of this kind at all.
    return h.startsWith("$argon2") &&
           crypto_pwhash_str_needs_rehash(h.constData(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != -1;
}

QByteArray hashPassword(const QByteArray& password) {
    char out[crypto_pwhash_STRBYTES];
    if (!sodiumReady() || crypto_pwhash_str(out, password.constData(), quint64(password.size()),
                                            crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                            crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw RunTimeError(ErrorNumber::OutOfMemory, QStringLiteral("内存不足，无法生成密码散列"));
    return QByteArray(out);
}

bool verifyPassword(const QString& hash, const QString& password) {
    if (!sodiumReady())
        return false;
    const QByteArray h = hash.toUtf8();
    QByteArray p = password.toUtf8();
    const bool ok = crypto_pwhash_str_verify(h.constData(), p.constData(), quint64(p.size())) == 0;
    sodium_memzero(p.data(), size_t(p.size()));
    return ok;
}

PasswordLockout::PasswordLockout(QString file) : file_(std::move(file)) {
    QFile f(file_);
    if (!f.open(QIODevice::ReadOnly))
        return;
    // "failures lock-end": a count and seconds since the epoch (0: no lock).
    const QList<QByteArray> parts = f.read(64).simplified().split(' ');
    bool countOk = false, timeOk = false;
    const int failures = parts.value(0).toInt(&countOk);
    const qint64 until = parts.value(1).toLongLong(&timeOk);
    if (!countOk || !timeOk)
        return;
    failures_ = qBound(0, failures, AllowedFailures - 1);
    if (until > 0)
        lockedUntil_ = QDateTime::fromSecsSinceEpoch(until);
}

QString PasswordLockout::defaultFile() {
    return rootFolder() + QStringLiteral("/invigilator-lockout");
}

QDateTime PasswordLockout::lockedUntil(const QDateTime& now) const {
    // A lock ends at most one lock-out from now: a file edited to lock the
    // invigilator out for good locks nothing.
    if (!lockedUntil_.isValid() || now >= lockedUntil_ ||
        lockedUntil_ > now.addSecs(LockOutSeconds))
        return QDateTime();
    return lockedUntil_;
}

void PasswordLockout::failed(const QDateTime& now) {
    if (++failures_ >= AllowedFailures) {
        failures_ = 0;
        lockedUntil_ = now.addSecs(LockOutSeconds);
    }
    save();
}

void PasswordLockout::succeeded() {
    failures_ = 0;
    lockedUntil_ = QDateTime();
    save();
}

void PasswordLockout::save() const {
    // Best effort: the count in memory holds for this run whatever happens.
    QSaveFile f(file_);
    if (!f.open(QIODevice::WriteOnly))
        return;
    const qint64 until = lockedUntil_.isValid() ? lockedUntil_.toSecsSinceEpoch() : 0;
    f.write(QByteArray::number(failures_) + ' ' + QByteArray::number(until) + '\n');
    f.commit();
}

int hashPasswordCommand() {
    const bool terminal = isatty(STDIN_FILENO);
    std::string first, second;
    if (!readHidden(terminal ? "Invigilator password: " : "", first)) {
        std::fputs("lumora: no password given\n", stderr);
        return 2;
    }
    if (terminal) {
        if (!readHidden("Again: ", second) || second != first) {
            wipe(first);
            wipe(second);
            std::fputs("lumora: the two passwords differ; nothing was printed\n", stderr);
            return 1;
        }
        wipe(second);
    }
    if (first.empty()) {
        std::fputs("lumora: an empty password is not allowed\n", stderr);
        return 1;
    }
    QByteArray password = QByteArray::fromStdString(first);
    wipe(first);
    QByteArray hash;
    try {
        hash = hashPassword(password);
    } catch (const RunTimeError& e) {
        std::fprintf(stderr, "lumora: %s\n", e.what());
    }
    sodium_memzero(password.data(), size_t(password.size()));
    if (hash.isEmpty())
        return 1;
    // Quoted: the hash holds commas, which the settings reader would split on.
    std::printf("[admin]\npassword_hash=\"%s\"\n", hash.constData());
    if (terminal)
        std::fputs("Put these two lines into /etc/lumora/lumora.conf.\n", stderr);
    return 0;
}

} // namespace invigilator
} // namespace lumora
