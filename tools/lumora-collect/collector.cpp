/*
 * Gathers the uploaded paper archives and notices for an exam, ties them to the roster read from
 * the paper description, and produces marks, exported files and a report. collectPapers reads the
 * description into a plan, scans the rooms into an inventory and attaches archives and notices to
 * students by student number. It then processes students on a small thread pool: each archive is
 * hashed, unpacked into its own scratch folder and opened and checked by openChecked. The first
 * good archive in newest-first order is marked and exported. Server logs are checked once every
 * student is done, and the CSV and HTML reports are written last. All threads share the database
 * opener, and a mutex keeps calls to the progress callback from overlapping.
 */
#include "collector.h"

#include "database_opener.h"
#include "exam_db/database.h"
#include "lumora-paper/paper_error.h"
#include "paper_archive.h"
#include "platform/run_time_error.h"
#include "report.h"
#include "server_log.h"
#include "texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QTemporaryDir>

#include <QThread>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace lumora::collect {
namespace {

// A name from the description or the server as one folder name.
QString folderName(const QString& name, const QString& fallback) {
    // Slashes become underscores so a name cannot add a folder level, e.g. "L1/2" becomes "L1_2";
    // an empty name, "." or ".." would name the current or parent folder, so they take the
    // fallback.
    QString n = name.trimmed();
    n.replace(u'/', u'_').replace(u'\\', u'_');
    if (n.isEmpty() || n == QLatin1String(".") || n == QLatin1String(".."))
        return fallback;
    return n;
}

// The students listed in StuInfo, plus the course name and exam length read from the first
// ExamInfo row.
struct Roster {
    QList<StudentResult> students;
    QString courseName;
    int minutes = 0;
};

Roster rosterOf(const paper::Plan& plan) {
    Roster roster;
    // Other tables are ignored; when the description could not be read the plan is empty, the
    // roster has no students and minutes stay 0.
    for (const paper::PlannedTable& t : plan.tables) {
        if (t.schema->name == QLatin1String("StuInfo")) {
            for (qsizetype r = 0; r < t.rows.size(); ++r) {
                StudentResult s;
                s.studentNo = t.value(r, QStringLiteral("学号")).toString().trimmed();
                s.name = t.value(r, QStringLiteral("姓名")).toString().trimmed();
                s.className = t.value(r, QStringLiteral("班名")).toString().trimmed();
                s.teachClass = t.value(r, QStringLiteral("教学班号")).toString().trimmed();
                roster.students << s;
            }
        } else if (t.schema->name == QLatin1String("ExamInfo") && !t.rows.isEmpty()) {
            roster.courseName = t.value(0, QStringLiteral("CourseName")).toString();
            // toInt gives 0 for a value that is not a number, and 0 later turns the late check
            // off.
            roster.minutes = t.value(0, QStringLiteral("时长")).toInt();
        }
    }
    return roster;
}

// PRAGMA integrity_check: "ok", or every row and line of what it found
// joined into one line, for one cell of the report and the CSV.
QString integrityCheck(Database& db) {
    Database::Statement st(db, QStringLiteral("PRAGMA integrity_check"), {});
    QStringList found;
    // A row may hold several lines, and blank pieces are dropped; a healthy database yields the
    // single line "ok", so the joined text is exactly "ok".
    while (st.step())
        for (const QString& line : st.column(0).toString().split(u'\n', Qt::SkipEmptyParts))
            if (!line.trimmed().isEmpty())
                found << line.trimmed();
    return found.join(QStringLiteral("; "));
}

// Opens the unpacked database and checks it; fills what the report shows.
std::unique_ptr<Database> openChecked(ArchiveResult& a, const QString& paperFolder,
                                      DatabaseOpener& opener) {
    std::unique_ptr<Database> db;
    try {
        // open may throw RunTimeError, which the catch below turns into the archive's error.
        db = opener.open(QDir(paperFolder).filePath(QStringLiteral("ExamStuDB.db")));
        const QString check = integrityCheck(*db);
        if (check != QLatin1String("ok")) {
            a.error = Texts::tr("the database fails its integrity check (%1)").arg(check);
            // On a failed check the result is null, and the database closes when db goes out of
            // scope.
            return nullptr;
        }
        if (db->tableExists(QStringLiteral("ExamInfo")))
            a.submitted = db->scalar(QStringLiteral("SELECT 结束否 FROM ExamInfo ORDER BY rowid"))
                              .toString() == QLatin1String("T");
        if (db->tableExists(QStringLiteral("LoginInfo"))) {
            // The earliest login by time, with ties broken by insertion order, gives the student
            // the paper is bound to and its first login.
            Database::Statement first(
                *db,
                QStringLiteral("SELECT 学号, 进入时间 FROM LoginInfo ORDER BY 进入时间, rowid"),
                {});
            if (first.step()) {
                a.boundStudent = first.column(0).toString().trimmed();
                // A time in another format gives an invalid QDateTime, which the second-copy check
                // then ignores.
                a.firstLogin = QDateTime::fromString(first.column(1).toString().trimmed(),
                                                     QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            }
        }
    } catch (const RunTimeError& e) {
        // Error number 3051 alone gets the wrong-key text; any other error shows its number and
        // description.
        a.error = e.number() == 3051
                      ? Texts::tr("the database does not open with the key (wrong key or "
                                  "not a database)")
                      : Texts::tr("the database cannot be read: %1 %2")
                            .arg(e.number())
                            .arg(e.description());
        return nullptr;
    }
    return db;
}

} // namespace

bool isLogin(const Notice& notice) {
    // An unreadable file named like a login says nothing of one.
    return notice.kind == Notice::Kind::Login && notice.error.isEmpty() &&
           !notice.values.value(QStringLiteral("学号")).isEmpty();
}

QDateTime loginTime(const Notice& notice) {
    // Prefers the time read from the notice's contents and falls back to the file's modification
    // time when that is invalid.
    const QDateTime t = noticeTime(notice);
    return t.isValid() ? t : notice.modified;
}

// True only when both times are valid and the earlier login comes more than SecondCopySlackSeconds
// before this first login, so small clock differences between machines are not flagged.
bool isSecondCopy(const QDateTime& firstLogin, const QDateTime& earlierLogin) {
    return firstLogin.isValid() && earlierLogin.isValid() &&
           earlierLogin.secsTo(firstLogin) > SecondCopySlackSeconds;
}

// Unpacks one archive into a temporary folder that is removed on return, asks for no particular
// files, and fills the result through openChecked; the database handle that openChecked returns is
// dropped at once.
ArchiveResult readPaper(const ArchiveFile& file, DatabaseOpener& opener,
                        const ExtractionLimits& limits) {
    ArchiveResult a;
    a.file = file;
    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        a.error = scratch.errorString();
        return a;
    }
    const PaperFile paper(file.rawPath);
    const UnpackedPaper unpacked = unpackPaper(paper, scratch.path(), {}, limits);
    a.error = unpacked.error;
    a.overLimit = unpacked.overLimit;
    if (a.error.isEmpty())
        openChecked(a, unpacked.paperFolder, opener);
    return a;
}

