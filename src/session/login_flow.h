#pragma once

#include "exam_db/exam_store.h"
#include "session/send_result.h"
#include "transfer/ftp_channel.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace lumora {

class RunTimeError;

// The student login: the roster look-up, and the login itself (the storage
// block, the submitted-paper and one-machine rules, the LoginInfo row, the
// notice to the exam server). The login waits for the server's answer
// without holding the event loop; while it waits, further attempts and
// look-ups do nothing, so one login writes one row and opens the exam only
// on the server's answer or the student's own choice.
class LoginFlow : public QObject {
    Q_OBJECT
public:
    // The four boxes of the login window, as typed.
    struct Typed {
        QString number, name, className, teachClass;
    };

    // `channel` sends the notices; its result for the login notice decides.
    explicit LoginFlow(FtpChannel& channel, QObject* parent = nullptr);

    // A login waits for the server's answer.
    bool waiting() const { return waiting_; }

    // The student of the roster with this number, or none after the message.
    // Nothing while a login waits.
    std::optional<Student> lookUp(const QString& number);
    // The login; nothing while another one waits.
    void logIn(const Typed& typed);

Q_SIGNALS:
    // The attempt has begun: its progress line may show.
    void started();
    // The login notice's send has ended (or nothing could be sent).
    void noticeFinished(const lumora::SendResult& result);
    // The number box is empty.
    void numberNeeded();
    // The server has the login notice: the exam opens.
    void confirmed();
    // The student goes on without the server's confirmation.
    void goOnWithoutServer();
    // The login window closes.
    void closeRequested();

private:
    void run(const Typed& t);
    void reportViolation(const Typed& t);
    void finish(const SendResult& result);
    void fail(const RunTimeError& e);

    FtpChannel& channel_;
    std::optional<SendOperation> sent_; // the login notice on its way
    bool waiting_ = false;
    bool recorded_ = false; // this attempt has written its LoginInfo row
};

} // namespace lumora
