#include "platform/clock.h"
#include "platform/file_use.h"
#include "platform/run_time_error.h"
#include "platform/settings.h"
#include "session/exam_clock.h"
#include "shell/main_window.h"
#include "shell/paper_upload.h"
#include "support/checks.h"
#include "support/disk_faults.h"
#include "support/ftp_server_fixture.h"
#include "support/paper_fixture.h"
#include "support/session_fixture.h"
#include "transfer/paper_packer.h"
#include "transfer/upload_receipt.h"
#include "upload_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QProgressBar>
#include <QSet>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <optional>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace lumora;
using namespace lumora::test;

namespace {

const QString kId = QStringLiteral("2301001");
const QString kHost = QStringLiteral("lab-pc-07");
const QString kHeldMessage =
    QStringLiteral("操作文件打开时不允许上传，请先保存操作题文件并关闭它后再执行上传操作。");
const QString kWordMessage = QStringLiteral(
    "上传未成功! 因为存在打开的WORD文件，请确保没有打开状态的操作文件后再执行上传操作。");
const QString kExcelMessage = QStringLiteral(
    "上传未成功! 因为存在打开的EXCEL文件，请确保没有打开状态的操作文件后再执行上传操作。");
const QString kPptMessage = QStringLiteral(
    "上传未成功! 因为存在打开的PPT文件，请确保没有打开状态的操作文件后再执行上传操作。");
const QString kSuccess = QStringLiteral("文件传输成功！");
const QString kBusy = QStringLiteral("正在与服务器通讯，请稍候再执行本功能。");
const QString kFailed = QStringLiteral("上传失败！");

// The processes this one has started and not yet reaped, of every thread.
QSet<pid_t> childProcesses() {
    QSet<pid_t> pids;
    const QString tasks = QStringLiteral("/proc/self/task/");
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(tasks + task + QStringLiteral("/children"));
        if (children.open(QIODevice::ReadOnly))
            for (const QByteArray& pid : children.readAll().simplified().split(' '))
                if (!pid.isEmpty())
                    pids << pid_t(pid.toInt());
    }
    return pids;
}

// While it lives, every process started below this one, detached too,
// stays its descendant (a child once its parents end), so that a test can
// wait for whatever the code under test has started.
class Descendants {
public:
    Descendants() : before_(childProcesses()) { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }
    Descendants(const Descendants&) = delete;
    Descendants& operator=(const Descendants&) = delete;
    ~Descendants() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }
    // Waits until every process started since construction has ended.
    void waitForAll() const {
        for (const pid_t pid : childProcesses() - before_)
            ::waitpid(pid, nullptr, 0);
    }

private:
    const QSet<pid_t> before_;
};

// One question of each kind the upload looks at: programming and design
// questions name result files in data/ (the first with blanks to trim).
QByteArray paper(const QString& style) {
    return QStringLiteral(R"({
  "ExamInfo": {"SeverIp": "127.0.0.1", "CourseName": "计算机基础", "CourseStyle": "%1"},
  "StuInfo": [{"学号": "2301001", "姓名": "张伟", "班名": "计科1", "教学班号": "A1"}],
  "单选题": [{"题干": "1 + 1 = ?", "A": "1", "B": "2", "C": "3", "D": "4", "答案": "B"}],
  "程序设计题": [{"题干": "写一个程序", "要文件": true, "结果文件名": " hello.c "}],
  "设计操作题": [{"题干": "做一张海报", "素材文件夹名": "data/poster", "结果文件名": "poster.png"}],
  "files": {"data/poster/说明.txt": "素材", "data/empty folder": {"folder": true}}
})")
        .arg(style)
        .toUtf8();
}

// Every file and folder below `root` by relative path; folders have no bytes.
struct Entry {
    bool folder = false;
    QByteArray bytes;
    bool operator==(const Entry&) const = default;
};
QMap<QString, Entry> snapshot(const QString& root) {
    QMap<QString, Entry> tree;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        Entry e{info.isDir(), {}};
        if (!e.folder)
            e.bytes = readTestFile(info.filePath());
        tree.insert(QDir(root).relativeFilePath(info.filePath()), e);
    }
    return tree;
}

// The paper folder as an archive of it holds it: the receipt of an upload
// is written once the server has the archive, so the archive cannot hold it;
// the database's log is in the copy of the database, which is in
// rollback-journal mode, so its bytes differ (its rows are compared instead).
QMap<QString, Entry> paperSnapshot(const QString& root) {
    QMap<QString, Entry> tree = snapshot(root);
    tree.remove(QFileInfo(receiptLogPath(root)).fileName());
    tree.remove(QStringLiteral("ExamStuDB.db-wal"));
    if (tree.contains(QStringLiteral("ExamStuDB.db")))
        tree[QStringLiteral("ExamStuDB.db")].bytes.clear();
    return tree;
}

// Unpacks with unzip, or by running the archive's own stub with sh.
int unpack(const QString& how, const QString& archive, const QString& into) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    if (how == QLatin1String("unzip"))
        p.start(QStringLiteral("unzip"),
                {QStringLiteral("-q"), archive, QStringLiteral("-d"), into});
    else
        p.start(QStringLiteral("/bin/sh"), {archive, into});
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit)
        return -1;
    return p.exitCode();
}

// What unzip prints with `arguments`; nothing when it fails.
std::optional<QByteArray> unzipOutput(const QStringList& arguments) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral("unzip"), arguments);
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    return p.readAllStandardOutput();
}

// Another program holding a file open, as an editor would.
struct Holder {
    QProcess process;
    explicit Holder(const QString& path) {
        process.setStandardInputFile(path);
        process.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        process.waitForStarted();
    }
};

// One exam server for every case that only uploads to it, each case in a
// class folder of its own: starting a server per case was most of their time.
std::unique_ptr<FtpServerFixture> sharedServer;
int sharedClasses = 0;

