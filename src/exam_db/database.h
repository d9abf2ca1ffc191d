#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace lumora {

// A connection to an encrypted exam database. Every update is on disk when
// it returns: the client's own connection (openExclusive) writes ahead to a
// log, synchronous FULL; every other one keeps a rollback journal,
// synchronous EXTRA.
class Database {
public:
    // Opens an existing file keyed with `key`; never creates one.
    // Throws RunTimeError: 3024 missing, 3051 not a database (or wrong key, or
    // an empty file), 70 no permission, 3043 other I/O failures.
    static std::unique_ptr<Database> open(const QString& path, const QByteArray& key);
    // The same for the client's one connection to its paper: write-ahead log
    // under an exclusive lock held until it closes, so no other connection,
    // in this process or another, can read or write the file meanwhile.
    // Closing puts the file back into rollback-journal mode: a closed paper
    // is one self-contained file.
    static std::unique_ptr<Database> openExclusive(const QString& path, const QByteArray& key);
    // The same with the cipher key itself (32 bytes) and the file's salt (16
    // bytes) instead of a passphrase: no key derivation on open.
    static std::unique_ptr<Database> openWithRawKey(const QString& path, const QByteArray& rawKey,
                                                    const QByteArray& salt);
    // Creates a new, empty encrypted file (the paper builder's use).
    static std::unique_ptr<Database> create(const QString& path, const QByteArray& key);
    ~Database();

    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    const QString& path() const { return path_; }

    // Runs a statement without rows; values are bound to its ? parameters.
    void exec(const QString& sql, const QVariantList& params = {});
    // First column of the first row, or a null QVariant.
    QVariant scalar(const QString& sql, const QVariantList& params = {});
    qint64 lastInsertRowId() const;
    bool tableExists(const QString& table);
    // The damage PRAGMA quick_check finds, one text per fault; empty when the
    // file is sound. A page that cannot be read at all throws RunTimeError.
    QStringList damage(const QString& schema = QStringLiteral("main"));

    sqlite3* handle() const { return db_; }

    // Writes `destination` as a copy of the database in a state between two
    // commits: one self-contained file in rollback-journal mode, keyed as
    // this one, that any connection opens as before. Runs to its end on the
    // connection's thread, outside a transaction, so no commit slips in.
    // `onCopy`, when given, runs with the copy attached to this connection as
    // schema "copy" (its statements name copy.TABLE), to change the copy.
    void saveCopy(const QString& destination, const std::function<void()>& onCopy = {});

    // Throws the RunTimeError for a sqlite result code on this connection.
    [[noreturn]] void raise(int rc, const QString& context = QString()) const;

    // Prepares a statement; the caller finalizes it with Statement's RAII.
    class Statement {
    public:
        Statement(Database& db, const QString& sql, const QVariantList& params);
        ~Statement();
        Statement(const Statement&) = delete;
        Statement& operator=(const Statement&) = delete;
        bool step(); // true while a row is there
        int columnCount() const;
        QString columnName(int i) const;
        QVariant column(int i) const;

    private:
        Database& db_;
        sqlite3_stmt* stmt_ = nullptr;
    };

    // Commits on commit(), rolls back when destroyed without it.
    class Transaction {
    public:
        explicit Transaction(Database& db);
        ~Transaction();
        void commit();

    private:
        Database& db_;
        bool done_ = false;
    };

private:
    enum class Journal { Rollback, ExclusiveWal };
    Database(sqlite3* db, QString path) : db_(db), path_(std::move(path)) {}
    static std::unique_ptr<Database> openWith(const QString& path, const QByteArray& key, int flags,
                                              Journal journal = Journal::Rollback);
    // Opens with the cipher key itself and the file's salt.
    static std::unique_ptr<Database> openWithKey(const QString& path, const QByteArray& key,
                                                 const QByteArray& salt, int flags,
                                                 Journal journal);
    // Derives the cipher key from the passphrase here and opens with it;
    // the library's own derivation when that is not possible.
    static std::unique_ptr<Database> openDerived(const QString& path, const QByteArray& passphrase,
                                                 int flags, Journal journal);
    static int existingFileFlags(const QString& path);
    sqlite3* db_;
    QString path_;
    bool wal_ = false; // in write-ahead-log mode, under its exclusive lock
};

// The client's error number for a sqlite result code.
int numberForSqlite(int rc);

} // namespace lumora
