#pragma once

#include "transfer/ftp_channel.h"

#include <QString>

namespace lumora {

// Who is sending: the session's values at the moment of the send.
struct TransferParty {
    QString teachClassNo; // 教学班号: the folder on the server
    QString studentNo;
    QString hostName;
};

// Sending a finished local file to the exam server: the remote names of the
// notices and the paper, the sends, and issuing them on a window's channel.
// The channel's result carries its send, so a handler knows what ended.
struct ServerTransfer {
    // The client's test "text > ' '" by character codes: neither empty nor a
    // single blank (nor anything sorting below a blank).
    static bool sortsAfterBlank(const QString& text);

    // class\student-host.txt, or student-host.txt without a class number.
    static QString loginNoticeName(const TransferParty& party);
    // class\host-OneTest-TwoNum.txt, or host-OneTest-TwoNum.txt.
    static QString doubleLoginNoticeName(const TransferParty& party);
    // The removable-storage notice goes to the class folder, "0" without one.
    static QString removableStorageFolder(const QString& teachClassNo);
    // folder\host-USBwarn.txt
    static QString removableStorageNoticeName(const TransferParty& party);
    // student-host.exe: what a completed upload's operand must contain.
    static QString paperFileName(const TransferParty& party);
    // class\student-host.exe: the paper's remote name. The class part is
    // kept even when empty ("\student-host.exe" is the server's top folder).
    static QString paperRemoteName(const TransferParty& party);

    // The sends below throw RunTimeError 35754 for a remote name with a
    // blank in it: the server's folders and names never hold one.
    static SendOperation paperSend(const TransferParty& party, const QString& archivePath);
    static SendOperation noticeSend(const QString& localPath, const QString& remoteName);

    // FTP to `remoteHost`, then `job` on `channel`; returns at once.
    // Throws the channel's RunTimeError: 35764 while it still executes, 35754
    // when the send cannot start (no address, unusable remote name).
    static void send(FtpChannel& channel, const QString& remoteHost, const SendOperation& job);

    // What follows the cause of a send that could not start: a line break,
    // " 不能连接到", the server and "服务器,上传失败!".
    static QString cannotConnectText(const QString& serverIp);
};

} // namespace lumora
