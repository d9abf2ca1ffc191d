#pragma once

#include "exam_db/database.h"
#include "exam_db/layout.h"
#include "test_env.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <memory>

namespace lumora::test {

// Builds a paper into env.programFolder() from a description (the JSON of
// tools/lumora-paper/README.md, usually a raw string literal), keyed with
// the database key of the test's settings. Relative file names in the
// description are looked up in `sourceDir` (default env.path()). `adjust`
// runs last on the open database, for what a description cannot say.
// A malformed description fails the test with the builder's message.
// A test program builds a description with the same source files once and
// copies that paper (`adjust` runs on the copy), so its papers share the
// database's salt.
ExamLayout buildPaper(const TestEnv& env, const QByteArray& description,
                      const std::function<void(Database&)>& adjust = {},
                      const QString& sourceDir = QString());
// The same built anew: a database with a salt of its own.
ExamLayout buildFreshPaper(const TestEnv& env, const QByteArray& description,
                           const std::function<void(Database&)>& adjust = {},
                           const QString& sourceDir = QString());

// `description` with "options": {"keys": "included"}: the answer keys of
// the choice tables stored in the database, for tests of how the client
// keeps them in step with the shuffled options.
QByteArray withKeys(const QByteArray& description);

// The paper's database, opened with the key of the settings.
std::unique_ptr<Database> openPaper(const ExamLayout& layout);
// The same for a database file elsewhere (a copy of a paper's).
std::unique_ptr<Database> openPaperFile(const QString& databaseFile);

// The client's connection holds its paper under an exclusive lock, so no
// other connection can read the file meanwhile. Given the client's
// connection (null while there is none), countRows(layout) and
// queryValue(layout) read through it while it has their paper open, with no
// transaction open, so what they read is committed; otherwise over a
// connection of their own. A client's connection on their paper that is not
// in exclusive write-ahead-log mode fails the test. SessionFixture gives the
// session's connection.
void readBesideClient(std::function<Database*()> client);

// Rows of `table`, optionally restricted by a WHERE clause with ? parameters.
int countRows(Database& db, const QString& table, const QString& where = QString(),
              const QVariantList& params = {});
int countRows(const ExamLayout& layout, const QString& table, const QString& where = QString(),
              const QVariantList& params = {});

// The first column of the first row of a query on the paper's database.
QVariant queryValue(const ExamLayout& layout, const QString& sql, const QVariantList& params = {});

// Runs `read` on the paper's database as countRows(layout) reads it.
void readPaperWith(const ExamLayout& layout, const std::function<void(Database&)>& read);

} // namespace lumora::test
