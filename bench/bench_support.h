#pragma once

// What the latency benchmarks share: a Dialogs that counts instead of
// opening boxes, the bare-update baseline, the arguments and the folder,
// timing in turns against the baseline, and the report of the ratio.

#ifndef SQLITE_HAS_CODEC
#define SQLITE_HAS_CODEC 1
#endif
#include "bench_help.h"
#include "exam_db/database.h"
#include "lumora-paper/paper_builder.h"
#include "platform/dialogs.h"
#include "platform/run_time_error.h"
#include "platform/settings.h"
#include "session/exam_session.h"
#include "session/exam_startup.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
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
    void notify(const QString& text, Icon, const QString&) override {
        std::fprintf(stderr, "notice: %s\n", qPrintable(text));
        ++failures;
    }
    QString openFile(const QString&, const QString&, const QString&) override { return {}; }
    void dismissAll() override {}
    int failures = 0;
};

// The baseline: one connection with the pragmas the client's connection
// runs with (locking mode, journal mode, synchronous), one prepared
// single-row UPDATE of a text (?1) and, when the statement has a second
// parameter, a whole number (?2).
class BareUpdate {
public:
    BareUpdate(const QString& path, const QByteArray& key, const char* sql, Database& client)
        : locking_(client.scalar(QStringLiteral("PRAGMA locking_mode")).toString().toLatin1()),
          journal_(client.scalar(QStringLiteral("PRAGMA journal_mode")).toString().toLatin1()),
          synchronous_(client.scalar(QStringLiteral("PRAGMA synchronous")).toString().toLatin1()) {
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_key(db_, key.constData(), int(key.size()));
        // Before the first read, as the client sets it.
        sqlite3_exec(db_, ("PRAGMA locking_mode=" + locking_).constData(), nullptr, nullptr,
                     nullptr);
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
    const QByteArray& lockingMode() const { return locking_; }
    const QByteArray& journalMode() const { return journal_; }
    const QByteArray& synchronous() const { return synchronous_; }

private:
    QByteArray locking_;
    QByteArray journal_;
    QByteArray synchronous_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
};

// 0 for no timings (nothing went through).
inline double percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

// Benchmarks run without a display unless one is asked for.
inline void offscreenUnlessSet() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// `--name N`: at least 10; `fallback` when it is not given.
inline int countArgument(const QStringList& args, QLatin1String name, int fallback) {
    for (int i = 1; i + 1 < args.size(); i += 2)
        if (args[i] == name)
            return qMax(10, args[i + 1].toInt());
    return fallback;
}

// `--name TEXT`, or `fallback` when it is not given.
inline QString textArgument(const QStringList& args, QLatin1String name, const QString& fallback) {
    for (int i = 1; i + 1 < args.size(); i += 2)
        if (args[i] == name)
            return args[i + 1];
    return fallback;
}

// A folder of the run's own inside `parent`, null (and told) when it cannot
// be made.
inline std::unique_ptr<QTemporaryDir> runFolder(const QString& parent, const QString& name) {
    auto dir = std::make_unique<QTemporaryDir>(parent + QLatin1Char('/') + name +
                                               QStringLiteral("-XXXXXX"));
    if (dir->isValid())
        return dir;
    std::fprintf(stderr, "cannot make a folder in %s\n", qPrintable(parent));
    return nullptr;
}

// The form benchmarks' paper, built from `description` into the run folder
// and started as the client starts it (its own connection, counts and
// parameters in the session, a counting Dialogs), and a copy of its
// database made before for the baseline. Nothing (and told) when either fails.
struct FormPapers {
    QString formFile;
    QString bareFile;
    CountingDialogs* boxes = nullptr;
};
inline std::optional<FormPapers> sessionOnPaper(const QTemporaryDir& dir,
                                                const QByteArray& description) {
    const QString programFolder = dir.filePath(QStringLiteral("exam"));
    paper::BuildSettings build;
    build.key = settings::databaseKey();
    build.sourceDir = dir.path();
    try {
        const ExamLayout layout = paper::buildPaper(description, programFolder, build).layout;
        FormPapers papers{layout.databaseFile(), dir.filePath(QStringLiteral("bare.db"))};
        if (!QFile::copy(papers.formFile, papers.bareFile)) {
            std::fprintf(stderr, "cannot copy the paper database\n");
            return std::nullopt;
        }
        auto dialogs = std::make_unique<CountingDialogs>();
        papers.boxes = dialogs.get();
        ExamSession::reset(std::move(dialogs));
        ExamStartup::Result shown;
        ExamStartup::run(programFolder, shown);
        return papers;
    } catch (const paper::PaperError& e) {
        std::fprintf(stderr, "paper: %s\n", qPrintable(e.message()));
    } catch (const RunTimeError& e) {
        std::fprintf(stderr, "start-up: %s\n", qPrintable(e.description()));
    }
    return std::nullopt;
}

// The first column of a query over the client's own connection (its
// exclusive lock lets no other in); with no transaction open, what it reads
// is committed. A null QVariant, and told, when a transaction is open.
inline QVariant committedValue(Database& client, const QString& sql) {
    if (!sqlite3_get_autocommit(client.handle())) {
        std::fprintf(stderr, "a transaction is open on the client's connection\n");
        return QVariant();
    }
    return client.scalar(sql);
}

// Milliseconds of each measured step and of the baseline beside it.
struct Turns {
    std::vector<double> subject;
    std::vector<double> bare;
};

// Runs `warmup + count` turns: the step measured, then one bare update, so
// both see the same disk weather; then `after(i)` untimed. The first `warmup`
// turns are not kept. False (and told) when the baseline fails.
template <class Step, class Baseline, class After>
bool inTurns(int count, Turns& out, Step step, Baseline baseline, After after, int warmup = 20) {
    QElapsedTimer t;
    for (int i = 0; i < warmup + count; ++i) {
        t.start();
        step(i);
        const double stepMs = double(t.nsecsElapsed()) / 1e6;
        t.start();
        const bool ok = baseline(i);
        const double bareMs = double(t.nsecsElapsed()) / 1e6;
        if (!ok) {
            std::fprintf(stderr, "baseline update failed\n");
            return false;
        }
        after(i);
        if (i >= warmup) {
            out.subject.push_back(stepMs);
            out.bare.push_back(bareMs);
        }
    }
    return true;
}
template <class Step, class Baseline>
bool inTurns(int count, Turns& out, Step step, Baseline baseline, int warmup = 20) {
    return inTurns(
        count, out, step, baseline, [](int) {}, warmup);
}

// The three lines of median and 99th percentile: the step (`label`, padded
// to the column), the baseline, and their ratio against `goal`.
inline void printRatio(const char* label, const Turns& turns, double goal) {
    const double sm = percentile(turns.subject, 0.5), s99 = percentile(turns.subject, 0.99);
    const double bm = percentile(turns.bare, 0.5), b99 = percentile(turns.bare, 0.99);
    std::printf("  %-27s median %8.3f ms   p99 %8.3f ms\n", label, sm, s99);
    std::printf("  %-27s median %8.3f ms   p99 %8.3f ms\n", "bare SQLCipher UPDATE", bm, b99);
    std::printf("  %-27s median %8.2f      p99 %8.2f     (goal <= %.1f)\n", "ratio", sm / bm,
                s99 / b99, goal);
}

} // namespace lumora::bench
