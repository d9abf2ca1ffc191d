#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <memory>

namespace lumora {

// One student of a roster file, the four StuInfo columns as the file holds
// them (a null QVariant where the file has none).
struct RosterRow {
    QVariant className;  // 班名
    QVariant number;     // 学号
    QVariant name;       // 姓名
    QVariant teachClass; // 教学班号
};

// A roster file to import whole teaching classes from. Readers open the file
// read-only and find table StuInfo and its four columns by name; every
// failure is a RunTimeError (3024 missing file, 3051 not a database of the
// reader's kind, 3078 no table StuInfo, 3265 a column missing, 3274 a text
// file that cannot be read as a table).
class RosterSource {
public:
    virtual ~RosterSource() = default;
    // Every row of StuInfo, in the file's order.
    virtual const QVector<RosterRow>& rows() const = 0;

    // The rows whose 教学班号 is the number `teachClass`; the column is
    // compared as a number, so "010" and 10.0 are class 10.
    QVector<RosterRow> rowsOfClass(qint16 teachClass) const;

    // The four column names a roster must have.
    static const QStringList& columnNames();
    // Positions of the four columns (班名, 学号, 姓名, 教学班号) among `names`,
    // compared without case and surrounding blanks; 3265 names the first
    // column missing.
    static QVector<int> findColumns(const QStringList& names, const QString& file);
    // 3024 when `path` is missing, 70 when it cannot be read.
    static void requireFile(const QString& path);
};

// Jet database (.mdb, Access 2000 to 2003 and older) through mdbtools.
std::unique_ptr<RosterSource> openJetRoster(const QString& path);
// SQLite database with a table StuInfo; opened read-only, without a key.
std::unique_ptr<RosterSource> openSqliteRoster(const QString& path);
// CSV whose header row names the columns; UTF-8 or GBK, RFC 4180 quoting.
std::unique_ptr<RosterSource> openCsvRoster(const QString& path);

// The reader for a file: by extension (.mdb/.accdb, .csv/.txt, .db/.sqlite/
// .sqlite3/.db3), else by the file's first bytes.
std::unique_ptr<RosterSource> openRosterSource(const QString& path);

// The file dialog's filter offering the three kinds.
QString rosterFileFilter();

} // namespace lumora
