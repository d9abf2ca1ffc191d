/*
 * Tests the paper packing path. writeSelfExtractingArchive turns a paper folder into a zip
 * preceded by a shell script, and PaperPacker does the same work in the background, reporting
 * progress and finished signals. The folder helpers around it are also checked: copying, removal,
 * leftover cleanup, free-space checks and zip listing. Most cases build a paper with makePaper,
 * act on it, and compare snapshot trees or run unzip, bsdtar or python3 on the result. Failures
 * are checked by the RunTimeError number errorNumber reports, and each case works in its own
 * QTemporaryDir.
 */
#include "exam_db/database.h"
#include "platform/file_use.h"
#include "platform/folder_copy.h"
#include "platform/run_time_error.h"
#include "support/checks.h"
#include "support/disk_faults.h"
#include "support/test_data.h"
#include "transfer/paper_packer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

using namespace lumora;
using lumora::test::errorNumber;
using lumora::test::makeTooDeepFile;
using lumora::test::randomBytes;
using lumora::test::removeDeepTree;
using lumora::test::SmallDisk;
using lumora::test::textBytes;

namespace {

// Name of the paper folder and of the top entry in each archive; entry checks look for kId
// followed by "/".
const QString kId = QStringLiteral("2023001");
// Permission sets makePaper applies, so copies and extractions can be checked for keeping
// read-only and executable bits.
const QFile::Permissions kFile = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                 QFile::ReadOther | QFile::ReadUser | QFile::WriteUser;
const QFile::Permissions kReadOnly =
    QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther | QFile::ReadUser;
const QFile::Permissions kExecutable =
    kFile | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther | QFile::ExeUser;

// One snapshot entry. Permissions stay empty when snapshot ignores them, so the defaulted ==
// compares them only when both sides recorded them.
struct Node {
    bool folder = false;
    QByteArray bytes;
    QFile::Permissions permissions;
    bool operator==(const Node&) const = default;
};
using Tree = QMap<QString, Node>;

// Every file and folder below `root`, by relative path.
Tree snapshot(const QString& root, bool withPermissions = true) {
    Tree tree;
    // Hidden and System bring dot-files and special entries such as broken links into the tree, so
    // a copy that drops them differs.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        Node node;
        node.folder = info.isDir();
        if (!node.folder) {
            QFile f(info.filePath());
            // An unreadable file keeps empty bytes instead of failing, so it still appears by
            // path.
            if (f.open(QIODevice::ReadOnly))
                node.bytes = f.readAll();
        }
        if (withPermissions)
            node.permissions = info.permissions();
        // Keys are relative to root, so two trees in different places can compare equal.
        tree.insert(QDir(root).relativeFilePath(info.filePath()), node);
    }
    return tree;
}

// Creates parent folders, then writes and closes before setting permissions, so read-only files
// can still be filled first. QVERIFY in this void helper returns only from the helper.
void writeFile(const QString& path, const QByteArray& bytes,
               QFile::Permissions permissions = kFile) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(f.write(bytes), bytes.size());
    f.close();
    QVERIFY(f.setPermissions(permissions));
}

// A paper folder with the kinds of things a paper holds.
QString makePaper(const QString& parent) {
    const QString paper = parent + u'/' + kId;
    writeFile(paper + QStringLiteral("/ExamStuDB.db"), randomBytes(150000, 1));
    writeFile(paper + QStringLiteral("/data/学生 答案 一.txt"), textBytes(70000, 2));
    writeFile(paper + QStringLiteral("/data/空.txt"), QByteArray());
    writeFile(paper + QStringLiteral("/data/photo.jpg"),
              QByteArray("\xFF\xD8\xFF\xE0", 4) + randomBytes(20000, 3));
    writeFile(paper + QStringLiteral("/data/sub/deep/main.c"), textBytes(5000, 4));
    // The read-only file, the executable script and the empty folder check that permissions and
    // folders without files survive copying and extraction.
    writeFile(paper + QStringLiteral("/说明.txt"), "只读", kReadOnly);
    writeFile(paper + QStringLiteral("/ustp.bat"), "#!/bin/sh\n", kExecutable);
    QDir().mkpath(paper + QStringLiteral("/data/empty folder"));
    return paper;
}

