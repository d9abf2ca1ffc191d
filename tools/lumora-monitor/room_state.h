#pragma once

#include "notices/notices.h"

#include <QByteArray>
#include <QDateTime>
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
    Notice notice; // notices only
};

// What the server folder can tell of a student, and what needs an invigilator.
struct Row {
    enum class State { Waiting, Absent, LoggedIn, PaperReceived };
    enum Alarm {
        RemovableStorage = 1,
        SecondNumber = 2,
        NoNewPaper = 4,
        UnexpectedHost = 8,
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
    // A file was removed or renamed away.
    void remove(const QString& room, const QString& classFolder, const QString& name);
    // Every file of one class folder is forgotten (the folder went away).
    void removeFolder(const QString& room, const QString& classFolder);

    // Rows needing an invigilator first, then the roster's order; numbers not
    // on the roster last.
    QList<Row> rows(const QDateTime& now) const;
    // The notices, newest first.
    QList<ServerFile> notices() const;

    // The page's data: the rows and the notices, every text as data.
    QJsonObject snapshot(const QDateTime& now) const;

    const Exam& exam() const { return exam_; }

private:
    Exam exam_;
    // By (room, class folder, name): rooms may hold the same names.
    QMap<std::tuple<QString, QString, QString>, ServerFile> files_;
};

} // namespace lumora::monitor
