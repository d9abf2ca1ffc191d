#include "paper_fixture.h"

#include "lumora-collect/database_opener.h"
#include "lumora-paper/paper_builder.h"
#include "platform/run_time_error.h"
#include "platform/settings.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <sqlcipher/sqlite3.h>

#include <QTest>

#include <algorithm>
#include <map>

namespace lumora::test {

namespace {

paper::BuildSettings buildSettings(const TestEnv& env, const std::function<void(Database&)>& adjust,
                                   const QString& sourceDir) {
    paper::BuildSettings settings;
    settings.key = settings::databaseKey();
    settings.sourceDir = sourceDir.isEmpty() ? env.path() : sourceDir;
    settings.adjust = adjust;
    return settings;
}

ExamLayout build(const QByteArray& description, const QString& programFolder,
                 const paper::BuildSettings& settings) {
    try {
        return paper::buildPaper(description, programFolder, settings).layout;
    } catch (const paper::PaperError& e) {
        // Named in the test log before the exception ends the test function.
        QTest::qFail(qPrintable(QStringLiteral("paper fixture: ") + e.message()), __FILE__,
                     __LINE__);
        throw;
    }
}

// What a paper is built from besides its description: the key and every
// file the description could name in the source folder (the sandbox's own
// folders and settings aside). Empty when the folder is too big to read
// for this, and the paper is then built anew.
QByteArray sourcesDigest(const TestEnv& env, const paper::BuildSettings& settings) {
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(settings.key);
    const QDir source(settings.sourceDir);
    const QStringList sandbox{env.programFolder(), env.runtime(),
                              env.path() + QStringLiteral("/config"),
                              env.path() + QStringLiteral("/lumora.conf")};
    QStringList names;
    QDirIterator it(settings.sourceDir,
                    QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    qint64 bytes = 0;
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        const QString path = info.filePath();
        if (std::any_of(sandbox.begin(), sandbox.end(), [&](const QString& s) {
                return path == s || path.startsWith(s + QLatin1Char('/'));
            }))
            continue;
        names << source.relativeFilePath(path);
        bytes += info.size();
        if (names.size() > 200 || bytes > 8 * 1024 * 1024)
            return QByteArray();
    }
    names.sort();
    for (const QString& name : names) {
        hash.addData(name.toUtf8());
        hash.addData(QByteArrayView("\0", 1));
        QFile f(source.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            hash.addData(f.readAll());
        hash.addData(QByteArrayView("\0", 1));
    }
    return hash.result();
}

bool copyTree(const QString& from, const QString& to) {
    if (!QDir().mkpath(to))
        return false;
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(info.filePath());
        if (info.isDir() ? !QDir().mkpath(target) : !QFile::copy(info.filePath(), target))
            return false;
    }
    return true;
}

// Papers already built in this test program, by description and sources.
// A copy keeps the built file's salt, so the derived key of openPaper()
// serves every copy too.
struct BuiltPapers {
    QTemporaryDir folder;
    QHash<QByteArray, QString> programFolders;
};

BuiltPapers& builtPapers() {
    static BuiltPapers papers;
    return papers;
}

} // namespace

ExamLayout buildPaper(const TestEnv& env, const QByteArray& description,
                      const std::function<void(Database&)>& adjust, const QString& sourceDir) {
    const paper::BuildSettings settings = buildSettings(env, adjust, sourceDir);
    const ExamLayout layout = ExamLayout::forProgramFolder(env.programFolder());
    const QByteArray sources = sourcesDigest(env, settings);
    BuiltPapers& built = builtPapers();
    // A folder that has a paper already gets the builder's refusal.
    if (sources.isEmpty() || QFileInfo::exists(layout.dbfPath()) || !built.folder.isValid())
        return build(description, env.programFolder(), settings);

    const QByteArray id = QCryptographicHash::hash(description, QCryptographicHash::Sha1) + sources;
    QString& from = built.programFolders[id];
    if (from.isEmpty()) {
        const QString folder = built.folder.filePath(QString::number(built.programFolders.size()));
        paper::BuildSettings plain = settings;
        plain.adjust = {};
        build(description, folder, plain);
        from = folder;
    }
    if (!copyTree(ExamLayout::forProgramFolder(from).dbfPath(), layout.dbfPath()))
        QTest::qFail("paper fixture: cannot copy the built paper", __FILE__, __LINE__);
    if (adjust) {
        try {
            auto db = openPaper(layout);
            Database::Transaction tx(*db);
            adjust(*db);
            tx.commit();
        } catch (const RunTimeError&) {
            // The builder's own report of a failing adjustment.
            QDir(layout.dbfPath()).removeRecursively();
            return build(description, env.programFolder(), settings);
        }
    }
    return layout;
}

ExamLayout buildFreshPaper(const TestEnv& env, const QByteArray& description,
                           const std::function<void(Database&)>& adjust, const QString& sourceDir) {
    return build(description, env.programFolder(), buildSettings(env, adjust, sourceDir));
}

QByteArray withKeys(const QByteArray& description) {
    QJsonObject paper = QJsonDocument::fromJson(description).object();
    QJsonObject options = paper.value(QStringLiteral("options")).toObject();
    options.insert(QStringLiteral("keys"), QStringLiteral("included"));
    paper.insert(QStringLiteral("options"), options);
    return QJsonDocument(paper).toJson();
}

std::unique_ptr<Database> openPaper(const ExamLayout& layout) {
    return openPaperFile(layout.databaseFile());
}

std::unique_ptr<Database> openPaperFile(const QString& databaseFile) {
    // The key derivation is most of a test's time when every read opens the
    // paper anew, so the derived keys are kept for the whole test program.
    static std::map<QByteArray, std::unique_ptr<collect::DatabaseOpener>> openers;
    const QByteArray passphrase = settings::databaseKey();
    auto& opener = openers[passphrase];
    if (!opener)
        opener = std::make_unique<collect::DatabaseOpener>(passphrase);
    return opener->open(databaseFile);
}

namespace {

std::function<Database*()>& clientConnection() {
    static std::function<Database*()> client;
    return client;
}

// `read` on the client's connection when it has the paper open, else on a
// connection of its own. The client's connection must be its exclusive
// write-ahead-log one: a connection in any other mode fails the test rather
// than being read beside.
template <class Read> auto readPaper(const ExamLayout& layout, Read read) {
    Database* client = clientConnection() ? clientConnection()() : nullptr;
    if (client && QFileInfo(client->path()).canonicalFilePath() ==
                      QFileInfo(layout.databaseFile()).canonicalFilePath()) {
        const QString locking = client->scalar(QStringLiteral("PRAGMA locking_mode")).toString();
        const QString journal = client->scalar(QStringLiteral("PRAGMA journal_mode")).toString();
        // A paper the client may only read cannot change its journal mode.
        const bool readOnly = sqlite3_db_readonly(client->handle(), "main") == 1;
        if (!readOnly && (locking != QLatin1String("exclusive") || journal != QLatin1String("wal")))
            QTest::qFail(qPrintable(QStringLiteral("the client's connection is in locking_mode "
                                                   "%1, journal_mode %2, not exclusive and wal")
                                        .arg(locking, journal)),
                         __FILE__, __LINE__);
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

void readPaperWith(const ExamLayout& layout, const std::function<void(Database&)>& read) {
    readPaper(layout, read);
}

} // namespace lumora::test
