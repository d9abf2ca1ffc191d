/*
 * Runs a real FTP server on loopback for tests, in a temporary folder of its own. The server is
 * either a Python script started with /usr/bin/python3, which prints its port as the first line of
 * output, or vsftpd. vsftpd runs either standalone or behind systemd-socket-activate with one
 * session per connection, using the ExecStart= of the shipped unit. Every server starts in its own
 * session. Stopping it signals that process group and every descendant found through /proc.
 * SilentListener accepts connections and never answers them. The remaining helpers wait on an
 * FtpChannel and write or read the files the tests use.
 */
#include "ftp_server_fixture.h"

#include "disk_faults.h"
#include "test_env.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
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
    // Port 0 lets the kernel pick a free port; getsockname then reads back which one it chose.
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

namespace {

// An explicit kind wins. Default is settled by LUMORA_TEST_FTP_SERVER, and any value other than
// the two vsftpd names, including an unset variable, gives Pyftpdlib.
FtpServerFixture::Kind resolveKind(FtpServerFixture::Kind kind) {
    if (kind != FtpServerFixture::Kind::Default)
        return kind;
    const QString chosen = qEnvironmentVariable("LUMORA_TEST_FTP_SERVER");
    if (chosen == QLatin1String("vsftpd"))
        return FtpServerFixture::Kind::Vsftpd;
    if (chosen == QLatin1String("vsftpd-socket"))
        return FtpServerFixture::Kind::VsftpdSocket;
    return FtpServerFixture::Kind::Pyftpdlib;
}

constexpr char kSocketActivate[] = "/usr/bin/systemd-socket-activate";

// A process started in a session of its own, so that it and every process
// it forks can be signalled together.
void startInOwnGroup(QProcess& p) {
    // Runs in the child before exec, so the child's pid becomes its process group id; signalGroup
    // depends on this when it sends to the negative pid.
    p.setChildProcessModifier([] { ::setsid(); });
}

// The processes below `root` (vsftpd's sessions call setsid, so its
// process group does not hold them).
std::vector<pid_t> descendantsOf(pid_t root) {
    // Reads every /proc entry once into a table of pids and their parents, then walks it
    // breadth-first from root. `found` grows while it is scanned, so grandchildren are reached,
    // and an index is used because push_back can invalidate iterators. For example, with 101 under
    // root 100 and 102 under 101, found becomes [100, 101, 102] and the result is [101, 102].
    std::vector<std::pair<pid_t, pid_t>> parents; // pid, parent
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool numeric = false;
        const pid_t pid = pid_t(entry.toInt(&numeric));
        if (!numeric)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // "pid (name) state ppid ...": the name may hold blanks and brackets.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        // Because mid skips the closing bracket and the blank after it, fields[0] is the state and
        // fields[1] the parent pid.
        if (fields.size() > 1)
            parents.emplace_back(pid, pid_t(fields[1].toInt()));
    }
    std::vector<pid_t> found{root};
    for (std::size_t i = 0; i < found.size(); ++i) {
        for (const auto& [pid, parent] : parents) {
            if (parent == found[i])
                found.push_back(pid);
        }
    }
    found.erase(found.begin());
    return found;
}

// Sends `signal` to the process group and then to each listed descendant, because sessions that
// called setsid have left the group. The final SIGCONT lets a stopped process act on a SIGTERM it
// has received.
void signalGroup(QProcess& p, int signal) {
    const qint64 pid = p.processId();
    if (pid <= 0)
        return;
    // Stopped, it starts no session while its descendants are listed.
    ::kill(pid_t(pid), SIGSTOP);
    const std::vector<pid_t> below = descendantsOf(pid_t(pid));
    ::kill(-pid_t(pid), signal);
    for (const pid_t child : below)
        ::kill(child, signal);
    ::kill(pid_t(pid), SIGCONT);
}

