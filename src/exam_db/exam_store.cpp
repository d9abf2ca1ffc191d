/*
 * Gives typed reads and writes over the exam database's ExamInfo, QuestionStyle, StuInfo and
 * LoginInfo tables, and lists the file names of the practical question tables. Single-row ExamInfo
 * work always targets the row with the lowest rowid, and writes bind that rowid found just before.
 * Rows read through Row let columns be fetched by name without regard to case. Multi-row changes
 * run inside a Database::Transaction that is committed only after every statement succeeded.
 */
#include "exam_store.h"

#include "database.h"
#include "layout.h"
#include "platform/error_report.h"
#include "platform/run_time_error.h"
#include "schema.h"

#include <QHash>

#include <cmath>

namespace lumora {
namespace {

// The columns of one row by name, compared without case as the engine does.
class Row {
public:
    // Keys are case-folded so that lookups match the way the engine treats column names; a name
    // repeated in the result keeps the value of its last column.
    explicit Row(Database::Statement& st) {
        for (int i = 0; i < st.columnCount(); ++i)
            values_.insert(st.columnName(i).toCaseFolded(), st.column(i));
    }
    QVariant operator[](const QString& column) const {
        // The lookup is folded the same way as the keys, so "sevErip" finds a column returned as
        // "SeverIp".
        const auto it = values_.constFind(column.toCaseFolded());
        if (it == values_.cend())
            throw RunTimeError(
                ErrorNumber::ItemNotFound,
                QStringLiteral("在对应所需名称或序数的集合中，未找到项目 %1。").arg(column));
        return *it;
    }

private:
    QHash<QString, QVariant> values_;
};

// Null stays distinct from empty text; integral doubles become integer digits, e.g. 120.0 gives
// "120".
std::optional<QString> textOf(const QVariant& v) {
    if (v.isNull())
        return std::nullopt;
    if (v.typeId() == QMetaType::Double) {
        // Converting a double outside qint64 (or NaN) is undefined: those keep
        // their own text.
        const double d = v.toDouble();
        // 2^63: the half-open range [-2^63, 2^63) is exactly what qint64 holds, so the cast below
        // is defined.
        constexpr double Limit = 0x1p63;
        if (d >= -Limit && d < Limit && d == std::trunc(d))
            return QString::number(qint64(d));
    }
    return v.toString();
}

// A LIKE pattern matching `text` anywhere; % and _ typed by the user match
// themselves.
QString containing(const QString& text) {
    QString t = text;
    // The backslash is escaped first so the escapes added for % and _ are not doubled; "5%_a\b"
    // becomes "5\%\_a\\b" and then "%5\%\_a\\b%" with the ESCAPE '\' clause of the queries.
    t.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('%'), QStringLiteral("\\%"))
        .replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return QLatin1Char('%') + t + QLatin1Char('%');
}

Student studentOf(const Row& r) {
    return Student{r[QStringLiteral("学号")].toString(), r[QStringLiteral("姓名")].toString(),
                   r[QStringLiteral("班名")].toString(), r[QStringLiteral("教学班号")].toString()};
}

// The column order here must match valuesOf, since updateStudent binds those four values to these
// placeholders.
const QString StudentColumns = QStringLiteral("学号=?, 姓名=?, 班名=?, 教学班号=?");

QVariantList valuesOf(const Student& s) {
    return {s.number, s.name, s.className, s.teachClass};
}

} // namespace

// A Null result means the table has no row, since a row's rowid is never Null.
qint64 ExamStore::firstExamInfoRow() {
    const QVariant rowid =
        db_.scalar(QStringLiteral("SELECT _rowid_ FROM ExamInfo ORDER BY _rowid_ LIMIT 1"));
    if (rowid.isNull())
        throw RunTimeError(ErrorNumber::NoCurrentRecord,
                           QStringLiteral("无当前记录。（ExamInfo）"));
    return rowid.toLongLong();
}

