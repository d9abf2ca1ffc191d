#pragma once

#include "windows/twips.h"

class QLabel;
class QPushButton;
class QString;
class QWidget;

namespace lumora {

// Layout of the question windows in twips, through the one helper (15 twips
// a pixel; placeTw places). A negative size is passed over, as the step could
// not be done.
void setWidthTw(QWidget* w, int width);
void setHeightTw(QWidget* w, int height);
void setLeftTw(QWidget* w, int left);
int widthTw(const QWidget* w);
int heightTw(const QWidget* w);
int leftTw(const QWidget* w);
int topTw(const QWidget* w);

// A control named `name` on `parent`, placed in twips.
QLabel* addLabel(QWidget* parent, const QString& name, const QString& text, int left, int top,
                 int width, int height);
QPushButton* addButton(QWidget* parent, const QString& name, const QString& caption, int left,
                       int top, int width, int height);

} // namespace lumora
