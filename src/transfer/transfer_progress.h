#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QLabel;

namespace lumora {

class FtpChannel;
struct TransferResult;
enum class TransferState : int;

// Session values the progress handlers read when a state event arrives.
struct TransferContext {
    QString serverIp;
    QString teachClassNo;
    QString studentNo;
    QString hostName;
    QString timeOfDay; // the clock's time of day, for the upload confirmation
};
using TransferContextSource = std::function<TransferContext()>;

// The message for a failed transfer by its error number, naming the server
// and the class folder; the text of `responseInfo` for numbers without a
// message of their own; nullopt for 32 (the local file is still being
// written), which is no failure of the server. A refusal (12003) is told
// apart by the refused command and the reply: a class folder the server
// cannot enter, a full disk, or a folder it will not write or rename in; a
// reply from the server is quoted after the message in its own words.
std::optional<QString> transferFailureMessage(int responseCode, const QString& responseInfo,
                                              const TransferContext& context,
                                              const QString& failedCommand = QString());

// Shown instead of a failure while the local file is still being written.
extern const QString kWaitingForPaperText;

// The text a failed send leaves in the progress line (a line break, then
// the message), or the waiting text for a paper still being written.
QString transferFailureLine(const TransferResult& result, const TransferContext& context);

// Progress of the login window's channel: the captions of `LinkState`, and
// at the end whether the server has the login notice.
class LoginTransferProgress : public QObject {
    Q_OBJECT
public:
    LoginTransferProgress(FtpChannel& channel, QLabel& linkState, TransferContextSource context,
                          QObject* parent = nullptr);

    void handleState(TransferState state);
    void handleResult(const TransferResult& result);

private:
    QLabel& linkState_;
    TransferContextSource context_;
};

// Progress of the main window's channel: panel 1 of the status bar. While a
// send runs, panel 1 says what the channel is doing; a completed send of
// the paper says when, and any completed send replaces a failure's text.
class MainTransferProgress : public QObject {
    Q_OBJECT
public:
    using PanelText = std::function<QString()>;
    using SetPanelText = std::function<void(const QString&)>;

    MainTransferProgress(FtpChannel& channel, PanelText panelText, SetPanelText setPanelText,
                         TransferContextSource context, QObject* parent = nullptr);

    void handleState(TransferState state);
    void handleResult(const TransferResult& result);

private:
    PanelText panelText_;
    SetPanelText setPanelText_;
    TransferContextSource context_;
    QString failureShown_; // the last failure put into panel 1
};

} // namespace lumora
