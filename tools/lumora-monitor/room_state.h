#pragma once

#include "notices/notices.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <tuple>

namespace lumora::monitor {

using Notice = collect::Notice;
using FileKind = collect::ServerFileName::Kind;

// A student of the roster, as the paper description gives it.
struct RosterEntry {
    QString studentNo, name, className, teachClass;
};

struct Exam {
    QString courseName;
    QDateTime start; // ExamInfo.考试日期
    int minutes = 0; // ExamInfo.时长
    QList<RosterEntry> roster;
};

// Reads the roster and the exam's start from a paper description (JSON);
// throws paper::PaperError as the paper builder does.
Exam readExam(const QString& descriptionPath);

// What the collector's reader found in a paper archive.
struct PaperFacts {
    bool read = false;      // the reading is done
    QString error;          // the archive or its database cannot be read
    bool submitted = false; // ExamInfo.结束否 is "T"
    QDateTime firstLogin;   // the earliest LoginInfo row
};

// One file of the server folder as the monitor last saw it.
struct ServerFile {
    FileKind kind = FileKind::Archive; // an archive or one of the notices
    QString room;                      // the server folder's name (--server NAME=DIR)
    QString classFolder;               // "" for the top folder
    QString name;                      // decoded file name
    QString studentNo; // from the name, for a notice from its 学号 line when given
    QString host;
    qint64 size = 0;
    QDateTime modified;
    Notice notice;      // notices only
    QByteArray rawPath; // the bytes the file is opened by
    PaperFacts facts;   // archives only
};

// What the server folder can tell of a student, and what needs an invigilator.
struct Row {
    enum class State { Waiting, Absent, LoggedIn, PaperReceived, HandedIn };
    enum Alarm {
        RemovableStorage = 1,
        SecondNumber = 2,
        NoNewPaper = 4,
        UnexpectedHost = 8,
        PaperWithoutLogin = 16,
        SecondCopy = 32,
    };
    RosterEntry student;
    bool onRoster = true;
    State state = State::Waiting;
    QString room;          // of the latest login, else of the latest paper
    QString host, address; // of the latest login notice
    QDateTime loginTime;
    QDateTime paperTime;
    qint64 paperSize = 0;
    QString paperHost, paperClass, paperRoom;
    bool handedIn = false; // the latest paper says 结束否 "T"
    int alarms = 0;
    QStringList alarmTexts; // what the invigilator reads, one per alarm
};

// The exam room as the server folder shows it: the roster, and every paper and
// notice the server holds. Rows are derived on demand, so a file that is
// replaced or taken away changes them as a new one does.
class RoomState {
public:
    // A workstation uploads every five minutes; more than 11 without a new
    // paper means two missed uploads.
    static constexpr qint64 StaleSeconds = 11 * 60;

    explicit RoomState(Exam exam);

    // A file was written or renamed into place; replaces what was known of it.
    void put(const ServerFile& file);
    // What reading an archive found; dropped when the file changed meanwhile.
    void putFacts(const ServerFile& archive, const PaperFacts& facts);
    // A file was removed or renamed away.
    void remove(const QString& room, const QString& classFolder, const QString& name);
    // Every file of one class folder is forgotten (the folder went away).
    void removeFolder(const QString& room, const QString& classFolder);

    // The page's figures, from the rows: on the roster, logged in, with a
    // paper, handed in, absent, with alarms; unreadable notices.
    QJsonObject counts(const QList<Row>& rows) const;

    // Rows needing an invigilator first, then the roster's order; numbers not
    // on the roster last.
    QList<Row> rows(const QDateTime& now) const;
    // The notices, newest first.
    QList<ServerFile> notices() const;

    // The page's data: the rows and the notices, every text as data.
    QJsonObject snapshot(const QDateTime& now) const;

    const Exam& exam() const { return exam_; }

private:
    void noteLogin(const QString& number, const QDateTime& t);
    void noteLoginOfPaper(const ServerFile& archive);

    Exam exam_;
    // By (room, class folder, name): rooms may hold the same names.
    QMap<std::tuple<QString, QString, QString>, ServerFile> files_;
    // Every student's earliest login seen, by number: notices are replaced
    // by later ones, and a second copy is told by a later first login.
    QHash<QString, QDateTime> earliestLogin_;
};

} // namespace lumora::monitor
