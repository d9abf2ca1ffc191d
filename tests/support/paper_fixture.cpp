#include "paper_fixture.h"

#include "lumora-paper/paper_builder.h"
#include "platform/settings.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <sqlcipher/sqlite3.h>

#include <QTest>

namespace lumora::test {

ExamLayout buildPaper(const TestEnv& env, const QByteArray& description,
                      const std::function<void(Database&)>& adjust, const QString& sourceDir) {
    paper::BuildSettings settings;
    settings.key = settings::databaseKey();
    settings.sourceDir = sourceDir.isEmpty() ? env.path() : sourceDir;
    settings.adjust = adjust;
    try {
        return paper::buildPaper(description, env.programFolder(), settings).layout;
    } catch (const paper::PaperError& e) {
        // Named in the test log before the exception ends the test function.
        QTest::qFail(qPrintable(QStringLiteral("paper fixture: ") + e.message()), __FILE__,
                     __LINE__);
        throw;
    }
}

QByteArray withKeys(const QByteArray& description) {
    QJsonObject paper = QJsonDocument::fromJson(description).object();
    QJsonObject options = paper.value(QStringLiteral("options")).toObject();
    options.insert(QStringLiteral("keys"), QStringLiteral("included"));
    paper.insert(QStringLiteral("options"), options);
    return QJsonDocument(paper).toJson();
}

std::unique_ptr<Database> openPaper(const ExamLayout& layout) {
    return Database::open(layout.databaseFile(), settings::databaseKey());
}

namespace {

std::function<Database*()>& clientConnection() {
    static std::function<Database*()> client;
    return client;
}

// `read` on the client's connection when it holds the paper exclusively,
// else on a connection of its own.
template <class Read> auto readPaper(const ExamLayout& layout, Read read) {
    Database* client = clientConnection() ? clientConnection()() : nullptr;
    if (client &&
        QFileInfo(client->path()).canonicalFilePath() ==
            QFileInfo(layout.databaseFile()).canonicalFilePath() &&
        client->scalar(QStringLiteral("PRAGMA locking_mode")).toString() ==
            QLatin1String("exclusive")) {
        // A transaction left open would show what is not committed.
        if (!sqlite3_get_autocommit(client->handle()))
            QTest::qFail("a transaction is open on the client's connection", __FILE__, __LINE__);
        return read(*client);
    }
    return read(*openPaper(layout));
}

} // namespace

void readBesideClient(std::function<Database*()> client) {
    clientConnection() = std::move(client);
}

int countRows(Database& db, const QString& table, const QString& where,
              const QVariantList& params) {
    QString name = table;
    QString sql = QStringLiteral("SELECT count(*) FROM \"%1\"")
                      .arg(name.replace(QLatin1Char('"'), QStringLiteral("\"\"")));
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    return db.scalar(sql, params).toInt();
}

int countRows(const ExamLayout& layout, const QString& table, const QString& where,
              const QVariantList& params) {
    return readPaper(layout, [&](Database& db) { return countRows(db, table, where, params); });
}

QVariant queryValue(const ExamLayout& layout, const QString& sql, const QVariantList& params) {
    return readPaper(layout, [&](Database& db) { return db.scalar(sql, params); });
}

} // namespace lumora::test
