#pragma once

#include <functional>

namespace lumora {

class RunTimeError;

// Submission (交卷): after the student's yes, the last upload of the paper,
// and only once that upload has reached the server the freeze: answering
// stops, the paper is marked submitted (结束否 "T"), the clock stops, the
// storage block is lifted and the main window closes without its question.
class Submission {
public:
    // What the main window does for it.
    struct Steps {
        std::function<bool()> busy;    // an upload or send is under way
        std::function<bool()> upload;  // the submission's upload; true when confirmed
        std::function<void()> freeze;  // menus off, the answer stop in front
        std::function<void()> endExam; // the clock stops; closing asks nothing from now
        std::function<void()> close;
    };

    static void run(const Steps& steps);
    // The message for a failure of the upload or the freeze, by number.
    static void reportError(const RunTimeError& e);
};

} // namespace lumora
