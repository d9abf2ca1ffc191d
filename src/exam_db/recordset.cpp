/*
 * Loads the rows of a SELECT into memory and walks them with a cursor position `pos_` that runs
 * from -1 (before the first row) to the row count (past the last). A plain single-table SELECT is
 * made writable by adding the table's rowid as a hidden first column, so each row can later be
 * updated or deleted by it. Calls to setValue() and addNew() collect changes in `pending_` under
 * `editMode_`. Every move, update() and close() passes through commitPending(), which writes those
 * changes with INSERT or UPDATE and then patches the snapshot.
 */
#include "recordset.h"

#include "database.h"
#include "identifier.h"
#include "platform/error_report.h"
#include "platform/run_time_error.h"

#include <QRegularExpression>

namespace lumora {
namespace {

// Alias of the rowid column added to writable queries; open() leaves it out of `columns_` and
// keeps it only in Row::rowid.
const QString RowidColumn = QStringLiteral("__lumora_rowid");

} // namespace

// close() may throw, because it commits a pending change, so the destructor swallows any error and
// a failed write is lost.
Recordset::~Recordset() {
    try {
        close();
    } catch (...) {
        // A destructor must not throw; callers that care close() explicitly.
    }
}

void Recordset::open(const QString& sql, const QVariantList& params) {
    // Closing first commits any change still pending on the previous query before its rows are
    // dropped.
    close();
    // Group 1 holds an optional DISTINCT, and the match end marks where the select list starts,
    // which is the point where the rowid column is inserted.
    static const QRegularExpression selectRe(QStringLiteral(R"(^\s*select\s+(distinct\s+)?)"),
                                             QRegularExpression::CaseInsensitiveOption);
    // Group 2 is the name after the first FROM, without the quote, bracket or backtick around it,
    // and becomes `table_`.
    static const QRegularExpression fromRe(
        QStringLiteral(R"(\bfrom\s+([\[\"`]?)([^\s,;()\]\"`]+)\1)"),
        QRegularExpression::CaseInsensitiveOption);

    const auto sel = selectRe.match(sql);
    const auto from = fromRe.match(sql);
    // Anything but a plain SELECT from one table is read-only. For example, "select a from t where
    // b=1" is writable on table t, while "SELECT DISTINCT a FROM t", a statement without FROM, and
    // any text containing " join " are not.
    readOnly_ = !sel.hasMatch() || !sel.captured(1).isEmpty() || !from.hasMatch() ||
                sql.contains(QLatin1String(" join "), Qt::CaseInsensitive);
    table_ = from.hasMatch() ? from.captured(2) : QString();

    QString text = sql;
    // "SELECT a FROM t" becomes "SELECT _rowid_ AS __lumora_rowid, a FROM t", which puts the rowid
    // at column 0.
    if (!readOnly_)
        text.insert(sel.capturedEnd(), QStringLiteral("_rowid_ AS %1, ").arg(RowidColumn));

    Database::Statement st(db_, text, params);
    // In a writable set, column 0 is the injected rowid and is skipped for both names and values.
    const int first = readOnly_ ? 0 : 1;
    columns_.clear();
    for (int i = first; i < st.columnCount(); ++i)
        columns_ << st.columnName(i);
    while (st.step()) {
        Row row;
        // Read-only rows keep rowid 0 because they are never written back.
        row.rowid = readOnly_ ? 0 : st.column(0).toLongLong();
        row.values.reserve(columns_.size());
        for (int i = first; i < st.columnCount(); ++i)
            row.values << st.column(i);
        rows_ << std::move(row);
    }
    // With no rows the position is 0, which eof() already reports as past the end.
    pos_ = 0;
    open_ = true;
}

void Recordset::close() {
    // If the commit throws, the method leaves before clearing anything, so the recordset stays
    // open with its change still pending.
    if (!open_)
        return;
    commitPending();
    open_ = false;
    rows_.clear();
    columns_.clear();
    pending_.clear();
    editMode_ = Edit::None;
    pos_ = 0;
}

bool Recordset::eof() const {
    // While a new row is being added, eof() stays false even past the last row, so the added row
    // counts as current.
    return pos_ >= rows_.size() && editMode_ != Edit::Adding;
}

bool Recordset::bof() const {
    return rows_.isEmpty() || pos_ < 0;
}

void Recordset::moveFirst() {
    commitPending();
    pos_ = 0;
}

void Recordset::moveLast() {
    commitPending();
    // With no rows this gives 0, which is also the end position.
    pos_ = rows_.isEmpty() ? 0 : int(rows_.size()) - 1;
}

void Recordset::moveNext() {
    // A move may step from the last row to the end position (eof) but no further. From 3 rows,
    // pos_ goes 2 → 3, and the next call throws.
    if (pos_ >= rows_.size() && editMode_ != Edit::Adding)
        throw RunTimeError(ErrorNumber::NoCurrentRecord, QStringLiteral("无当前记录。"));
    commitPending();
    ++pos_;
}

void Recordset::movePrevious() {
    // A move may step from row 0 to -1 (bof). Below that, or on an empty set, it throws.
    if (pos_ < 0 || rows_.isEmpty())
        throw RunTimeError(ErrorNumber::NoCurrentRecord, QStringLiteral("无当前记录。"));
    commitPending();
    --pos_;
}

void Recordset::move(int index) {
    commitPending();
    // The index is clamped to -1…count. With 3 rows, move(10) lands at 3 (eof) and move(-5) at -1
    // (bof).
    pos_ = qBound(-1, index, int(rows_.size()));
}

int Recordset::columnIndex(const QString& column) const {
    // Names match without regard to case, and the first match wins. The index serves both
    // `columns_` and each row's values.
    for (int i = 0; i < columns_.size(); ++i)
        if (columns_.at(i).compare(column, Qt::CaseInsensitive) == 0)
            return i;
    throw RunTimeError(ErrorNumber::ItemNotFound,
                       QStringLiteral("在对应所需名称或序数的集合中，未找到项目 %1。").arg(column));
}

void Recordset::requireCurrent() const {
    if (!open_)
        throw RunTimeError(ErrorNumber::NoCurrentRecord,
                           QStringLiteral("对象关闭时，不允许操作。"));
    // A row being added has no position, so any position counts as current while adding.
    if (editMode_ == Edit::Adding)
        return;
    if (pos_ < 0 || pos_ >= rows_.size())
        throw RunTimeError(ErrorNumber::NoCurrentRecord, QStringLiteral("无当前记录。"));
}

QVariant Recordset::value(const QString& column) const {
    // An unknown column is reported before a missing current row.
    const int i = columnIndex(column);
    requireCurrent();
    // An uncommitted value is shown in place of the stored one. A new row reads null for every
    // column not yet set.
    if (pending_.contains(i))
        return pending_.value(i);
    if (editMode_ == Edit::Adding)
        return QVariant();
    return rows_.at(pos_).values.at(i);
}

void Recordset::setValue(const QString& column, const QVariant& v) {
    const int i = columnIndex(column);
    requireCurrent();
    if (readOnly_)
        throw RunTimeError(ErrorNumber::DbReadOnly,
                           QStringLiteral("不能更新。数据库或对象为只读。"));
    // An edit on an existing row switches the mode to Changed. During addNew() the mode stays
    // Adding, so the values go into the INSERT. Setting the same column twice keeps only the last
    // value.
    if (editMode_ == Edit::None)
        editMode_ = Edit::Changed;
    pending_.insert(i, v);
}

void Recordset::addNew() {
    if (!open_)
        throw RunTimeError(ErrorNumber::NoCurrentRecord,
                           QStringLiteral("对象关闭时，不允许操作。"));
    if (readOnly_)
        throw RunTimeError(ErrorNumber::DbReadOnly,
                           QStringLiteral("不能更新。数据库或对象为只读。"));
    // Any change pending on the current row is written before the new row starts.
    commitPending();
    editMode_ = Edit::Adding;
    pending_.clear();
}

void Recordset::cancelUpdate() {
    // Discarding an addNew() leaves the position where it was, because no row was appended.
    pending_.clear();
    editMode_ = Edit::None;
}

void Recordset::update() {
    commitPending();
}

void Recordset::commitPending() {
    if (editMode_ == Edit::None)
        return;
    QStringList names;
    QVariantList values;
    // Names and values come from one pass over the same hash, so the n-th name pairs with the n-th
    // value even though the hash order is arbitrary.
    for (auto it = pending_.cbegin(); it != pending_.cend(); ++it) {
        names << quotedIdentifier(columns_.at(it.key()));
        values << it.value();
    }
    if (editMode_ == Edit::Adding) {
        QString sql;
        // An added row with no values set is inserted with the table's default values.
        if (names.isEmpty()) {
            sql = QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quotedIdentifier(table_));
        } else {
            QStringList marks;
            for (int i = 0; i < names.size(); ++i)
                marks << QStringLiteral("?");
            sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(quotedIdentifier(table_), names.join(QLatin1Char(',')),
                           marks.join(QLatin1Char(',')));
        }
        db_.exec(sql, values);
        Row row;
        // The new rowid is read right after the INSERT, and the row is read back so defaults and
        // conversions made by the database show in the snapshot.
        row.rowid = db_.lastInsertRowId();
        reload(row);
        rows_ << std::move(row);
        // The inserted row is appended at the end and becomes current, whatever order the query
        // had.
        pos_ = int(rows_.size()) - 1;
    } else if (!names.isEmpty()) {
        Row& row = rows_[pos_];
        QStringList sets;
        for (const QString& n : names)
            sets << n + QStringLiteral("=?");
        // The rowid is bound last, to the WHERE placeholder after all the SET placeholders.
        values << row.rowid;
        db_.exec(QStringLiteral("UPDATE %1 SET %2 WHERE _rowid_=?")
                     .arg(quotedIdentifier(table_), sets.join(QLatin1Char(','))),
                 values);
        // The snapshot is patched only after the UPDATE succeeded. If exec() throws, the pending
        // values and mode stay as they were.
        for (auto it = pending_.cbegin(); it != pending_.cend(); ++it)
            row.values[it.key()] = it.value();
    }
    pending_.clear();
    editMode_ = Edit::None;
}