// The server's first reply on a new connection to `port` (its greeting, or
// why the session could not start); empty when nothing listens there.
QByteArray firstReply(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return {};
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(quint16(port));
    QByteArray reply;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        // At most five seconds in total for the first line. Reading ends at the first newline, at
        // end of stream, or when poll reports nothing in the time left.
        const QDeadlineTimer deadline(5000);
        pollfd in{fd, POLLIN, 0};
        char buffer[512];
        while (!reply.contains('\n') &&
               ::poll(&in, 1, int(qMax<qint64>(0, deadline.remainingTime()))) == 1) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            reply.append(buffer, n);
        }
        // A listener that accepts and closes without sending anything still gives a non-empty "(no
        // reply)". An empty result therefore means only that connect failed, that is, nothing
        // listens on the port.
        reply = reply.trimmed();
        if (reply.isEmpty())
            reply = "(no reply)";
    }
    ::close(fd);
    return reply;
}

} // namespace

// The kind is resolved once, so kindName and isVsftpd stay fixed for the fixture's life.
FtpServerFixture::FtpServerFixture(Options options)
    : options_(std::move(options)), kind_(resolveKind(options_.kind)) {}

// Asks the server and its sessions to stop with SIGTERM, and falls back to SIGKILL after five
// seconds. Removing the temporary folder with rm -rf also copes with paths longer than PATH_MAX.
FtpServerFixture::~FtpServerFixture() {
    if (process_.state() != QProcess::NotRunning) {
        signalGroup(process_, SIGTERM);
        if (!process_.waitForFinished(5000)) {
            signalGroup(process_, SIGKILL);
            process_.waitForFinished(2000);
        }
    }
    // Folder names that are not UTF-8 (a GBK class folder) defeat the
    // temporary folder's own removal, which goes by decoded names.
    if (dir_.isValid())
        removeDeepTree(dir_.path());
}

// Used only to name the server in failure messages. kind_ is never Default after resolveKind, so
// the default branch stands for Pyftpdlib.
QString FtpServerFixture::kindName() const {
    switch (kind_) {
    case Kind::Vsftpd:
        return QStringLiteral("vsftpd");
    case Kind::VsftpdSocket:
        return QStringLiteral("vsftpd-socket");
    default:
        return QStringLiteral("pyftpdlib");
    }
}

// The fallback is a path fixed when the tests are compiled.
QString FtpServerFixture::sourceFile(const QString& relative) {
    // CTest names the source tree; a test run by hand uses the one it was built from.
    QString source = qEnvironmentVariable("LUMORA_SOURCE_DIR");
    if (source.isEmpty())
        source = QStringLiteral(LUMORA_DEFAULT_SOURCE_DIR);
    return source + u'/' + relative;
}

// `why` is set only when the check fails. vsftpd needs root here because the class folders are
// chowned to the user ftp.
bool FtpServerFixture::vsftpdUsable(QString* why) {
    if (!QFileInfo(QStringLiteral("/usr/sbin/vsftpd")).isExecutable()) {
        if (why)
            *why = QStringLiteral("vsftpd is not installed (scripts/bootstrap installs it)");
        return false;
    }
    if (::geteuid() != 0 || !::getpwnam("ftp")) {
        if (why)
            *why = QStringLiteral("vsftpd needs root and the user ftp");
        return false;
    }
    return true;
}

// Checks vsftpd first, so `why` names the first requirement that is missing.
bool FtpServerFixture::socketActivationUsable(QString* why) {
    if (!vsftpdUsable(why))
        return false;
    if (!QFileInfo(QLatin1String(kSocketActivate)).isExecutable()) {
        if (why)
            *why = QStringLiteral("%1 is not installed (scripts/bootstrap installs systemd)")
                       .arg(QLatin1String(kSocketActivate));
        return false;
    }
    return true;
}

