/*
 * Builds the backslash-separated remote names the exam server expects for the login, double-login
 * and removable-storage notices and for the paper archive, all from a TransferParty. It wraps each
 * name in a SendOperation only after rejecting any name with whitespace, and it issues a send by
 * pointing the channel at a host before executing the job. Notice names get a class-folder prefix
 * only when the class number sorts after a blank, while the paper's name always keeps its class
 * part and separator.
 */
#include "server_transfer.h"

#include "platform/run_time_error.h"
#include "transfer/ftp_channel.h"

namespace lumora {

namespace {

// A blank in a remote name (a class number such as "10 A") names no folder
// the server was set up with.
const QString& checkedRemoteName(const QString& remoteName) {
    // QChar::isSpace also catches tabs and other Unicode spaces, not just the plain blank, and the
    // check runs before any channel is touched.
    for (const QChar c : remoteName)
        if (c.isSpace())
            throw RunTimeError(RunTimeError::TransferCannotConnect,
                               QStringLiteral("服务器上的文件名不能含空格：%1").arg(remoteName));
    return remoteName;
}

// `name` in the class folder when there is a class number.
QString inClassFolder(const QString& teachClassNo, const QString& name) {
    // For example, class "10A" with name "s1-pc.txt" gives "10A\s1-pc.txt", while class "" or " "
    // gives just "s1-pc.txt".
    return ServerTransfer::sortsAfterBlank(teachClassNo) ? teachClassNo + u'\\' + name : name;
}

} // namespace

QString ServerTransfer::cannotConnectText(const QString& serverIp) {
    return QStringLiteral("\n 不能连接到") + serverIp + QStringLiteral("服务器,上传失败!");
}

bool ServerTransfer::sortsAfterBlank(const QString& text) {
    // This compares UTF-16 code units case-sensitively, so "" and " " give at most 0 and count as
    // no class, while "  " (two blanks) sorts after " " and counts as one.
    return QString::compare(text, QStringLiteral(" "), Qt::CaseSensitive) > 0;
}

QString ServerTransfer::loginNoticeName(const TransferParty& party) {
    return inClassFolder(party.teachClassNo,
                         party.studentNo + u'-' + party.hostName + QStringLiteral(".txt"));
}

QString ServerTransfer::doubleLoginNoticeName(const TransferParty& party) {
    return inClassFolder(party.teachClassNo,
                         party.hostName + QStringLiteral("-OneTest-TwoNum.txt"));
}

QString ServerTransfer::removableStorageFolder(const QString& teachClassNo) {
    // Only an empty class falls back to "0"; a single blank is kept, unlike the sortsAfterBlank
    // test used for the other notices.
    return teachClassNo.isEmpty() ? QStringLiteral("0") : teachClassNo;
}

QString ServerTransfer::removableStorageNoticeName(const TransferParty& party) {
    return removableStorageFolder(party.teachClassNo) + u'\\' + party.hostName +
           QStringLiteral("-USBwarn.txt");
}

QString ServerTransfer::paperFileName(const TransferParty& party) {
    return party.studentNo + u'-' + party.hostName + QStringLiteral(".exe");
}

QString ServerTransfer::paperRemoteName(const TransferParty& party) {
    return party.teachClassNo + u'\\' + paperFileName(party);
}

SendOperation ServerTransfer::paperSend(const TransferParty& party, const QString& archivePath) {
    // checkedRemoteName throws before any SendOperation exists, so a caller never holds a job with
    // a blank in its name.
    return SendOperation{archivePath, checkedRemoteName(paperRemoteName(party))};
}

SendOperation ServerTransfer::noticeSend(const QString& localPath, const QString& remoteName) {
    return SendOperation{localPath, checkedRemoteName(remoteName)};
}

void ServerTransfer::send(FtpChannel& channel, const QString& remoteHost,
                          const SendOperation& job) {
    // The job carries only the local path and remote name, so the host must be set on the channel
    // before execute.
    channel.setRemoteHost(remoteHost);
    channel.execute(job);
}

} // namespace lumora
