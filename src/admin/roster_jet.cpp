// Roster files as Jet databases (Access 97 to 2003), read through mdbtools'
// libmdb, never written.
#include "platform/error_report.h"
#include "platform/run_time_error.h"
#include "roster_source.h"

#include <QFile>
#include <mdbtools.h>

namespace lumora {
namespace {

// Deleter so that unique_ptr closes the libmdb handle on every way out of the constructor,
// including each throw below.
struct CloseMdb {
    void operator()(MdbHandle* mdb) const { mdb_close(mdb); }
};
// Deleter for the table definition; because `table` is declared after `mdb`, it is destroyed
// first, so the table definition is freed before its handle closes.
struct FreeTable {
    void operator()(MdbTableDef* table) const { mdb_free_tabledef(table); }
};

// Reads all of StuInfo inside the constructor and keeps the rows; the libmdb handle is closed when
// the constructor returns, so rows() only hands back the cached list.
class JetRoster : public RosterSource {
public:
    explicit JetRoster(const QString& path) {
        // Runs before mdb_open so that a missing or unreadable file raises requireFile's specific
        // error instead of the generic not-a-database one.
        requireFile(path);
        const std::unique_ptr<MdbHandle, CloseMdb> mdb(
            mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS));
        // libmdb opens some files that are no Jet database and then finds no
        // catalog in them.
        if (!mdb || !mdb_read_catalog(mdb.get(), MDB_TABLE))
            throw RunTimeError(
                RunTimeError::DbCannotOpen,
                QStringLiteral("不能打开文件 '%1'：它不是 Access (Jet) 数据库。").arg(path));

        MdbCatalogEntry* entry = nullptr;
        // Walks the catalog until the first table whose name equals StuInfo without case, so
        // "stuinfo" or "STUINFO" also match; entries that are not tables are skipped.
        for (guint i = 0; i < mdb->num_catalog && !entry; ++i) {
            auto* e = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
            if (e->object_type == MDB_TABLE &&
                QString::fromUtf8(e->object_name)
                        .compare(QLatin1String("StuInfo"), Qt::CaseInsensitive) == 0)
                entry = e;
        }
        if (!entry)
            throw RunTimeError(ErrorNumber::DbNoTable,
                               QStringLiteral("来源文件 '%1' 中找不到表 StuInfo。").arg(path));
        const std::unique_ptr<MdbTableDef, FreeTable> table(mdb_read_table(entry));
        // A table that cannot be read or whose columns cannot be read counts as corrupt, not as
        // missing.
        if (!table || !mdb_read_columns(table.get()))
            throw RunTimeError(RunTimeError::DbCorrupt,
                               QStringLiteral("来源文件 '%1' 的 StuInfo 表无法读取。").arg(path));

        // Names are collected in column order, so the positions that findColumns returns are
        // 0-based indices into table->columns.
        QStringList names;
        for (guint i = 0; i < table->num_cols; ++i)
            names << QString::fromUtf8(
                static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i))->name);
        // Throws if any of the four columns is missing; `at` holds their positions in the order
        // 班名, 学号, 姓名, 教学班号, which is the order of RosterRow's fields.
        const QVector<int> at = findColumns(names, path);

        // libmdb writes each bound column as text, converted to UTF-8.
        const size_t size = mdb->bind_size;
        // One zero-filled buffer per wanted column, each one byte longer than the handle's
        // bind_size.
        std::vector<QByteArray> buffers(4, QByteArray(qsizetype(size) + 1, '\0'));
        std::vector<int> lengths(4, 0);
        // Column numbers are passed as at[c] + 1 because binding counts columns from 1; for
        // example, 班名 at index 2 is bound as column 3.
        for (int c = 0; c < 4; ++c)
            if (mdb_bind_column(table.get(), at[c] + 1, buffers[c].data(), &lengths[c]) < 0)
                throw RunTimeError(
                    RunTimeError::DbCorrupt,
                    QStringLiteral("来源文件 '%1' 的 StuInfo 表无法读取。").arg(path));
        // Starts fetching from the first row of the table.
        mdb_rewind_table(table.get());
        const auto value = [&](int c) {
            // libmdb reports a null field as one of length 0.
            return lengths[c] > 0 ? QVariant(QString::fromUtf8(buffers[c].constData(), lengths[c]))
                                  : QVariant();
        };
        // Each fetch overwrites the four buffers and lengths, so value() copies them into QStrings
        // before the next fetch; rows keep the file's order.
        while (mdb_fetch_row(table.get()))
            rows_ << RosterRow{value(0), value(1), value(2), value(3)};
    }
    const QVector<RosterRow>& rows() const override { return rows_; }

private:
    QVector<RosterRow> rows_;
};

} // namespace

// Construction throws RunTimeError on any failure, so a reader is returned only after all rows
// have been read.
std::unique_ptr<RosterSource> openJetRoster(const QString& path) {
    return std::make_unique<JetRoster>(path);
}

} // namespace lumora