// The main window of a logged-in student on a fresh paper, with the exam
// server running and a class folder for the student on it. Cases that name
// the server's options (to stop it, restart it, refuse) get one of their own.
struct UploadFixture {
    TestEnv env;
    std::unique_ptr<SmallDisk> disk; // unmounted before the sandbox goes
    SessionFixture fx;
    std::unique_ptr<FtpServerFixture> ownServer;
    FtpServerFixture& server;
    QString classFolder = QStringLiteral("A1");
    ExamLayout layout;
    std::unique_ptr<MainWindow> w;

    explicit UploadFixture(const QString& style = QStringLiteral("QiTa"),
                           const std::function<void(ExamLayout&)>& prepare = {},
                           std::optional<FtpServerFixture::Options> options = std::nullopt,
                           const std::function<void(UploadFixture&)>& beforePaper = {})
        : ownServer(options ? std::make_unique<FtpServerFixture>(*options) : nullptr),
          server(ownServer ? *ownServer : shared()) {
        if (beforePaper)
            beforePaper(*this);
        QString error;
        if (ownServer && !server.start(env, &error))
            qFatal("exam server (%s): %s", qPrintable(server.kindName()), qPrintable(error));
        if (!ownServer) {
            classFolder = QStringLiteral("A1-%1").arg(++sharedClasses);
            if (!server.addClassFolder(classFolder.toUtf8()))
                qFatal("cannot make class folder %s", qPrintable(classFolder));
            env.setSetting(QStringLiteral("server/ftp_port"), server.port());
        }
        layout = buildPaper(env, paper(style));
        // Mixed material: text, incompressible bytes, a nested folder.
        writeTestFile(layout.dataPath() + QStringLiteral("学生 答案.txt"),
                      QByteArray("int main() { return 0; }\n").repeated(2000));
        writeTestFile(layout.dataPath() + QStringLiteral("blob.bin"), randomBytes(300000, 7));
        writeTestFile(layout.dataPath() + QStringLiteral("hello.c"), "int main(){}\n");
        writeTestFile(layout.dataPath() + QStringLiteral("a/b/c/deep.txt"), "深");
        if (prepare)
            prepare(layout);

        ExamSession& s = fx.session();
        logInForUpload(s, layout, kId, classFolder, kHost);
        s.CourseStyle = style;
        s.singleChoiceCount = 1;
        s.programmingCount = 1;
        s.designCount = 1;
        w = std::make_unique<MainWindow>();
        QObject::connect(w.get(), &MainWindow::uploadFinished,
                         [this](UploadKind, const SendResult& r) { last = r; });
        // Ticks of the exam clock are not part of these uploads.
        w->Timer1->stop();
        w->show();
    }

    static FtpServerFixture& shared() {
        if (!sharedServer) {
            FtpServerFixture::Options options;
            sharedServer = std::make_unique<FtpServerFixture>(options);
            QString error;
            if (!sharedServer->start(&error))
                qFatal("exam server (%s): %s", qPrintable(sharedServer->kindName()),
                       qPrintable(error));
        }
        return *sharedServer;
    }

    static FtpServerFixture::Options defaultServer() {
        FtpServerFixture::Options options;
        options.classes = {QStringLiteral("A1")};
        return options;
    }

    ExamSession& session() const { return fx.session(); }
    QString staging() const { return session().ArchiveRoot + u'/' + kId; }
    QString archive() const { return staging() + u'/' + kId + QStringLiteral(".exe"); }
    QString onServer() const {
        return server.file(classFolder + u'/' + kId + u'-' + kHost + QStringLiteral(".exe"));
    }
    bool nothingSent() const { return QDir(server.root() + u'/' + classFolder).isEmpty(); }
    PaperUpload* upload() const { return w->findChild<PaperUpload*>(); }

    // The result of the last upload that ended, whoever started it.
    std::optional<SendResult> last;
    bool confirmed() const { return last && last->confirmed; }
    // Runs events until no upload runs: whatever was started has ended.
    void settle() {
        waitUntil([this] { return !upload()->running() && !w->uploadChannel->stillExecuting(); });
    }
    // An upload started as `kind` starts it, to its end.
    void send(UploadKind kind = UploadKind::Manual) {
        w->upload(kind);
        settle();
    }
};

// A student on a server of their own, whose exam clock the test moves by hand.
struct ClockedUpload {
    ManualElapsedClock* elapsed = nullptr;
    UploadFixture f{
        QStringLiteral("QiTa"), {}, UploadFixture::defaultServer(), [this](UploadFixture& fx) {
            auto manual = std::make_unique<ManualElapsedClock>();
            elapsed = manual.get();
            fx.session().setElapsedClock(std::move(manual));
        }};
    ClockedUpload() { f.session().ExamMinutes = QStringLiteral("60"); }
    // `seconds` pass, the clock's timer fires, and its upload (if any) ends.
    void tick(int seconds) {
        elapsed->advance(seconds * 1000);
        f.w->Timer1_Timer();
        f.settle();
    }
};

} // namespace