ExamParameters ExamStore::parameters() {
    Database::Statement st(db_, QStringLiteral("SELECT * FROM ExamInfo ORDER BY _rowid_ LIMIT 1"),
                           {});
    if (!st.step())
        throw RunTimeError(ErrorNumber::NoCurrentRecord,
                           QStringLiteral("无当前记录。（ExamInfo）"));
    const Row r(st);
    ExamParameters p;
    // Every column is fetched through Row, so a paper lacking one of them throws ItemNotFound
    // instead of leaving that field unset.
    p.serverAddress = textOf(r[QStringLiteral("SeverIp")]);
    p.examDate = textOf(r[QStringLiteral("考试日期")]);
    p.unitName = textOf(r[QStringLiteral("DanWei")]);
    p.courseName = textOf(r[QStringLiteral("CourseName")]);
    p.courseStyle = textOf(r[QStringLiteral("CourseStyle")]);
    p.term = textOf(r[QStringLiteral("XueQi")]);
    p.sitting = textOf(r[QStringLiteral("ChangCi")]);
    p.minutes = textOf(r[QStringLiteral("时长")]);
    p.submittedFlag = textOf(r[QStringLiteral("结束否")]);
    return p;
}

// columns and values are paired by position and must have the same length; the rowid is appended
// last to bind the WHERE placeholder. The lookup throws NoCurrentRecord on an empty table before
// anything is written.
void ExamStore::setExamInfo(const QStringList& columns, const QVariantList& values) {
    QStringList sets;
    for (const QString& c : columns)
        sets << paper::quotedName(c) + QStringLiteral("=?");
    QVariantList params = values;
    params << firstExamInfoRow();
    db_.exec(
        QStringLiteral("UPDATE ExamInfo SET %1 WHERE _rowid_=?").arg(sets.join(QLatin1Char(','))),
        params);
}

void ExamStore::stampStart(const QDateTime& date, const std::optional<QString>& serverAddress) {
    QStringList columns{QStringLiteral("考试日期")};
    // The same fixed-width text format that addLogin writes and earliestLogin parses.
    QVariantList values{date.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))};
    if (serverAddress) {
        columns << QStringLiteral("SeverIp");
        values << *serverAddress;
    }
    setExamInfo(columns, values);
}

void ExamStore::setServerAddress(const QString& address) {
    setExamInfo({QStringLiteral("SeverIp")}, {address});
}

void ExamStore::setSubmittedFlag(const QString& flag) {
    setExamInfo({QStringLiteral("结束否")}, {flag});
}

void ExamStore::setAttachedCopySubmitted() {
    // Updates every row of the attached copy's ExamInfo, not only the first, and needs the copy
    // schema to be attached on this connection.
    db_.exec(QStringLiteral("UPDATE copy.ExamInfo SET 结束否 = ?"), {QStringLiteral("T")});
}

// Returns the rowid together with the value, so that addSeconds writes back to the very row it
// read.
std::pair<qint64, qint64> ExamStore::usedSecondsRow() {
    Database::Statement st(
        db_, QStringLiteral("SELECT _rowid_, 累计时间 FROM ExamInfo ORDER BY _rowid_ LIMIT 1"), {});
    if (!st.step())
        throw RunTimeError(ErrorNumber::NoCurrentRecord,
                           QStringLiteral("无当前记录。（ExamInfo）"));
    const QVariant stored = st.column(1);
    bool ok = false;
    const qint64 seconds = stored.toLongLong(&ok);
    // The Null check is explicit; text such as "12" passes the conversion, while "12a" fails it
    // and throws TypeMismatch.
    if (stored.isNull() || !ok)
        throw RunTimeError(ErrorNumber::TypeMismatch, QStringLiteral("类型不匹配（累计时间）"));
    return {st.column(0).toLongLong(), seconds};
}

qint64 ExamStore::usedSeconds() {
    return usedSecondsRow().second;
}

