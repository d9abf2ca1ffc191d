#define SQLITE_HAS_CODEC 1
#include "database.h"
#include "cipher_key.h"
#include "identifier.h"

#include "platform/folder_copy.h"
#include "platform/run_time_error.h"
#include "platform/settings.h"

#include <QDateTime>
#include <QFileInfo>
#include <QScopeGuard>
#include <cerrno>
#include <cstring>
#include <sqlcipher/sqlite3.h>
#include <unistd.h>

namespace lumora {

int numberForSqlite(int rc) {
    switch (rc & 0xff) {
    case SQLITE_NOTADB:
        return RunTimeError::DbCannotOpen;
    case SQLITE_CANTOPEN:
        return RunTimeError::DbFileNotFound;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return RunTimeError::PermissionDenied;
    case SQLITE_IOERR:
        return RunTimeError::DbDiskError;
    case SQLITE_FULL:
        return RunTimeError::DiskFull;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return RunTimeError::DbLocked;
    case SQLITE_CORRUPT:
        return RunTimeError::DbCorrupt;
    default:
        return RunTimeError::DbOther;
    }
}

namespace {

// Why the existing file, or its folder where the journal goes, may not be
// written (an errno); 0 when it may.
int writeRefused(const QString& path) {
    const QByteArray file = QFile::encodeName(path);
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    if (::access(file.constData(), F_OK) != 0)
        return 0;
    if (::access(file.constData(), W_OK) != 0 || ::access(folder.constData(), W_OK) != 0)
        return errno;
    return 0;
}

void bindAll(Database& db, sqlite3_stmt* stmt, const QVariantList& params) {
    for (int i = 0; i < params.size(); ++i) {
        const QVariant& v = params.at(i);
        const int idx = i + 1;
        int rc = SQLITE_OK;
        if (v.isNull() || !v.isValid()) {
            rc = sqlite3_bind_null(stmt, idx);
        } else {
            switch (v.typeId()) {
            case QMetaType::Bool:
                rc = sqlite3_bind_int(stmt, idx, v.toBool() ? 1 : 0);
                break;
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::Short:
            case QMetaType::UShort:
            case QMetaType::Long:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
                rc = sqlite3_bind_int64(stmt, idx, v.toLongLong());
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                rc = sqlite3_bind_double(stmt, idx, v.toDouble());
                break;
            case QMetaType::QByteArray: {
                const QByteArray b = v.toByteArray();
                rc = sqlite3_bind_blob(stmt, idx, b.constData(), int(b.size()), SQLITE_TRANSIENT);
                break;
            }
            case QMetaType::QDateTime: {
                const QByteArray t =
                    v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
                rc = sqlite3_bind_text(stmt, idx, t.constData(), int(t.size()), SQLITE_TRANSIENT);
                break;
            }
            default: {
                const QByteArray t = v.toString().toUtf8();
                rc = sqlite3_bind_text(stmt, idx, t.constData(), int(t.size()), SQLITE_TRANSIENT);
                break;
            }
            }
        }
        if (rc != SQLITE_OK)
            db.raise(rc);
    }
}

} // namespace

std::unique_ptr<Database> Database::openWith(const QString& path, const QByteArray& key, int flags,
                                             Journal journal) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, flags, nullptr);
    std::unique_ptr<Database> db(new Database(raw, path));
    if (rc != SQLITE_OK)
        db->raise(rc, path);
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_timeout(raw, settings::databaseBusyMilliseconds());
    if (sqlite3_key(raw, key.constData(), int(key.size())) != SQLITE_OK)
        db->raise(sqlite3_errcode(raw), path);
    const bool exclusiveWal = journal == Journal::ExclusiveWal && !(flags & SQLITE_OPEN_READONLY);
    // Before the first read: a log left by a crash is then recovered into
    // this process's memory, never into a shared-memory file.
    if (exclusiveWal)
        db->exec(QStringLiteral("PRAGMA locking_mode=EXCLUSIVE"));
    // Reading the schema proves the key; a wrong key reads as "not a database".
    const int objects = db->scalar(QStringLiteral("SELECT count(*) FROM sqlite_master")).toInt();
    if (objects == 0 && !(flags & SQLITE_OPEN_CREATE))
        throw RunTimeError(
            RunTimeError::DbCannotOpen,
            QStringLiteral("数据库文件 '%1' 是空的，没有任何表：不是试卷的数据库。").arg(path));
    if (exclusiveWal) {
        // A commit appends its pages to the log, and with synchronous=FULL
        // the log is synced before COMMIT returns; a new log file also has
        // its folder synced at its first sync, and the log is reset only
        // after a checkpoint has copied it into the database and synced that.
        // After a power cut, opening replays the log up to the last synced
        // commit. So each commit is on disk when it returns, at about one
        // sync, and the exclusive lock, taken once, needs no lock call per
        // commit and no shared memory (network homes).
        db->wal_ = db->scalar(QStringLiteral("PRAGMA journal_mode=WAL")).toString() ==
                   QLatin1String("wal");
        if (db->wal_) {
            db->exec(QStringLiteral("PRAGMA synchronous=FULL"));
            return db;
        }
    }
    if (!(flags & SQLITE_OPEN_READONLY))
        db->exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
    // FULL does not sync the folder once the journal is deleted: after a power
    // cut the journal could come back and roll the last answer back.
    db->exec(QStringLiteral("PRAGMA synchronous=EXTRA"));
    return db;
}