// Takes the first ExecStart= line of the shipped unit, splits it as a command line, and swaps the
// installed configuration path for `config`. For example, "ExecStart=/usr/sbin/vsftpd
// /etc/lumora-server/vsftpd.conf" becomes /usr/sbin/vsftpd followed by `config`. A program path
// that is not absolute fails.
QStringList FtpServerFixture::shippedSessionCommand(const QString& config, QString* error) {
    const auto failed = [&](const QString& why) {
        if (error)
            *error = why;
        return QStringList();
    };
    QFile unit(sourceFile(QStringLiteral("server/lumora-exam-ftp@.service")));
    if (!unit.open(QIODevice::ReadOnly))
        return failed(QStringLiteral("cannot read %1").arg(unit.fileName()));
    const QList<QByteArray> lines = unit.readAll().split('\n');
    const auto execStart = std::find_if(lines.begin(), lines.end(), [](const QByteArray& line) {
        return line.trimmed().startsWith("ExecStart=");
    });
    if (execStart == lines.end())
        return failed(QStringLiteral("%1 has no ExecStart= line").arg(unit.fileName()));
    QStringList command = QProcess::splitCommand(
        QString::fromUtf8(execStart->trimmed().mid(int(qstrlen("ExecStart=")))));
    // The configuration file the lumora-server package installs.
    const qsizetype at = command.indexOf(QStringLiteral("/etc/lumora-server/vsftpd.conf"));
    // isEmpty must be tested before first() is called; indexOf on an empty list already gave -1.
    if (command.isEmpty() || !command.first().startsWith(u'/') || at < 0)
        return failed(
            QStringLiteral("%1: ExecStart= is not vsftpd with /etc/lumora-server/vsftpd.conf: %2")
                .arg(unit.fileName(), QString::fromUtf8(execStart->trimmed())));
    command[at] = config;
    return command;
}

// Fails before choosing a server if the temporary folder could not be made, since every server
// kind keeps its files there.
bool FtpServerFixture::start(QString* error) {
    if (!dir_.isValid()) {
        if (error)
            *error = QStringLiteral("no temporary folder for the server");
        return false;
    }
    return isVsftpd() ? startVsftpd(error) : startPyftpdlib(error);
}

// The port setting is written only after the server is up, so the client is pointed at the port it
// really uses.
bool FtpServerFixture::start(TestEnv& env, QString* error) {
    if (!start(error))
        return false;
    env.setSetting(QStringLiteral("server/ftp_port"), port_);
    return true;
}

// port_ keeps its value, so the new server is asked for the same port. startVsftpd keeps a
// positive port, and the script is given it with --port, so a client configured earlier stays
// pointed at it.
bool FtpServerFixture::restart(QString* error) {
    kill();
    return start(error);
}

// Does nothing when no server runs. Otherwise it uses SIGKILL at once, with no graceful shutdown,
// so tests can simulate a server dying.
void FtpServerFixture::kill() {
    if (process_.state() == QProcess::NotRunning)
        return;
    signalGroup(process_, SIGKILL);
    process_.waitForFinished(5000);
}

// Reads standard output until the first newline, for up to 20 seconds, and expects "PORT n". For
// example, "PORT 40123" sets port_ to 40123. An exit before that line, or any other first line, is
// reported together with what was read.
bool FtpServerFixture::startPyftpdlib(QString* error) {
    const auto failed = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const QString script = scriptPath();
    if (!QFile::exists(script))
        return failed(QStringLiteral("exam server script not found (LUMORA_SOURCE_DIR=%1)")
                          .arg(qEnvironmentVariable("LUMORA_SOURCE_DIR")));

    QStringList args{script,
                     QStringLiteral("--root"),
                     root(),
                     QStringLiteral("--host"),
                     QStringLiteral("127.0.0.1"),
                     QStringLiteral("--port"),
                     QString::number(port_)};
    if (!options_.classes.isEmpty())
        args << QStringLiteral("--classes") << options_.classes.join(u',');
    if (!options_.readOnlyClasses.isEmpty())
        args << QStringLiteral("--read-only-classes") << options_.readOnlyClasses.join(u',');
    if (!options_.anonymous)
        args << QStringLiteral("--no-anonymous");
    if (options_.dropData)
        args << QStringLiteral("--drop-data");

    // Standard error goes to the test's output, while standard output stays captured for the port
    // line.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    startInOwnGroup(process_);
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
        // Waits at least 1 ms so that an expiring deadline never turns into a wait with no limit.
        process_.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        out += process_.readAllStandardOutput();
    }
    // Only the first line counts; anything the script prints after it is ignored.
    const QByteArray line = out.left(out.indexOf('\n')).trimmed();
    bool ok = false;
    int port = 0;
    if (line.startsWith("PORT "))
        port = line.mid(5).toInt(&ok);
    if (!ok || port <= 0)
        return failed(QStringLiteral("unexpected first line from the exam server: %1")
                          .arg(QString::fromLocal8Bit(line)));
    port_ = port;
    return true;
}