struct Result {
    int exitCode = -1;
    QByteArray output;
};

// Runs the program in folder with stdout and stderr merged, laying the given variables over the
// inherited environment. A run still going after 120 s yields exitCode -1 and empty output. A
// crash yields -1 with its output.
Result run(const QString& program, const QStringList& arguments, const QString& folder,
           const QMap<QString, QString>& environment = {}) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setWorkingDirectory(folder);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (auto it = environment.begin(); it != environment.end(); ++it)
        env.insert(it.key(), it.value());
    p.setProcessEnvironment(env);
    p.start(program, arguments);
    if (!p.waitForFinished(120000))
        return {};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAll()};
}

// Returns empty when the file cannot be opened, so a missing file reads the same as an empty one.
QByteArray readTestBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Debian's python3, not a wrapper earlier on PATH that needs more of PATH.
QString tool(const QString& name) {
    if (name == QStringLiteral("python3") && QFile::exists(QStringLiteral("/usr/bin/python3")))
        return QStringLiteral("/usr/bin/python3");
    return QStandardPaths::findExecutable(name);
}

} // namespace

class TestPaperPacker : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row packs the same paper and unpacks it differently: plain unzip on the archive, or the
    // archive run as a script under sh or bash. The script may run by absolute path, with a target
    // folder argument, or by its own name from its folder. The python3 rows skip permissions, so
    // that unpacker only has to restore content and tree.
    void extractsToTheSameTree_data() {
        QTest::addColumn<QString>("shell");     // empty: unzip on the archive itself
        QTest::addColumn<QStringList>("tools"); // the only unpacker on PATH
        QTest::addColumn<QString>("how");       // absolute, folder argument, own name
        QTest::addColumn<QString>("locale");    // LC_ALL of the unpacking
        QTest::addColumn<bool>("permissions");
        const QString sh = QStringLiteral("/bin/sh");
        const QString utf8 = QStringLiteral("C.UTF-8");
        const QString c = QStringLiteral("C");
        const QStringList unzip{QStringLiteral("unzip")};
        const QStringList bsdtar{QStringLiteral("bsdtar")};
        const QStringList python{QStringLiteral("python3")};
        QTest::newRow("unzip") << QString() << QStringList() << "absolute" << utf8 << true;
        QTest::newRow("stub with unzip") << sh << unzip << "absolute" << utf8 << true;
        QTest::newRow("stub with bsdtar") << sh << bsdtar << "absolute" << utf8 << true;
        QTest::newRow("stub with python3") << sh << python << "absolute" << utf8 << false;
        QTest::newRow("stub with unzip, C locale") << sh << unzip << "absolute" << c << true;
        QTest::newRow("stub with bsdtar, C locale") << sh << bsdtar << "absolute" << c << true;
        QTest::newRow("stub with python3, C locale") << sh << python << "absolute" << c << false;
        QTest::newRow("stub into a new folder") << sh << unzip << "folder argument" << utf8 << true;
        QTest::newRow("stub by its own name") << sh << unzip << "own name" << utf8 << true;
        QTest::newRow("stub under bash")
            << QStringLiteral("/bin/bash") << unzip << "own name" << utf8 << true;
    }
    void extractsToTheSameTree() {
        QFETCH(QString, shell);
        QFETCH(QStringList, tools);
        QFETCH(QString, how);
        QFETCH(QString, locale);
        QFETCH(bool, permissions);
        QTemporaryDir dir;
        const QString paper = makePaper(dir.filePath(QStringLiteral("paper")));
        const QString stage = dir.filePath(QStringLiteral("stage"));
        const QString archive = stage + u'/' + kId + QStringLiteral(".exe");
        QVERIFY(QDir().mkpath(stage));
        writeSelfExtractingArchive(paper, archive);

        const QString bin = dir.filePath(QStringLiteral("bin"));
        QVERIFY(QDir().mkpath(bin));
        // Only the chosen tool and mkdir are linked into bin, and PATH holds bin alone, so the
        // script can succeed only with that unpacker. A missing tool skips the row.
        for (const QString& name : tools + QStringList{QStringLiteral("mkdir")}) {
            const QString found = tool(name);
            if (found.isEmpty())
                QSKIP(qPrintable(name + QStringLiteral(" is not installed")));
            QVERIFY(QFile::link(found, bin + u'/' + name));
        }
        const QMap<QString, QString> env{{QStringLiteral("PATH"), bin},
                                         {QStringLiteral("LC_ALL"), locale}};

        QString out = dir.filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(out));
        Result result;
        if (shell.isEmpty()) {
            // Plain unzip gets only LC_ALL and keeps the inherited PATH.
            result = run(tool(QStringLiteral("unzip")),
                         {QStringLiteral("-q"), archive, QStringLiteral("-d"), out}, out,
                         {{QStringLiteral("LC_ALL"), locale}});
        } else if (how == QStringLiteral("absolute")) {
            result = run(shell, {archive}, out, env);
        } else if (how == QStringLiteral("folder argument")) {
            // The target is relative to dir, contains a blank and non-ASCII characters, and does
            // not exist yet.
            out = dir.filePath(QStringLiteral("out/新 的/x"));
            result = run(shell, {archive, QStringLiteral("out/新 的/x")}, dir.path(), env);
        } else {
            // Run by its own name from stage, the archive is expected to unpack into stage beside
            // itself.
            out = stage;
            result = run(shell, {kId + QStringLiteral(".exe")}, stage, env);
        }
        QVERIFY2(result.exitCode == 0, result.output.constData());
        QCOMPARE(QDir(out + u'/' + kId).exists(), true);
        // Compared with the original paper, so names, bytes, empty files and empty folders must
        // all round-trip.
        QCOMPARE(snapshot(out + u'/' + kId, permissions), snapshot(paper, permissions));
    }

    void readersFindNoFault() {
        QTemporaryDir dir;
        const QString paper = makePaper(dir.path());
        const QString archive = dir.filePath(QStringLiteral("a.exe"));
        writeSelfExtractingArchive(paper, archive);
        QFile f(archive);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.read(10) == "#!/bin/sh\n");

        // unzip warns (exit 1) when offsets do not count the script before the zip.
        const Result unzip =
            run(tool(QStringLiteral("unzip")), {QStringLiteral("-t"), archive}, dir.path());
        QVERIFY2(unzip.exitCode == 0, unzip.output.constData());
        QVERIFY2(!unzip.output.contains("warning"), unzip.output.constData());
        QVERIFY(unzip.output.contains("No errors detected"));

        // python's zipfile must open the archive, find every CRC intact (testzip returns None),
        // and place every local header after offset 0, past the script.
        const Result python = run(tool(QStringLiteral("python3")),
                                  {QStringLiteral("-c"),
                                   QStringLiteral("import sys, zipfile\n"
                                                  "z = zipfile.ZipFile(sys.argv[1])\n"
                                                  "assert z.testzip() is None\n"
                                                  "assert min(i.header_offset for i in "
                                                  "z.infolist()) > 0\n"
                                                  "print(len(z.infolist()))\n"),
                                   archive},
                                  dir.path());
        QVERIFY2(python.exitCode == 0, python.output.constData());
        // folders: paper, data, data/sub, data/sub/deep, data/empty folder; files: 7
        QCOMPARE(python.output.trimmed(), QByteArray("12"));
    }

    // unzip -v shows each entry's method in its second column. Text is deflated, while random data
    // and content starting with a PNG or zip signature is stored. Short random data is still
    // deflated, so size matters as well as content.
    void compressionFollowsContent_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("method");
        QTest::newRow("text") << textBytes(100000, 5) << QByteArray("Defl:N");
        QTest::newRow("random") << randomBytes(100000, 6) << QByteArray("Stored");
        QTest::newRow("png signature")
            << QByteArray("\x89PNG\r\n\x1a\n") + textBytes(20000, 7) << QByteArray("Stored");
        QTest::newRow("zip signature (docx)")
            << QByteArray("PK\x03\x04", 4) + textBytes(20000, 8) << QByteArray("Stored");
        QTest::newRow("random but short") << randomBytes(1000, 9) << QByteArray("Defl:N");
    }
    void compressionFollowsContent() {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, method);
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("p/file")), content);
        const QString archive = dir.filePath(QStringLiteral("p.exe"));
        writeSelfExtractingArchive(dir.filePath(QStringLiteral("p")), archive);
        const Result listing =
            run(tool(QStringLiteral("unzip")), {QStringLiteral("-v"), archive}, dir.path());
        QCOMPARE(listing.exitCode, 0);
        QByteArray found;
        // After simplified(), the row for p/file has at least eight columns, with the name last
        // and the method second.
        for (const QByteArray& line : listing.output.split('\n')) {
            const QList<QByteArray> columns = line.simplified().split(' ');
            if (columns.size() >= 8 && columns.last() == "p/file")
                found = columns.at(1);
        }
        QCOMPARE(found, method);
    }

    // Twelve text files are packed over an existing archive while a 10 ms ticker runs. While
    // running, progress must come at least twice and never fall, only the partial name may exist,
    // and the old archive must be gone. A second start during the run returns false. The last
    // report must equal the summed content sizes, and the packer must work again afterwards.
    void packsOffTheUiThread() {
        QTemporaryDir dir;
        const QString paper = dir.filePath(QStringLiteral("big"));
        qint64 bytes = 0;
        for (int i = 0; i < 12; ++i) {
            const QByteArray content = textBytes(800'000, 100 + i);
            writeFile(paper + QStringLiteral("/data/%1.txt").arg(i), content);
            bytes += content.size();
        }
        const QString archive = dir.filePath(QStringLiteral("big.exe"));
        writeFile(archive, "an archive of an earlier upload");

        PaperPacker packer;
        int ticks = 0;
        QTimer ticker;
        ticker.setInterval(10);
        connect(&ticker, &QTimer::timeout, this, [&] { ++ticks; });
        int reports = 0;
        bool partialWhileRunning = true;
        bool finalWhileRunning = false;
        qint64 lastDone = -1, lastTotal = -1;
        bool ascending = true;
        connect(&packer, &PaperPacker::progress, this, [&](qint64 done, qint64 total) {
            ++reports;
            // Reports that arrive after running() turns false are counted but not checked, since
            // the final name may exist by then.
            if (!packer.running())
                return;
            partialWhileRunning &= QFileInfo::exists(partialName(archive));
            finalWhileRunning |= QFileInfo::exists(archive);
            ascending &= done >= lastDone;
            lastDone = done;
            lastTotal = total;
        });
        QSignalSpy finished(&packer, &PaperPacker::finished);

        ticker.start();
        QVERIFY(packer.start(paper, archive));
        QVERIFY(packer.running());
        QVERIFY(!packer.start(paper, archive));
        QVERIFY(finished.wait(120000));
        ticker.stop();

        QCOMPARE(finished.first().at(0).toBool(), true);
        QVERIFY(!packer.running());
        QVERIFY2(ticks >= 3, qPrintable(QString::number(ticks)));
        QVERIFY(reports >= 2);
        QVERIFY(partialWhileRunning);
        QVERIFY(!finalWhileRunning);
        QVERIFY(ascending);
        QCOMPARE(lastDone, bytes);
        QCOMPARE(lastTotal, bytes);
        QVERIFY(QFileInfo::exists(archive));
        QVERIFY(!QFileInfo::exists(partialName(archive)));
        QVERIFY(!fileBeingWritten(archive));

        // A second pack by the same packer.
        QVERIFY(packer.start(paper, archive));
        QVERIFY(finished.wait(120000));
        QCOMPARE(finished.last().at(0).toBool(), true);
        const Result test =
            run(tool(QStringLiteral("unzip")), {QStringLiteral("-tq"), archive}, dir.path());
        QVERIFY2(test.exitCode == 0, test.output.constData());
    }

    // Destroying the packer while it runs, after its first progress report, must remove the
    // partial file, leave no archive, and never emit finished, even after 50 ms of event
    // processing.
    void destroyingCancels() {
        QTemporaryDir dir;
        const QString paper = dir.filePath(QStringLiteral("big"));
        for (int i = 0; i < 8; ++i)
            writeFile(paper + QStringLiteral("/%1.txt").arg(i), textBytes(2'000'000, 200 + i));
        const QString archive = dir.filePath(QStringLiteral("big.exe"));
        bool finishedAfterwards = false;
        {
            PaperPacker packer;
            connect(&packer, &PaperPacker::finished, this, [&] { finishedAfterwards = true; });
            QSignalSpy progress(&packer, &PaperPacker::progress);
            QVERIFY(packer.start(paper, archive));
            QVERIFY(progress.wait(60000));
            QVERIFY(packer.running());
        }
        QVERIFY(!QFileInfo::exists(partialName(archive)));
        QVERIFY(!QFileInfo::exists(archive));
        QTest::qWait(50);
        QVERIFY(!finishedAfterwards);
    }

    // All three failures give 53. The first two rows aim at stage/a.exe, which already holds an
    // earlier archive, so they also show that a failed pack removes it.
    void failuresLeaveNoArchive_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("archive");
        QTest::addColumn<int>("number");
        QTest::newRow("missing source") << "nope"
                                        << "stage/a.exe" << 53;
        QTest::newRow("source is a file") << "stage/old.txt"
                                          << "stage/a.exe" << 53;
        QTest::newRow("missing archive folder") << "paper"
                                                << "gone/a.exe" << 53;
    }
    void failuresLeaveNoArchive() {
        QFETCH(QString, source);
        QFETCH(QString, archive);
        QFETCH(int, number);
        QTemporaryDir dir;
        makePaper(dir.filePath(QStringLiteral("paper")));
        writeFile(dir.filePath(QStringLiteral("stage/old.txt")), "x");
        writeFile(dir.filePath(QStringLiteral("stage/a.exe")), "an earlier archive");
        const QString target = dir.filePath(archive);

        PaperPacker packer;
        QSignalSpy finished(&packer, &PaperPacker::finished);
        // start still returns true; the failure arrives as finished(false, number, message).
        QVERIFY(packer.start(dir.filePath(source), target));
        QVERIFY(finished.wait(60000));
        QCOMPARE(finished.first().at(0).toBool(), false);
        QCOMPARE(finished.first().at(1).toInt(), number);
        QVERIFY(!finished.first().at(2).toString().isEmpty());
        QVERIFY(!QFileInfo::exists(target));
        QVERIFY(!QFileInfo::exists(partialName(target)));
    }

    // Names that are not UTF-8 keep their bytes: two that differ only in
    // invalid bytes stay two entries, a GBK name arrives as GBK.
    void namesKeptAsBytes() {
        QTemporaryDir dir;
        QTemporaryDir out;
        // The temporary folders cannot remove names that are not UTF-8.
        const auto removeAll = qScopeGuard([&] {
            removeDeepTree(dir.path());
            removeDeepTree(out.path());
        });
        const QString paper = makePaper(dir.path());
        // (unzip drops 0xFF from names on its own, so 0xFE and 0xFD.)
        const QList<QByteArray> names{QByteArray("a\xfe.txt"), QByteArray("a\xfd.txt"),
                                      QByteArray("\xbc\xc6\xbf\xc6.txt"), // 计科 in GBK
                                      QByteArray("学生.txt")};
        for (const QByteArray& name : names) {
            const QByteArray path = QFile::encodeName(paper) + "/data/" + name;
            // The raw byte path goes to POSIX open, because a QString path would have to decode
            // the invalid bytes. Each file holds its own name as content, so entries swapped
            // between names would show.
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            QVERIFY(fd >= 0);
            QCOMPARE(::write(fd, name.constData(), size_t(name.size())), ssize_t(name.size()));
            ::close(fd);
        }
        const QString archive = dir.filePath(QStringLiteral("out.exe"));
        writeSelfExtractingArchive(paper, archive);

        const QList<QByteArray> entries = zipEntryNames(archive);
        // A count of exactly one per name shows that names differing only in an invalid byte did
        // not merge into one entry.
        for (const QByteArray& name : names)
            QVERIFY2(entries.count(kId.toUtf8() + "/data/" + name) == 1, name.constData());

        const QString unzip = tool(QStringLiteral("unzip"));
        if (unzip.isEmpty())
            QSKIP("unzip is not installed");
        // Without -d, unzip extracts into its working folder; readRawPath then reads each file
        // back by its byte path.
        QCOMPARE(run(unzip, {QStringLiteral("-q"), archive}, out.path()).exitCode, 0);
        for (const QByteArray& name : names)
            QCOMPARE(lumora::test::readRawPath(QFile::encodeName(out.path()) + '/' + kId.toUtf8() +
                                               "/data/" + name),
                     name);
    }

    // A result file's copy cut off by a crash leaves a hidden temporary file:
    // it is neither copied nor packed, and removing the leftovers takes only
    // names of that making.
    void temporaryCopiesLeftOut() {
        QTemporaryDir dir;
        const QString paper = makePaper(dir.filePath(QStringLiteral("paper")));
        QStringList leftovers;
        for (const QString& folder :
             {paper + QStringLiteral("/data"), paper + QStringLiteral("/data/sub/deep")}) {
            // mkostemp fills the template's trailing X run in place, so name becomes the path of
            // the file it created.
            QByteArray name = QFile::encodeName(folder) + '/' + temporaryCopyTemplate("main.c");
            const int fd = ::mkostemp(name.data(), O_CLOEXEC);
            QVERIFY(fd >= 0);
            QCOMPARE(::write(fd, "half", 4), ssize_t(4));
            ::close(fd);
            leftovers << QFile::decodeName(name);
        }
        // Names a student may well use: kept and packed.
        const QStringList alike{
            QStringLiteral("data/.main.c.lumora-abc"), QStringLiteral("data/main.c.lumora-abc123"),
            QStringLiteral("data/.main.c.lumora-ab_123"), QStringLiteral("data/.bashrc.backup")};
        for (const QString& name : alike)
            writeFile(paper + u'/' + name, "mine");

        const QString copy = dir.filePath(QStringLiteral("copy/") + kId);
        // Both the copy and the archive are made with leftovers present, and neither may carry
        // them, while every alike name must be carried.
        copyFolder(paper, copy);
        const QString archive = dir.filePath(QStringLiteral("out.exe"));
        writeSelfExtractingArchive(paper, archive);
        const QList<QByteArray> entries = zipEntryNames(archive);
        for (const QString& leftover : leftovers) {
            const QString inner = QDir(paper).relativeFilePath(leftover);
            QVERIFY2(isTemporaryCopy(QFile::encodeName(QFileInfo(leftover).fileName())),
                     qPrintable(leftover));
            QVERIFY2(!QFile::exists(copy + u'/' + inner), qPrintable(inner));
            QVERIFY2(!entries.contains(QFile::encodeName(kId + u'/' + inner)), qPrintable(inner));
        }
        for (const QString& name : alike) {
            QVERIFY2(QFile::exists(copy + u'/' + name), qPrintable(name));
            QVERIFY2(entries.contains(QFile::encodeName(kId + u'/' + name)), qPrintable(name));
        }

        // The removed paths are compared as sorted lists against those created. The alike names
        // and main.c itself must survive.
        QStringList removed = removeTemporaryCopies(paper);
        removed.sort();
        leftovers.sort();
        QCOMPARE(removed, leftovers);
        for (const QString& leftover : leftovers)
            QVERIFY(!QFile::exists(leftover));
        for (const QString& name : alike)
            QVERIFY(QFile::exists(paper + u'/' + name));
        QVERIFY(QFile::exists(paper + QStringLiteral("/data/sub/deep/main.c")));
    }

    // A full disk while copying is reported as a full disk (61), and no
    // half-written file is left behind.
    void copyFolderDiskFull() {
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("src"));
        writeFile(source + QStringLiteral("/small.txt"), "x");
        writeFile(source + QStringLiteral("/big.bin"), randomBytes(3 << 20, 5));
        const QString disk = dir.filePath(QStringLiteral("disk"));
        // The 1 MiB disk cannot hold the 3 MiB big.bin, so copyFolder must fail with 61 and leave
        // no partial big.bin. requireFreeSpace then fails for 2 MiB and passes for 1000 bytes.
        SmallDisk small(disk, 1 << 20);
        if (!small.mounted())
            QSKIP("cannot mount a small tmpfs here (needs root)");
        QCOMPARE(errorNumber([&] { copyFolder(source, disk + QStringLiteral("/to")); }), 61);
        QVERIFY(!QFileInfo::exists(disk + QStringLiteral("/to/big.bin")));
        QCOMPARE(errorNumber([&] { requireFreeSpace(disk, 2 << 20); }), 61);
        requireFreeSpace(disk, 1000);
    }

    // Entries the copy may not read are passed over and named when the
    // caller asks for that, and are failures otherwise.
    void copyFolderPassesOverUnreadable() {
        QTemporaryDir dir;
        const QString source = makePaper(dir.filePath(QStringLiteral("src")));
        const QString deep = makeTooDeepFile(source + QStringLiteral("/data"));
        QVERIFY(!deep.isEmpty());
        QStringList expected{QStringLiteral("data/") + deep};
        if (::geteuid() != 0) { // root reads everything
            writeFile(source + QStringLiteral("/data/secret.txt"), "x", QFile::Permissions());
            expected << QStringLiteral("data/secret.txt");
        }
        const QString destination = dir.filePath(QStringLiteral("stage"));
        QStringList unreadable;
        // With an unreadable list, the copy keeps going and fills the list. The same source copied
        // without one throws 52 below.
        copyFolder(source, destination, {}, &unreadable);
        // The too-deep chain is named where the path first gets too long.
        QCOMPARE(unreadable.size(), expected.size());
        QVERIFY2(unreadable.first().startsWith(expected.first()), qPrintable(unreadable.first()));
        QCOMPARE(readTestBytes(destination + QStringLiteral("/data/sub/deep/main.c")),
                 readTestBytes(source + QStringLiteral("/data/sub/deep/main.c")));
        // The destination is cleared before the strict copy, so the 52 comes from the source.
        removeDeepTree(destination);
        QCOMPARE(errorNumber([&] { copyFolder(source, destination); }), 52);
        removeDeepTree(destination);
        removeDeepTree(source);
    }

    // A file that is no zip, or is cut short, is not taken for an archive.
    void zipEntryNamesRefusesBrokenFiles() {
        QTemporaryDir dir;
        const QString paper = makePaper(dir.path());
        const QString archive = dir.filePath(QStringLiteral("out.exe"));
        writeSelfExtractingArchive(paper, archive);
        QVERIFY(zipEntryNames(archive).contains(kId.toUtf8() + "/ExamStuDB.db"));
        QFile f(archive);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray whole = f.readAll();
        const QString cut = dir.filePath(QStringLiteral("cut.exe"));
        // Both the half-length archive and a script with no zip after it are refused with 75.
        writeFile(cut, whole.left(whole.size() / 2));
        QCOMPARE(errorNumber([&] { zipEntryNames(cut); }), 75);
        const QString script = dir.filePath(QStringLiteral("script.exe"));
        writeFile(script, "#!/bin/sh\necho hello\n");
        QCOMPARE(errorNumber([&] { zipEntryNames(script); }), 75);
    }

    // Copies over a destination that already holds a read-only file with other bytes. ExamStuDB.db
    // and its journal are excluded, the journal named with a leading "./". The destination must
    // equal the source minus those two, permissions included, and a read-only folder must still
    // get its content. Modification times are checked on the empty file.
    void copyFolderKeepsTreeAndPermissions() {
        QTemporaryDir dir;
        const QString source = makePaper(dir.filePath(QStringLiteral("src")));
        writeFile(source + QStringLiteral("/ExamStuDB.db-journal"), "hot");
        writeFile(source + QStringLiteral("/锁定/内容.txt"), "inside a read-only folder");
        QVERIFY(QFile::setPermissions(source + QStringLiteral("/锁定"),
                                      kReadOnly | QFile::ExeOwner | QFile::ExeUser));
        const QString destination = dir.filePath(QStringLiteral("stage/") + kId);
        // Left by an earlier copy: read-only, other bytes.
        writeFile(destination + QStringLiteral("/说明.txt"), "旧的", kReadOnly);

        copyFolder(source, destination,
                   {QStringLiteral("ExamStuDB.db"), QStringLiteral("./ExamStuDB.db-journal")});

        Tree expected = snapshot(source);
        expected.remove(QStringLiteral("ExamStuDB.db"));
        expected.remove(QStringLiteral("ExamStuDB.db-journal"));
        QCOMPARE(snapshot(destination), expected);
        QVERIFY(QFileInfo(source + QStringLiteral("/data/空.txt")).lastModified() ==
                QFileInfo(destination + QStringLiteral("/data/空.txt")).lastModified());

        removeTree(dir.filePath(QStringLiteral("stage")));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("stage"))));
        removeTree(source);
        QVERIFY(!QFileInfo::exists(source));
        // removeTree is called on a path that no longer exists and must not fail.
        removeTree(source); // already gone: no error
    }

    // A missing source and a destination under a plain file both give 53.
    void copyFolderErrors() {
        QTemporaryDir dir;
        QCOMPARE(errorNumber([&] {
                     copyFolder(dir.filePath(QStringLiteral("missing")),
                                dir.filePath(QStringLiteral("to")));
                 }),
                 53);
        writeFile(dir.filePath(QStringLiteral("a/f.txt")), "x");
        writeFile(dir.filePath(QStringLiteral("file")), "x");
        QCOMPARE(errorNumber([&] {
                     copyFolder(dir.filePath(QStringLiteral("a")),
                                dir.filePath(QStringLiteral("file/to")));
                 }),
                 53);
    }

    // copyFileConsistent runs while a Database::Transaction is held on the source. The copy must
    // open with the key and hold the three rows and the non-ASCII value, unaffected by the row
    // inserted afterwards. The stale random journal beside the destination must be gone.
    void databaseCopyIsConsistent() {
        QTemporaryDir dir;
        const QByteArray key("k3y");
        auto db = Database::create(dir.filePath(QStringLiteral("ExamStuDB.db")), key);
        db->exec(QStringLiteral("CREATE TABLE 答案 (ID INTEGER, 回答 TEXT)"));
        db->exec(QStringLiteral("INSERT INTO 答案 VALUES (1,'A'),(2,'BC'),(3,'对')"));
        const QString copy = dir.filePath(QStringLiteral("stage/ExamStuDB.db"));
        // A journal beside the destination would roll the copy back when opened.
        writeFile(copy + QStringLiteral("-journal"), randomBytes(4096, 11));
        {
            Database::Transaction hold(*db);
            copyFileConsistent(db->path(), copy);
        }
        QVERIFY(!QFileInfo::exists(copy + QStringLiteral("-journal")));
        db->exec(QStringLiteral("INSERT INTO 答案 VALUES (4,'D')"));
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM 答案")).toInt(), 4);
        auto copied = Database::open(copy, key);
        QCOMPARE(copied->scalar(QStringLiteral("SELECT COUNT(*) FROM 答案")).toInt(), 3);
        QCOMPARE(copied->scalar(QStringLiteral("SELECT 回答 FROM 答案 WHERE ID = 3")).toString(),
                 QStringLiteral("对"));
    }
};

// Runs the tests under a QCoreApplication with no GUI.
QTEST_GUILESS_MAIN(TestPaperPacker)
#include "tst_paper_packer.moc"
