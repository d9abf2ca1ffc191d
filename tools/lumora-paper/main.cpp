/*
 * Command-line entry for the paper builder: it installs the tool's translations, accepts only
 * -h/--help or the three words build PAPER.json OUTDIR, and passes the description and output
 * folder to buildPaperFile with the database key from the settings. On success it prints each
 * warning to stderr and one summary line to stdout. A PaperError becomes a one-line message and
 * exit status 1, while wrong arguments print the usage to stderr and exit with 2.
 */
#include "exam_db/schema.h"
#include "lumora-paper/paper_builder.h"
#include "lumora-paper/texts.h"
#include "platform/settings.h"
#include "translation/translation.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

namespace {

QString usage() {
    return lumora::paper::Texts::tr(
        "usage: lumora-paper build PAPER.json OUTDIR\n"
        "\n"
        "Builds an exam folder: OUTDIR/dbf/ExamStuDB.db (encrypted with the\n"
        "setting database/key), OUTDIR/dbf/data/ and the batch files.\n"
        "OUTDIR must not hold a dbf/ folder yet. The description format is in\n"
        "tools/lumora-paper/README.md.\n");
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    lumora::tools::installTranslations(app, {QStringLiteral("lumora-paper")});
    // mid(1) drops the program name, so args holds only the user's words.
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 1 &&
        (args[0] == QLatin1String("-h") || args[0] == QLatin1String("--help"))) {
        std::fputs(qPrintable(usage()), stdout);
        return 0;
    }
    // Any other shape, including help followed by extra words, is a usage error; status 2 keeps it
    // apart from a failed build (1).
    if (args.size() != 3 || args[0] != QLatin1String("build")) {
        std::fputs(qPrintable(usage()), stderr);
        return 2;
    }
    try {
        const auto result =
            lumora::paper::buildPaperFile(args[1], args[2], lumora::settings::databaseKey());
        for (const QString& w : result.warnings)
            std::fputs(qPrintable(lumora::paper::Texts::tr("lumora-paper: warning: %1\n").arg(w)),
                       stderr);
        // Only tables listed by questionTypes() count as questions; with rows {A:3, B:2,
        // StuInfo:40} where A and B are question types, this gives 5.
        int questions = 0;
        for (auto it = result.rows.begin(); it != result.rows.end(); ++it)
            if (lumora::paper::questionTypes().contains(it.key()))
                questions += it.value();
        // The student count is StuInfo's row count, or 0 when that table was not written, since
        // QMap::value defaults.
        std::fputs(qPrintable(lumora::paper::Texts::tr(
                                  "lumora-paper: built %1 (%2 questions, %3 students)\n")
                                  .arg(result.layout.dbfPath())
                                  .arg(questions)
                                  .arg(result.rows.value(QStringLiteral("StuInfo")))),
                   stdout);
        return 0;
    } catch (const lumora::paper::PaperError& e) {
        std::fprintf(stderr, "lumora-paper: %s\n", e.what());
        return 1;
    }
}
