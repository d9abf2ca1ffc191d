/*
 * Shared parts of roster reading: the fixed list of required column names, the lookup of those
 * names in a reader's header, the check that the file exists and can be read, and the filtering of
 * loaded rows by teaching class. openRosterSource first calls requireFile and then picks the Jet,
 * SQLite or CSV reader by extension, or by the file's first bytes when the extension is unknown;
 * it throws when neither identifies a kind. rosterFileFilter offers the same extensions in the
 * open dialog.
 */
#include "roster_source.h"

#include "platform/run_time_error.h"

#include <QFile>
#include <QFileInfo>

namespace lumora {

// Built once on first call; this order fixes the order of findColumns' result and so which
// RosterRow field each reader fills.
const QStringList& RosterSource::columnNames() {
    static const QStringList names{QStringLiteral("班名"), QStringLiteral("学号"),
                                   QStringLiteral("姓名"), QStringLiteral("教学班号")};
    return names;
}

// For each wanted name, the first header position whose trimmed text matches it without case; for
// example, {" 学号", "姓名", "班名", "教学班号"} gives {2, 0, 1, 3}. When a name appears twice the first one
// wins, and the throw names the first missing column in columnNames order.
QVector<int> RosterSource::findColumns(const QStringList& names, const QString& file) {
    QVector<int> found;
    for (const QString& wanted : columnNames()) {
        int at = -1;
        for (int i = 0; i < names.size() && at < 0; ++i)
            if (names.at(i).trimmed().compare(wanted, Qt::CaseInsensitive) == 0)
                at = i;
        if (at < 0)
            throw RunTimeError(
                3265,
                QStringLiteral("来源文件 '%1' 的 StuInfo 表中没有字段 %2。").arg(file, wanted));
        found << at;
    }
    return found;
}

void RosterSource::requireFile(const QString& path) {
    const QFileInfo info(path);
    // A directory is reported as a missing file.
    if (!info.exists() || info.isDir())
        throw RunTimeError(RunTimeError::DbFileNotFound,
                           QStringLiteral("找不到文件 '%1'。").arg(path));
    if (!info.isReadable())
        throw RunTimeError(RunTimeError::PermissionDenied,
                           QStringLiteral("没有权限读取文件 '%1'。").arg(path));
}

QVector<RosterRow> RosterSource::rowsOfClass(qint16 teachClass) const {
    QVector<RosterRow> matching;
    for (const RosterRow& row : rows()) {
        bool ok = false;
        // The column goes through its text: "010" and " 10.0 " both give 10; a null value gives
        // empty text, so ok is false and the row is skipped; 10.5 never equals an integer class.
        const double n = row.teachClass.toString().trimmed().toDouble(&ok);
        if (ok && n == teachClass)
            matching << row;
    }
    return matching;
}

namespace {

enum class Kind { Jet, Sqlite, Csv, Unknown };

Kind kindOf(const QString& path) {
    // The extension is compared in lower case, so ".MDB" counts as Jet; the file's bytes are read
    // only when no extension matches.
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("mdb") || ext == QLatin1String("accdb"))
        return Kind::Jet;
    if (ext == QLatin1String("csv") || ext == QLatin1String("txt"))
        return Kind::Csv;
    if (ext == QLatin1String("db") || ext == QLatin1String("sqlite") ||
        ext == QLatin1String("sqlite3") || ext == QLatin1String("db3"))
        return Kind::Sqlite;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return Kind::Unknown;
    // A file shorter than 32 bytes simply fails both signature checks below and comes out Unknown.
    const QByteArray head = f.read(32);
    if (head.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return Kind::Sqlite;
    // The 15 bytes starting at offset 4 are compared with the two Jet/ACE signatures.
    if (head.mid(4, 15) == "Standard Jet DB" || head.mid(4, 15) == "Standard ACE DB")
        return Kind::Jet;
    return Kind::Unknown;
}

} // namespace

std::unique_ptr<RosterSource> openRosterSource(const QString& path) {
    // Checked here as well as in the readers, so a missing file reports as missing instead of as
    // unrecognised.
    RosterSource::requireFile(path);
    switch (kindOf(path)) {
    case Kind::Jet:
        return openJetRoster(path);
    case Kind::Sqlite:
        return openSqliteRoster(path);
    case Kind::Csv:
        return openCsvRoster(path);
    case Kind::Unknown:
        break;
    }
    // Reached only for Kind::Unknown; every other case returns.
    throw RunTimeError(
        RunTimeError::DbCannotOpen,
        QStringLiteral("不能识别文件 '%1'：它不是 Access、SQLite 或 CSV 名单。").arg(path));
}

QString rosterFileFilter() {
    return QStringLiteral("学生名单 (*.mdb *.accdb *.db *.sqlite *.sqlite3 *.db3 *.csv *.txt);;"
                          "Access 数据库 (*.mdb *.accdb);;SQLite 数据库 (*.db *.sqlite *.sqlite3 "
                          "*.db3);;CSV 文本 (*.csv *.txt);;所有文件 (*)");
}

} // namespace lumora
