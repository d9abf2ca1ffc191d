#pragma once

#include <QObject>
#include <QString>
#include <memory>

namespace lumora {

// Stand-in for the Internet Transfer control: sends one local file to an
// anonymous FTP server, off the UI thread. State numbers arrive in order on
// the UI thread through stateChanged():
//  1 resolving, 2 resolved, 3 connecting, 4 connected, 5 requesting,
//  6 request sent, 7 receiving response, 8 response received,
//  9 disconnecting, 10 disconnected, 11 error, 12 response completed.
class FtpChannel : public QObject {
    Q_OBJECT
public:
    explicit FtpChannel(QObject* parent = nullptr);
    ~FtpChannel() override;

    // Dotted address of the server; port from the setting server/ftp_port.
    void setRemoteHost(const QString& host);
    QString remoteHost() const;

    // "Send   LOCAL REMOTE": returns at once, the upload runs in the
    // background. REMOTE is the last blank-separated word, LOCAL the text
    // before it (so local paths may hold blanks); "10\123-host.txt" is the FTP
    // path /10/123-host.txt. Throws RunTimeError 35764 when still executing,
    // 35754 when the operation cannot be started at all.
    void execute(const QString& operation);
    bool stillExecuting() const;
    // WinINet-style number of the last failure (0 after a success).
    int responseCode() const;
    // The server's last reply, or the failure's text.
    QString responseInfo() const;
    // Abandons the running send; no further states are reported for it.
    void cancel();

Q_SIGNALS:
    void stateChanged(int state);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace lumora
