#pragma once

#include "inventory.h"
#include "marking.h"
#include "paper_archive.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace lumora::collect {

struct CollectOptions {
    QString serverDir;   // one room, named after its folder
    QList<Room> rooms;   // and more (--server [NAME=]DIR)
    QString description; // the paper description (JSON) the paper was built from
    QString outDir;
    QByteArray key; // the exam database key
    ExtractionLimits limits;
    // The exam server's vsftpd logs: each final paper is checked against them.
    QStringList vsftpdLogs;
    // Called after each archive: archives done and in all.
    std::function<void(int done, int total)> progress;
};

// One archive on the server and what reading it showed.
struct ArchiveResult {
    ArchiveFile file;
    QByteArray sha256;
    QString error; // empty: a whole zip whose database opens and passes the integrity check
    bool submitted = false; // ExamInfo.结束否 is "T"
    QString boundStudent;   // 学号 of the earliest LoginInfo row
    QStringList overLimit;  // entries left out for going over an extraction limit
    QDateTime firstLogin;   // 进入时间 of the earliest LoginInfo row
};

struct StudentResult {
    enum class Status { Missing, HandedIn, Broken };
    QString studentNo, name, className, teachClass;
    bool onRoster = true;
    Status status = Status::Missing;
    QList<int> archives; // into CollectResult::archives, newest first
    int marked = -1;     // the archive the marks come from
    bool hasMarks = false;
    PaperMarks marks;
    QList<int> notices;   // into CollectResult::inventory.notices
    QDateTime lastLogin;  // from the latest login notice
    QDateTime firstLogin; // from the earliest login notice
    bool late = false;
    QStringList notes;
    QStringList violations; // what the server's log shows done to the paper
};

struct CollectResult {
    QString courseName;
    int examMinutes = 0;
    AnswerKey key;
    Inventory inventory;
    QList<ArchiveResult> archives;
    QList<StudentResult> students; // roster order, then numbers not on the roster
    QStringList problems;          // each names its file; any of them makes the exit status 1
    QStringList warnings;          // named too, but nothing is missing from the marks
    QStringList logViolations;     // renames in the server's log that name no student's paper
};

class DatabaseOpener;

// A login notice that was read and names a number: only such a notice counts
// as a login.
bool isLogin(const Notice& notice);
// Its 时间 line, else when it arrived.
QDateTime loginTime(const Notice& notice);

// Clocks of one workstation: a login's notice and its LoginInfo row are
// written within this.
inline constexpr qint64 SecondCopySlackSeconds = 60;
// A paper whose first login comes after an earlier login of its student is
// a second copy (or its login records were cleared).
bool isSecondCopy(const QDateTime& firstLogin, const QDateTime& earlierLogin);

// Unpacks one archive into a temporary folder (only its database) and reads
// what it says of handing in and logins: error, submitted, boundStudent,
// firstLogin.
ArchiveResult readPaper(const ArchiveFile& file, DatabaseOpener& opener,
                        const ExtractionLimits& limits = {});

// Collects, verifies and marks; writes OUTDIR/scores.csv, OUTDIR/report.html
// and the practical answers under OUTDIR/<class>/<number>/. Whatever fails is
// reported and the rest goes on.
CollectResult collectPapers(const CollectOptions& options);

} // namespace lumora::collect
