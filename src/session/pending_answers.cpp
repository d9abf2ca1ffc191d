#include "session/pending_answers.h"

#include <QPointer>
#include <QWidget>

namespace lumora {

bool storePendingAnswers(QWidget* top) {
    if (!top)
        return true;
    // Guarded: a message box shown by one store runs events, and a window may
    // close meanwhile.
    QList<QPointer<QWidget>> windows;
    for (QWidget* w : top->findChildren<QWidget*>())
        if (dynamic_cast<PendingAnswers*>(w))
            windows.append(w);
    bool ok = true;
    for (const QPointer<QWidget>& w : windows)
        if (w)
            ok = dynamic_cast<PendingAnswers*>(w.data())->storePending() && ok;
    return ok;
}

} // namespace lumora
