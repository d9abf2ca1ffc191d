#include "scripted_dialogs.h"

namespace lumora::test {

Dialogs::Answer ScriptedDialogs::message(const QString& text, Buttons buttons, Icon icon,
                                         const QString& title) {
    boxes << Box{text, title.isEmpty() ? applicationTitle() : title, buttons, icon};
    if (!answers.isEmpty())
        return answers.dequeue();
    switch (buttons) {
    case Buttons::YesNo:
        return Answer::Yes;
    case Buttons::RetryCancel:
        return Answer::Retry;
    default:
        return Answer::Ok;
    }
}

QString ScriptedDialogs::openFile(const QString& title, const QString& folder,
                                  const QString& filter) {
    fileRequests << FileRequest{title, folder, filter};
    return files.isEmpty() ? QString() : files.dequeue();
}

QStringList ScriptedDialogs::texts() const {
    QStringList t;
    for (const Box& b : boxes)
        t << b.text;
    return t;
}

} // namespace lumora::test
