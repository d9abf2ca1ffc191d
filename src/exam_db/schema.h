#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The tables and columns of a paper's exam database: what the paper builder
// creates and the typed store reads and writes.
namespace lumora::paper {

// How a column is stored: truth values as 0/1, date-times as ISO text,
// pictures and rich-text stems as BLOB.
enum class Kind { Text, Integer, Truth, DateTime, Blob };

struct Column {
    QString name;
    Kind kind;
};

struct TableSchema {
    QString name;
    QList<Column> columns;

    const Column* column(const QString& name) const;
    bool isQuestionTable() const;
};

// Every table of an exam database: the four shared tables, then the eight
// question tables in the order QuestionStyle lists them.
const QList<TableSchema>& examTables();
const TableSchema* findTable(const QString& name);

// The eight question-type names, in QuestionStyle order.
const QStringList& questionTypes();

// CREATE TABLE for the given columns of a table (a subset when some are left out).
QString createStatement(const TableSchema& table, const QList<Column>& columns);

// A table or column name quoted for a statement.
QString quotedName(const QString& name);

} // namespace lumora::paper