namespace {

// The address of the workstation a student last logged in at, from the
// login notice; empty when there is none.
QString loginAddress(const CollectResult& r, const StudentResult& s) {
    // The first login notice always sets the address; a later one replaces it when its time is the
    // same or later, so among equal times the notice listed last wins.
    QString address;
    QDateTime latest;
    for (int n : s.notices) {
        const Notice& notice = r.inventory.notices[n];
        if (!isLogin(notice))
            continue;
        const QDateTime t = loginTime(notice);
        if (address.isEmpty() || t >= latest) {
            latest = t;
            address = notice.values.value(QStringLiteral("IP地址"));
        }
    }
    return address;
}

// Checks each final paper against the server's log: stored and renamed from
// the workstation its student logged in at, never renamed between names.
void checkServerLogs(CollectResult& r, const QStringList& logs) {
    ServerLog log;
    for (const QString& path : logs) {
        QFile f(path);
        // An unreadable log is reported and skipped, and the remaining logs are still merged.
        if (!f.open(QIODevice::ReadOnly)) {
            r.problems
                << Texts::tr("%1: cannot read the server's log (%2)").arg(path, f.errorString());
            continue;
        }
        const ServerLog one = parseVsftpdLog(f.readAll());
        // A file with no vsftpd line is reported with the settings that produce such a log, and it
        // adds no events.
        if (one.lines == 0)
            r.problems << Texts::tr("%1: no line of a vsftpd log (vsftpd_log_file, "
                                    "xferlog_std_format=NO)")
                              .arg(path);
        log.events << one.events;
        log.lines += one.lines;
    }
    QHash<QString, int> byNumber;
    for (int i = 0; i < r.students.size(); ++i)
        byNumber.insert(r.students[i].studentNo, i);
    for (StudentResult& s : r.students) {
        if (s.archives.isEmpty())
            continue;
        // Uses the marked archive, or the first one in the newest-first order set during
        // processing when none could be marked.
        const ArchiveFile& paper = r.archives[s.marked >= 0 ? s.marked : s.archives.first()].file;
        const QString address = loginAddress(r, s);
        // With no address the trail check still runs, and the student gets a note explaining why
        // the workstation could not be matched.
        if (address.isEmpty())
            s.notes << Texts::tr("no login notice names the workstation's address");
        s.violations << paperTrailViolations(log, paper.serverPath, address);
    }
    // Any other rename moved a paper between names or folders.
    for (const ServerLogEvent& e : log.events) {
        // Only renames that isClientRename does not accept are listed here.
        if (e.kind != ServerLogEvent::Kind::Rename || isClientRename(e))
            continue;
        const QString text = eventText(e);
        bool listed = false;
        // Both the target and the source name are tried; the violation goes to the first roster
        // student matched, once only, and events that match no student go to the log-wide list.
        for (const QByteArray& path : {e.path, e.from}) {
            // Takes the part after the last slash; with no slash, lastIndexOf gives -1 and the
            // whole path is used.
            const QString name = QString::fromLatin1(path.mid(path.lastIndexOf('/') + 1));
            const auto it = byNumber.find(parseServerFileName(name).studentNo);
            if (it != byNumber.end() && !listed) {
                r.students[*it].violations << text;
                listed = true;
            }
        }
        if (!listed)
            r.logViolations << text;
    }
}

QString archiveName(const ArchiveFile& f) {
    const QString name = QFileInfo(f.path).fileName();
    return f.classFolder.isEmpty() ? name : f.classFolder + u'/' + name;
}

} // namespace

