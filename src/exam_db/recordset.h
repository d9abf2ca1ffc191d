#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace lumora {

class Database;

// A cursor over the rows of one statement, read as a snapshot. Each row is
// remembered by its rowid and written back by it. Pending setValue()s are
// committed by update() or by moving off the row.
class Recordset {
public:
    explicit Recordset(Database& db) : db_(db) {}
    ~Recordset();
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    // Reads the rows of a single-table SELECT; values go in as bound parameters.
    void open(const QString& sql, const QVariantList& params = {});
    bool isOpen() const { return open_; }
    // Commits a pending change, then forgets the rows.
    void close();

    int recordCount() const { return int(rows_.size()); }
    bool eof() const;
    bool bof() const;
    int position() const { return pos_; }

    void moveFirst();
    void moveNext();
    void movePrevious();
    void moveLast();
    void move(int index);

    // Null QVariant for NULL. Throws RunTimeError 3265 for an unknown column.
    QVariant value(const QString& column) const;
    void setValue(const QString& column, const QVariant& v);

    // Starts a new row; update() inserts it and makes it the current row.
    void addNew();
    void update();
    // Discards a pending change without writing it.
    void cancelUpdate();
    void deleteCurrent();

    const QString& table() const { return table_; }
    Database& database() const { return db_; }

private:
    enum class Edit { None, Changed, Adding };
    struct Row {
        qint64 rowid = 0;
        QVector<QVariant> values;
    };
    int columnIndex(const QString& column) const;
    void requireCurrent() const;
    void commitPending();
    void reload(Row& row);

    Database& db_;
    bool open_ = false;
    bool readOnly_ = false;
    QString table_;
    QStringList columns_;
    QVector<Row> rows_;
    int pos_ = 0;
    Edit editMode_ = Edit::None;
    QHash<int, QVariant> pending_;
};

} // namespace lumora
