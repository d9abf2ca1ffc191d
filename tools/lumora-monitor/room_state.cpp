/*
 * Keeps the monitor's picture of the exam server folders and turns it into one row per student for
 * the page. put, putFacts, remove and removeFolder edit a single map of files keyed by room, class
 * folder and name. put and putFacts also record each student's earliest login in a separate table,
 * which removals leave alone. rows() rebuilds everything from those two tables and the roster on
 * each call: login notices first fix each student's host, then archives and alarm notices are
 * matched to rows, then states and time-based alarms are settled. snapshot() wraps the rows, the
 * notices and counts() into one JSON object.
 */
#include "room_state.h"

#include "lumora-collect/collector.h"
#include "lumora-paper/description.h"
#include "lumora-paper/paper_error.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>

#include <algorithm>

namespace lumora::monitor {
namespace {

// When the workstation says the notice was written, else when it arrived.
QDateTime noticeTime(const ServerFile& f) {
    // When the notice gives no valid time, the file's modification time stands in, so ordering and
    // displayed times still have a value.
    const QDateTime t = collect::noticeTime(f.notice);
    return t.isValid() ? t : f.modified;
}

// An invalid time goes out as 0, so every time field of the JSON is a number.
qint64 msecs(const QDateTime& t) {
    return t.isValid() ? t.toMSecsSinceEpoch() : 0;
}

// Short names the page's JSON uses for each state; the final return is only reached for a value
// outside the enum.
const char* stateName(Row::State s) {
    switch (s) {
    case Row::State::Waiting:
        return "waiting";
    case Row::State::Absent:
        return "absent";
    case Row::State::LoggedIn:
        return "in";
    case Row::State::PaperReceived:
        return "paper";
    case Row::State::HandedIn:
        return "done";
    }
    return "";
}

// Archive, PartialArchive and Other all fall to the default. notices() passes every kind but
// Archive, so PartialArchive and Other reach the page as "paper".
const char* kindName(FileKind k) {
    switch (k) {
    case FileKind::Login:
        return "login";
    case FileKind::DoubleLogin:
        return "twonum";
    case FileKind::RemovableStorage:
        return "usb";
    default:
        return "paper";
    }
}

// Each alarm is one bit of Row::alarms. Only the first raise of a given bit adds a text; later
// texts for the same bit are dropped, not appended.
void raise(Row& row, Row::Alarm alarm, const QString& text) {
    if (!(row.alarms & alarm))
        row.alarmTexts << text;
    row.alarms |= alarm;
}

} // namespace

// Only StuInfo and ExamInfo are used. Roster fields are trimmed, and only the first ExamInfo row
// counts. A 考试日期 not in yyyy-MM-dd HH:mm:ss form leaves start invalid, and then rows() never marks
// anyone Absent.
Exam readExam(const QString& descriptionPath) {
    QFile f(descriptionPath);
    if (!f.open(QIODevice::ReadOnly))
        throw paper::PaperError(
            QStringLiteral("%1: cannot read (%2)").arg(descriptionPath, f.errorString()));
    // Relative file names in the description resolve against the description's own folder.
    const paper::Plan plan =
        paper::readDescription(f.readAll(), QFileInfo(descriptionPath).absolutePath());
    Exam exam;
    for (const paper::PlannedTable& t : plan.tables) {
        const QString& table = t.schema->name;
        if (table == QLatin1String("StuInfo")) {
            for (qsizetype r = 0; r < t.rows.size(); ++r)
                exam.roster << RosterEntry{
                    t.value(r, QStringLiteral("学号")).toString().trimmed(),
                    t.value(r, QStringLiteral("姓名")).toString().trimmed(),
                    t.value(r, QStringLiteral("班名")).toString().trimmed(),
                    t.value(r, QStringLiteral("教学班号")).toString().trimmed()};
        } else if (table == QLatin1String("ExamInfo") && !t.rows.isEmpty()) {
            exam.courseName = t.value(0, QStringLiteral("CourseName")).toString();
            exam.minutes = t.value(0, QStringLiteral("时长")).toInt();
            exam.start = QDateTime::fromString(t.value(0, QStringLiteral("考试日期")).toString(),
                                               QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        }
    }
    return exam;
}

RoomState::RoomState(Exam exam) : exam_(std::move(exam)) {}

void RoomState::put(const ServerFile& file) {
    // A notice's 学号 line overrides the number taken from its file name; archives keep the number
    // from the name.
    ServerFile f = file;
    if (f.kind != FileKind::Archive && !f.notice.studentNo.isEmpty())
        f.studentNo = f.notice.studentNo;
    const std::tuple key{f.room, f.classFolder, f.name};
    if (f.kind == FileKind::Archive) {
        // Listed again unchanged (a rescan): what was read of it still holds.
        const auto old = files_.constFind(key);
        // Facts carry over only when size and modification time both match. Otherwise the new
        // entry has default facts with read false, so it counts as unread again.
        if (old != files_.cend() && old->size == f.size && old->modified == f.modified)
            f.facts = old->facts;
    } else if (collect::isLogin(f.notice)) {
        // Recorded at arrival because earliestLogin_ outlives the file entry: a later remove() or
        // replacement does not take the time back.
        noteLogin(f.studentNo, noticeTime(f));
    }
    // Inserting under an existing key replaces the earlier entry whole.
    files_.insert(key, f);
}

void RoomState::noteLogin(const QString& number, const QDateTime& t) {
    // Empty numbers and invalid times are ignored. The entry starts as an invalid QDateTime, so
    // the first valid time always takes it, and later ones only when earlier. Example: 09:05 then
    // 09:02 leaves 09:02, and a following 09:10 leaves it unchanged.
    if (number.isEmpty() || !t.isValid())
        return;
    QDateTime& earliest = earliestLogin_[number];
    if (!earliest.isValid() || t < earliest)
        earliest = t;
}

void RoomState::putFacts(const ServerFile& archive, const PaperFacts& facts) {
    const auto it = files_.find({archive.room, archive.classFolder, archive.name});
    // Facts for an archive that is gone, or whose size or modification time has changed since,
    // describe a version no longer held and are dropped.
    if (it == files_.end() || it->size != archive.size || it->modified != archive.modified)
        return;
    it->facts = facts;
    // read is set here, so an entry counts as read only once facts arrived for exactly this
    // version.
    it->facts.read = true;
    // Only the student's own paper says when the student first logged in.
    noteLoginOfPaper(*it);
}

void RoomState::noteLoginOfPaper(const ServerFile& archive) {
    // An archive that failed to read contributes no login time.
    if (archive.facts.error.isEmpty())
        noteLogin(archive.studentNo, archive.facts.firstLogin);
}

void RoomState::remove(const QString& room, const QString& classFolder, const QString& name) {
    // Whatever this file contributed to earliestLogin_ stays.
    files_.remove({room, classFolder, name});
}

void RoomState::removeFolder(const QString& room, const QString& classFolder) {
    // erase returns the next iterator, so std::next is only taken on the keep branch.
    for (auto it = files_.begin(); it != files_.end();)
        it = std::get<0>(it.key()) == room && std::get<1>(it.key()) == classFolder
                 ? files_.erase(it)
                 : std::next(it);
}

// Roster rows come first, in roster order. rowOf appends an off-roster row the first time an
// unknown number appears.
QList<Row> RoomState::rows(const QDateTime& now) const {
    QList<Row> rows;
    QHash<QString, qsizetype> byNumber;
    for (const RosterEntry& s : exam_.roster) {
        // When the roster repeats a number, the later entry's index overwrites the earlier one's,
        // so files go to the later row.
        byNumber.insert(s.studentNo, rows.size());
        Row r;
        r.student = s;
        rows << r;
    }
    // The returned reference is used before the next rowOf call, since appending may reallocate
    // rows.
    const auto rowOf = [&](const QString& number) -> Row& {
        auto it = byNumber.find(number);
        if (it == byNumber.end()) {
            Row r;
            r.student.studentNo = number;
            r.onRoster = false;
            it = byNumber.insert(number, rows.size());
            rows << r;
        }
        return rows[*it];
    };

    // Logins first: the other files are judged by the host a student logged in on.
    for (const ServerFile& f : files_) {
        if (f.kind != FileKind::Login || f.studentNo.isEmpty() || !collect::isLogin(f.notice))
            continue;
        Row& r = rowOf(f.studentNo);
        const QDateTime t = noticeTime(f);
        // The latest login notice sets host, room and address. A student who logged in again
        // elsewhere is then looked for on the new workstation.
        if (!r.loginTime.isValid() || t > r.loginTime) {
            r.loginTime = t;
            r.room = f.room;
            r.host = f.host;
            r.address = f.notice.values.value(QStringLiteral("IP地址"));
        }
    }
    // Two rooms may name their workstations alike.
    const auto hostKey = [](const QString& room, const QString& host) {
        // The newline keeps the pairs apart: room "A1" with host "2" and room "A" with host "12"
        // give different keys.
        return room + u'\n' + host;
    };
    QHash<QString, qsizetype> byHost;
    // When two students' latest logins share a host, the row further down wins the map.
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (!rows[i].host.isEmpty())
            byHost.insert(hostKey(rows[i].room, rows[i].host), i);

    for (const ServerFile& f : files_) {
        switch (f.kind) {
        case FileKind::Login:
        case FileKind::Other:
        case FileKind::PartialArchive:
            break;
        case FileKind::Archive: {
            Row& r = rowOf(f.studentNo);
            // Only the newest archive by modification time fills the paper fields, so handedIn
            // reflects that archive alone.
            if (!r.paperTime.isValid() || f.modified > r.paperTime) {
                r.paperTime = f.modified;
                r.paperSize = f.size;
                r.paperHost = f.host;
                r.paperClass = f.classFolder;
                r.paperRoom = f.room;
                r.handedIn = f.facts.submitted;
            }
            // earliestLogin_ holds the earliest time over all login notices and read archives,
            // this archive's own firstLogin included; collect::isSecondCopy compares the two.
            const QDateTime earliest = earliestLogin_.value(f.studentNo);
            if (f.facts.error.isEmpty() && collect::isSecondCopy(f.facts.firstLogin, earliest))
                raise(r, Row::SecondCopy,
                      QStringLiteral("第二份试卷：%1 首次登录于 %2，此前已于 %3 登录")
                          .arg(f.host, f.facts.firstLogin.toString(QStringLiteral("HH:mm:ss")),
                               earliest.toString(QStringLiteral("HH:mm:ss"))));
            break;
        }
        case FileKind::DoubleLogin:
        case FileKind::RemovableStorage: {
            const bool usb = f.kind == FileKind::RemovableStorage;
            const QString text =
                usb ? QStringLiteral("移动存储设备：%1 %2")
                          .arg(f.host, noticeTime(f).toString(QStringLiteral("HH:mm:ss")))
                    : QStringLiteral("同一份试题第二个学号登录：%1 在 %2").arg(f.studentNo, f.host);
            const auto alarm = usb ? Row::RemovableStorage : Row::SecondNumber;
            // The number the notice names, and whoever is logged in on its host.
            if (!f.studentNo.isEmpty())
                raise(rowOf(f.studentNo), alarm, text);
            // When the named number and the host's row are the same student, raise() keeps a
            // single text.
            if (const auto it = byHost.find(hostKey(f.room, f.host)); it != byHost.end())
                raise(rows[*it], alarm, text);
            break;
        }
        }
    }

    for (Row& r : rows) {
        // A student without a login notice takes the room of the latest paper.
        if (r.room.isEmpty())
            r.room = r.paperRoom;
        // State follows the furthest step reached. Without a valid exam start, a student with
        // nothing stays Waiting.
        if (r.handedIn)
            r.state = Row::State::HandedIn;
        else if (r.paperTime.isValid())
            r.state = Row::State::PaperReceived;
        else if (r.loginTime.isValid())
            r.state = Row::State::LoggedIn;
        else if (exam_.start.isValid() && now > exam_.start)
            r.state = Row::State::Absent;
        // Only the latest login and the latest paper are compared, by room as well as host.
        if (r.paperTime.isValid() && !r.host.isEmpty() &&
            (r.paperHost != r.host || r.paperRoom != r.room))
            raise(r, Row::UnexpectedHost,
                  r.paperRoom == r.room
                      ? QStringLiteral("试卷来自 %1，登录在 %2").arg(r.paperHost, r.host)
                      : QStringLiteral("试卷来自 %1 %2，登录在 %3 %4")
                            .arg(r.paperRoom, r.paperHost, r.room, r.host));
        if (r.paperTime.isValid() && !r.loginTime.isValid())
            raise(r, Row::PaperWithoutLogin, QStringLiteral("有试卷，没有登录通知"));
        if (r.loginTime.isValid() && !r.handedIn) {
            const QDateTime last =
                std::max(r.loginTime, r.paperTime.isValid() ? r.paperTime : r.loginTime);
            // Silence is counted from the later of the login and the latest paper. Example: login
            // 09:00, paper 09:20 and now 09:32 give 720 s, which is above 660, and the text reads
            // 12 minutes.
            const qint64 silent = last.secsTo(now);
            if (silent > StaleSeconds)
                raise(r, Row::NoNewPaper, QStringLiteral("%1 分钟没有新的试卷").arg(silent / 60));
        }
    }

    // stable_sort keeps the build order within each group: roster order for roster rows, then
    // first appearance for the others.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        if ((a.alarms != 0) != (b.alarms != 0))
            return a.alarms != 0;
        return a.onRoster && !b.onRoster;
    });
    return rows;
}

