#pragma once

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QQueue>
#include <QTimer>
#include <QWidget>

namespace lumora::test {

// Answers the invigilator's password prompt (`frmPassinput`) when the code
// under test shows it modally: types the queued text and presses 确认, or
// presses 取消, or closes the prompt by its frame. A prompt with nothing
// queued is cancelled (and counted) so a test never hangs on it.
class PromptDriver {
public:
    enum class Action { Confirm, Cancel, CloseFrame };

    PromptDriver() {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start();
    }

    void confirm(const QString& text) { answers_.enqueue({text, Action::Confirm}); }
    void cancel() { answers_.enqueue({QString(), Action::Cancel}); }
    void closeFrame() { answers_.enqueue({QString(), Action::CloseFrame}); }

    int shown() const { return shown_; }
    int unexpected() const { return unexpected_; }

private:
    struct Answer {
        QString text;
        Action action;
    };

    void poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || modal->objectName() != QLatin1String("frmPassinput"))
            return;
        ++shown_;
        Answer a{QString(), Action::Cancel};
        if (answers_.isEmpty())
            ++unexpected_;
        else
            a = answers_.dequeue();
        switch (a.action) {
        case Action::Confirm:
            modal->findChild<QLineEdit*>(QStringLiteral("txtpassin"))->setText(a.text);
            modal->findChild<QPushButton*>(QStringLiteral("Command1"))->click();
            break;
        case Action::Cancel:
            modal->findChild<QPushButton*>(QStringLiteral("Command2"))->click();
            break;
        case Action::CloseFrame:
            modal->close();
            break;
        }
    }

    QTimer timer_;
    QQueue<Answer> answers_;
    int shown_ = 0;
    int unexpected_ = 0;
};

} // namespace lumora::test
