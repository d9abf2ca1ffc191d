#pragma once

class QWidget;

namespace lumora {

// A question window that may hold typed text not yet in the database (the
// practical forms store on triggers and after a pause in typing). Uploads and
// closing call storePending() so nothing typed is left out.
class PendingAnswers {
public:
    virtual ~PendingAnswers() = default;
    // Stores what the window holds. Returns false after the window has shown
    // its own message when the store failed.
    virtual bool storePending() = 0;
};

// Asks every window below top that holds pending text to store it; false when
// any of them failed.
bool storePendingAnswers(QWidget* top);

} // namespace lumora
