/*
 * Ties a question form to the MDI child window that holds it: maximising the child, watching its
 * events, and showing the form again when the child is shown.
 */
#include "questions/common/sub_window.h"

#include <QEvent>
#include <QMdiSubWindow>

namespace lumora {

void maximizeSubWindow(QWidget* form) {
    if (auto* sub = qobject_cast<QMdiSubWindow*>(form->parentWidget()))
        sub->showMaximized();
}

void followSubWindow(QWidget* form, QEvent* event) {
    if (event->type() == QEvent::ParentChange)
        if (auto* sub = qobject_cast<QMdiSubWindow*>(form->parentWidget()))
            sub->installEventFilter(form);
}

void showWithSubWindow(QWidget* form, QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && watched == form->parentWidget() && form->isHidden())
        form->show();
}

} // namespace lumora