QList<ServerFile> RoomState::notices() const {
    QList<ServerFile> out;
    for (const ServerFile& f : files_)
        if (f.kind != FileKind::Archive)
            out << f;
    std::stable_sort(out.begin(), out.end(), [](const ServerFile& a, const ServerFile& b) {
        // Ordered by arrival time (modified), not by the time the notice itself gives.
        return a.modified > b.modified;
    });
    return out;
}

// alarms counts every row, off-roster ones included; the other figures count roster rows only.
// unreadable is taken from the files, not from the rows.
QJsonObject RoomState::counts(const QList<Row>& rows) const {
    int roster = 0, loggedIn = 0, papers = 0, handedIn = 0, absent = 0, alarms = 0;
    for (const Row& r : rows) {
        alarms += r.alarms != 0;
        if (!r.onRoster)
            continue;
        ++roster;
        loggedIn += r.loginTime.isValid();
        papers += r.paperTime.isValid();
        handedIn += r.state == Row::State::HandedIn;
        absent += r.state == Row::State::Absent;
    }
    int unreadable = 0;
    for (const ServerFile& f : files_)
        unreadable += f.kind != FileKind::Archive && !f.notice.error.isEmpty();
    return QJsonObject{
        {QStringLiteral("roster"), roster},        {QStringLiteral("in"), loggedIn},
        {QStringLiteral("paper"), papers},         {QStringLiteral("done"), handedIn},
        {QStringLiteral("absent"), absent},        {QStringLiteral("alarms"), alarms},
        {QStringLiteral("unreadable"), unreadable}};
}