QString ExamStore::usedSecondsText() {
    Database::Statement st(
        db_, QStringLiteral("SELECT 累计时间 FROM ExamInfo ORDER BY _rowid_ LIMIT 1"), {});
    if (!st.step())
        throw RunTimeError(ErrorNumber::NoCurrentRecord,
                           QStringLiteral("无当前记录。（ExamInfo）"));
    return st.column(0).toString();
}

void ExamStore::setUsedSeconds(qint64 seconds) {
    setExamInfo({QStringLiteral("累计时间")}, {seconds});
}

qint64 ExamStore::addSeconds(qint64 seconds) {
    // Checked before it is written: the engine would add to text or Null
    // without a word.
    const auto [rowid, before] = usedSecondsRow();
    // E.g. 100 stored and 5 given: 105 is written to that rowid and returned.
    const qint64 t = before + seconds;
    db_.exec(QStringLiteral("UPDATE ExamInfo SET 累计时间=? WHERE _rowid_=?"), {t, rowid});
    return t;
}

QList<QuestionStyleRow> ExamStore::questionStyles() {
    QList<QuestionStyleRow> rows;
    Database::Statement st(db_, QStringLiteral("Select * From QuestionStyle"), {});
    while (st.step()) {
        const Row r(st);
        // 数量 stays a QVariant so a Null count survives; 可用 goes through toBool.
        rows << QuestionStyleRow{r[QStringLiteral("题型名称")].toString(),
                                 r[QStringLiteral("数量")], r[QStringLiteral("可用")].toBool()};
    }
    return rows;
}

// enabled returning std::nullopt leaves that row as it is.
QList<QuestionStyleRow> ExamStore::setQuestionTypesEnabled(
    const std::function<std::optional<bool>(const QString&)>& enabled) {
    Database::Transaction changing(db_);
    QList<std::pair<qint64, bool>> changes;
    {
        Database::Statement st(db_, QStringLiteral("SELECT _rowid_, 题型名称 FROM QuestionStyle"),
                               {});
        while (st.step())
            if (const std::optional<bool> on = enabled(st.column(1).toString()))
                changes.append({st.column(0).toLongLong(), *on});
    }
    for (const auto& [rowid, on] : changes)
        db_.exec(QStringLiteral("UPDATE QuestionStyle SET 可用=? WHERE _rowid_=?"),
                 {on ? 1 : 0, rowid});
    // Read back inside the transaction, so the result shows the rows as just written; an exception
    // before commit() leaves the transaction uncommitted.
    QList<QuestionStyleRow> rows = questionStyles();
    changing.commit();
    return rows;
}

std::optional<Student> ExamStore::studentByNumber(const QString& number) {
    Database::Statement st(db_, QStringLiteral("Select * From StuInfo where 学号=?"), {number});
    // With several rows holding this number, only the first the engine yields is returned.
    if (!st.step())
        return std::nullopt;
    return studentOf(Row(st));
}

QList<StudentRow> ExamStore::studentsWithNumber(const QString& number) {
    QList<StudentRow> rows;
    Database::Statement st(db_, QStringLiteral("SELECT _rowid_, * FROM StuInfo WHERE 学号=?"),
                           {number});
    while (st.step())
        rows << StudentRow{st.column(0).toLongLong(), studentOf(Row(st))};
    return rows;
}

QStringList ExamStore::teachingClasses() {
    QStringList classes;
    // No ORDER BY: the order is whatever the engine yields.
    Database::Statement st(db_, QStringLiteral("Select Distinct 教学班号 From StuInfo "), {});
    while (st.step())
        classes << st.column(0).toString();
    return classes;
}

