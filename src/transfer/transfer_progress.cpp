/*
 * Turns an FtpChannel's state and result signals into status text for two windows:
 * LoginTransferProgress writes into a QLabel, and MainTransferProgress writes into a status-bar
 * panel through callbacks. Both read the session values fresh from their context source at each
 * result, so server, class and names match the session at that moment. transferFailureMessage maps
 * an error number to a message and quotes the server's reply when it looks like an FTP reply line;
 * the file-in-use number yields no message, so the waiting text is shown instead. On success each
 * handler compares the job's remote name with the expected login notice or paper name to pick its
 * text.
 */
#include "transfer_progress.h"

#include "platform/error_report.h"
#include "platform/run_time_error.h"
#include "server_transfer.h"
#include "transfer/ftp_channel.h"

#include <QLabel>

namespace lumora {

// Defined outside the anonymous namespace because the header declares it extern for other files.
const QString kWaitingForPaperText = QStringLiteral("正在保存试卷数据，正在等待上传");

namespace {

// Failures are raised where they happen, so none is ever pending while a
// state event is handled: its description is empty.
const QString kPendingErrorDescription;

// "553 Could not create file.": a reply in the server's own words.
bool isServerReply(const QString& info) {
    // "553 Could not create file." passes (three digits, then a blank), as does a multi-line
    // "220-Welcome"; "Timeout" or "55" do not, so no reply line is quoted for them.
    return info.size() >= 4 && info[0].isDigit() && info[1].isDigit() && info[2].isDigit() &&
           (info[3] == u' ' || info[3] == u'-');
}

QString withServerWords(const QString& message, const QString& info) {
    return isServerReply(info) ? message + QStringLiteral("\n服务器答复：") + info : message;
}

QString loginCaption(int state) {
    // State numbers 1 to 10 have captions. Any other value gets the empty text:
    // MainTransferProgress then keeps its panel unchanged, while LoginTransferProgress puts the
    // empty text into its label.
    switch (state) {
    case 1:
        return QStringLiteral("正在查找主机的 IP 地址");
    case 2:
        return QStringLiteral("已成功地找到所指定的主机的 IP 地址。");
    case 3:
        return QStringLiteral("正在与主机连接。");
    case 4:
        return QStringLiteral("已与主机连接成功。");
    case 5:
        return QStringLiteral("正在向主机发送请求。");
    case 6:
        return QStringLiteral("发送请求已成功。");
    case 7:
        return QStringLiteral("正在接收主机的响应。");
    case 8:
        return QStringLiteral("已接收到主机应答。");
    case 9:
        return QStringLiteral("正在解除与主机的连接。");
    case 10:
        return QStringLiteral("已成功地与主机解除了连接。");
    default:
        return kPendingErrorDescription;
    }
}

} // namespace

std::optional<QString> transferFailureMessage(int responseCode, const QString& responseInfo,
                                              const TransferContext& c,
                                              const QString& failedCommand) {
    switch (responseCode) {
    case ErrorNumber::InetTimeout:
        return QStringLiteral("超时！请检查连接的服务器地址") + c.serverIp +
               QStringLiteral("是否正确！并检查网络是否通畅！");
    case ErrorNumber::InetRefused: {
        QString message;
        // The reply's storage codes are checked first, so a full disk is reported whatever command
        // was refused.
        if (responseInfo.startsWith(QLatin1String("452")) ||
            responseInfo.startsWith(QLatin1String("552")))
            message = c.serverIp + QStringLiteral(" 的服务器磁盘已满，不能接收数据！");
        else if (failedCommand.isEmpty() || failedCommand == QLatin1String("CWD"))
            message = c.serverIp + QStringLiteral(" 的服务器上不存在") + c.teachClassNo +
                      QStringLiteral("文件夹或无写入权限！");
        else
            message =
                c.serverIp + QStringLiteral(" 的服务器拒绝在") + c.teachClassNo +
                QStringLiteral("文件夹中写入或改名文件（服务器须允许匿名上传、改名和覆盖）！");
        return withServerWords(message, responseInfo);
    }
    case ErrorNumber::InetLoginRefused:
        return withServerWords(QStringLiteral("登录") + c.serverIp +
                                   QStringLiteral(" 服务器的账号不正确！"),
                               responseInfo);
    case ErrorNumber::InetCannotConnect:
    case ErrorNumber::InetConnectionDropped:
        return withServerWords(
            c.serverIp + QStringLiteral(" 的服务器处于非工作状态，不能接收数据！"), responseInfo);
    // No message lets callers show the waiting text rather than treating a paper still being
    // written as a server failure.
    case RunTimeError::FileInUse:
        return std::nullopt;
    default: // the transfer's own words after its number and a Chinese text
        return errorCause(responseCode, responseInfo);
    }
}

QString transferFailureLine(const TransferResult& r, const TransferContext& context) {
    const std::optional<QString> message =
        transferFailureMessage(r.responseCode, r.responseInfo, context, r.failedCommand);
    // The description is empty, so a failure line is a line break followed by the message.
    return message ? kPendingErrorDescription + u'\n' + *message : kWaitingForPaperText;
}

LoginTransferProgress::LoginTransferProgress(FtpChannel& channel, QLabel& linkState,
                                             TransferContextSource context, QObject* parent)
    : QObject(parent), linkState_(linkState), context_(std::move(context)) {
    // Both handlers are also public, so they can be called directly as well as through these
    // connections.
    connect(&channel, &FtpChannel::stateChanged, this, &LoginTransferProgress::handleState);
    connect(&channel, &FtpChannel::finished, this, &LoginTransferProgress::handleResult);
}

void LoginTransferProgress::handleState(TransferState state) {
    // Error and Completed are left to handleResult, which has the result's error number and reply.
    if (state != TransferState::Error && state != TransferState::Completed)
        linkState_.setText(loginCaption(int(state)));
}

void LoginTransferProgress::handleResult(const TransferResult& r) {
    const TransferContext c = context_();
    if (!r.completed) {
        linkState_.setText(transferFailureLine(r, c));
        return;
    }
    // The login notice by its exact name: a violation report's name may
    // hold the student number too (a host name can).
    const QString loginNotice =
        ServerTransfer::loginNoticeName({c.teachClassNo, c.studentNo, c.hostName});
    // This appends to the current label text (the last caption) rather than replacing it.
    linkState_.setText(linkState_.text() +
                       (r.job.remoteName == loginNotice
                            ? QStringLiteral("服务器上已收到考生登录信息文件！")
                            : QStringLiteral("服务器上还没有收到考生登录信息文件！")));
}

MainTransferProgress::MainTransferProgress(FtpChannel& channel, PanelText panelText,
                                           SetPanelText setPanelText, TransferContextSource context,
                                           QObject* parent)
    : QObject(parent), panelText_(std::move(panelText)), setPanelText_(std::move(setPanelText)),
      context_(std::move(context)) {
    connect(&channel, &FtpChannel::stateChanged, this, &MainTransferProgress::handleState);
    connect(&channel, &FtpChannel::finished, this, &MainTransferProgress::handleResult);
}

void MainTransferProgress::handleState(TransferState state) {
    if (state == TransferState::Error || state == TransferState::Completed)
        return;
    // What the channel is doing, in the login window's words.
    const QString caption = loginCaption(int(state));
    // For an unknown state the empty caption leaves the previous panel text in place.
    if (!caption.isEmpty())
        setPanelText_(caption);
}

void MainTransferProgress::handleResult(const TransferResult& r) {
    const TransferContext c = context_();
    if (!r.completed) {
        const std::optional<QString> message =
            transferFailureMessage(r.responseCode, r.responseInfo, c, r.failedCommand);
        // In the file-in-use case failureShown_ is left as it was, so an older failure can still
        // be recognised later.
        if (!message) {
            setPanelText_(kWaitingForPaperText);
            return;
        }
        // Remembered so that a later completed send can tell the panel still shows this failure
        // and drop it.
        failureShown_ = *message;
        setPanelText_(*message);
        return;
    }
    // The class part and backslash are always kept, matching paperRemoteName: class "3", student
    // "s1", host "pc" gives "3\s1-pc.exe", and an empty class gives "\s1-pc.exe".
    const QString paper = c.teachClassNo + u'\\' +
                          ServerTransfer::paperFileName({c.teachClassNo, c.studentNo, c.hostName});
    if (r.job.remoteName == paper) {
        setPanelText_(c.timeOfDay + QStringLiteral("上传过文件！"));
    } else {
        // A send that went through ends an earlier failure's text.
        const QString before = panelText_();
        // If the panel still shows exactly the last failure, it is cleared before the note is
        // appended; otherwise the note is added to whatever is there.
        setPanelText_((before == failureShown_ ? QString() : before) +
                      QStringLiteral("服务器上还没有上传的试卷文件！"));
    }
}

} // namespace lumora
