/*
 * Checks the file-use queries from platform/file_use.h against real child processes that open or
 * lock a file, against partial files beside an archive, against office lock files and against a
 * fake /proc. A Holder starts a child (sh or python3) that opens its files, prints "ready" and
 * sleeps. Each test calls ready() before querying, and stop() or the destructor before checking
 * that the use has ended. Every case builds its files in its own QTemporaryDir. Each data function
 * feeds one test through QTest columns, one row per case.
 */
#include "platform/file_use.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <memory>
#include <unistd.h>

using namespace lumora;

namespace {

// Another process keeping a file open (or locked) until stopped.
class Holder {
public:
    // start() returns at once without waiting for the child, so the file is only known to be held
    // after ready() has seen the child's line.
    Holder(const QString& program, const QStringList& arguments) {
        process_.setProgram(program);
        process_.setArguments(arguments);
        process_.start();
    }
    // Kills a child still running when the test returns early after a failed check, so no sleeper
    // keeps the file for up to 30 seconds.
    ~Holder() { stop(); }
    // Waits for the child's "ready" line, printed once it holds the file;
    // an interpreter can take long to start on a loaded machine.
    bool ready() {
        // Loops because a read can bring part of a line; a wait of 60 s with no new output, or a
        // child that fails to start, fails the check.
        while (!process_.canReadLine()) {
            if (!process_.waitForReadyRead(60000))
                return false;
        }
        // Any other first line counts as failure, for example an error message from the
        // interpreter.
        return process_.readLine().trimmed() == "ready";
    }
    void stop() {
        // A child already gone needs no kill, so the destructor after an explicit stop() does
        // nothing.
        if (process_.state() == QProcess::NotRunning)
            return;
        // Waiting for the killed child to finish means its descriptors and locks are gone before
        // the next query runs, within up to 5 s.
        process_.kill();
        process_.waitForFinished(5000);
    }

private:
    QProcess process_;
};

// A QVERIFY failure here only returns from this helper: the test is marked failed but the caller
// goes on with its next step.
void writeFile(const QString& path, const QByteArray& bytes = "x") {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Rows and helpers using this path need python3 at exactly this location.
const QString kPython = QStringLiteral("/usr/bin/python3");

// A process keeping the files open, as an office program keeps its lock file.
std::unique_ptr<Holder> holdOpen(const QStringList& paths) {
    // The arguments after the -c script become sys.argv[1:], so the child opens every given path
    // for reading, then sleeps 30 s unless killed.
    return std::make_unique<Holder>(
        kPython,
        QStringList{QStringLiteral("-c"), QStringLiteral("import sys, time\n"
                                                         "files = [open(p) for p in sys.argv[1:]]\n"
                                                         "print('ready', flush=True)\n"
                                                         "time.sleep(30)\n")} +
            paths);
}

} // namespace

class TestFileUse : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row gives the program, its arguments without the file (appended by the test), and what
    // fileBeingWritten and lockedByAnotherProcess should report while the child holds the file.
    void heldByAnotherProcess_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<bool>("writing");
        QTest::addColumn<bool>("locked");
        const QString sh = QStringLiteral("/bin/sh");
        // With sh -c the word after the script becomes $0 ("sh") and the appended file becomes $1.
        // exec with a redirection opens descriptor 3 in the shell itself, and exec sleep replaces
        // the shell, so the same process keeps the descriptor.
        auto shell = [](const char* open) {
            return QStringList{QStringLiteral("-c"),
                               QString::fromLatin1(open) +
                                   QStringLiteral("; echo ready; exec sleep 30"),
                               QStringLiteral("sh")};
        };
        // Append and read-write opens count as writing, a read-only open does not; no shell row
        // takes a lock.
        QTest::newRow("appending") << sh << shell("exec 3>>\"$1\"") << true << false;
        QTest::newRow("reading") << sh << shell("exec 3<\"$1\"") << false << false;
        QTest::newRow("read-write") << sh << shell("exec 3<>\"$1\"") << true << false;
        // %1 is the Python open mode and %2 the fcntl call on f; the file arrives as sys.argv[1].
        auto python = [](const char* open, const char* lock) {
            return QStringList{QStringLiteral("-c"),
                               QStringLiteral("import fcntl, sys, time\n"
                                              "f = open(sys.argv[1], '%1')\n"
                                              "fcntl.%2\n"
                                              "print('ready', flush=True)\n"
                                              "time.sleep(30)\n")
                                   .arg(QLatin1String(open), QLatin1String(lock))};
        };
        // A shared flock on a read-only open is locked yet not writing; the exclusive lockf needs
        // write access, hence mode r+, and counts as both.
        QTest::newRow("flock") << kPython << python("r", "flock(f, fcntl.LOCK_SH)") << false
                               << true;
        QTest::newRow("posix lock")
            << kPython << python("r+", "lockf(f, fcntl.LOCK_EX)") << true << true;
    }
    void heldByAnotherProcess() {
        QFETCH(QString, program);
        QFETCH(QStringList, script);
        QFETCH(bool, writing);
        QFETCH(bool, locked);
        // A name with non-ASCII characters and a blank checks that the path keeps its encoding on
        // the way to the queries.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("作业 1.c"));
        writeFile(file);
        const QStringList arguments = script + QStringList{file};

        // Before the child starts nothing holds the file, so the positive answers below come from
        // the child.
        QVERIFY(!fileInUse(file));
        Holder holder(program, arguments);
        QVERIFY(holder.ready());
        QVERIFY(fileInUse(file));
        QCOMPARE(fileBeingWritten(file), writing);
        QCOMPARE(lockedByAnotherProcess(file), locked);

        // Reached through another name of the same file.
        const QString link = dir.filePath(QStringLiteral("link.c"));
        // The symbolic link must lead to the same result, so the queries go by the file reached,
        // not by the name; the lock query is not checked through the link.
        QVERIFY(QFile::link(file, link));
        QVERIFY(fileInUse(link));
        QCOMPARE(fileBeingWritten(link), writing);

        // After stop() has reaped the child, all three queries must fall back to false.
        holder.stop();
        QVERIFY(!fileInUse(file));
        QVERIFY(!fileBeingWritten(file));
        QVERIFY(!lockedByAnotherProcess(file));
    }

    // The test's own process opens the file for appending and locks it for writing, yet all three
    // queries must report nothing: only other processes count.
    void ownDescriptorsAndLocksDoNotCount() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("ExamStuDB.db"));
        writeFile(file);
        QFile mine(file);
        QVERIFY(mine.open(QIODevice::ReadWrite | QIODevice::Append));
        // A zero-filled flock has l_start and l_len 0, which covers the whole file.
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        // F_SETLK does not wait; 0 means the lock was granted, so the checks below run with it
        // held.
        QCOMPARE(::fcntl(mine.handle(), F_SETLK, &lock), 0);
        QVERIFY(!fileInUse(file));
        QVERIFY(!fileBeingWritten(file));
        QVERIFY(!lockedByAnotherProcess(file));
    }

    // A file counts as being written only when its partialName companion exists and the final file
    // does not; a final file beside a stale partial is finished.
    void partialFile_data() {
        QTest::addColumn<bool>("finalExists");
        QTest::addColumn<bool>("partialExists");
        QTest::addColumn<bool>("beingWritten");
        QTest::newRow("only partial") << false << true << true;
        QTest::newRow("neither") << false << false << false;
        QTest::newRow("final beside a stale partial") << true << true << false;
        QTest::newRow("only final") << true << false << false;
    }
    void partialFile() {
        QFETCH(bool, finalExists);
        QFETCH(bool, partialExists);
        QFETCH(bool, beingWritten);
        QTemporaryDir dir;
        // The query always gets the final name, even in rows where only the partial file exists.
        const QString archive = dir.filePath(QStringLiteral("2023001.exe"));
        if (finalExists)
            writeFile(archive);
        if (partialExists)
            writeFile(partialName(archive));
        QCOMPARE(fileBeingWritten(archive), beingWritten);
    }

    // An office lock file counts only while its writer may be alive: a
    // process holds the lock file or the document. One left by a crash is
    // ignored.
    void lockFileNamesDocument_data() {
        // Both files are created in every row; held picks which one a child keeps open.
        QTest::addColumn<QString>("document");
        QTest::addColumn<QString>("lockFile");
        QTest::addColumn<QString>("held"); // "lock", "document" or empty
        QTest::addColumn<bool>("inUse");
        QTest::newRow("libreoffice, lock held") << "报告.docx"
                                                << ".~lock.报告.docx#"
                                                << "lock" << true;
        QTest::newRow("libreoffice, document held") << "报告.docx"
                                                    << ".~lock.报告.docx#"
                                                    << "document" << true;
        QTest::newRow("libreoffice, left by a crash") << "报告.docx"
                                                      << ".~lock.报告.docx#" << QString() << false;
        QTest::newRow("office") << "book.xlsx"
                                << "~$book.xlsx"
                                << "lock" << true;
        QTest::newRow("office, left by a crash") << "book.xlsx"
                                                 << "~$book.xlsx" << QString() << false;
        // The lock file's name replaces the first two characters of the long name with ~$, and
        // must still be matched to the document.
        QTest::newRow("office, long name shortened") << "longdocument.docx"
                                                     << "~$ngdocument.docx"
                                                     << "lock" << true;
        // A held lock file names only its own document, so a.docx stays unused.
        QTest::newRow("other document") << "a.docx"
                                        << ".~lock.b.docx#"
                                        << "lock" << false;
        // A LibreOffice-style name without the trailing # is not taken as a lock file.
        QTest::newRow("libreoffice without #") << "a.docx"
                                               << ".~lock.a.docx"
                                               << "lock" << false;
    }
    void lockFileNamesDocument() {
        QFETCH(QString, document);
        QFETCH(QString, lockFile);
        QFETCH(QString, held);
        QFETCH(bool, inUse);
        // Called without a folder, the check looks at the real system; a running office program of
        // this user makes crashed lock files count, which would flip the false rows.
        if (officeProgramRunning())
            QSKIP("an office program of this user runs: every lock file counts");
        QTemporaryDir dir;
        writeFile(dir.filePath(document));
        writeFile(dir.filePath(lockFile));
        std::unique_ptr<Holder> holder;
        if (!held.isEmpty()) {
            // The child holds either the lock file or the document, by the row's held value.
            holder = holdOpen({dir.filePath(held == QLatin1String("lock") ? lockFile : document)});
            QVERIFY(holder->ready());
        }
        // The document itself being held is seen by the descriptor scan too.
        QCOMPARE(fileInUse(dir.filePath(document)), inUse);
    }

    // lockFiles are paths relative to the temporary folder; live says whether a child holds all of
    // them; the three flags are the kinds openOfficeDocuments should report.
    void officeDocumentsByKind_data() {
        QTest::addColumn<QStringList>("lockFiles");
        QTest::addColumn<bool>("live");
        QTest::addColumn<bool>("word");
        QTest::addColumn<bool>("excel");
        QTest::addColumn<bool>("powerpoint");
        // A plain document with no lock-file name reports no kind.
        QTest::newRow("none") << QStringList{QStringLiteral("data/a.docx")} << true << false
                              << false << false;
        QTest::newRow("word in data") << QStringList{QStringLiteral("data/.~lock.文档.odt#")}
                                      << true << true << false << false;
        QTest::newRow("excel upper case")
            << QStringList{QStringLiteral("~$Book1.XLSX")} << true << false << true << false;
        QTest::newRow("powerpoint deep") << QStringList{QStringLiteral("data/素材/3/~$ide.pptx")}
                                         << true << false << false << true;
        // By the rows, a text document, .fodt and .odt count as word, .fods and .xls as excel,
        // .odp and .pptx as powerpoint, and .png as none.
        QTest::newRow("text document")
            << QStringList{QStringLiteral(".~lock.notes.txt#")} << true << true << false << false;
        QTest::newRow("all three")
            << QStringList{QStringLiteral("~$a.doc"), QStringLiteral("data/~$b.xls"),
                           QStringLiteral("data/x/.~lock.c.odp#")}
            << true << true << true << true;
        QTest::newRow("all three left by a crash")
            << QStringList{QStringLiteral("~$a.doc"), QStringLiteral("data/~$b.xls"),
                           QStringLiteral("data/x/.~lock.c.odp#")}
            << false << false << false << false;
        QTest::newRow("flat documents") << QStringList{QStringLiteral("data/.~lock.通知.fodt#"),
                                                       QStringLiteral("data/.~lock.成绩表.fods#")}
                                        << true << true << true << false;
        QTest::newRow("unknown kind")
            << QStringList{QStringLiteral("~$picture.png")} << true << false << false << false;
    }
    void officeDocumentsByKind() {
        QFETCH(QStringList, lockFiles);
        QFETCH(bool, live);
        QFETCH(bool, word);
        QFETCH(bool, excel);
        QFETCH(bool, powerpoint);
        // Only rows whose lock files are left unheld depend on no office program running, so live
        // rows run either way.
        if (!live && officeProgramRunning())
            QSKIP("an office program of this user runs: every lock file counts");
        QTemporaryDir dir;
        QStringList paths;
        for (const QString& lock : lockFiles) {
            // Creates the folders of the path first, such as data/素材/3 for the deep row, which
            // also shows the scan must reach several folders down.
            QVERIFY(QDir(dir.path()).mkpath(QFileInfo(lock).path()));
            writeFile(dir.filePath(lock));
            paths << dir.filePath(lock);
        }
        std::unique_ptr<Holder> holder;
        if (live) {
            holder = holdOpen(paths);
            QVERIFY(holder->ready());
        }
        // The scan is given the top of the temporary folder and must find lock files in every
        // subfolder.
        const OpenOfficeDocuments open = openOfficeDocuments(dir.path());
        QCOMPARE(open.word, word);
        QCOMPARE(open.excel, excel);
        QCOMPARE(open.powerpoint, powerpoint);
    }

    // An office program of this user makes every lock file live; one of
    // another user, or another program, does not. A fake /proc.
    void officeProgram_data() {
        // A fake /proc: one numbered folder holding comm and status, beside empty self and sys
        // folders.
        QTest::addColumn<QByteArray>("comm");
        QTest::addColumn<bool>("mine");
        QTest::addColumn<bool>("running");
        QTest::newRow("libreoffice") << QByteArray("soffice.bin") << true << true;
        QTest::newRow("wps writer") << QByteArray("wps") << true << true;
        QTest::newRow("word under wine") << QByteArray("WINWORD.EXE") << true << true;
        QTest::newRow("another user's libreoffice") << QByteArray("soffice.bin") << false << false;
        QTest::newRow("an editor") << QByteArray("gedit") << true << false;
        // With an empty comm no process folder is written, only self and sys.
        QTest::newRow("no process") << QByteArray() << true << false;
    }
    void officeProgram() {
        QFETCH(QByteArray, comm);
        QFETCH(bool, mine);
        QFETCH(bool, running);
        QTemporaryDir proc;
        QVERIFY(QDir(proc.path()).mkpath(QStringLiteral("self")));
        QVERIFY(QDir(proc.path()).mkpath(QStringLiteral("sys")));
        if (!comm.isEmpty()) {
            const QString pid = proc.filePath(QStringLiteral("4711"));
            QVERIFY(QDir().mkpath(pid));
            writeFile(pid + QStringLiteral("/comm"), comm + '\n');
            // A uid one above the test's own stands for another user.
            const QByteArray uid = QByteArray::number(mine ? getuid() : getuid() + 1);
            // The Uid line carries four equal fields, as the real, effective, saved and filesystem
            // ids in /proc status.
            writeFile(pid + QStringLiteral("/status"), "Name:\t" + comm + "\nUmask:\t0022\nUid:\t" +
                                                           uid + '\t' + uid + '\t' + uid + '\t' +
                                                           uid + "\nGid:\t0\t0\t0\t0\n");
        }
        // The query gets the fake folder as its /proc root.
        QCOMPARE(officeProgramRunning(proc.path()), running);
    }
};

QTEST_GUILESS_MAIN(TestFileUse)
#include "tst_file_use.moc"
