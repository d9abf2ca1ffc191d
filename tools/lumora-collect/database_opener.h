#pragma once

#include "exam_db/database.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>

namespace lumora::collect {

// Opens the received databases with the exam's passphrase. Database::open
// derives the cipher key from the passphrase and the file's salt on every
// open, slowly on purpose; all students' databases are copies of one built paper and share
// its salt, so the key is derived here once per salt and each file is opened
// with it. A file the derived key does not open is opened with the passphrase,
// so whatever it reports is what the client would meet. The keys stay in
// memory only and are wiped when the opener goes.
class DatabaseOpener {
public:
    explicit DatabaseOpener(QByteArray passphrase);
    ~DatabaseOpener();
    DatabaseOpener(const DatabaseOpener&) = delete;
    DatabaseOpener& operator=(const DatabaseOpener&) = delete;

    // As Database::open(path, passphrase); safe from several threads.
    std::unique_ptr<Database> open(const QString& path);

    // Keys derived so far (one per distinct salt) and files opened with one.
    int derivedKeys() const;
    int openedWithDerivedKey() const { return derivedOpens_; }

private:
    QByteArray keyFor(const QByteArray& salt);

    QByteArray passphrase_;
    int iterations_ = 0; // 0: the library's key derivation is not known here
    mutable std::mutex lock_;
    QHash<QByteArray, QByteArray> keys_; // salt -> cipher key
    std::atomic<int> derivedOpens_{0};
};

} // namespace lumora::collect
