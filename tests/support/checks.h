#pragma once

#include "platform/run_time_error.h"

#include <QWidget>
#include <functional>

namespace lumora::test {

// The number of the RunTimeError that `f` throws, or 0 when it throws none.
inline int errorNumber(const std::function<void()>& f) {
    try {
        f();
    } catch (const RunTimeError& e) {
        return e.number();
    }
    return 0;
}

// A control of a window by its object name; a missing one ends the test run.
template <class W> W* child(const QWidget& window, const char* name) {
    W* c = window.findChild<W*>(QLatin1String(name));
    if (!c)
        qFatal("no control %s in %s", name, qPrintable(window.objectName()));
    return c;
}

} // namespace lumora::test
