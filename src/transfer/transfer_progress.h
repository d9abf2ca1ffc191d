#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QLabel;

namespace lumora {

class FtpChannel;

// Session values the progress handlers read when a state event arrives.
struct TransferContext {
    QString serverIp;
    QString teachClassNo;
    QString studentNo;
    QString hostName;
    QString transferOperand;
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

// Progress of the login window's channel: captions of `LinkState` and the
// flag `TransferDone` (False when a send starts and on failure, True when
// the send completes).
class LoginTransferProgress : public QObject {
    Q_OBJECT
public:
    LoginTransferProgress(FtpChannel& channel, QLabel& linkState, bool& transferDone,
                          TransferContextSource context, QObject* parent = nullptr);

    // The handler of the channel's state events, with the channel's response.
    void handleState(int state, int responseCode, const QString& responseInfo,
                     const QString& failedCommand = QString());

private:
    FtpChannel& channel_;
    QLabel& linkState_;
    bool& transferDone_;
    TransferContextSource context_;
};

// Progress of the main window's channel: panel 1 of the status bar and the
// flag `UploadConfirmed` (True when a completed send was this student's
// paper, False on failure). While a send runs, panel 1 says what the
// channel is doing; a completed send replaces a failure's text.
class MainTransferProgress : public QObject {
    Q_OBJECT
public:
    using PanelText = std::function<QString()>;
    using SetPanelText = std::function<void(const QString&)>;

    MainTransferProgress(FtpChannel& channel, PanelText panelText, SetPanelText setPanelText,
                         bool& uploadConfirmed, TransferContextSource context,
                         QObject* parent = nullptr);

    void handleState(int state, int responseCode, const QString& responseInfo,
                     const QString& failedCommand = QString());

private:
    PanelText panelText_;
    SetPanelText setPanelText_;
    bool& uploadConfirmed_;
    TransferContextSource context_;
    QString failureShown_; // the last failure put into panel 1
};

} // namespace lumora
