#pragma once

#include "platform/error_report.h"
#include "session/exam_session.h"

namespace lumora {

// A handler to connect() that catches and reports its own failures through
// the one reporter, so that nothing it raises unwinds through Qt's frames:
//   connect(cmdadd, &QPushButton::clicked, this, guard(this, &Roster::cmdadd_Click));
template <class Window, class... Args>
auto guard(Window* window, void (Window::*handler)(Args...)) {
    return [window, handler](Args... args) {
        guarded(ExamSession::instance().dialogs(), [&] { (window->*handler)(args...); });
    };
}

// The same for a handler without arguments written in place.
template <class Handler> auto guard(Handler handler) {
    return [handler = std::move(handler)] { guarded(ExamSession::instance().dialogs(), handler); };
}

} // namespace lumora
