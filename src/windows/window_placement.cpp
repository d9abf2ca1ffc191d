/*
 * Keeps top-level windows inside a screen's work area and centres a window over its parent the
 * first time it is shown. movedInside clamps each axis on its own, workArea picks the screen under
 * a frame, and keepInsideWorkArea and the one-shot event filter set up by centreOverOnce both use
 * the two.
 */
#include "windows/window_placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace lumora {
namespace {

// Clamps one axis. Start 1800 and length 300 in an area 0..1920 give 1620, so the end fits; length
// 2000 gives max(0, -80) = 0, so the start wins.
int placedWithin(int start, int length, int areaStart, int areaLength) {
    return std::max(areaStart, std::min(start, areaStart + areaLength - length));
}

// Centres its window over a parent when the window is shown, then goes.
class CentreOnShow : public QObject {
public:
    // Parented to the window, so it is destroyed with it even if the window is never shown.
    CentreOnShow(QWidget* window, const QWidget* parent) : QObject(window), parent_(parent) {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            auto* window = static_cast<QWidget*>(watched);
            // parent_ reads null once the parent is gone, and WA_Moved is set by a move made
            // before showing, so such a window keeps its place.
            if (parent_ && !window->testAttribute(Qt::WA_Moved))
                centre(window, parent_->window());
            // Goes after the first Show, so later showings leave the window where it was left.
            deleteLater();
        }
        return false;
    }

private:
    static void centre(QWidget* window, const QWidget* parent) {
        const QRect over = parent->frameGeometry();
        // Before its first showing a window has no frame yet.
        QRect frame = window->frameGeometry();
        frame.moveCenter(over.center());
        window->move(movedInside(frame, workArea(over, parent)).topLeft());
    }
    QPointer<const QWidget> parent_;
};

} // namespace

QRect movedInside(const QRect& frame, const QRect& area) {
    return QRect(QPoint(placedWithin(frame.left(), frame.width(), area.left(), area.width()),
                        placedWithin(frame.top(), frame.height(), area.top(), area.height())),
                 frame.size());
}

QRect workArea(const QRect& frame, const QWidget* window) {
    const QScreen* screen = QGuiApplication::screenAt(frame.center());
    if (!screen)
        screen = window->screen();
    // With no screen found the frame itself is returned, and movedInside then leaves it unchanged.
    return screen ? screen->availableGeometry() : frame;
}

void keepInsideWorkArea(QWidget* window) {
    const QRect frame = window->frameGeometry();
    const QRect inside = movedInside(frame, workArea(frame, window));
    // A top-level window's position is that of its frame.
    if (inside != frame)
        window->move(inside.topLeft());
}

void centreOverOnce(QWidget* window, const QWidget* parent) {
    if (!window->testAttribute(Qt::WA_Moved) && parent)
        new CentreOnShow(window, parent);
}

} // namespace lumora
