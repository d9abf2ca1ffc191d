#pragma once

#include <QString>
#include <functional>
#include <limits>
#include <memory>
#include <random>

namespace lumora {

class Database;
class Recordset;
class RunTimeError;

// Lays a question table down again in the order of its ID column: copy to a
// temporary table, delete, insert back. Runs inside the caller's transaction
// and keeps the table's schema. `afterStep` runs after each of the three
// steps (1 copy, 2 delete, 3 insert back); tests use it to cut the work off.
void relayQuestionTable(Database& db, const QString& table,
                        const std::function<void(int step)>& afterStep = {});

// Shows a failure with its number and description.
void reportRunTimeError(const RunTimeError& e);

// The question recordset a question window holds from load to unload, with
// the random draws of the paper's one-time shuffle and the guard its
// routines run under.
class QuestionTable {
public:
    QuestionTable();
    ~QuestionTable();

    // Follows the session's connection, should it have been opened anew
    // since the window last loaded.
    Recordset& recordset();
    // The recordset of a loaded window; error 3704 when it is not open.
    Recordset& open();
    // Drops values set but not written, if there is a recordset at all.
    void cancelUpdate();
    // Closes an open recordset on unloading; a failure drops what was
    // pending, closes all the same and is shown.
    void closeOnUnload();

    // Where the shuffle draws its fractions in [0, 1) from. By default a
    // generator seeded from the clock at the start of each shuffle.
    void setRandomSource(std::function<double()> source) { randomSource_ = std::move(source); }
    double randomFraction();

    // Runs `shuffle` once, in one transaction: all of it or nothing. On a
    // failure the recordset is closed and the error passed on.
    void shuffleOnce(const std::function<void()>& shuffle);
    // Gives every row a random ID 0..999.
    void drawRandomIds();
    // Closes the recordset, re-lays the table through `relay`, opens it
    // again with `select` and numbers the first `limit` rows 1, 2, ... in
    // their new order; the cursor ends on the first row.
    void relayAndNumber(const std::function<void()>& relay, const QString& select,
                        int limit = std::numeric_limits<int>::max());

    // Runs a routine that handles no errors of its own: a failure is undone
    // by `discard` (dropping pending values when none is given), shown with
    // its number and description, and the cursor goes back to the row it
    // was on, which `show` then shows again. False after a failure.
    bool guarded(const std::function<void()>& routine, const std::function<void()>& discard,
                 const std::function<void()>& show);

private:
    std::unique_ptr<Recordset> rs_;
    const Database* rsDb_ = nullptr;
    std::function<double()> randomSource_;
    std::mt19937_64 generator_;
    std::uniform_real_distribution<double> fraction_{0.0, 1.0};
};

} // namespace lumora
