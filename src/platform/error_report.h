#pragma once

#include "dialogs.h"

#include <QString>
#include <functional>
#include <span>

namespace lumora {

class RunTimeError;

// The numbers the client raises beyond those named in RunTimeError; every
// number has its text in the error table.
struct ErrorNumber {
    static constexpr int InvalidCall = 5;
    static constexpr int OutOfMemory = 7;
    static constexpr int NotEnoughMemory = 12;
    static constexpr int TypeMismatch = 13;
    static constexpr int NullUse = 94;
    static constexpr int InvalidPicture = 481;
    static constexpr int NoCurrentRecord = 3021;
    static constexpr int DbReadOnly = 3027;
    static constexpr int DbNoTable = 3078;
    static constexpr int ItemNotFound = 3265;
    static constexpr int DbBadFormat = 3274;
    static constexpr int ObjectClosed = 3704;
    // The transfer's numbers, those of the Windows Internet functions.
    static constexpr int InetTimeout = 12002;
    static constexpr int InetRefused = 12003;
    static constexpr int InetInternalError = 12004;
    static constexpr int InetNameNotResolved = 12007;
    static constexpr int InetLoginRefused = 12015;
    static constexpr int InetCannotConnect = 12029;
    static constexpr int InetConnectionDropped = 12111;
};

// The routines that have their own texts for some error numbers. A number a
// routine does not name is shown by its general text.
enum class ErrorRoutine {
    Any,        // the general text of each number
    Startup,    // opening the exam
    Login,      // the login attempt
    Packing,    // packing the paper
    Upload,     // the upload and the submission
    Answer,     // storing an objective answer
    ResultFile, // handing in a result file
};

// How a routine's text is shown.
enum class ErrorShape {
    WithCause, // the text, then the cause line (number, general text, detail)
    Alone,     // the text only
    Silent,    // no box at all
};

// One row of the error table.
struct ErrorText {
    ErrorRoutine routine;
    int number;
    const char16_t* text;
    ErrorShape shape = ErrorShape::WithCause;
    Dialogs::Buttons buttons = Dialogs::Buttons::Ok;
};

// The one table of error numbers and their texts: a general text for every
// number the client raises, and each routine's own texts.
std::span<const ErrorText> errorTable();

// The row of `routine` for `number`; null when that routine has none
// (ErrorRoutine::Any: when the number has no general text).
const ErrorText* findErrorText(ErrorRoutine routine, int number);

// The general Chinese text of a number; empty for a number without one.
QString errorName(int number);

// The cause line of every error message: the number and its Chinese text
// first, then on a line of its own the detail (a library's text, a path),
// so that a student reads something in Chinese and the invigilator finds
// the library's words. "61 磁盘已满\ndatabase or disk is full". A detail
// the client wrote in Chinese follows the number in place of the text.
QString errorCause(int number, const QString& detail);
QString errorCause(const RunTimeError& e);

// What a report looks like beyond the routine's table.
struct ErrorReport {
    ErrorRoutine routine = ErrorRoutine::Any;
    Dialogs::Icon icon = Dialogs::Icon::None;
    // For a number without a routine text: the box's buttons and title,
    // and what comes before and after the cause line.
    Dialogs::Buttons buttons = Dialogs::Buttons::Ok;
    bool hintTitle = false;
    QString before = {};
    QString after = {};
};

// The text of the box that reports `e` (empty when the routine shows none).
QString errorMessage(const RunTimeError& e, const ErrorReport& how = {});

// The one reporter: shows `e` as `how` says and returns the answer (Ok
// without a box for a silent number). A routine text is titled "提示".
Dialogs::Answer reportError(Dialogs& dialogs, const RunTimeError& e, const ErrorReport& how = {});

// Runs a handler, reporting any error it raises through reportError: an
// exception must not unwind through Qt's event loop. False when it failed.
bool guarded(Dialogs& dialogs, const std::function<void()>& handler);

} // namespace lumora
