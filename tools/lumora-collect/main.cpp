/*
 * Parses the command line into CollectOptions, runs collectPapers, prints its warnings and
 * problems to standard error and turns them into the exit status: 0 when no problem is reported, 1
 * when any is, 2 on a usage error. Options may stand anywhere among the positional arguments. The
 * size limits are read as positive decimal numbers of megabytes and the ratio as a positive
 * number. The progress line is drawn only when standard error is a terminal.
 */
#include "collector.h"
#include "platform/settings.h"
#include "texts.h"
#include "translation/translation.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QStringList>
#include <cstdio>
#include <unistd.h>

namespace {

const char* const Usage =
    "usage: lumora-collect [OPTIONS] SERVER_DIR PAPER.json OUTDIR\n"
    "       lumora-collect [OPTIONS] --server [NAME=]DIR [--server ...] PAPER.json OUTDIR\n"
    "\n"
    "Lists the papers and notices the exam server received in SERVER_DIR (one\n"
    "folder per teaching class), checks every archive without running it, marks\n"
    "the objective questions with the keys of PAPER.json (the description the\n"
    "paper was built from) and writes OUTDIR/scores.csv, OUTDIR/report.html and\n"
    "the practical answers under OUTDIR/<class>/<number>/. The database key is\n"
    "the setting database/key, as for lumora-paper. Exit status: 0 all read,\n"
    "1 a problem (named on standard error; the report is written all the same),\n"
    "2 usage.\n"
    "\n"
    "Options:\n"
    "  --server [NAME=]DIR  one more room's server folder (repeatable); a bare DIR\n"
    "                     is named after its folder. Each row of the report\n"
    "                     names its room.\n"
    "  --max-entry-mb N   unpack at most N MB of one archive entry (1024)\n"
    "  --max-paper-mb N   unpack at most N MB of one archive (2048)\n"
    "  --max-ratio N      unpack at most N bytes per byte of archive, once more\n"
    "                     than 64 MB are out (100)\n"
    "  --vsftpd-log FILE  the exam server's vsftpd log: lists, under Violations,\n"
    "                     papers stored or renamed from another address than the\n"
    "                     student's workstation, and renames between names\n";

// "12/200  3.4/s  ETA 0:55" over itself on a terminal.
void showProgress(int done, int total, const QElapsedTimer& timer) {
    // Example: 12 of 200 done after 3.5 s gives 3.4/s, and 188 / 3.43 truncates to 54 s, shown as
    // "ETA 0:54". With no time elapsed the rate and the ETA are both 0.
    const double seconds = timer.elapsed() / 1000.0;
    const double rate = seconds > 0 ? done / seconds : 0;
    const int eta = rate > 0 ? int((total - done) / rate) : 0;
    std::fprintf(stderr, "\r%d/%d  %.1f/s  ETA %d:%02d ", done, total, rate, eta / 60, eta % 60);
    // The line is redrawn over itself with '\r'; a final newline keeps later messages from landing
    // on it.
    if (done == total)
        std::fputs("\n", stderr);
    std::fflush(stderr);
}

} // namespace

int main(int argc, char** argv) {
    // QImage and its plugins need a GUI application, never a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The description's errors come from the paper builder, in its texts.
    lumora::tools::installTranslations(
        app, {QStringLiteral("lumora-collect"), QStringLiteral("lumora-paper")});
    QStringList args = app.arguments().mid(1);
    // Help is shown only when it is the sole argument; "-h" among other arguments counts as a
    // positional one.
    if (args.size() == 1 &&
        (args[0] == QLatin1String("-h") || args[0] == QLatin1String("--help"))) {
        std::fputs(Usage, stdout);
        return 0;
    }
    lumora::collect::CollectOptions options;
    QStringList positional;
    bool usageError = false;
    // A positive number after an option; marks a usage error otherwise.
    const auto number = [&](qsizetype& i) {
        bool ok = false;
        // The next argument is consumed even when it is not a number. If the option is the last
        // argument, i moves past the end and the loop stops.
        const double v = i + 1 < args.size() ? args[i + 1].toDouble(&ok) : 0;
        ++i;
        // The negated comparison also rejects NaN, as well as zero and negative values.
        if (!ok || !(v > 0)) {
            usageError = true;
            return 0.0;
        }
        return v;
    };
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // Megabytes become bytes by 1 << 20: "1.5" gives 1572864.
        if (a == QLatin1String("--max-entry-mb"))
            options.limits.entryBytes = qint64(number(i) * (1 << 20));
        else if (a == QLatin1String("--max-paper-mb"))
            options.limits.totalBytes = qint64(number(i) * (1 << 20));
        else if (a == QLatin1String("--max-ratio"))
            options.limits.ratio = number(i);
        else if (a == QLatin1String("--server") && i + 1 < args.size())
            options.rooms << lumora::collect::parseRoom(args[++i]);
        else if (a == QLatin1String("--vsftpd-log") && i + 1 < args.size())
            options.vsftpdLogs << args[++i];
        else if (a.startsWith(QLatin1String("--")))
            usageError = true;
        else
            positional << a;
    }
    // SERVER_DIR may be left out when --server names the rooms.
    const qsizetype wanted = options.rooms.isEmpty() ? 3 : positional.size() == 3 ? 3 : 2;
    // Without --server exactly three positionals are needed; with it, three means SERVER_DIR was
    // given as well, and any other count needs two, so "--server A PAPER.json OUT" is accepted.
    if (usageError || positional.size() != wanted) {
        std::fputs(Usage, stderr);
        return 2;
    }
    // After takeFirst the description and the output folder are at 0 and 1 in either form.
    if (wanted == 3)
        options.serverDir = positional.takeFirst();
    options.description = positional[0];
    options.outDir = positional[1];
    options.key = lumora::settings::databaseKey();
    QElapsedTimer timer;
    timer.start();
    // The lambda captures timer by reference; timer lives until main returns, after collectPapers
    // has finished calling it.
    if (::isatty(STDERR_FILENO))
        options.progress = [&timer](int done, int total) { showProgress(done, total, timer); };

    const auto result = lumora::collect::collectPapers(options);
    for (const QString& warning : result.warnings)
        std::fprintf(stderr, "lumora-collect: %s\n",
                     qPrintable(lumora::collect::Texts::tr("warning: %1").arg(warning)));
    for (const QString& problem : result.problems)
        std::fprintf(stderr, "lumora-collect: %s\n", qPrintable(problem));
    // Warnings are printed but do not change the exit status.
    return result.problems.isEmpty() ? 0 : 1;
}
