#include "key_events.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace lumora {

KeyPreview::KeyPreview(QWidget* window, KeyDown keyDown)
    : QObject(window), window_(window), keyDown_(std::move(keyDown)) {
    // Controls made later and controls that accept the key themselves are
    // covered only at the application's level.
    qApp->installEventFilter(this);
}

KeyPreview::~KeyPreview() {
    if (qApp)
        qApp->removeEventFilter(this);
}

bool KeyPreview::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !window_ || !watched->isWidgetType())
        return false;
    auto* w = static_cast<QWidget*>(watched);
    if (w->window() != window_)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // Shift state as the keyboard gives it; the keypad flag is not a modifier key.
    const Qt::KeyboardModifiers held = key->modifiers() & ~Qt::KeypadModifier;
    return keyDown_(key->key(), held);
}

KeyPressFilter::KeyPressFilter(QWidget* target, KeyPress keyPress)
    : QObject(target), keyPress_(std::move(keyPress)) {
    target->installEventFilter(this);
}

std::optional<QChar> typedCharacter(const QKeyEvent& key) {
    if (key.modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
        return std::nullopt;
    if (key.key() == Qt::Key_Backspace)
        return QChar(8);
    const QString text = key.text();
    if (text.size() == 1 && text.at(0).isPrint())
        return text.at(0);
    return std::nullopt;
}

bool KeyPressFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    // Only keys that type a character reach the filter, as with a key press.
    const std::optional<QChar> typed = typedCharacter(*static_cast<QKeyEvent*>(event));
    return typed && keyPress_(*typed);
}

} // namespace lumora
