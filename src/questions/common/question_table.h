#pragma once

#include "exam_db/question_store.h"

#include <QString>
#include <functional>
#include <limits>
#include <memory>
#include <random>

namespace lumora {

class Database;
class RunTimeError;

// Shows a failure with its number and description.
void reportRunTimeError(const RunTimeError& e);

// The question cursor a question window holds from load to unload, with
// the random draws of the paper's one-time shuffle and the guard its
// routines run under.
class QuestionTable {
public:
    explicit QuestionTable(QuestionType type);
    ~QuestionTable();

    QuestionType type() const { return type_; }

    // Follows the session's connection, should it have been opened anew
    // since the window last loaded.
    QuestionCursor& cursor();
    // The cursor of a loaded window; error 3704 when it is not open.
    QuestionCursor& open();
    // Drops values set but not written, if there is a cursor at all.
    void cancelUpdate();
    // Closes an open cursor on unloading; a failure drops what was
    // pending, closes all the same and is shown.
    void closeOnUnload();

    // Where the shuffle draws its fractions in [0, 1) from. By default a
    // generator seeded from the clock at the start of each shuffle.
    void setRandomSource(std::function<double()> source) { randomSource_ = std::move(source); }
    double randomFraction();

    // Runs `shuffle` once, in one transaction: all of it or nothing. On a
    // failure the cursor is closed and the error passed on.
    void shuffleOnce(const std::function<void()>& shuffle);
    // Gives every row a random ID 0..999.
    void drawRandomIds();
    // Closes the cursor, re-lays the table through `relay`, reads it again
    // and numbers the first `limit` rows 1, 2, ... in their new order; the
    // cursor ends on the first row.
    void relayAndNumber(const std::function<void()>& relay,
                        int limit = std::numeric_limits<int>::max());

    // Runs a routine that handles no errors of its own: a failure is undone
    // by `discard` (dropping pending values when none is given), shown with
    // its number and description, and the cursor goes back to the row it
    // was on, which `show` then shows again. False after a failure.
    bool guarded(const std::function<void()>& routine, const std::function<void()>& discard,
                 const std::function<void()>& show);

private:
    const QuestionType type_;
    std::unique_ptr<QuestionCursor> cursor_;
    const Database* cursorDb_ = nullptr;
    std::function<double()> randomSource_;
    std::mt19937_64 generator_;
    std::uniform_real_distribution<double> fraction_{0.0, 1.0};
};

} // namespace lumora