// vsftpd's own rules: the anonymous root and the secure chroot folder are
// root's and not writable by others; the class folders belong to the
// anonymous user ftp. (The temporary folder above them is 0700: vsftpd
// reaches its root as root, before it drops to ftp.)
bool FtpServerFixture::makeFolders(QString* error) {
    // Runs once per fixture, so a restart does not remake the folders. The chmod fixes the mode
    // regardless of the umask. Read-only classes skip addClassFolder, so they are never handed to
    // the user ftp.
    if (foldersMade_)
        return true;
    const auto failed = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const QString top = root();
    const QString empty = dir_.path() + QStringLiteral("/empty");
    for (const QString& folder : {top, empty}) {
        if (!QDir().mkpath(folder) || ::chmod(QFile::encodeName(folder).constData(), 0755) != 0)
            return failed(QStringLiteral("cannot make %1").arg(folder));
    }
    for (const QString& name : options_.classes) {
        if (!addClassFolder(QFile::encodeName(name)))
            return failed(QStringLiteral("cannot make class folder %1").arg(name));
    }
    for (const QString& name : options_.readOnlyClasses) {
        if (!QDir(top).mkpath(name))
            return failed(QStringLiteral("cannot make class folder %1").arg(name));
    }
    foldersMade_ = true;
    return true;
}

// Takes the name as bytes so that folder names that are not UTF-8 can be made. An existing folder
// counts as made. The folder is chowned to ftp only when vsftpd serves it.
bool FtpServerFixture::addClassFolder(const QByteArray& name) {
    const QByteArray path = QFile::encodeName(root()) + '/' + name;
    if (::mkdir(path.constData(), 0755) != 0 && errno != EEXIST)
        return false;
    if (!isVsftpd())
        return true;
    const passwd* ftp = ::getpwnam("ftp");
    return ftp && ::chown(path.constData(), ftp->pw_uid, ftp->pw_gid) == 0;
}

// The lab's configuration, then only what a test on loopback must change.
bool FtpServerFixture::writeVsftpdConfig(const QString& path, QString* error) {
    QFile shipped(sourceFile(QStringLiteral("server/vsftpd.conf")));
    if (!shipped.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read %1").arg(shipped.fileName());
        return false;
    }
    QByteArray config = shipped.readAll();
    config += "\n# Test overrides\n";
    config += "listen_address=127.0.0.1\n";
    config += "listen_port=" + QByteArray::number(port_) + "\n";
    config += "anon_root=" + QFile::encodeName(root()) + "\n";
    config += "secure_chroot_dir=" + QFile::encodeName(dir_.path()) + "/empty\n";
    config += "vsftpd_log_file=" + QFile::encodeName(dir_.path()) + "/vsftpd.log\n";
    config += "xferlog_enable=NO\n";
    config += "pasv_address=127.0.0.1\n";
    config += "pasv_min_port=0\npasv_max_port=0\n"; // any free port
    if (!options_.anonymous)
        config += "anonymous_enable=NO\n";
    config += options_.vsftpdExtra;
    if (writeTestFile(path, config))
        return true;
    if (error)
        *error = QStringLiteral("cannot write %1").arg(path);
    return false;
}