QJsonObject RoomState::snapshot(const QDateTime& now) const {
    QJsonArray rows;
    // rows(now) is computed once and also passed to counts(), so the figures match the rows sent.
    const QList<Row> all = this->rows(now);
    for (const Row& r : all) {
        rows.append(QJsonObject{
            {QStringLiteral("no"), r.student.studentNo},
            {QStringLiteral("name"), r.student.name},
            {QStringLiteral("className"), r.student.className},
            {QStringLiteral("teachClass"), r.student.teachClass},
            {QStringLiteral("room"), r.room},
            {QStringLiteral("onRoster"), r.onRoster},
            {QStringLiteral("state"), QLatin1String(stateName(r.state))},
            {QStringLiteral("host"), r.host},
            {QStringLiteral("address"), r.address},
            {QStringLiteral("login"), msecs(r.loginTime)},
            {QStringLiteral("paper"), msecs(r.paperTime)},
            {QStringLiteral("size"), r.paperSize},
            {QStringLiteral("paperHost"), r.paperHost},
            {QStringLiteral("alarms"), QJsonArray::fromStringList(r.alarmTexts)},
        });
    }
    QJsonArray notices;
    for (const ServerFile& f : this->notices()) {
        notices.append(QJsonObject{
            {QStringLiteral("kind"), QLatin1String(kindName(f.kind))},
            {QStringLiteral("room"), f.room},
            {QStringLiteral("classFolder"), f.classFolder},
            {QStringLiteral("host"), f.host},
            {QStringLiteral("no"), f.studentNo},
            {QStringLiteral("name"), f.notice.values.value(QStringLiteral("姓名"))},
            {QStringLiteral("unreadable"), !f.notice.error.isEmpty()},
            {QStringLiteral("headline"),
             f.notice.error.isEmpty() ? f.notice.headline : f.notice.error},
            {QStringLiteral("time"), msecs(noticeTime(f))},
            {QStringLiteral("arrived"), msecs(f.modified)},
        });
    }
    return QJsonObject{
        {QStringLiteral("course"), exam_.courseName},
        {QStringLiteral("start"), msecs(exam_.start)},
        {QStringLiteral("minutes"), exam_.minutes},
        {QStringLiteral("now"), msecs(now)},
        {QStringLiteral("rows"), rows},
        {QStringLiteral("counts"), counts(all)},
        {QStringLiteral("notices"), notices},
    };
}

} // namespace lumora::monitor
