/*
 * Turns a paper description into a finished exam folder. buildPaper reads the description into a
 * Plan and refuses a target that already has a dbf. It writes every planned file into a dbf inside
 * a temporary folder beside the program folder, runs the plan's checks against that copy, and
 * fills the database in one transaction. Only then does it rename the temporary dbf into place.
 * Any helper may throw PaperError or SourceError on the first problem; because the temporary
 * folder is removed when it goes out of scope, a failure before the rename leaves nothing at the
 * target. buildPaperFile wraps this for a description on disk.
 */
#include "paper_builder.h"

#include "description.h"
#include "exam_db/database.h"
#include "platform/run_time_error.h"
#include "platform/settings.h"
#include "source_file.h"
#include "texts.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>

namespace lumora::paper {
namespace {

[[noreturn]] void cannotWrite(const QString& path, const QString& why) {
    throw PaperError(Texts::tr("cannot write '%1' (%2)").arg(path, why));
}

void makeFolder(const QString& path) {
    if (!QDir().mkpath(path))
        cannotWrite(path, Texts::tr("cannot create the folder"));
}

void copyFile(const QString& from, const QString& to, const QString& where) {
    // The parent folder is made first, so a target nested under folders the plan never listed
    // still has a place to go.
    makeFolder(QFileInfo(to).absolutePath());
    copySourceFile(from, to, where);
}

[[noreturn]] void refuseLink(const QString& path, const QString& where) {
    throw SourceError(where + QStringLiteral(": ") +
                      Texts::tr("cannot read '%1' (%2)").arg(path, Texts::tr("a symbolic link")));
}

void copyFolder(const QString& from, const QString& to, const QString& where) {
    makeFolder(to);
    // FIFOs and devices too, so that they are refused rather than passed over.
    QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    // copyFile makes each file's parent itself, so the copy does not depend on folders being
    // listed before their contents.
    while (it.hasNext()) {
        const QString path = it.next();
        // The target mirrors the entry's path relative to the source root: from/a/b.png becomes
        // to/a/b.png.
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(path);
        // Tested before isDir, which follows links, so a link to a folder is refused rather than
        // descended into.
        if (it.fileInfo().isSymLink())
            refuseLink(path, where);
        if (it.fileInfo().isDir())
            makeFolder(target);
        else
            copyFile(path, target, where);
    }
}

void writeFile(const PlannedFile& f, const QString& dbf) {
    const QString target = dbf + QLatin1Char('/') + f.target;
    switch (f.source) {
    case PlannedFile::Source::Folder:
        makeFolder(target);
        return;
    case PlannedFile::Source::Copy:
        // Same order as in copyFolder: a linked file or folder is refused before isDir could
        // follow it.
        if (QFileInfo(f.from).isSymLink())
            refuseLink(f.from, QStringLiteral("files[\"%1\"]").arg(f.target));
        if (QFileInfo(f.from).isDir())
            copyFolder(f.from, target, QStringLiteral("files[\"%1\"]").arg(f.target));
        else
            copyFile(f.from, target, QStringLiteral("files[\"%1\"]").arg(f.target));
        return;
    case PlannedFile::Source::Bytes: {
        makeFolder(QFileInfo(target).absolutePath());
        QFile out(target);
        // A short write or a failed flush counts as a failure just like a failed open, so a
        // truncated file never passes.
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            out.write(f.bytes) != f.bytes.size() || !out.flush())
            cannotWrite(target, out.errorString());
        // Only .bat targets get execute bits, added to whatever permissions the file was created
        // with.
        if (f.target.endsWith(QLatin1String(".bat")))
            out.setPermissions(out.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                               QFileDevice::ExeOther);
        return;
    }
    }
}

// Checks look at the written copy in the temporary dbf, so they see exactly what will be moved
// into place. A folder check needs a directory; otherwise a regular file is required, and a
// picture check also needs QImageReader to accept it.
void runCheck(const FileCheck& c, const QString& dbf) {
    const QFileInfo info(dbf + QLatin1Char('/') + c.target);
    if (c.folder) {
        if (!info.isDir())
            throw PaperError(c.where +
                             Texts::tr(": folder '%1' is not in the paper").arg(c.target));
        return;
    }
    if (!info.isFile())
        throw PaperError(c.where + Texts::tr(": file '%1' is not in the paper").arg(c.target));
    if (c.picture && !QImageReader(info.filePath()).canRead())
        throw PaperError(c.where + Texts::tr(": '%1' is not a picture").arg(c.target));
}

void fillDatabase(const Plan& plan, const QString& file, const BuildSettings& settings,
                  BuildResult& result) {
    // The file is created with the client's key; everything up to commit runs in one transaction,
    // so a throw leaves it uncommitted.
    auto db = Database::create(file, settings.key);
    Database::Transaction tx(*db);
    for (const PlannedTable& t : plan.tables) {
        // The table is created from its schema restricted to the planned columns. The insert names
        // those same columns in the same order, so each row's values must line up with t.columns.
        db->exec(createStatement(*t.schema, t.columns));
        QStringList names, marks;
        for (const Column& c : t.columns) {
            names << quotedName(c.name);
            marks << QStringLiteral("?");
        }
        // For columns A and B of table T this gives INSERT INTO "T" ("A","B") VALUES (?,?), with
        // names quoted by quotedName.
        const QString insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                   .arg(quotedName(t.schema->name), names.join(QLatin1Char(',')),
                                        marks.join(QLatin1Char(',')));
        for (const QVariantList& row : t.rows)
            db->exec(insert, row);
        // These counts become BuildResult.rows, which main sums for its summary; a table with no
        // rows records 0.
        result.rows.insert(t.schema->name, int(t.rows.size()));
    }
    // adjust runs after all planned rows and before commit, so its changes share the same
    // transaction.
    if (settings.adjust)
        settings.adjust(*db);
    tx.commit();
}

} // namespace

