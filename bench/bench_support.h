#pragma once

// What the latency benchmarks share: a Dialogs that counts instead of
// opening boxes, and percentiles of timings.

#ifndef SQLITE_HAS_CODEC
#define SQLITE_HAS_CODEC 1
#endif
#include "exam_db/database.h"
#include "platform/dialogs.h"

#include <QFile>
#include <algorithm>
#include <cstdio>
#include <sqlcipher/sqlite3.h>
#include <vector>

namespace lumora::bench {

// No box may open in a benchmark: failures are counted and reported instead.
class CountingDialogs : public Dialogs {
public:
    Answer message(const QString& text, Buttons, Icon, const QString&) override {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
        ++failures;
        return Answer::Ok;
    }
    QString openFile(const QString&, const QString&, const QString&) override { return {}; }
    int failures = 0;
};

// The baseline: one connection with the pragmas the client's connection
// runs with, one prepared single-row UPDATE of a text (?1) and, when the
// statement has a second parameter, a whole number (?2).
class BareUpdate {
public:
    BareUpdate(const QString& path, const QByteArray& key, const char* sql, Database& client)
        : journal_(client.scalar(QStringLiteral("PRAGMA journal_mode")).toString().toLatin1()),
          synchronous_(client.scalar(QStringLiteral("PRAGMA synchronous")).toString().toLatin1()) {
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_key(db_, key.constData(), int(key.size()));
        sqlite3_exec(db_, ("PRAGMA journal_mode=" + journal_).constData(), nullptr, nullptr,
                     nullptr);
        sqlite3_exec(db_, ("PRAGMA synchronous=" + synchronous_).constData(), nullptr, nullptr,
                     nullptr);
        if (sqlite3_prepare_v2(db_, sql, -1, &stmt_, nullptr) != SQLITE_OK)
            std::fprintf(stderr, "baseline: %s\n", sqlite3_errmsg(db_));
    }
    ~BareUpdate() {
        sqlite3_finalize(stmt_);
        sqlite3_close_v2(db_);
    }
    BareUpdate(const BareUpdate&) = delete;
    BareUpdate& operator=(const BareUpdate&) = delete;

    bool run(const char* text, int number = 0) {
        sqlite3_bind_text(stmt_, 1, text, -1, SQLITE_STATIC);
        if (sqlite3_bind_parameter_count(stmt_) >= 2)
            sqlite3_bind_int(stmt_, 2, number);
        const int rc = sqlite3_step(stmt_);
        sqlite3_reset(stmt_);
        return rc == SQLITE_DONE;
    }
    // The pragmas as set, for the report.
    const QByteArray& journalMode() const { return journal_; }
    const QByteArray& synchronous() const { return synchronous_; }

private:
    QByteArray journal_;
    QByteArray synchronous_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
};

inline double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

} // namespace lumora::bench
