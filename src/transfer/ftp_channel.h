#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace lumora {

// One send: a local file to a remote name.
struct SendOperation {
    QString localPath;
    QString remoteName;
    bool operator==(const SendOperation&) const = default;
};

// The states of a send, numbered as the progress texts are.
enum class TransferState : int {
    Resolving = 1,
    Resolved = 2,
    Connecting = 3,
    Connected = 4,
    Requesting = 5,
    RequestSent = 6,
    Receiving = 7,
    Received = 8,
    Disconnecting = 9,
    Disconnected = 10,
    Error = 11,
    Completed = 12,
};

// How one send ended: the job itself, whether the server holds the file
// under its final name, and the failure's number, reply and refused command.
struct TransferResult {
    SendOperation job;
    bool completed = false;
    int responseCode = 0;
    QString responseInfo;
    QString failedCommand;
};

// Folder segments and file name of a remote name ("10\123-host.txt" gives
// 10, 123-host.txt; "\" and "/" both separate, one leading separator means
// the server's top folder). nullopt for a name that could leave or miss the
// intended folder: empty, an empty, "." or ".." segment, or control
// characters. Class numbers and host names come from outside.
std::optional<QStringList> remoteSegments(const QString& remoteName);

// Stand-in for the Internet Transfer control: sends one local file to an
// anonymous FTP server, off the UI thread. States arrive in order on the UI
// thread through stateChanged(), then one finished() per send:
//  1 resolving, 2 resolved, 3 connecting, 4 connected, 5 requesting,
//  6 request sent, 7 receiving response, 8 response received,
//  9 disconnecting, 10 disconnected, 11 error, 12 response completed.
// A success passes 1 to 10 and ends with 12; a failure ends with 11 after
// the states it reached (only 11 when the local file cannot be read or is
// still being written). The channel is idle again before the final state is
// emitted.
class FtpChannel : public QObject {
    Q_OBJECT
public:
    explicit FtpChannel(QObject* parent = nullptr);
    ~FtpChannel() override;

    // Dotted address of the server; port from the setting server/ftp_port.
    void setRemoteHost(const QString& host);
    QString remoteHost() const;

    // Sends job.localPath as job.remoteName: returns at once, the upload runs
    // in the background. "10\123-host.txt" is the FTP
    // path 10/123-host.txt below the login folder, its names encoded as the
    // setting server/name_encoding says (GBK). The file is stored as
    // NAME.part, its size asked back (SIZE) and only then renamed over NAME
    // (RNFR/RNTO): a broken send leaves the server's old NAME as it was.
    // Throws RunTimeError 35764 when still executing,
    // 35754 when the operation cannot be started at all.
    void execute(const SendOperation& job);
    bool stillExecuting() const;
    // WinINet number of the last failure (0 after a success): 12002 time-out,
    // 12003 command refused (no folder, no write permission), 12015 login
    // refused, 12029 cannot connect, 12111 connection dropped, 12007 name not
    // resolved, 12004 any other failure of the transfer; 32 when the local
    // file is still being written, and the client's errno number (53, 70, 57)
    // when it cannot be read.
    int responseCode() const;
    // The server's last reply, or the failure's text.
    QString responseInfo() const;
    // The verb of the command the server refused ("CWD", "STOR", "RNTO",
    // "PASS"...); empty when the failure was no refusal.
    QString failedCommand() const;
    // Abandons the running send; no further states are reported for it.
    void cancel();

Q_SIGNALS:
    // A send has been accepted by execute(); its states follow.
    void started();
    void stateChanged(lumora::TransferState state);
    // The send's end, after its final state; the channel is idle by then.
    void finished(const lumora::TransferResult& result);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace lumora