BuildResult buildPaper(const QByteArray& description, const QString& programFolder,
                       const BuildSettings& settings) {
    const Plan plan = readDescription(description, settings.sourceDir,
                                      settings.labPaper ? ReadMode::LabPaper : ReadMode::Build,
                                      settings.nameEncoding);

    BuildResult result;
    result.warnings = plan.warnings;
    result.layout = ExamLayout::forProgramFolder(programFolder);
    // cleanPath gives the existence check and the final rename one normalized path.
    const QString finalDbf = QDir::cleanPath(result.layout.dbfPath());
    if (QFileInfo::exists(finalDbf))
        throw PaperError(Texts::tr("'%1' already exists; a paper is built only into a "
                                   "folder without one")
                             .arg(finalDbf));
    // The program folder itself may already exist; only its dbf must not.
    makeFolder(result.layout.appPath);

    // For an appPath of /x/OUTDIR the working folder is /x/OUTDIR.lumora-paper- followed by six
    // random characters, beside the program folder. This lets the final rename move within one
    // parent.
    QTemporaryDir work(result.layout.appPath + QStringLiteral(".lumora-paper-XXXXXX"));
    if (!work.isValid())
        cannotWrite(result.layout.appPath, work.errorString());
    const QString dbf = work.path() + QStringLiteral("/dbf");
    makeFolder(dbf);
    // All files are written before any check runs, so a check can refer to a file from any entry.
    for (const PlannedFile& f : plan.files)
        writeFile(f, dbf);
    for (const FileCheck& c : plan.checks)
        runCheck(c, dbf);
    // Database failures arrive as RunTimeError and are rewrapped, so callers handle only
    // PaperError.
    try {
        fillDatabase(plan, dbf + QStringLiteral("/ExamStuDB.db"), settings, result);
    } catch (const RunTimeError& e) {
        throw PaperError(Texts::tr("cannot write the exam database (error %1: %2)")
                             .arg(e.number())
                             .arg(e.description()));
    }
    // The rename is the last step. Before it the target has no dbf, and the temporary folder is
    // removed on return or throw.
    if (!QDir().rename(dbf, finalDbf))
        cannotWrite(finalDbf, Texts::tr("cannot move the finished paper into place"));
    return result;
}

BuildResult buildPaperFile(const QString& descriptionFile, const QString& programFolder,
                           const QByteArray& key) {
    QFile f(descriptionFile);
    if (!f.open(QIODevice::ReadOnly))
        throw PaperError(Texts::tr("cannot read '%1' (%2)").arg(descriptionFile, f.errorString()));
    BuildSettings settings;
    settings.key = key;
    settings.sourceDir = QFileInfo(descriptionFile).absolutePath();
    // The file form always builds a lab paper, with the name encoding taken from the settings.
    settings.labPaper = true;
    settings.nameEncoding = settings::nameEncoding();
    try {
        return buildPaper(f.readAll(), programFolder, settings);
    } catch (const PaperError& e) {
        throw PaperError(QFileInfo(descriptionFile).fileName() + QStringLiteral(": ") +
                         e.message());
    }
}

} // namespace lumora::paper