QList<StudentRow> ExamStore::findStudents(SearchBy by, const QString& text,
                                          const std::optional<QString>& className) {
    QString sql =
        by == SearchBy::Number
            ? QStringLiteral("SELECT _rowid_, * FROM StuInfo WHERE 学号 LIKE ? ESCAPE '\\'")
            : QStringLiteral("SELECT _rowid_, * FROM StuInfo WHERE 姓名 LIKE ? ESCAPE '\\'");
    // Empty text yields "%%", which matches every row whose searched column is not Null.
    QVariantList params{containing(text)};
    if (className) {
        sql += QStringLiteral(" AND 班名 LIKE ? ESCAPE '\\'");
        params << containing(*className);
    }
    QList<StudentRow> rows;
    Database::Statement st(db_, sql, params);
    while (st.step())
        rows << StudentRow{st.column(0).toLongLong(), studentOf(Row(st))};
    return rows;
}

qint64 ExamStore::addStudent(const Student& s) {
    db_.exec(QStringLiteral("INSERT INTO StuInfo (学号, 姓名, 班名, 教学班号) VALUES (?,?,?,?)"),
             valuesOf(s));
    // The rowid of the row just inserted, usable with updateStudent.
    return db_.lastInsertRowId();
}

void ExamStore::updateStudent(qint64 rowid, const Student& s) {
    QVariantList params = valuesOf(s);
    // The rowid follows the four student values to bind the WHERE placeholder after
    // StudentColumns.
    params << rowid;
    db_.exec(QStringLiteral("UPDATE StuInfo SET ") + StudentColumns +
                 QStringLiteral(" WHERE _rowid_=?"),
             params);
}

void ExamStore::clearRoster() {
    db_.exec(QStringLiteral("DELETE FROM StuInfo"));
}

void ExamStore::importStudents(const QList<StudentValues>& rows) {
    Database::Transaction importing(db_);
    for (const StudentValues& r : rows)
        db_.exec(
            QStringLiteral("INSERT INTO StuInfo (班名, 学号, 姓名, 教学班号) VALUES (?,?,?,?)"),
            {r.className, r.number, r.name, r.teachClass});
    // The whole list commits at once, so a failing row leaves none of the list in the table.
    importing.commit();
}

std::optional<LoginRecord> ExamStore::earliestLogin() {
    // No LIMIT: it could pick another of several rows with the same time.
    Database::Statement st(db_, QStringLiteral("Select * From LoginInfo order by 进入时间"), {});
    if (!st.step())
        return std::nullopt;
    const Row r(st);
    LoginRecord l;
    l.number = r[QStringLiteral("学号")].toString();
    l.name = r[QStringLiteral("姓名")].toString();
    l.className = r[QStringLiteral("班名")].toString();
    l.teachClass = r[QStringLiteral("教学班号")].toString();
    // A stored value not in this format yields an invalid QDateTime without throwing.
    l.enteredAt = QDateTime::fromString(r[QStringLiteral("进入时间")].toString(),
                                        QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    l.localIp = r[QStringLiteral("LocalIP")].toString();
    l.localHost = r[QStringLiteral("LocalHost")].toString();
    l.localMac = r[QStringLiteral("LocalMAC")].toString();
    return l;
}

void ExamStore::addLogin(const LoginRecord& r) {
    db_.exec(QStringLiteral("INSERT INTO LoginInfo (姓名, 学号, 班名, 教学班号, 进入时间, LocalIP, "
                            "LocalHost, LocalMAC) VALUES (?,?,?,?,?,?,?,?)"),
             {r.name, r.number, r.className, r.teachClass,
              r.enteredAt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), r.localIp, r.localHost,
              r.localMac});
}

void ExamStore::clearLogins() {
    db_.exec(QStringLiteral("DELETE FROM LoginInfo"));
}

QStringList ExamStore::practicalFileNames(const QString& table) {
    // Any table other than the office one is read through 结果文件名.
    const QString column =
        table == tables::OFFICE ? QStringLiteral("素材名") : QStringLiteral("结果文件名");
    QStringList names;
    Database::Statement st(db_,
                           QStringLiteral("SELECT %1 FROM %2 ORDER BY _rowid_")
                               .arg(paper::quotedName(column), paper::quotedName(table)),
                           {});
    while (st.step())
        names << st.column(0).toString();
    return names;
}

} // namespace lumora
