#pragma once

#include <QDateTime>
#include <QString>
#include <memory>
#include <optional>

namespace lumora {

class Database;
class RunTimeError;

// Start-up of the run: the folder layout, the one connection to the exam
// database, the exam parameters (SeverIp defaulted, 考试日期 stamped) and the
// question types into ExamSession. What the login window shows comes back
// in a Result, filled step by step so that a failure part-way leaves what
// was reached.
class ExamStartup {
public:
    struct Parameters {
        QString examTitle;   // line break, unit, line break, course
        QString sittingName; // for the caption
        QString serverIp;
        QString minutes;
        QDateTime examDate;
    };
    // A count box and its check box; unset when QuestionStyle has no such row.
    struct TypeBox {
        std::optional<QString> count;
        bool ticked = false;
    };
    struct Types {
        TypeBox single, multiple, fillIn, trueFalse;
        std::optional<QString> practicalTotal; // the four practical counts added up
        bool practicalTicked = false;
    };
    struct Result {
        std::optional<Parameters> parameters;
        std::optional<QString> classes; // the teaching classes, last read first, each with ","
        std::optional<Types> types;
    };

    // Runs start-up on ExamSession; throws the first RunTimeError, with
    // `result` holding the steps done before it.
    static void run(const QString& programFolder, Result& result);
    // The client's one connection to its paper, held from start-up to close.
    static std::unique_ptr<Database> openPaper(const QString& databaseFile);
    // The message for a start-up failure (nothing for 68).
    static void report(const RunTimeError& e);
};

// SeverIp as stored was never set: Null, empty or all zeros ("0", "0.0.0.0",
// "::"). Host names and IPv6 addresses are kept.
bool serverAddressUnset(const std::optional<QString>& stored);

} // namespace lumora
