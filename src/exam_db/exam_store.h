#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

namespace lumora {

class Database;

// ExamInfo's first row as stored. Text columns read as text (an integral
// number without a fraction); std::nullopt where the column is Null.
struct ExamParameters {
    std::optional<QString> serverAddress; // SeverIp
    std::optional<QString> examDate;      // 考试日期
    std::optional<QString> unitName;      // DanWei
    std::optional<QString> courseName;    // CourseName
    std::optional<QString> courseStyle;   // CourseStyle
    std::optional<QString> term;          // XueQi
    std::optional<QString> sitting;       // ChangCi
    std::optional<QString> minutes;       // 时长
    std::optional<QString> submittedFlag; // 结束否

    // Only "T" means handed in.
    bool submitted() const { return submittedFlag == QLatin1String("T"); }
};

// One row of QuestionStyle.
struct QuestionStyleRow {
    QString name;   // 题型名称
    QVariant count; // 数量 as stored (Null possible), shown as it is
    bool enabled;   // 可用; Null counts as false
    qint16 number() const { return qint16(count.toInt()); }
};

// One student of StuInfo, or as typed for it; Null reads as empty text.
struct Student {
    QString number;     // 学号
    QString name;       // 姓名
    QString className;  // 班名
    QString teachClass; // 教学班号
};

// A student of a search, with the row it was read from.
struct StudentRow {
    qint64 rowid = 0;
    Student student;
};

// A student as an outside roster file holds it: values keep their types.
struct StudentValues {
    QVariant number, name, className, teachClass;
};

// One row of LoginInfo.
struct LoginRecord {
    QString number;      // 学号, as typed
    QString name;        // 姓名
    QString className;   // 班名
    QString teachClass;  // 教学班号
    QDateTime enteredAt; // 进入时间
    QString localIp;
    QString localHost;
    QString localMac;
};

// The typed store of the exam database's shared tables (ExamInfo,
// QuestionStyle, StuInfo, LoginInfo) and of the practical questions' file
// names: the only place outside the question windows that knows their SQL.
// Every write is one commit, on disk when it returns; failures are
// RunTimeErrors of the connection.
class ExamStore {
public:
    explicit ExamStore(Database& db) : db_(db) {}

    Database& database() const { return db_; }

    // --- ExamInfo (its first row; 3021 when the table is empty)
    ExamParameters parameters();
    // 考试日期 := `date` and, when given, SeverIp := `serverAddress`, in one write.
    void stampStart(const QDateTime& date, const std::optional<QString>& serverAddress);
    void setServerAddress(const QString& address);
    // 结束否 as given; "T" marks the paper handed in.
    void setSubmittedFlag(const QString& flag);
    void setSubmitted() { setSubmittedFlag(QStringLiteral("T")); }
    // The paper's copy that Database::saveCopy attaches as `copy`, marked
    // handed in through this connection (no second key derivation).
    void setAttachedCopySubmitted();
    // 累计时间; 13 when it is Null or not a number.
    qint64 usedSeconds();
    // 累计时间 as stored, for showing: Null reads as empty text.
    QString usedSecondsText();
    void setUsedSeconds(qint64 seconds);
    // Adds `seconds` to 累计时间 and returns the new total; 13 as usedSeconds().
    qint64 addSeconds(qint64 seconds);
    qint64 addSecond() { return addSeconds(1); }

    // --- QuestionStyle
    QList<QuestionStyleRow> questionStyles();
    // 可用 := enabled(name) for every row it answers for, all or nothing;
    // returns the rows as stored afterwards.
    QList<QuestionStyleRow>
    setQuestionTypesEnabled(const std::function<std::optional<bool>(const QString&)>& enabled);

    // --- StuInfo
    std::optional<Student> studentByNumber(const QString& number);
    // Every row with this 学号 (a roster may hold a number twice).
    QList<StudentRow> studentsWithNumber(const QString& number);
    bool numberTaken(const QString& number) { return !studentsWithNumber(number).isEmpty(); }
    // The distinct 教学班号 values in the order the table yields them.
    QStringList teachingClasses();
    enum class SearchBy { Number, Name };
    // Students whose number or name contains `text` and, when given, whose
    // class name contains `className`; % and _ match themselves.
    QList<StudentRow> findStudents(SearchBy by, const QString& text,
                                   const std::optional<QString>& className);
    qint64 addStudent(const Student& s);
    void updateStudent(qint64 rowid, const Student& s);
    void clearRoster();
    // One class, all or nothing.
    void importStudents(const QList<StudentValues>& rows);

    // --- LoginInfo
    // The row that binds the paper: the earliest 进入时间.
    std::optional<LoginRecord> earliestLogin();
    void addLogin(const LoginRecord& r);
    void clearLogins();

    // --- practical questions
    // The file name column of each row of a practical question table, in
    // table order: 素材名 of the office table, 结果文件名 of the programming
    // and design tables (untrimmed, Null as empty).
    QStringList practicalFileNames(const QString& table);

private:
    QVariant examInfo(const QString& column);
    void setExamInfo(const QStringList& columns, const QVariantList& values);
    qint64 firstExamInfoRow();
    std::pair<qint64, qint64> usedSecondsRow(); // rowid, 累计时间

    Database& db_;
};

} // namespace lumora
