#pragma once

#include <QRect>

class QWidget;

namespace lumora {

// `frame` moved as little as needed to lie inside `area`; a frame larger than
// the area keeps its top left corner in it (the title bar stays reachable).
QRect movedInside(const QRect& frame, const QRect& area);

// The work area (the screen without the desktop's panels) of the screen
// under the centre of `frame`; `window`'s own screen when none is there.
QRect workArea(const QRect& frame, const QWidget* window);

// Moves the top-level `window`, frame and all, into the work area of its
// screen when part of it lies outside.
void keepInsideWorkArea(QWidget* window);

// Centres the top-level `window` over `parent`'s window, inside the work
// area, when it is next shown (its size is final then), unless it has been
// placed before: a window shown again stays where it was left.
void centreOverOnce(QWidget* window, const QWidget* parent);

} // namespace lumora
