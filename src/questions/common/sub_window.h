#pragma once

class QEvent;
class QObject;
class QWidget;

namespace lumora {

// A question window inside an MDI child window fills the child's parent.
void maximizeSubWindow(QWidget* form);

// Closing an MDI child hides the form inside it too. The form watches its
// child window (followSubWindow from its event()), so that showing the child
// again shows, and so loads, the form again (showWithSubWindow from its
// eventFilter()).
void followSubWindow(QWidget* form, QEvent* event);
void showWithSubWindow(QWidget* form, QObject* watched, QEvent* event);

} // namespace lumora