CollectResult collectPapers(const CollectOptions& options) {
    CollectResult result;
    paper::Plan plan;

    QFile description(options.description);
    if (!description.open(QIODevice::ReadOnly)) {
        result.problems << Texts::tr("%1: cannot read the paper description (%2)")
                               .arg(options.description, description.errorString());
    } else {
        try {
            // Marking needs only the description's text: material that is
            // not beside it is noted, never a reason to stop.
            plan = paper::readDescription(description.readAll(),
                                          QFileInfo(options.description).absolutePath(),
                                          paper::ReadMode::Marking);
            for (const QString& m : plan.missing)
                result.warnings << QStringLiteral("%1: %2").arg(options.description, m);
        } catch (const paper::PaperError& e) {
            result.problems << QStringLiteral("%1: %2").arg(options.description, e.message());
        }
    }
    // With an empty plan the roster is empty, so every archive creates an off-roster student and
    // the answer key has nothing to mark with.
    const Roster roster = rosterOf(plan);
    result.students = roster.students;
    result.courseName = roster.courseName;
    result.examMinutes = roster.minutes;
    result.key = AnswerKey(plan);

    QList<Room> rooms = options.rooms;
    // The server folder goes first among the rooms, so its archives come first in the inventory.
    if (!options.serverDir.isEmpty())
        rooms.prepend(parseRoom(options.serverDir));
    result.inventory = scanRooms(rooms);
    result.problems << result.inventory.problems;

    QHash<QString, int> byNumber;
    for (int i = 0; i < result.students.size(); ++i)
        byNumber.insert(result.students[i].studentNo, i);
    // Returns the index of the student with this number and adds an off-roster student the first
    // time an unknown number appears. Because appending can move the list's storage, students are
    // kept by index rather than by reference.
    const auto studentFor = [&](const QString& number) {
        auto it = byNumber.find(number);
        if (it != byNumber.end())
            return *it;
        StudentResult s;
        s.studentNo = number;
        s.onRoster = false;
        result.students << s;
        return *byNumber.insert(number, int(result.students.size() - 1));
    };

    for (const ArchiveFile& f : result.inventory.archives) {
        // Each archive starts with an empty result that processing fills; students refer to their
        // archives by index into result.archives.
        result.archives << ArchiveResult{f, {}, {}, false, {}, {}};
        result.students[studentFor(f.studentNo)].archives << int(result.archives.size() - 1);
    }
    for (int n = 0; n < result.inventory.notices.size(); ++n) {
        const Notice& notice = result.inventory.notices[n];
        if (!notice.error.isEmpty())
            result.problems
                << Texts::tr("%1: cannot read the notice (%2)").arg(notice.path, notice.error);
        if (notice.studentNo.isEmpty())
            continue;
        // Notices of numbers not on the roster are listed, but make no student.
        const auto it = byNumber.find(notice.studentNo);
        // Unlike archives, a notice with an unknown number creates no student, so an off-roster
        // student only gets notices once an archive has added it.
        if (it == byNumber.end())
            continue;
        StudentResult& s = result.students[*it];
        s.notices << n;
        if (isLogin(notice)) {
            const QDateTime t = loginTime(notice);
            // The first and last login times across all of a student's login notices; the last one
            // later bounds the late check.
            if (!s.lastLogin.isValid() || t > s.lastLogin)
                s.lastLogin = t;
            if (!s.firstLogin.isValid() || t < s.firstLogin)
                s.firstLogin = t;
        }
    }

    QDir().mkpath(options.outDir);
    // The scratch root sits inside the output folder, and QTemporaryDir removes it with everything
    // in it when collectPapers returns.
    QTemporaryDir scratchRoot(QDir(options.outDir).filePath(QStringLiteral(".collect-XXXXXX")));
    if (!scratchRoot.isValid()) {
        // Without a scratch folder every scratch path would be empty, that
        // is the current folder, which is cleared after each archive.
        result.problems << Texts::tr("%1: cannot write the output folder (%2)")
                               .arg(options.outDir, scratchRoot.errorString());
        return result;
    }

    const QStringList wanted = practicalFiles(plan);
    const int total = int(result.archives.size());
    // Taken after every archive has been appended; no thread adds to result.archives or
    // result.students, so these pointers stay valid while the pool runs.
    ArchiveResult* const archives = result.archives.data();
    std::atomic<int> done{0};
    std::mutex progressLock;
    DatabaseOpener opener(options.key);

    // Students are independent: each has its own archives, scratch folders,
    // database connections and output folder.
    const auto processStudent = [&](StudentResult& s, QStringList& problems) {
        // Sorts newest first by modification time, so the first archive that unpacks and checks
        // cleanly becomes the marked one.
        std::sort(s.archives.begin(), s.archives.end(), [&](int a, int b) {
            return archives[a].file.modified > archives[b].file.modified;
        });
        if (s.archives.size() > 1) {
            QStringList where;
            for (int a : s.archives)
                where << archiveName(archives[a].file);
            s.notes << Texts::tr("%1 archives: %2").arg(s.archives.size()).arg(where.join(u", "));
        }
        for (int a : s.archives) {
            ArchiveResult& ar = archives[a];
            // Scratch folders are named by archive index, so no two threads ever share one.
            const QString scratch = scratchRoot.filePath(QString::number(a));
            UnpackedPaper unpacked;
            // An archive the scan already found unusable is neither hashed nor unpacked, and the
            // scan's reason becomes its error.
            if (!ar.file.unusable.isEmpty()) {
                unpacked.error = ar.file.unusable;
            } else {
                const PaperFile file(ar.file.rawPath);
                ar.sha256 = sha256Hex(file);
                QDir().mkpath(scratch);
                unpacked = unpackPaper(file, scratch, wanted, options.limits);
            }
            ar.error = unpacked.error;
            ar.overLimit = unpacked.overLimit;
            // Each over-limit entry is reported as a problem; for the marked archive these entries
            // also become notes.
            for (const QString& entry : unpacked.overLimit)
                problems << QStringLiteral("%1: %2").arg(ar.file.path, entry);
            std::unique_ptr<Database> db;
            if (ar.error.isEmpty())
                db = openChecked(ar, unpacked.paperFolder, opener);
            if (!ar.error.isEmpty()) {
                problems << QStringLiteral("%1: %2").arg(ar.file.path, ar.error);
            } else if (s.marked < 0) {
                s.marked = a;
                s.notes << ar.overLimit;
                if (!ar.boundStudent.isEmpty() && ar.boundStudent != s.studentNo)
                    s.notes << Texts::tr("the paper was logged in as %1").arg(ar.boundStudent);
                if (!ar.submitted)
                    s.notes << Texts::tr("not submitted (last automatic upload)");
                try {
                    // Without an answer key there are no marks and hasMarks stays false, but
                    // practical files are still exported.
                    if (!result.key.empty()) {
                        s.marks = markPaper(*db, result.key);
                        s.hasMarks = true;
                        s.notes << s.marks.notes;
                    }
                    // The output folder is the class folder, then the student number, each cut
                    // down to one folder name with "_" as the fallback. For example, an empty
                    // teaching class, class folder "L1" and number "23010001" give
                    // outDir/L1/23010001.
                    const QString out =
                        QDir(options.outDir)
                            .filePath(folderName(s.teachClass.isEmpty() ? ar.file.classFolder
                                                                        : s.teachClass,
                                                 QStringLiteral("_")) +
                                      u'/' + folderName(s.studentNo, QStringLiteral("_")));
                    s.notes << exportPractical(*db, plan, unpacked.paperFolder, out);
                } catch (const RunTimeError& e) {
                    problems
                        << Texts::tr("%1: cannot be marked: %2").arg(ar.file.path, e.description());
                }
            }
            // Closes the database before its scratch folder, which holds the database file, is
            // deleted.
            db.reset();
            QDir(scratch).removeRecursively();
            // The atomic increment gives this archive's place in the running total; the lock keeps
            // callback calls from overlapping, though counts from different threads may arrive out
            // of order.
            const int count = ++done;
            if (options.progress) {
                const std::lock_guard lock(progressLock);
                options.progress(count, total);
            }
        }
        if (!s.archives.isEmpty() && !s.lastLogin.isValid())
            s.notes << Texts::tr("a paper without a login notice");
        // A fresh copy starts its LoginInfo again: its first login comes
        // after a login seen earlier, in a notice or another archive.
        QDateTime earliest = s.firstLogin;
        // The earliest login seen anywhere: in the student's notices or in any archive's
        // LoginInfo.
        for (int a : s.archives)
            if (archives[a].firstLogin.isValid() &&
                (!earliest.isValid() || archives[a].firstLogin < earliest))
                earliest = archives[a].firstLogin;
        // An archive whose first login lies more than the slack after the earliest login is a
        // second copy; the archive that set the earliest time has a gap of zero and is never
        // flagged.
        for (int a : s.archives)
            if (isSecondCopy(archives[a].firstLogin, earliest))
                s.notes << Texts::tr("a second copy of the paper: %1 first logged in at %2, "
                                     "after a login at %3")
                               .arg(archiveName(archives[a].file),
                                    archives[a].firstLogin.toString(
                                        QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                    earliest.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        // Missing with no archive, HandedIn when one was marked, and Broken when every archive
        // failed.
        if (s.archives.isEmpty())
            s.status = StudentResult::Status::Missing;
        else
            s.status =
                s.marked >= 0 ? StudentResult::Status::HandedIn : StudentResult::Status::Broken;
        // Late when the marked archive was modified after the last login plus the exam length;
        // e.g. with 90 minutes and a last login at 10:00:00, a modification at 11:30:01 is late.
        if (s.marked >= 0 && s.lastLogin.isValid() && result.examMinutes > 0)
            s.late = archives[s.marked].file.modified >
                     s.lastLogin.addSecs(qint64(result.examMinutes) * 60);
    };

    // Unpacking, hashing and checking each archive is work for every core.
    StudentResult* const students = result.students.data();
    const int count = int(result.students.size());
    // Each student has its own problem list, so threads never write to a shared list; the lists
    // are merged in student order after the join, so the report's order does not depend on thread
    // timing.
    QList<QStringList> problems(count);
    QStringList* const studentProblems = problems.data();
    std::atomic<int> next{0};
    // Each thread claims the next student index atomically until every student is taken.
    const auto worker = [&] {
        for (int i; (i = next++) < count;)
            processStudent(students[i], studentProblems[i]);
    };
    std::vector<std::thread> pool;
    // Starts between 0 and 7 extra threads and the calling thread works too, so at most 8 run; the
    // clamp keeps the count at least 1 when idealThreadCount reports 0 or less.
    for (int t = 1; t < std::clamp(QThread::idealThreadCount(), 1, 8); ++t)
        pool.emplace_back(worker);
    worker();
    for (std::thread& t : pool)
        t.join();
    for (const QStringList& p : problems)
        result.problems << p;

    // Runs after processing because it needs each student's marked archive and login notices.
    if (!options.vsftpdLogs.isEmpty())
        checkServerLogs(result, options.vsftpdLogs);

    // Written last, so that they list every problem met above.
    const QString csv = QDir(options.outDir).filePath(QStringLiteral("scores.csv"));
    const QString html = QDir(options.outDir).filePath(QStringLiteral("report.html"));
    // A CSV write error is added before the HTML is written, so the report can list it; an HTML
    // error reaches only the caller.
    QString error = writeScoresCsv(result, csv);
    if (!error.isEmpty())
        result.problems << Texts::tr("%1: cannot write (%2)").arg(csv, error);
    error = writeReportHtml(result, html);
    if (!error.isEmpty())
        result.problems << Texts::tr("%1: cannot write (%2)").arg(html, error);
    return result;
}

} // namespace lumora::collect
