#pragma once

#include "platform/dialogs.h"

#include <QList>
#include <QQueue>
#include <QStringList>
#include <functional>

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
        bool waited = true; // false: shown by notify(), nobody waited for it
    };
    // One open-file dialog as it was asked for.
    struct FileRequest {
        QString title;
        QString folder;
        QString filter;
    };

    Answer message(const QString& text, Buttons buttons, Icon icon, const QString& title) override;
    void notify(const QString& text, Icon icon, const QString& title) override;
    QString openFile(const QString& title, const QString& folder, const QString& filter) override;
    void dismissAll() override;

    void queue(Answer a) { answers.enqueue(a); }
    void queueFile(const QString& path) { files.enqueue(path); }
    QStringList texts() const;
    QString lastText() const { return boxes.isEmpty() ? QString() : boxes.last().text; }

    // Runs while the file dialog is open, as the clock's ticks would; a
    // dismissal meanwhile cancels the dialog, as with the real one.
    std::function<void()> whileFileDialogOpen;
    int dismissals = 0;
    // Runs as each box is shown, before it is answered.
    std::function<void(const Box&)> onMessage;

    QList<Box> boxes;
    QList<FileRequest> fileRequests;
    QQueue<Answer> answers;
    QQueue<QString> files;
};

} // namespace lumora::test