int Database::existingFileFlags(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists())
        throw RunTimeError(RunTimeError::DbFileNotFound,
                           QStringLiteral("找不到文件 '%1'。").arg(path));
    if (!info.isReadable())
        throw RunTimeError(RunTimeError::PermissionDenied,
                           QStringLiteral("没有权限读取文件 '%1'。").arg(path));
    // A file without write permission bits is opened read-only, as a read-only
    // attribute would be honoured, so even root cannot write to it by accident.
    const bool readOnly = !info.isWritable() || !(info.permissions() & QFileDevice::WriteOwner);
    return (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_FULLMUTEX;
}

std::unique_ptr<Database> Database::openWithKey(const QString& path, const QByteArray& key,
                                                const QByteArray& salt, int flags,
                                                Journal journal) {
    QByteArray keyText = cipher_key::rawKeyText(key, salt);
    const auto wipe = qScopeGuard([&] { cipher_key::wipe(keyText); });
    return openWith(path, keyText, flags, journal);
}

std::unique_ptr<Database> Database::openDerived(const QString& path, const QByteArray& passphrase,
                                                int flags, Journal journal) {
    const int iterations = cipher_key::libraryIterations();
    const QByteArray salt =
        iterations > 0 && !passphrase.isEmpty() ? cipher_key::fileSalt(path) : QByteArray();
    if (!salt.isEmpty()) {
        QByteArray key = cipher_key::derive(passphrase, salt, iterations);
        const auto wipe = qScopeGuard([&] { cipher_key::wipe(key); });
        try {
            return openWithKey(path, key, salt, flags, journal);
        } catch (const RunTimeError& e) {
            // Not a database, or one the derivation here does not fit: the
            // library's own open says which, as it always did.
            if (e.number() != RunTimeError::DbCannotOpen)
                throw;
        }
    }
    return openWith(path, passphrase, flags, journal);
}

std::unique_ptr<Database> Database::open(const QString& path, const QByteArray& key) {
    return openDerived(path, key, existingFileFlags(path), Journal::Rollback);
}

std::unique_ptr<Database> Database::openExclusive(const QString& path, const QByteArray& key) {
    return openDerived(path, key, existingFileFlags(path), Journal::ExclusiveWal);
}

std::unique_ptr<Database> Database::openWithRawKey(const QString& path, const QByteArray& rawKey,
                                                   const QByteArray& salt) {
    const int flags = existingFileFlags(path);
    if (rawKey.size() != cipher_key::KeySize || salt.size() != cipher_key::SaltSize)
        throw RunTimeError(RunTimeError::DbCannotOpen,
                           QStringLiteral("不能打开数据库文件 '%1'：密钥的长度不对。").arg(path));
    return openWithKey(path, rawKey, salt, flags, Journal::Rollback);
}

std::unique_ptr<Database> Database::create(const QString& path, const QByteArray& key) {
    constexpr int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    const int iterations = cipher_key::libraryIterations();
    const QByteArray salt =
        iterations > 0 && !key.isEmpty() ? cipher_key::randomSalt() : QByteArray();
    if (salt.isEmpty())
        return openWith(path, key, flags);
    // The salt is the file's own, so a passphrase opens it as any other.
    QByteArray derived = cipher_key::derive(key, salt, iterations);
    const auto wipe = qScopeGuard([&] { cipher_key::wipe(derived); });
    return openWithKey(path, derived, salt, flags, Journal::Rollback);
}

