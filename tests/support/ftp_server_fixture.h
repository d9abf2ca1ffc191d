#pragma once

#include "transfer/ftp_channel.h"

#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <thread>

namespace lumora::test {

class TestEnv;

// The exam server on a free loopback port, with its own temporary root
// holding one folder per class: scripts/exam_server.py (pyftpdlib), or
// vsftpd run with the configuration of server/vsftpd.conf, either listening
// itself or started per connection as server/lumora-exam-ftp@.service does.
// Started by start(), stopped when destroyed.
class FtpServerFixture {
public:
    enum class Kind {
        Default,   // $LUMORA_TEST_FTP_SERVER ("vsftpd", "vsftpd-socket"), else pyftpdlib
        Pyftpdlib, // fault injection (dropData)
        Vsftpd,    // vsftpd listening itself (vsftpd.service); needs root, as vsftpd does
        // One vsftpd per connection, run by systemd-socket-activate with the
        // command line of the shipped service unit: how a lab runs it.
        VsftpdSocket,
    };
    struct Options {
        QStringList classes;         // writable class folders
        QStringList readOnlyClasses; // folders that refuse uploads
        bool anonymous = true;       // false: every login is refused
        bool dropData = false;       // uploads are broken off after their first bytes (pyftpdlib)
        Kind kind = Kind::Default;
        QByteArray vsftpdExtra; // lines appended to vsftpd's configuration
    };

    FtpServerFixture() : FtpServerFixture(Options{}) {}
    explicit FtpServerFixture(Options options);
    ~FtpServerFixture();
    FtpServerFixture(const FtpServerFixture&) = delete;
    FtpServerFixture& operator=(const FtpServerFixture&) = delete;

    // Starts the server and waits for its port; false with `error` set when
    // it could not start.
    bool start(QString* error = nullptr);
    // start(), then points the test's setting server/ftp_port at the server.
    bool start(TestEnv& env, QString* error = nullptr);
    int port() const { return port_; }
    QString root() const { return dir_.path() + QStringLiteral("/server"); }
    // The local file behind a path on the server ("10/123-host.txt").
    QString file(const QString& serverPath) const { return root() + u'/' + serverPath; }
    Kind kind() const { return kind_; }
    // The server's main process (for the per-connection kind, the process
    // that accepts and starts the sessions); 0 when it is not running.
    qint64 processId() const { return process_.processId(); }
    QString kindName() const;
    // A writable class folder named by raw bytes (a GBK name, say).
    bool addClassFolder(const QByteArray& name);

    // The server dies at once (SIGKILL to it and its session processes);
    // restart() brings it back on the same port and folders.
    void kill();
    bool restart(QString* error = nullptr);
    // For the next (re)start of pyftpdlib.
    void setDropData(bool drop) { options_.dropData = drop; }

    // A file below the source tree ("scripts/exam_server.py").
    static QString sourceFile(const QString& relative);
    static QString scriptPath() { return sourceFile(QStringLiteral("scripts/exam_server.py")); }
    // Whether vsftpd can be run here (installed, and we are root).
    static bool vsftpdUsable(QString* why = nullptr);
    // Whether vsftpd can be run per connection here as well.
    static bool socketActivationUsable(QString* why = nullptr);
    // The vsftpd command line of server/lumora-exam-ftp@.service, with
    // /etc/lumora-server/vsftpd.conf replaced by `config`; empty with `error` set when the
    // file or its ExecStart= line cannot be used.
    static QStringList shippedSessionCommand(const QString& config, QString* error);

private:
    bool startPyftpdlib(QString* error);
    bool startVsftpd(QString* error);
    bool writeVsftpdConfig(const QString& path, QString* error);
    bool makeFolders(QString* error);
    bool isVsftpd() const { return kind_ == Kind::Vsftpd || kind_ == Kind::VsftpdSocket; }

    Options options_;
    Kind kind_;
    QTemporaryDir dir_;
    QProcess process_;
    int port_ = 0;
    bool foldersMade_ = false;
};

// A loopback TCP port that accepts connections and never says a word: a
// server that has hung.
class SilentListener {
public:
    SilentListener();
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    bool listening() const { return port_ > 0; }
    int port() const { return port_; }
    // Drops every connection and stops listening, so a client waiting for
    // an answer fails at once instead of at its time-out.
    void hangUp();

private:
    int listenFd_ = -1;
    int wakeFds_[2] = {-1, -1};
    int port_ = 0;
    std::thread thread_;
};

// A loopback port on which nothing listens (bound, then released).
int unusedLoopbackPort();

// The states a channel reports, in order, and whether it was still busy as
// each one was handled.
struct StateLog {
    explicit StateLog(FtpChannel& channel)
        : connection_(QObject::connect(&channel, &FtpChannel::stateChanged,
                                       [this, &channel](TransferState state) {
                                           states << int(state);
                                           busy << channel.stillExecuting();
                                       })) {}
    ~StateLog() { QObject::disconnect(connection_); }
    StateLog(const StateLog&) = delete;
    StateLog& operator=(const StateLog&) = delete;
    // Busy through every state but the last; idle when the final one is handled.
    bool busyUntilFinal() const {
        for (qsizetype i = 0; i < busy.size(); ++i) {
            if (busy[i] != (i + 1 < busy.size()))
                return false;
        }
        return !busy.isEmpty();
    }
    QList<int> states;
    QList<bool> busy;

private:
    QMetaObject::Connection connection_;
};

// Lets events run until the channel is idle. False when `guardMs` passes
// first: a guard against a hung test, not a measure of speed.
bool waitUntilIdle(const FtpChannel& channel, int guardMs = 60000);

// Writes `bytes` to `path` (folders made as needed).
bool writeTestFile(const QString& path, const QByteArray& bytes);
// The bytes of `path`; empty when it cannot be read.
QByteArray readTestFile(const QString& path);
// A file of `size` bytes of a repeating, non-zero pattern.
bool writePatternFile(const QString& path, qint64 size);

} // namespace lumora::test