class TestUpload : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanupTestCase() { sharedServer.reset(); }

    // The archive on the server is the paper folder as it was: same tree,
    // same bytes, a database holding the answers given before the upload.
    void archiveHoldsThePaper_data() {
        QTest::addColumn<QString>("unpacker");
        QTest::newRow("unzip") << QStringLiteral("unzip");
        QTest::newRow("its own stub") << QStringLiteral("sh");
    }
    void archiveHoldsThePaper() {
        QFETCH(QString, unpacker);
        UploadFixture f;
        ExamSession& s = f.session();
        s.db().exec(QStringLiteral("UPDATE 单选题 SET 回答='B', 标记=1"));
        f.fx.clock->set(QDateTime(QDate(2026, 6, 1), QTime(10, 23, 45)));
        bool barShownWhileSending = false;
        connect(f.w->uploadChannel, &FtpChannel::stateChanged, this,
                [&] { barShownWhileSending |= !f.w->ProgressBar1->isHidden(); });

        f.w->menuSave->trigger();
        f.settle();

        QCOMPARE(f.fx.dialogs->texts(), QStringList{kSuccess});
        QVERIFY(f.confirmed());
        QCOMPARE(f.w->panelText(1), f.fx.clock->timeText() + QStringLiteral("上传过文件！"));
        QVERIFY(barShownWhileSending);
        QVERIFY(f.w->ProgressBar1->isHidden());

        const QByteArray sent = readTestFile(f.onServer());
        QVERIFY(!sent.isEmpty());
        QVERIFY(sent == readTestFile(f.archive()));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(f.staging()).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0700));

        QTemporaryDir out;
        QCOMPARE(unpack(unpacker, f.onServer(), out.path()), 0);
        const QString unpacked = out.path() + u'/' + kId;
        const QMap<QString, Entry> expected = paperSnapshot(f.layout.dbfPath());
        const QMap<QString, Entry> got = paperSnapshot(unpacked);
        QCOMPARE(got.keys(), expected.keys());
        for (auto it = expected.begin(); it != expected.end(); ++it)
            QVERIFY2(got.value(it.key()) == it.value(), qPrintable(it.key()));

        const auto copy = openPaperFile(unpacked + QStringLiteral("/ExamStuDB.db"));
        QCOMPARE(copy->scalar(QStringLiteral("PRAGMA integrity_check")).toString(), "ok");
        QCOMPARE(copy->scalar(QStringLiteral("SELECT 回答 || 标记 FROM 单选题")).toString(), "B1");
    }

    // The copy holds every commit of the client's connection, also those
    // still only in its write-ahead log, and is one file in rollback-journal
    // mode that opens without the log.
    void databaseCopiedWithTheLog() {
        UploadFixture f;
        Database& db = f.session().db();
        db.exec(QStringLiteral("CREATE TABLE pad (id INTEGER PRIMARY KEY, n INTEGER, b BLOB)"));
        db.exec(QStringLiteral("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k "
                               "WHERE i < 20) INSERT INTO pad (n, b) SELECT 0, zeroblob(8000) "
                               "FROM k"));
        const QByteArray fileBefore = readTestFile(f.layout.databaseFile());
        db.exec(QStringLiteral("UPDATE pad SET n = 1, b = randomblob(8000)"));
        // The update is committed into the log only: a copy of the file
        // alone would not hold it.
        QCOMPARE(readTestFile(f.layout.databaseFile()), fileBefore);
        QVERIFY(QFileInfo(f.layout.databaseFile() + QStringLiteral("-wal")).size() > 0);

        f.send();

        QCOMPARE(f.fx.dialogs->texts(), QStringList{kSuccess});
        QTemporaryDir out;
        QCOMPARE(unpack(QStringLiteral("unzip"), f.onServer(), out.path()), 0);
        const QString copyFile = out.path() + u'/' + kId + QStringLiteral("/ExamStuDB.db");
        QVERIFY(!QFile::exists(copyFile + QStringLiteral("-wal")));
        // Opened read-only, the connection keeps the journal mode the file says.
        QVERIFY(QFile::setPermissions(copyFile, QFile::ReadOwner));
        const auto copy = openPaperFile(copyFile);
        QCOMPARE(copy->scalar(QStringLiteral("PRAGMA journal_mode")).toString(), "delete");
        QCOMPARE(copy->scalar(QStringLiteral("PRAGMA integrity_check")).toString(), "ok");
        QCOMPARE(
            copy->scalar(QStringLiteral("SELECT group_concat(DISTINCT n) FROM pad")).toString(),
            "1");
        // The client's connection goes on in its own mode after the copy.
        QCOMPARE(db.scalar(QStringLiteral("PRAGMA journal_mode")).toString(), "wal");
    }

    // Each upload rebuilds the staging folder: leftovers of an earlier one
    // and files the student has deleted since never reach the archive.
    void stagingRebuiltEveryTime() {
        UploadFixture f;
        QVERIFY(writeTestFile(f.staging() + u'/' + kId + QStringLiteral("/data/stale.txt"), "x"));
        QVERIFY(writeTestFile(f.staging() + QStringLiteral("/leftover.bin"), "x"));
        QVERIFY(writeTestFile(f.archive() + QStringLiteral(".part"), "half"));
        for (int round = 0; round < 2; ++round) {
            if (round == 1) {
                // The student deletes one file and writes another.
                QVERIFY(QFile::remove(f.layout.dataPath() + QStringLiteral("blob.bin")));
                QVERIFY(writeTestFile(f.layout.dataPath() + QStringLiteral("new.txt"), "new"));
            }
            f.send();
            QTemporaryDir out;
            QCOMPARE(unpack(QStringLiteral("unzip"), f.onServer(), out.path()), 0);
            QCOMPARE(paperSnapshot(out.path() + u'/' + kId).keys(),
                     paperSnapshot(f.layout.dbfPath()).keys());
            QCOMPARE(QDir(f.staging()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                     (QStringList{kId, kId + QStringLiteral(".exe")}));
        }
        QCOMPARE(f.fx.dialogs->texts(), (QStringList{kSuccess, kSuccess}));
    }

    // "JiChu": open office documents in the paper folder refuse a manual
    // upload, one message per kind in a fixed order; a silent upload skips
    // the check.
    void officeDocumentsOpen_data() {
        QTest::addColumn<QStringList>("lockFiles");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("text document") << QStringList{QStringLiteral("data/.~lock.报告.odt#")}
                                       << false << QStringList{kWordMessage};
        QTest::newRow("all three kinds, found in another order")
            << QStringList{QStringLiteral("data/~$演示.pptx"), QStringLiteral(".~lock.成绩.xlsx#"),
                           QStringLiteral("data/a/~$论文.docx")}
            << false << QStringList{kWordMessage, kExcelMessage, kPptMessage};
        QTest::newRow("silent upload")
            << QStringList{QStringLiteral("data/.~lock.报告.odt#")} << true << QStringList();
        QTest::newRow("nothing open") << QStringList() << false << QStringList{kSuccess};
    }
    void officeDocumentsOpen() {
        QFETCH(QStringList, lockFiles);
        QFETCH(bool, silent);
        QFETCH(QStringList, messages);
        UploadFixture f(QStringLiteral("JiChu"));
        // Each lock file kept open, as the office program that wrote it does.
        std::vector<std::unique_ptr<Holder>> office;
        for (const QString& lock : lockFiles) {
            QVERIFY(writeTestFile(f.layout.dbfPath() + lock, "lock"));
            office.push_back(std::make_unique<Holder>(f.layout.dbfPath() + lock));
        }
        f.send(silent ? UploadKind::Automatic : UploadKind::Manual);

        QCOMPARE(f.fx.dialogs->texts(), messages);
        const bool refused = !messages.isEmpty() && messages.first() != kSuccess;
        for (const ScriptedDialogs::Box& box : f.fx.dialogs->boxes) {
            if (refused)
                QCOMPARE(box.icon, Dialogs::Icon::Warning);
        }
        QCOMPARE(f.nothingSent(), refused);
        QCOMPARE(QFileInfo::exists(f.staging()), !refused);
    }

    // Other styles: a programming or design result file held by another
    // program refuses the upload, also a silent one.
    void resultFileHeld_data() {
        QTest::addColumn<QString>("style");
        QTest::addColumn<QString>("held");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<bool>("refused");
        QTest::newRow("programming result") << "QiTa"
                                            << "hello.c" << false << true;
        QTest::newRow("design result, silent") << "QiTa"
                                               << "poster.png" << true << true;
        QTest::newRow("other file of the paper") << "QiTa"
                                                 << "学生 答案.txt" << false << false;
        QTest::newRow("JiChu looks at office documents") << "JiChu"
                                                         << "hello.c" << false << false;
    }
    void resultFileHeld() {
        QFETCH(QString, style);
        QFETCH(QString, held);
        QFETCH(bool, silent);
        QFETCH(bool, refused);
        UploadFixture f(style);
        const QString path = f.layout.dataPath() + held;
        if (!QFileInfo::exists(path))
            QVERIFY(writeTestFile(path, "result"));
        Holder holder(path);
        QVERIFY(holder.process.state() == QProcess::Running);
        f.send(silent ? UploadKind::Automatic : UploadKind::Manual);

        QCOMPARE(f.nothingSent(), refused);
        if (refused) {
            QCOMPARE(f.fx.dialogs->texts(), QStringList{kHeldMessage});
        } else {
            QCOMPARE(readTestFile(f.onServer()), readTestFile(f.archive()));
        }
    }

    // An office lock file left by a crash beside a result file does not stop
    // the silent uploads; one whose office program still has it open does.
    void officeLockFileBesideResult_data() {
        QTest::addColumn<bool>("live");
        QTest::newRow("left by a crash") << false;
        QTest::newRow("office program running") << true;
    }
    void officeLockFileBesideResult() {
        QFETCH(bool, live);
        if (!live && officeProgramRunning())
            QSKIP("an office program of this user runs: every lock file counts");
        UploadFixture f;
        const QString result = f.layout.dataPath() + QStringLiteral("hello.c");
        if (!QFileInfo::exists(result))
            QVERIFY(writeTestFile(result, "result"));
        const QString lock = f.layout.dataPath() + QStringLiteral(".~lock.hello.c#");
        QVERIFY(writeTestFile(lock, ",student,lab-pc-07,01.06.2026 08:30,file:///x;"));
        std::unique_ptr<Holder> office;
        if (live)
            office = std::make_unique<Holder>(lock);
        f.send(UploadKind::Automatic);
        QCOMPARE(f.nothingSent(), live);
        if (live)
            QCOMPARE(f.fx.dialogs->texts(), QStringList{kHeldMessage});
        else
            QCOMPARE(readTestFile(f.onServer()), readTestFile(f.archive()));
    }

    // No server address, or only blanks: the paper is packed, nothing is
    // sent and no success is claimed.
    void noServerAddress_data() {
        QTest::addColumn<QString>("ip");
        QTest::newRow("empty") << QString();
        QTest::newRow("blanks") << QStringLiteral("   ");
        QTest::newRow("tab") << QStringLiteral("\t");
    }
    void noServerAddress() {
        QFETCH(QString, ip);
        UploadFixture f;
        f.session().ServerIP = ip;
        f.send();
        QVERIFY(QFileInfo(f.archive()).size() > 0);
        QVERIFY(f.nothingSent());
        QVERIFY(f.fx.dialogs->boxes.isEmpty());
        QVERIFY(!f.confirmed());
        QVERIFY(f.last && f.last->cause.isEmpty());
    }

    // After a confirmed upload the server fails: the next upload shows the
    // failure and clears the flag, and no success is left over.
    void failedTransferAfterSuccess_data() {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("message");
        QTest::newRow("server stopped")
            << "stopped" << QStringLiteral("127.0.0.1 的服务器处于非工作状态，不能接收数据！");
        QTest::newRow("no class folder")
            << "class" << QStringLiteral("127.0.0.1 的服务器上不存在B2文件夹或无写入权限！");
        QTest::newRow("server hangs") << "hung"
                                      << QStringLiteral("超时！请检查连接的服务器地址127.0.0.1"
                                                        "是否正确！并检查网络是否通畅！");
    }
    void failedTransferAfterSuccess() {
        QFETCH(QString, failure);
        QFETCH(QString, message);
        UploadFixture f;
        SilentListener silent;
        f.send();
        QVERIFY(f.confirmed());

        if (failure == QLatin1String("stopped"))
            f.env.setSetting(QStringLiteral("server/ftp_port"), unusedLoopbackPort());
        if (failure == QLatin1String("class"))
            f.session().TeachClassNo = QStringLiteral("B2");
        if (failure == QLatin1String("hung")) {
            f.env.setSetting(QStringLiteral("server/ftp_port"), silent.port());
            f.env.setSetting(QStringLiteral("transfer/timeout_s"), 1);
        }
        f.send();

        QVERIFY(!f.confirmed());
        // The server's reply, when there is one, follows in its own words.
        const QString panel = f.w->panelText(1);
        QVERIFY2(failure == QLatin1String("class")
                     ? panel.startsWith(message + QStringLiteral("\n服务器答复：550 "))
                     : panel == message,
                 qPrintable(panel));
        // A manual upload that fails says why in a box, as a success would.
        QCOMPARE(f.fx.dialogs->texts(), (QStringList{kSuccess, kFailed + panel}));
        QCOMPARE(f.fx.dialogs->boxes.last().title, QStringLiteral("提示"));
        QVERIFY(f.w->ProgressBar1->isHidden());
    }

    // Closing the window while the paper is packed or sent is refused with
    // the channel's message; the upload runs on and the window closes after.
    void closingRefusedWhileUploading_data() {
        QTest::addColumn<bool>("whileSending");
        QTest::newRow("packing") << false;
        QTest::newRow("sending") << true;
    }
    void closingRefusedWhileUploading() {
        QFETCH(bool, whileSending);
        UploadFixture f;
        bool refused = false;
        const auto tryClose = [&] { refused = !f.w->close(); };
        if (whileSending)
            connect(f.w->uploadChannel, &FtpChannel::stateChanged, this, [&](TransferState state) {
                if (state == TransferState::Resolving)
                    QTimer::singleShot(0, f.w.get(), tryClose);
            });
        else
            QTimer::singleShot(0, f.w.get(), tryClose);
        f.send(UploadKind::Automatic);
        QVERIFY(refused);
        QCOMPARE(f.fx.dialogs->texts(),
                 QStringList{QStringLiteral("正在与服务器通讯，请稍候再执行本功能。")});
        QVERIFY(f.w->isVisible());
        QVERIFY(f.confirmed());
        QCOMPARE(readTestFile(f.onServer()), readTestFile(f.archive()));
        f.fx.dialogs->queue(Dialogs::Answer::Ok);
        QVERIFY(f.w->close());
    }

    // A second upload while one packs or sends is refused before it packs:
    // a manual one with the busy message, the clock's without a box. The
    // first goes on to its own end and its own confirmation.
    void secondUploadWhileBusy_data() {
        QTest::addColumn<int>("atState"); // 0: while packing
        QTest::addColumn<bool>("silent");
        QTest::newRow("click while packing") << 0 << false;
        QTest::newRow("click while sending") << 1 << false;
        QTest::newRow("clock while sending") << 1 << true;
    }
    void secondUploadWhileBusy() {
        QFETCH(int, atState);
        QFETCH(bool, silent);
        UploadFixture f;
        f.env.setSetting(QStringLiteral("transfer/max_bytes_per_s"), 4 << 20);
        QVERIFY(writePatternFile(f.layout.dataPath() + QStringLiteral("video.bin"), 1 << 20));
        bool second = false;
        bool stagingKept = false;
        const QString marker = f.staging() + QStringLiteral("/marker");
        const auto secondUpload = [&] {
            second = true;
            // Staging is complete once the send runs: a second packing would
            // delete this.
            if (atState > 0)
                writeTestFile(marker, "restaging would delete me");
            f.w->upload(silent ? UploadKind::Automatic : UploadKind::Manual);
            stagingKept = atState == 0 || QFileInfo::exists(marker);
            QFile::remove(marker);
        };
        if (atState == 0) {
            QTimer::singleShot(0, f.w.get(), [&] {
                QVERIFY(f.upload()->packing());
                secondUpload();
            });
        } else {
            connect(f.w->uploadChannel, &FtpChannel::stateChanged, this, [&](TransferState state) {
                if (int(state) == atState && !second)
                    QTimer::singleShot(0, f.w.get(), secondUpload);
            });
        }
        f.send();

        QVERIFY(second);
        QVERIFY(stagingKept);
        QCOMPARE(f.fx.dialogs->texts(),
                 silent ? QStringList{kSuccess} : (QStringList{kBusy, kSuccess}));
        QVERIFY(f.confirmed());
        QCOMPARE(readTestFile(f.onServer()), readTestFile(f.archive()));
    }

    // The server's last good paper survives a broken upload: the link drops
    // or the server dies in the middle of the second upload, and the first
    // archive is still whole on the server; the next upload replaces it.
    void brokenUploadKeepsLastGoodPaper_data() {
        QTest::addColumn<QString>("fault");
        QTest::newRow("server killed") << QStringLiteral("kill");
        QTest::newRow("link dropped") << QStringLiteral("drop");
    }
    void brokenUploadKeepsLastGoodPaper() {
        QFETCH(QString, fault);
        FtpServerFixture::Options options = UploadFixture::defaultServer();
        if (fault == QLatin1String("drop"))
            options.kind = FtpServerFixture::Kind::Pyftpdlib; // it injects the drop
        UploadFixture f(QStringLiteral("QiTa"), {}, options);
        f.send(UploadKind::Automatic);
        QVERIFY(f.confirmed());
        const QByteArray first = readTestFile(f.onServer());
        QVERIFY(!first.isEmpty());

        // More answers, then the broken upload.
        QVERIFY(writeTestFile(f.layout.dataPath() + QStringLiteral("video.bin"),
                              randomBytes(3 << 20, 9)));
        if (fault == QLatin1String("drop")) {
            f.server.setDropData(true);
            QVERIFY(f.server.restart());
        } else {
            // Slow enough that the server dies halfway.
            f.env.setSetting(QStringLiteral("transfer/max_bytes_per_s"), 2 << 20);
            connect(f.w->uploadChannel, &FtpChannel::stateChanged, this, [&](TransferState state) {
                if (state == TransferState::RequestSent)
                    f.server.kill();
            });
        }
        f.send(UploadKind::Automatic);
        QVERIFY(!f.confirmed());
        QVERIFY(readTestFile(f.onServer()) == first);
        QTemporaryDir out;
        QCOMPARE(unpack(QStringLiteral("unzip"), f.onServer(), out.path()), 0);

        disconnect(f.w->uploadChannel, &FtpChannel::stateChanged, this, nullptr);
        f.env.setSetting(QStringLiteral("transfer/max_bytes_per_s"), 0);
        QString error;
        f.server.setDropData(false);
        QVERIFY2(f.server.restart(&error), qPrintable(error));
        f.send();
        QVERIFY(f.confirmed());
        QVERIFY(readTestFile(f.onServer()) == readTestFile(f.archive()));
        QVERIFY(readTestFile(f.onServer()) != first);
    }

    // A failed automatic upload is tried again silently 15 s later, on the
    // exam clock's own time; meanwhile the panel keeps the last confirmed one.
    void failedAutomaticUploadCaughtUp() {
        ClockedUpload c;
        UploadFixture& f = c.f;
        int ended = 0;
        f.w->EndProgram = [&] { ++ended; };
        const auto tick = [&c](int seconds) { c.tick(seconds); };

        f.fx.clock->set(QDateTime(QDate(2026, 6, 1), QTime(10, 0, 0)));
        Q_EMIT f.w->clock().uploadDue();
        f.settle();
        QVERIFY(f.confirmed());
        const QString confirmed = f.w->panelText(1);
        QVERIFY2(confirmed.endsWith(QStringLiteral("上传过文件！")), qPrintable(confirmed));
        const QByteArray first = readTestFile(f.onServer());
        QVERIFY(!first.isEmpty());

        QVERIFY(writeTestFile(f.layout.dataPath() + QStringLiteral("later.txt"), "更多答案"));
        f.server.kill();
        f.fx.clock->set(QDateTime(QDate(2026, 6, 1), QTime(10, 5, 0)));
        Q_EMIT f.w->clock().uploadDue();
        f.settle();
        QVERIFY(!f.confirmed());
        QVERIFY(f.fx.dialogs->texts().isEmpty()); // silent
        QVERIFY2(f.w->panelText(1).endsWith(QStringLiteral("  ") + confirmed),
                 qPrintable(f.w->panelText(1)));

        QString error;
        QVERIFY2(f.server.restart(&error), qPrintable(error));
        tick(14);
        QVERIFY(readTestFile(f.onServer()) == first); // not yet
        tick(1);
        QVERIFY(f.confirmed());
        QVERIFY(f.fx.dialogs->texts().isEmpty());
        QVERIFY(readTestFile(f.onServer()) != first);
        QVERIFY(readTestFile(f.onServer()) == readTestFile(f.archive()));
        // Confirmed: no more tries (one now would fail).
        f.server.kill();
        tick(120);
        QVERIFY(f.confirmed());
        QCOMPARE(ended, 0);
    }

    // A manual upload that fails is caught up silently as an automatic one
    // is; the success that follows replaces the failure in the status line.
    void failedManualUploadCaughtUp() {
        ClockedUpload c;
        UploadFixture& f = c.f;
        f.server.kill();
        f.send();
        QVERIFY(!f.confirmed());
        QVERIFY(f.fx.dialogs->lastText().startsWith(kFailed));
        QVERIFY(f.w->panelText(1).contains(QStringLiteral("非工作状态")));

        QString error;
        QVERIFY2(f.server.restart(&error), qPrintable(error));
        f.fx.dialogs->boxes.clear();
        c.tick(15);
        QVERIFY(f.confirmed());
        QVERIFY(f.fx.dialogs->texts().isEmpty()); // the try is silent
        QVERIFY2(f.w->panelText(1).endsWith(QStringLiteral("上传过文件！")),
                 qPrintable(f.w->panelText(1)));
        QVERIFY(readTestFile(f.onServer()) == readTestFile(f.archive()));
    }

    // vsftpd with the shipped configuration takes upload after upload, each
    // renamed over the last; the notices' overwrites too.
    void vsftpdTakesUploadsInARow() {
        QString why;
        if (!FtpServerFixture::vsftpdUsable(&why))
            QSKIP(qPrintable(why));
        FtpServerFixture::Options options = UploadFixture::defaultServer();
        options.kind = FtpServerFixture::Kind::Vsftpd;
        UploadFixture f(QStringLiteral("QiTa"), {}, options);
        for (int round = 0; round < 3; ++round) {
            QVERIFY(writeTestFile(f.layout.dataPath() + QStringLiteral("round.txt"),
                                  QByteArray::number(round)));
            f.send();
            QVERIFY2(f.confirmed(), qPrintable(f.w->panelText(1)));
            QCOMPARE(readTestFile(f.onServer()), readTestFile(f.archive()));
        }
        QCOMPARE(f.fx.dialogs->texts(), (QStringList{kSuccess, kSuccess, kSuccess}));
        QCOMPARE(QDir(f.server.root() + u'/' + f.classFolder).entryList(QDir::Files),
                 QStringList{kId + u'-' + kHost + QStringLiteral(".exe")});
    }

    // A refusal shows the server's own words and a cause that fits it.
    void refusalShowsServersWords() {
        FtpServerFixture::Options options;
        options.readOnlyClasses = {QStringLiteral("A1")};
        if (FtpServerFixture::vsftpdUsable())
            options.kind = FtpServerFixture::Kind::Vsftpd; // its plain 553
        UploadFixture f(QStringLiteral("QiTa"), {}, options);
        f.send();
        QVERIFY(!f.confirmed());
        const QString panel = f.w->panelText(1);
        QVERIFY2(
            panel.startsWith(QStringLiteral("127.0.0.1 的服务器拒绝在A1文件夹中写入或改名文件")),
            qPrintable(panel));
        const QString words = f.server.kind() == FtpServerFixture::Kind::Vsftpd
                                  ? QStringLiteral("\n服务器答复：553 Could not create file.")
                                  : QStringLiteral("\n服务器答复：550 ");
        QVERIFY2(panel.contains(words), qPrintable(panel));
        QCOMPARE(f.fx.dialogs->texts(), QStringList{kFailed + panel});
    }

    // Class folders with Chinese names are found on a server whose names
    // are GBK (the default) or UTF-8, as the setting says.
    void chineseClassFolder_data() {
        QTest::addColumn<QString>("encoding"); // empty: the default
        QTest::newRow("GBK by default") << QString();
        QTest::newRow("UTF-8") << QStringLiteral("UTF-8");
    }
    void chineseClassFolder() {
        QFETCH(QString, encoding);
        FtpServerFixture::Options options = UploadFixture::defaultServer();
        if (encoding.isEmpty()) {
            // pyftpdlib reads names as UTF-8 only; vsftpd keeps bytes.
            QString why;
            if (!FtpServerFixture::vsftpdUsable(&why))
                QSKIP(qPrintable(why));
            options.kind = FtpServerFixture::Kind::Vsftpd;
        }
        UploadFixture f(QStringLiteral("QiTa"), {}, options);
        const QString teachClass = QStringLiteral("计科一班");
        QStringEncoder encode(encoding.isEmpty() ? "GBK" : "UTF-8");
        const QByteArray folder = encode(teachClass);
        QVERIFY(f.server.addClassFolder(folder));
        if (!encoding.isEmpty())
            f.env.setSetting(QStringLiteral("server/name_encoding"), encoding);
        f.session().TeachClassNo = teachClass;
        f.send();
        QVERIFY2(f.confirmed(), qPrintable(f.w->panelText(1)));
        const QByteArray onServer = QFile::encodeName(f.server.root()) + '/' + folder + '/' +
                                    kId.toUtf8() + '-' + kHost.toUtf8() + ".exe";
        const QByteArray sent = readRawPath(onServer);
        QVERIFY2(!sent.isEmpty(), onServer.constData());
        QVERIFY(sent == readTestFile(f.archive()));
    }

    // The disk of the answers fills up: the upload refuses before copying,
    // leaves no staging folder, and answers still store.
    void fullDiskLeavesNoStaging() {
        UploadFixture f(
            QStringLiteral("QiTa"),
            [](ExamLayout& layout) {
                QVERIFY(writePatternFile(layout.dataPath() + QStringLiteral("video.bin"), 5 << 20));
            },
            std::nullopt,
            [](UploadFixture& fixture) {
                fixture.disk = std::make_unique<SmallDisk>(fixture.env.programFolder(), 20 << 20);
                fixture.env.setSetting(QStringLiteral("paths/root"),
                                       fixture.env.programFolder() + QStringLiteral("/c"));
            });
        if (!f.disk->mounted())
            QSKIP("cannot mount a small tmpfs here (needs root)");
        QVERIFY(f.session().ArchiveRoot.startsWith(f.env.programFolder()));
        QVERIFY(writeTestFile(f.staging() + QStringLiteral("/old.bin"), "an earlier staging"));
        f.send();

        QCOMPARE(f.fx.dialogs->boxes.size(), 1);
        QVERIFY2(f.fx.dialogs->lastText().startsWith(QStringLiteral("磁盘已满")),
                 qPrintable(f.fx.dialogs->lastText()));
        QVERIFY(!QFileInfo::exists(f.staging()));
        QVERIFY(f.nothingSent());
        f.session().db().exec(QStringLiteral("UPDATE 单选题 SET 回答='C', 标记=1"));
        QCOMPARE(f.session().db().scalar(QStringLiteral("SELECT 回答 FROM 单选题")).toString(),
                 QStringLiteral("C"));
    }

    // A file the upload cannot read is skipped and named; the database and
    // everything readable arrive.
    void unreadableEntrySkipped() {
        QString deep;
        UploadFixture f(QStringLiteral("QiTa"),
                        [&](ExamLayout& layout) { deep = makeTooDeepFile(layout.dataPath()); });
        QVERIFY(!deep.isEmpty());
        f.send();
        removeDeepTree(f.layout.dataPath() + deep);
        removeDeepTree(f.staging());

        QCOMPARE(f.fx.dialogs->texts().size(), 2);
        QCOMPARE(f.fx.dialogs->texts().first(), kSuccess);
        QVERIFY2(f.fx.dialogs->lastText().contains(QStringLiteral("data/") + deep),
                 qPrintable(f.fx.dialogs->lastText()));
        QTemporaryDir out;
        QCOMPARE(unpack(QStringLiteral("unzip"), f.onServer(), out.path()), 0);
        const QString unpacked = out.path() + u'/' + kId;
        QVERIFY(QFileInfo(unpacked + QStringLiteral("/ExamStuDB.db")).size() > 0);
        QCOMPARE(readTestFile(unpacked + QStringLiteral("/data/hello.c")), "int main(){}\n");
    }

    // A folder of more entries than a plain zip can count is sent as zip64
    // and unpacks whole.
    void manyFilesSent() {
        constexpr int kFiles = 70000;
        // Slow: run when named (CTest runs it as tst_upload_many_files, beside
        // the other cases), not with the whole executable.
        if (!QCoreApplication::arguments().mid(1).contains(QLatin1String("manyFilesSent")))
            QSKIP("run by name: tst_upload manyFilesSent");
        UploadFixture f(QStringLiteral("QiTa"), [](ExamLayout& layout) {
            const QByteArray base = QFile::encodeName(layout.dataPath()) + "many";
            QVERIFY(::mkdir(base.constData(), 0755) == 0);
            for (int i = 0; i < kFiles; ++i) {
                const QByteArray name = base + '/' + QByteArray::number(i / 1000);
                if (i % 1000 == 0)
                    QVERIFY(::mkdir(name.constData(), 0755) == 0);
                const QByteArray file = name + '/' + QByteArray::number(i) + ".txt";
                const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
                QVERIFY(fd >= 0);
                const QByteArray text = QByteArray::number(i);
                QVERIFY(::write(fd, text.constData(), size_t(text.size())) == text.size());
                ::close(fd);
            }
        });
        f.send(UploadKind::Automatic);
        QVERIFY2(f.confirmed(), qPrintable(f.w->panelText(1)));
        QVERIFY(zipEntryNames(f.onServer()).size() > kFiles);
        // Checked by unzip without writing 70,000 files again: every entry
        // unpacked and its checksum tested, the names listed, one read back.
        QVERIFY(unzipOutput({QStringLiteral("-tq"), f.onServer()}));
        const QByteArray many = kId.toUtf8() + "/data/many/";
        const std::optional<QByteArray> listing =
            unzipOutput({QStringLiteral("-Z1"), f.onServer()});
        QVERIFY(listing);
        int count = 0;
        for (const QByteArray& name : listing->split('\n'))
            count += name.startsWith(many) && !name.endsWith('/');
        QCOMPARE(count, kFiles);
        QCOMPARE(unzipOutput({QStringLiteral("-p"), f.onServer(),
                              QString::fromUtf8(many + "69/69999.txt")}),
                 std::optional<QByteArray>("69999"));
    }

    // A rar.exe in the paper folder (the student can write it) is never
    // run: the built-in packer makes the archive, rar.exe is in it as a file.
    void paperArchiverNeverRun() {
        QTemporaryDir logDir;
        const QString log = logDir.filePath(QStringLiteral("ran"));
        UploadFixture f(QStringLiteral("QiTa"), [&](ExamLayout& layout) {
            const QByteArray script =
                "#!/bin/sh\ntouch '" + QFile::encodeName(log) + "'\nprintf 'not a zip' > \"$4\"\n";
            const QString rar = layout.archiver();
            QVERIFY(writeTestFile(rar, script));
            QVERIFY(QFile::setPermissions(rar, QFile::permissions(rar) | QFile::ExeOwner));
        });
        const Descendants started;
        f.send();
        // A rar.exe started would have written its log by its end.
        started.waitForAll();
        QVERIFY(!QFileInfo::exists(log));
        QCOMPARE(f.fx.dialogs->texts(), QStringList{kSuccess});
        QVERIFY(zipEntryNames(f.onServer()).contains(kId.toUtf8() + "/rar.exe"));
    }

    // A rar.exe of the paper folder is packed like any file, never run.
    void foreignArchiverIgnored() {
        UploadFixture f(QStringLiteral("QiTa"), [](ExamLayout& layout) {
            const QString rar = layout.archiver();
            QVERIFY(writeTestFile(rar, QByteArray("MZ\x90\0\3\0\0\0", 8) + randomBytes(4000, 3)));
            QVERIFY(QFile::setPermissions(rar, QFile::permissions(rar) | QFile::ExeOwner));
        });
        f.send();
        QCOMPARE(f.fx.dialogs->texts(), QStringList{kSuccess});
        QVERIFY(readTestFile(f.onServer()).startsWith("#!/bin/sh\n"));
        QTemporaryDir out;
        QCOMPARE(unpack(QStringLiteral("unzip"), f.onServer(), out.path()), 0);
        QCOMPARE(readTestFile(out.path() + u'/' + kId + QStringLiteral("/rar.exe")),
                 readTestFile(f.layout.archiver()));
    }

    // Packing fails: the packing message, nothing sent, no confirmation
    // left from before, and the panel no longer says that an upload runs.
    void packingFails_data() {
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("studentNo");
        QTest::addColumn<QString>("message"); // empty: the error's own description
        QTest::newRow("root folder refuses new folders") << "/sys" << kId << QString();
        QTest::newRow("number leaves the root folder")
            << QString() << QStringLiteral("../escaped")
            << QStringLiteral("错误的文件号!\n52 学号不能用作文件夹名：../escaped");
        QTest::newRow("empty number")
            << QString() << QString() << QStringLiteral("错误的文件号!\n52 学号不能用作文件夹名：");
    }
    void packingFails() {
        QFETCH(QString, root);
        QFETCH(QString, studentNo);
        QFETCH(QString, message);
        UploadFixture f;
        f.last = SendResult{.confirmed = true}; // an earlier upload's
        if (!root.isEmpty())
            f.session().ArchiveRoot = root;
        f.session().StudentNo = studentNo;
        QVERIFY(writeTestFile(f.env.root() + QStringLiteral("/keep.txt"), "keep"));
        const QMap<QString, Entry> before = snapshot(f.env.root());
        f.send();

        QCOMPARE(f.fx.dialogs->boxes.size(), 1);
        const ScriptedDialogs::Box& box = f.fx.dialogs->boxes.first();
        QCOMPARE(box.title, QStringLiteral("提示"));
        if (message.isEmpty())
            QVERIFY2(box.text.contains(root), qPrintable(box.text)); // names the folder
        else
            QCOMPARE(box.text, message);
        QCOMPARE(f.w->panelText(1), box.text);
        QVERIFY(f.nothingSent());
        QVERIFY(!f.confirmed());
        QVERIFY(f.w->ProgressBar1->isHidden());
        // Nothing was made or deleted in or beside the root folder.
        QCOMPARE(snapshot(f.env.root()).keys(), before.keys());
        QVERIFY(!QFileInfo::exists(f.env.path() + QStringLiteral("/escaped")));
    }

    // An address the channel cannot even try: reported as a failed
    // connection, naming the address.
    void unusableServerAddress() {
        UploadFixture f;
        f.session().ServerIP = QStringLiteral("no such host");
        f.send();
        QCOMPARE(f.fx.dialogs->boxes.size(), 1);
        QVERIFY2(f.fx.dialogs->lastText().endsWith(
                     QStringLiteral("\n 不能连接到no such host服务器,上传失败!")),
                 qPrintable(f.fx.dialogs->lastText()));
        QVERIFY(f.nothingSent());
        QVERIFY(!f.confirmed());
    }
};

QTEST_MAIN(TestUpload)
#include "tst_upload.moc"