Database::~Database() {
    if (wal_) {
        // Checkpoints the log into the file and removes it; the rollback
        // journal's change of the header is durable as any other commit.
        sqlite3_exec(db_, "PRAGMA synchronous=EXTRA", nullptr, nullptr, nullptr);
        sqlite3_exec(db_, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
    }
    sqlite3_close_v2(db_);
}

void Database::saveCopy(const QString& destination, const std::function<void()>& onCopy) {
    if (wal_) {
        // Every commit into the file itself, the log emptied: the file alone
        // is then the whole database.
        const int rc =
            sqlite3_wal_checkpoint_v2(db_, "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
        if (rc != SQLITE_OK)
            raise(rc);
    }
    {
        const Transaction hold(*this); // no commit can start meanwhile
        copyFileConsistent(path_, destination);
    } // rolled back: nothing was changed
    // The copy still says write-ahead log in its header. Attached without a
    // key it shares this connection's derived key (the same salt, being a
    // copy of the same file), so no key derivation runs here.
    exec(QStringLiteral("ATTACH DATABASE ? AS copy"), {destination});
    const auto detach = qScopeGuard(
        [this] { sqlite3_exec(db_, "DETACH DATABASE copy", nullptr, nullptr, nullptr); });
    exec(QStringLiteral("PRAGMA copy.synchronous=OFF")); // a scratch copy, made anew each time
    if (scalar(QStringLiteral("PRAGMA copy.journal_mode=DELETE")).toString() !=
        QLatin1String("delete"))
        throw RunTimeError(RunTimeError::DbDiskError,
                           QStringLiteral("%1: 不能把副本改为回滚日志模式。").arg(destination));
    if (onCopy)
        onCopy();
}

void Database::raise(int rc, const QString& context) const {
    QString text =
        db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString::fromUtf8(sqlite3_errstr(rc));
    int number = numberForSqlite(rc);
    // A database or journal the system refused to open is a permission
    // fault (a paper folder the client may not write), not a missing file.
    if ((rc & 0xff) == SQLITE_CANTOPEN) {
        if (const int err = writeRefused(path_)) {
            number = RunTimeError::PermissionDenied;
            text += QStringLiteral(" (%1)").arg(QString::fromLocal8Bit(std::strerror(err)));
        }
    }
    if (number == RunTimeError::DbCannotOpen)
        text = QStringLiteral("不能打开数据库文件 '%1'：文件不是数据库，或密钥不对 (%2)。")
                   .arg(path_, text);
    else
        // Say which file: the paper folder may not be where the reader expects.
        text = (context.isEmpty() ? path_ : context) + QStringLiteral(": ") + text;
    throw RunTimeError(number, text);
}

void Database::exec(const QString& sql, const QVariantList& params) {
    Statement st(*this, sql, params);
    while (st.step()) {
    }
}

QVariant Database::scalar(const QString& sql, const QVariantList& params) {
    Statement st(*this, sql, params);
    return st.step() && st.columnCount() > 0 ? st.column(0) : QVariant();
}

qint64 Database::lastInsertRowId() const {
    return sqlite3_last_insert_rowid(db_);
}

bool Database::tableExists(const QString& table) {
    return scalar(
               QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='table' AND name=?"),
               {table})
               .toInt() > 0;
}

QStringList Database::damage(const QString& schema) {
    QStringList faults;
    Statement check(*this, QStringLiteral("PRAGMA %1.quick_check").arg(quotedIdentifier(schema)),
                    {});
    while (check.step()) {
        const QString line = check.column(0).toString();
        if (line != QLatin1String("ok"))
            faults << line;
    }
    return faults;
}

Database::Statement::Statement(Database& db, const QString& sql, const QVariantList& params)
    : db_(db) {
    const QByteArray text = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(db.db_, text.constData(), int(text.size()), &stmt_, nullptr);
    if (rc != SQLITE_OK)
        db.raise(rc);
    bindAll(db, stmt_, params);
}

Database::Statement::~Statement() {
    sqlite3_finalize(stmt_);
}

bool Database::Statement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    db_.raise(rc);
}

int Database::Statement::columnCount() const {
    return sqlite3_column_count(stmt_);
}

QString Database::Statement::columnName(int i) const {
    return QString::fromUtf8(sqlite3_column_name(stmt_, i));
}

QVariant Database::Statement::column(int i) const {
    switch (sqlite3_column_type(stmt_, i)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(stmt_, i)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt_, i));
    case SQLITE_TEXT:
        return QVariant(
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i)),
                              sqlite3_column_bytes(stmt_, i)));
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt_, i)),
                                   sqlite3_column_bytes(stmt_, i)));
    default:
        return QVariant();
    }
}

Database::Transaction::Transaction(Database& db) : db_(db) {
    db_.exec(QStringLiteral("BEGIN IMMEDIATE"));
}

Database::Transaction::~Transaction() {
    if (!done_)
        sqlite3_exec(db_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void Database::Transaction::commit() {
    db_.exec(QStringLiteral("COMMIT"));
    done_ = true;
}

} // namespace lumora
