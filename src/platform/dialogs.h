#pragma once

#include <QList>
#include <QPointer>
#include <QString>

class QDialog;
class QWidget;

namespace lumora {

// The message boxes and the open-file dialog the client shows. Windows call
// these instead of QMessageBox so tests can script the answers.
class Dialogs {
public:
    enum class Buttons { Ok, OkCancel, YesNo, RetryCancel };
    enum class Icon { None, Information, Warning, Critical, Question };
    enum class Answer { Ok, Cancel, Yes, No, Retry };

    virtual ~Dialogs() = default;

    // Modal box; an empty title means the application's title "Lumora".
    virtual Answer message(const QString& text, Buttons buttons = Buttons::Ok,
                           Icon icon = Icon::None, const QString& title = QString()) = 0;

    // A box with OK that the caller does not wait for: events go on while it
    // is up (the clock's warning and time-up boxes).
    virtual void notify(const QString& text, Icon icon = Icon::None,
                        const QString& title = QString()) = 0;

    // Returns the chosen file, or an empty string when cancelled (or
    // dismissed while it was open).
    virtual QString openFile(const QString& title, const QString& folder,
                             const QString& filter) = 0;

    // Closes every box and file dialog open now, as if cancelled: what they
    // were asked for no longer holds (answering has stopped).
    virtual void dismissAll() = 0;

    // A box titled "提示", the title of the client's hints and error texts.
    Answer hint(const QString& text, Buttons buttons = Buttons::Ok, Icon icon = Icon::None) {
        return message(text, buttons, icon, hintTitle());
    }

    static QString applicationTitle() { return QStringLiteral("Lumora"); }
    static QString hintTitle() { return QStringLiteral("提示"); }
};

// The real boxes, parented to the active window.
class QtDialogs : public Dialogs {
public:
    Answer message(const QString& text, Buttons buttons, Icon icon, const QString& title) override;
    void notify(const QString& text, Icon icon, const QString& title) override;
    QString openFile(const QString& title, const QString& folder, const QString& filter) override;
    void dismissAll() override;

private:
    QList<QPointer<QDialog>> open_; // the boxes and dialogs shown now
};

} // namespace lumora
