/*
 * Converts question-window geometry between twips and pixels, and creates named labels and buttons
 * placed in twips. Reads multiply pixels by 15, so a 100-pixel width reports 1500 twips.
 */
#include "questions/common/layout_twips.h"

#include "platform/application.h"
#include "windows/twips.h"

#include <QLabel>
#include <QPushButton>

namespace lumora {

void setWidthTw(QWidget* w, int width) {
    if (width >= 0)
        w->resize(twips(width), w->height());
}

void setHeightTw(QWidget* w, int height) {
    if (height >= 0)
        w->resize(w->width(), twips(height));
}

// Only the horizontal position changes; the top is kept in pixels as it is.
void setLeftTw(QWidget* w, int left) {
    w->move(twips(left), w->y());
}

int widthTw(const QWidget* w) {
    return w->width() * 15;
}

int heightTw(const QWidget* w) {
    return w->height() * 15;
}

int leftTw(const QWidget* w) {
    return w->x() * 15;
}

int topTw(const QWidget* w) {
    return w->y() * 15;
}

QLabel* addLabel(QWidget* parent, const QString& name, const QString& text, int left, int top,
                 int width, int height) {
    // The label is parented to `parent`, which then owns and deletes it.
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    placeTw(label, left, top, width, height);
    return label;
}

QPushButton* addButton(QWidget* parent, const QString& name, const QString& caption, int left,
                       int top, int width, int height) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    placeTw(button, left, top, width, height);
    return button;
}

} // namespace lumora
