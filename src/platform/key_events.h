#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

class QKeyEvent;
class QWidget;

namespace lumora {

// A window's key preview: `keyDown` sees every key pressed in the window or
// any of its controls before the control does, with the key code and the
// modifiers held; returning true swallows the key.
class KeyPreview : public QObject {
public:
    using KeyDown = std::function<bool(int key, Qt::KeyboardModifiers modifiers)>;
    KeyPreview(QWidget* window, KeyDown keyDown);
    ~KeyPreview() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> window_;
    KeyDown keyDown_;
};

// The character a key types, as a key press filter sees it: backspace as
// code 8, else one printable character. Keys that type nothing have none,
// and so have shortcuts: Ctrl+V pastes (its text may still be "v"), and
// the paste is filtered as a whole by the box.
std::optional<QChar> typedCharacter(const QKeyEvent& key);

// Character filter of one text box: `keyPress` sees the character of every
// key typed into `target` (backspace as code 8) before it is applied;
// returning true discards the key.
class KeyPressFilter : public QObject {
public:
    using KeyPress = std::function<bool(QChar key)>;
    KeyPressFilter(QWidget* target, KeyPress keyPress);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    KeyPress keyPress_;
};

} // namespace lumora
