#include "transfer_progress.h"

#include "platform/ftp_channel.h"
#include "platform/run_time_error.h"
#include "server_transfer.h"

#include <QLabel>

namespace lumora {

const QString kWaitingForPaperText = QStringLiteral("正在保存试卷数据，正在等待上传");

namespace {

constexpr int StateError = 11;
constexpr int StateCompleted = 12;

// Failures are raised where they happen, so none is ever pending while a
// state event is handled: its number reads 0 and its description is empty.
const QString kPendingErrorNumber = QStringLiteral("0");
const QString kPendingErrorDescription;

QString loginCaption(int state) {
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

void connectChannel(FtpChannel& channel, QObject* handler,
                    std::function<void(int, int, const QString&)> handle) {
    QObject::connect(&channel, &FtpChannel::stateChanged, handler,
                     [&channel, handle = std::move(handle)](int state) {
                         handle(state, channel.responseCode(), channel.responseInfo());
                     });
}

} // namespace

std::optional<QString> transferFailureMessage(int responseCode, const QString& responseInfo,
                                              const TransferContext& c) {
    switch (responseCode) {
    case 12002:
        return QStringLiteral("超时！请检查连接的服务器地址") + c.serverIp +
               QStringLiteral("是否正确！并检查网络是否通畅！");
    case 12003:
        return c.serverIp + QStringLiteral(" 的服务器上不存在") + c.teachClassNo +
               QStringLiteral("文件夹或无写入权限！");
    case 12015:
        return QStringLiteral("登录") + c.serverIp + QStringLiteral(" 服务器的账号不正确！");
    case 12029:
    case 12111:
        return c.serverIp + QStringLiteral(" 的服务器处于非工作状态，不能接收数据！");
    case RunTimeError::FileInUse:
        return std::nullopt;
    default:
        return responseInfo;
    }
}

LoginTransferProgress::LoginTransferProgress(FtpChannel& channel, QLabel& linkState,
                                             bool& transferDone, TransferContextSource context,
                                             QObject* parent)
    : QObject(parent), channel_(channel), linkState_(linkState), transferDone_(transferDone),
      context_(std::move(context)) {
    connectChannel(channel, this, [this](int state, int code, const QString& info) {
        handleState(state, code, info);
    });
}

void LoginTransferProgress::handleState(int state, int responseCode, const QString& responseInfo) {
    if (state == StateError) {
        const std::optional<QString> message =
            transferFailureMessage(responseCode, responseInfo, context_());
        if (!message) {
            linkState_.setText(kWaitingForPaperText);
            return;
        }
        transferDone_ = false;
        linkState_.setText(kPendingErrorDescription + u'\n' + *message);
        channel_.cancel();
    } else if (state == StateCompleted) {
        const TransferContext c = context_();
        // A login notice's remote name holds the student number; a
        // double-login notice's does not.
        linkState_.setText(linkState_.text() +
                           (c.transferOperand.contains(c.studentNo)
                                ? QStringLiteral("服务器上已收到考生登录信息文件！")
                                : QStringLiteral("服务器上还没有收到考生登录信息文件！")));
        transferDone_ = true;
    } else {
        linkState_.setText(loginCaption(state));
    }
}

MainTransferProgress::MainTransferProgress(FtpChannel& channel, PanelText panelText,
                                           SetPanelText setPanelText, bool& uploadConfirmed,
                                           TransferContextSource context, QObject* parent)
    : QObject(parent), panelText_(std::move(panelText)), setPanelText_(std::move(setPanelText)),
      uploadConfirmed_(uploadConfirmed), context_(std::move(context)) {
    connectChannel(channel, this, [this](int state, int code, const QString& info) {
        handleState(state, code, info);
    });
}

void MainTransferProgress::handleState(int state, int responseCode, const QString& responseInfo) {
    if (state == StateError) {
        const std::optional<QString> message =
            transferFailureMessage(responseCode, responseInfo, context_());
        if (!message) {
            setPanelText_(kWaitingForPaperText);
            return;
        }
        uploadConfirmed_ = false;
        setPanelText_(*message);
    } else if (state == StateCompleted) {
        const TransferContext c = context_();
        const QString paper =
            ServerTransfer::paperFileName({c.teachClassNo, c.studentNo, c.hostName});
        if (c.transferOperand.contains(paper)) {
            uploadConfirmed_ = true;
            setPanelText_(c.timeOfDay + QStringLiteral("上传过文件！"));
        } else {
            setPanelText_(panelText_() + QStringLiteral("服务器上还没有上传的试卷文件！"));
        }
    } else {
        setPanelText_(kPendingErrorNumber + kPendingErrorDescription);
    }
}

} // namespace lumora
