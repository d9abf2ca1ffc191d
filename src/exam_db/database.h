#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace lumora {

// The one connection to the encrypted exam database. Every update is on disk
// when it returns (journal DELETE, synchronous EXTRA).
class Database {
public:
    // Opens an existing file keyed with `key`; never creates one.
    // Throws RunTimeError: 3024 missing, 3051 not a database (or wrong key, or
    // an empty file), 70 no permission, 3043 other I/O failures.
    static std::unique_ptr<Database> open(const QString& path, const QByteArray& key);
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
    QStringList damage();

    sqlite3* handle() const { return db_; }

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
    Database(sqlite3* db, QString path) : db_(db), path_(std::move(path)) {}
    static std::unique_ptr<Database> openWith(const QString& path, const QByteArray& key,
                                              int flags);
    static int existingFileFlags(const QString& path);
    sqlite3* db_;
    QString path_;
};

// The client's error number for a sqlite result code.
int numberForSqlite(int rc);

} // namespace lumora
