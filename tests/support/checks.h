#pragma once

#include "platform/run_time_error.h"

#include <QTest>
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

// Runs events until `done` holds: a test waits for what the client does
// without waiting.
inline void waitUntil(const std::function<bool()>& done) {
    while (!done())
        QTest::qWait(2);
}

} // namespace lumora::test