// Each try writes the configuration, starts the server, and then probes every 20 ms for up to 10
// seconds. A "220 " greeting means success. Any other reply, or no listener while the server still
// runs, ends with a failure. A server that exits by itself is reaped and tried again, on a fresh
// port unless one was set before, up to five times.
bool FtpServerFixture::startVsftpd(QString* error) {
    const auto failed = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const bool perConnection = kind_ == Kind::VsftpdSocket;
    QString why;
    if (!(perConnection ? socketActivationUsable(&why) : vsftpdUsable(&why)))
        return failed(why);
    if (!makeFolders(error))
        return false;
    const QString configPath = dir_.path() + QStringLiteral("/vsftpd.conf");
    QStringList session;
    if (perConnection) {
        session = shippedSessionCommand(configPath, error);
        if (session.isEmpty())
            return false;
    }
    // The activator reports every connection on its standard error: kept
    // in a file, and shown when it does not start.
    const QString activatorLog = dir_.path() + QStringLiteral("/activator.log");
    const auto activatorSaid = [&] {
        return QString::fromLocal8Bit(readTestFile(activatorLog).right(2000)).trimmed();
    };

    // A free port is now and then taken between choosing and binding: try again.
    const bool keepPort = port_ > 0;
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (!keepPort)
            port_ = unusedLoopbackPort();
        if (!writeVsftpdConfig(configPath, error))
            return false;
        startInOwnGroup(process_);
        if (perConnection) {
            process_.setProcessChannelMode(QProcess::SeparateChannels);
            process_.setStandardOutputFile(QProcess::nullDevice());
            process_.setStandardErrorFile(activatorLog);
            // The activator listens on the port and, for each accepted connection, runs the
            // session command with the socket as its standard input and output.
            process_.start(QLatin1String(kSocketActivate),
                           QStringList{QStringLiteral("--listen=127.0.0.1:%1").arg(port_),
                                       QStringLiteral("--accept"), QStringLiteral("--inetd")} +
                               session);
        } else {
            // Standalone vsftpd listens on its own using the configuration just written, and its
            // output goes to the test's output.
            process_.setProcessChannelMode(QProcess::ForwardedChannels);
            process_.start(QStringLiteral("/usr/sbin/vsftpd"), {configPath});
        }
        if (!process_.waitForStarted(10000))
            return failed(QStringLiteral("cannot start %1: %2")
                              .arg(process_.program(), process_.errorString()));
        const QDeadlineTimer deadline(10000);
        while (process_.state() == QProcess::Running && !deadline.hasExpired()) {
            const QByteArray reply = firstReply(port_);
            // 220 is the FTP reply that a server is ready for a new user.
            if (reply.startsWith("220 "))
                return true;
            if (!reply.isEmpty()) {
                signalGroup(process_, SIGKILL);
                process_.waitForFinished(2000);
                return failed(QStringLiteral("%1 on port %2 greets with: %3 %4")
                                  .arg(kindName())
                                  .arg(port_)
                                  .arg(QString::fromLocal8Bit(reply), activatorSaid()));
            }
            QThread::msleep(20);
        }
        if (process_.state() == QProcess::Running) {
            signalGroup(process_, SIGKILL);
            process_.waitForFinished(2000);
            return failed(QStringLiteral("%1 does not listen on port %2 %3")
                              .arg(kindName())
                              .arg(port_)
                              .arg(activatorSaid()));
        }
        // An early exit usually means the port could not be bound. The process is reaped before
        // the next try starts a new one in the same QProcess.
        process_.waitForFinished(1000);
    }
    return failed(QStringLiteral("%1 exited at start (port %2) %3")
                      .arg(kindName())
                      .arg(port_)
                      .arg(activatorSaid()));
}

// Accepts connections and keeps them open without ever reading or writing, so a client connects
// and then waits for a greeting that never comes. A port_ of 0 means setup failed and no thread
// runs. The pipe lets hangUp wake the blocking poll.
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
            // Waits with no timeout; an interrupted poll just loops again.
            if (::poll(fds, 2, -1) < 0 && errno != EINTR)
                break;
            // Any event on the wake pipe ends the thread, and the held connections are then
            // closed.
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

// Wakes the thread, joins it, then closes the listening socket. Clients of held connections see
// them closed, and new connects are refused. A second call does nothing, because the thread is no
// longer joinable and listenFd_ is -1.
void SilentListener::hangUp() {
    if (thread_.joinable()) {
        const char stop = 1;
        (void)::write(wakeFds_[1], &stop, 1);
        thread_.join();
    }
    if (listenFd_ >= 0)
        ::close(listenFd_);
    listenFd_ = -1;
}

SilentListener::~SilentListener() {
    hangUp();
    for (const int fd : {wakeFds_[0], wakeFds_[1]}) {
        if (fd >= 0)
            ::close(fd);
    }
}

// The port is only free when checked; another process can bind it before the caller does, which is
// why startVsftpd retries. Returns 0 when no socket could be bound.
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

// Runs events in slices of 20 ms, plus a 1 ms sleep, until the channel stops executing. Returns
// false if guardMs runs out first.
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

// Makes the parent folders first. Returns true only when every byte was written.
bool writeTestFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// A missing file and an empty one both give an empty array.
QByteArray readTestFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Fills a 1 MiB block with bytes from 1 to 255, never zero, and the i / 251 term shifts the cycle
// as it goes. For example, byte 0 is 1, byte 1 is 8 and byte 251 is 229. The block is written
// repeatedly, with the last piece cut to fit `size`, and a size of 0 leaves an empty file.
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
