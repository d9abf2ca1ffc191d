#include "ftp_server_fixture.h"

#include "test_env.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace lumora::test {

namespace {

// A TCP socket bound to 127.0.0.1 on a free port; -1 on failure.
int boundLoopbackSocket(int* port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(fd);
        return -1;
    }
    *port = ntohs(addr.sin_port);
    return fd;
}

} // namespace

FtpServerFixture::FtpServerFixture(Options options) : options_(std::move(options)) {}

FtpServerFixture::~FtpServerFixture() {
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(2000);
        }
    }
}

QString FtpServerFixture::scriptPath() {
    // CTest names the source tree; a test run by hand uses the one it was built from.
    QString source = qEnvironmentVariable("LUMORA_SOURCE_DIR");
    if (source.isEmpty())
        source = QStringLiteral(LUMORA_DEFAULT_SOURCE_DIR);
    return source + QStringLiteral("/scripts/exam_server.py");
}

bool FtpServerFixture::start(QString* error) {
    const auto failed = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const QString script = scriptPath();
    if (script.isEmpty() || !QFile::exists(script))
        return failed(QStringLiteral("exam server script not found (LUMORA_SOURCE_DIR=%1)")
                          .arg(qEnvironmentVariable("LUMORA_SOURCE_DIR")));
    if (!dir_.isValid())
        return failed(QStringLiteral("no temporary folder for the server"));

    QStringList args{script,
                     QStringLiteral("--root"),
                     root(),
                     QStringLiteral("--host"),
                     QStringLiteral("127.0.0.1"),
                     QStringLiteral("--port"),
                     QStringLiteral("0")};
    if (!options_.classes.isEmpty())
        args << QStringLiteral("--classes") << options_.classes.join(u',');
    if (!options_.readOnlyClasses.isEmpty())
        args << QStringLiteral("--read-only-classes") << options_.readOnlyClasses.join(u',');
    if (!options_.anonymous)
        args << QStringLiteral("--no-anonymous");
    if (options_.dropData)
        args << QStringLiteral("--drop-data");

    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Debian's interpreter: an earlier python3 on PATH may lack pyftpdlib.
    process_.start(QStringLiteral("/usr/bin/python3"), args);
    if (!process_.waitForStarted(10000))
        return failed(
            QStringLiteral("cannot start /usr/bin/python3: %1").arg(process_.errorString()));

    const QDeadlineTimer deadline(20000);
    QByteArray out;
    while (!out.contains('\n')) {
        if (deadline.hasExpired() || process_.state() == QProcess::NotRunning)
            return failed(QStringLiteral("exam server did not report its port: %1")
                              .arg(QString::fromLocal8Bit(out)));
        process_.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        out += process_.readAllStandardOutput();
    }
    const QByteArray line = out.left(out.indexOf('\n')).trimmed();
    bool ok = false;
    if (line.startsWith("PORT "))
        port_ = line.mid(5).toInt(&ok);
    if (!ok || port_ <= 0)
        return failed(QStringLiteral("unexpected first line from the exam server: %1")
                          .arg(QString::fromLocal8Bit(line)));
    return true;
}

bool FtpServerFixture::start(TestEnv& env, QString* error) {
    if (!start(error))
        return false;
    env.setSetting(QStringLiteral("server/ftp_port"), port_);
    return true;
}

SilentListener::SilentListener() {
    listenFd_ = boundLoopbackSocket(&port_);
    if (listenFd_ < 0 || ::listen(listenFd_, 16) != 0 || ::pipe2(wakeFds_, O_CLOEXEC) != 0) {
        port_ = 0;
        return;
    }
    thread_ = std::thread([this] {
        std::vector<int> held; // accepted and never answered
        for (;;) {
            pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 && errno != EINTR)
                break;
            if (fds[1].revents)
                break;
            if (fds[0].revents & POLLIN) {
                const int c = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
                if (c >= 0)
                    held.push_back(c);
            }
        }
        for (const int c : held)
            ::close(c);
    });
}

SilentListener::~SilentListener() {
    if (thread_.joinable()) {
        const char stop = 1;
        (void)::write(wakeFds_[1], &stop, 1);
        thread_.join();
    }
    for (const int fd : {listenFd_, wakeFds_[0], wakeFds_[1]}) {
        if (fd >= 0)
            ::close(fd);
    }
}

int unusedLoopbackPort() {
    int port = 0;
    const int fd = boundLoopbackSocket(&port);
    if (fd < 0)
        return 0;
    ::close(fd);
    return port;
}

} // namespace lumora::test

namespace lumora::test {

bool waitUntilIdle(const FtpChannel& channel, int guardMs) {
    const QDeadlineTimer deadline(guardMs);
    while (channel.stillExecuting()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

bool writeTestFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray readTestFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writePatternFile(const QString& path, qint64 size) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (int i = 0; i < block.size(); ++i)
        block[i] = char(1 + (i * 7 + i / 251) % 255);
    for (qint64 done = 0; done < size;) {
        const qint64 n = qMin<qint64>(block.size(), size - done);
        if (f.write(block.constData(), n) != n)
            return false;
        done += n;
    }
    return true;
}

} // namespace lumora::test
