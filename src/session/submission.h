#pragma once

#include "session/send_result.h"

#include <functional>

namespace lumora {

class RunTimeError;

// Submission (交卷): after the student's yes, the last upload of the paper;
// once the server has it, the paper is marked submitted (结束否 "T") at
// once, before any box, so that a crash from then on leaves the paper
// handed in locally as it is on the server; then answering stops, the
// storage block is lifted and the main window closes without its question.
class Submission {
public:
    // What the main window does to start it.
    struct Begin {
        std::function<bool()> busy;   // an upload or send is under way
        std::function<bool()> upload; // starts the submission's upload; false when refused
    };
    // What the main window does once its upload has ended.
    struct Finish {
        std::function<void()> report; // the upload's boxes (the receipt code among them)
        std::function<void()> freeze; // menus off, the answer stop in front, the clock stopped
        std::function<void()> close;
    };

    // The question, then the upload; true when the upload started.
    static bool begin(const Begin& steps);
    // The submission's upload has ended with `result`.
    static void finish(const SendResult& result, const Finish& steps);
    // The message for a failure of the upload or the freeze, by number.
    static void reportError(const RunTimeError& e);
};

} // namespace lumora
