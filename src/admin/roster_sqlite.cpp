// Roster files as SQLite databases with a table StuInfo, read-only and
// without a key (a roster is not a paper).
#include "exam_db/database.h"
#include "exam_db/identifier.h"
#include "platform/error_report.h"
#include "platform/run_time_error.h"
#include "roster_source.h"

#include <QFile>
#include <sqlcipher/sqlite3.h>

namespace lumora {
namespace {

// Deleter for the connection; sqlite3_close_v2 on a null pointer does nothing, so an empty Handle
// is harmless.
struct CloseDb {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
// Deleter for statements; the statements are constructor locals, so on a throw they are finalized
// before the member db_ is closed.
struct Finalize {
    void operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }
};
using Handle = std::unique_ptr<sqlite3, CloseDb>;
using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;

// Reads all of StuInfo in the constructor and keeps the rows; path_ is kept only for error texts,
// and db_ stays open until the object is destroyed.
class SqliteRoster : public RosterSource {
public:
    explicit SqliteRoster(const QString& path) : path_(path) {
        requireFile(path);
        sqlite3* raw = nullptr;
        const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw,
                                       SQLITE_OPEN_READONLY, nullptr);
        // Stored before rc is checked, because sqlite3_open_v2 can return a handle even on
        // failure; that handle must still be closed, and fail() reads its error message.
        db_.reset(raw);
        if (rc != SQLITE_OK)
            fail(rc);
        // Later error codes carry the extended detail that fail() passes to numberForSqlite.
        sqlite3_extended_result_codes(raw, 1);

        // Table names are matched without case, as the engine itself does.
        Statement find =
            prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type IN ('table','view') "
                                   "AND name = 'StuInfo' COLLATE NOCASE"));
        // step throws on engine errors, so anything other than a row here means no table or view
        // named StuInfo exists.
        if (step(find.get()) != SQLITE_ROW)
            throw RunTimeError(ErrorNumber::DbNoTable,
                               QStringLiteral("来源文件 '%1' 中找不到表 StuInfo。").arg(path));
        // The name as stored, for example "stuinfo", is used in the SELECT below, quoted through
        // quotedIdentifier.
        const QString table = text(find.get(), 0);

        Statement all = prepare(QStringLiteral("SELECT * FROM ") + quotedIdentifier(table));
        QStringList names;
        // Column names are available once the statement is prepared, before any step.
        for (int i = 0; i < sqlite3_column_count(all.get()); ++i)
            names << QString::fromUtf8(sqlite3_column_name(all.get(), i));
        const QVector<int> at = findColumns(names, path);
        // Steps until SQLITE_DONE; any engine error in between throws out of the constructor
        // through step.
        while (step(all.get()) == SQLITE_ROW)
            rows_ << RosterRow{value(all.get(), at[0]), value(all.get(), at[1]),
                               value(all.get(), at[2]), value(all.get(), at[3])};
    }
    const QVector<RosterRow>& rows() const override { return rows_; }

private:
    // The message comes from the connection when there is one, otherwise from the code itself;
    // only errors numbered DbCannotOpen get the "not a SQLite database" wording, and all others
    // read as "path: reason".
    [[noreturn]] void fail(int rc) const {
        const int number = numberForSqlite(rc);
        const QString why = db_ ? QString::fromUtf8(sqlite3_errmsg(db_.get()))
                                : QString::fromUtf8(sqlite3_errstr(rc));
        if (number == RunTimeError::DbCannotOpen)
            throw RunTimeError(
                number,
                QStringLiteral("不能打开文件 '%1'：它不是 SQLite 数据库 (%2)。").arg(path_, why));
        throw RunTimeError(number, path_ + QStringLiteral(": ") + why);
    }
    Statement prepare(const QString& sql) const {
        sqlite3_stmt* st = nullptr;
        const QByteArray utf8 = sql.toUtf8();
        const int rc =
            sqlite3_prepare_v2(db_.get(), utf8.constData(), int(utf8.size()), &st, nullptr);
        // Owned before rc is checked, so any statement the engine did produce is finalized when
        // fail() throws.
        Statement owned(st);
        if (rc != SQLITE_OK)
            fail(rc);
        return owned;
    }
    int step(sqlite3_stmt* st) const {
        const int rc = sqlite3_step(st);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            fail(rc);
        return rc;
    }
    static QString text(sqlite3_stmt* st, int i) {
        // The byte count is passed explicitly, so text that contains zero bytes keeps its full
        // length.
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)),
                                 sqlite3_column_bytes(st, i));
    }
    // Every non-null value becomes a QString, whatever its storage class: integer 42 gives "42", a
    // float goes through QVariant's text form, and text or blob values are read as UTF-8 text.
    static QVariant value(sqlite3_stmt* st, int i) {
        switch (sqlite3_column_type(st, i)) {
        case SQLITE_NULL:
            return QVariant();
        case SQLITE_INTEGER:
            return QString::number(sqlite3_column_int64(st, i));
        case SQLITE_FLOAT:
            return QVariant(sqlite3_column_double(st, i)).toString();
        default:
            return text(st, i);
        }
    }

    QString path_;
    Handle db_;
    QVector<RosterRow> rows_;
};

} // namespace

std::unique_ptr<RosterSource> openSqliteRoster(const QString& path) {
    return std::make_unique<SqliteRoster>(path);
}

} // namespace lumora
