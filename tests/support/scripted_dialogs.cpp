/*
 * Answers the Dialogs interface from scripts: each message is logged as a Box and answered from
 * the answer queue or by its first button, notices are logged unanswered, and each open-file
 * request is logged and answered from the file queue.
 */
#include "scripted_dialogs.h"

#include <utility>

namespace lumora::test {

Dialogs::Answer ScriptedDialogs::message(const QString& text, Buttons buttons, Icon icon,
                                         const QString& title) {
    boxes << Box{text, title.isEmpty() ? applicationTitle() : title, buttons, icon};
    if (onMessage)
        onMessage(boxes.last());
    if (!answers.isEmpty())
        return answers.dequeue();
    // With nothing queued, the first button wins: YesNo gives Yes, RetryCancel gives Retry, every
    // other set gives Ok.
    switch (buttons) {
    case Buttons::YesNo:
        return Answer::Yes;
    case Buttons::RetryCancel:
        return Answer::Retry;
    default:
        return Answer::Ok;
    }
}

void ScriptedDialogs::notify(const QString& text, Icon icon, const QString& title) {
    boxes << Box{text, title.isEmpty() ? applicationTitle() : title, Buttons::Ok, icon, false};
}

QString ScriptedDialogs::openFile(const QString& title, const QString& folder,
                                  const QString& filter) {
    fileRequests << FileRequest{title, folder, filter};
    const QString chosen = files.isEmpty() ? QString() : files.dequeue();
    const int before = dismissals;
    // std::exchange empties the hook before calling it, so it runs once per set and an openFile
    // made inside it finds no hook; any dismissAll meanwhile turns the already dequeued choice
    // into a cancel.
    if (whileFileDialogOpen)
        std::exchange(whileFileDialogOpen, {})();
    return dismissals == before ? chosen : QString();
}

void ScriptedDialogs::dismissAll() {
    ++dismissals;
}

QStringList ScriptedDialogs::texts() const {
    QStringList t;
    for (const Box& b : boxes)
        t << b.text;
    return t;
}

} // namespace lumora::test
