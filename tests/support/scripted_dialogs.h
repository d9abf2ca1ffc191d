#pragma once

#include "platform/dialogs.h"

#include <QList>
#include <QQueue>
#include <QStringList>

namespace lumora::test {

// Records every box and answers from a queue; an empty queue answers with the
// first button (OK or Yes or Retry), as pressing Enter would. The file dialog
// is recorded too and answers from its own queue, cancelled when empty.
class ScriptedDialogs : public Dialogs {
public:
    struct Box {
        QString text;
        QString title;
        Buttons buttons;
        Icon icon;
    };
    // One open-file dialog as it was asked for.
    struct FileRequest {
        QString title;
        QString folder;
        QString filter;
    };

    Answer message(const QString& text, Buttons buttons, Icon icon, const QString& title) override;
    QString openFile(const QString& title, const QString& folder, const QString& filter) override;

    void queue(Answer a) { answers.enqueue(a); }
    void queueFile(const QString& path) { files.enqueue(path); }
    QStringList texts() const;
    QString lastText() const { return boxes.isEmpty() ? QString() : boxes.last().text; }

    QList<Box> boxes;
    QList<FileRequest> fileRequests;
    QQueue<Answer> answers;
    QQueue<QString> files;
};

} // namespace lumora::test