void Recordset::reload(Row& row) {
    QStringList cols;
    for (const QString& c : columns_)
        cols << quotedIdentifier(c);
    // The row is read by its rowid, with the columns listed in `columns_` order.
    Database::Statement st(db_,
                           QStringLiteral("SELECT %1 FROM %2 WHERE _rowid_=?")
                               .arg(cols.join(QLatin1Char(',')), quotedIdentifier(table_)),
                           {row.rowid});
    row.values.clear();
    if (st.step())
        for (int i = 0; i < st.columnCount(); ++i)
            row.values << st.column(i);
    // A row that is not found leaves no values, and resizing fills every column with a null
    // QVariant, so the indexes stay valid.
    row.values.resize(columns_.size());
}

void Recordset::deleteCurrent() {
    // Deleting a row that is still being added only discards it; nothing is sent to the database.
    if (editMode_ == Edit::Adding) {
        cancelUpdate();
        return;
    }
    requireCurrent();
    if (readOnly_)
        throw RunTimeError(ErrorNumber::DbReadOnly,
                           QStringLiteral("不能更新。数据库或对象为只读。"));
    pending_.clear();
    editMode_ = Edit::None;
    // The row leaves the snapshot only after the DELETE succeeded.
    db_.exec(QStringLiteral("DELETE FROM %1 WHERE _rowid_=?").arg(quotedIdentifier(table_)),
             {rows_.at(pos_).rowid});
    rows_.removeAt(pos_);
    // The next row slides into this place; step back so moveNext() lands on it.
    --pos_;
}

} // namespace lumora
