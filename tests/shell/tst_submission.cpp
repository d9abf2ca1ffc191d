#include "exam_db/database.h"
#include "lumora-collect/collector.h"
#include "platform/settings.h"
#include "session/pending_answers.h"
#include "shell/answer_stop_window.h"
#include "shell/main_window.h"
#include "support/checks.h"
#include "support/ftp_server_fixture.h"
#include "support/paper_fixture.h"
#include "support/session_fixture.h"
#include "transfer/upload_receipt.h"
#include "upload_support.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace lumora;
using namespace lumora::test;

namespace {

const QString kId = QStringLiteral("2301001");
const QString kHost = QStringLiteral("lab-pc-07");
const QString kQuestion = QStringLiteral("你确定交卷么？");
const QString kNotSent = QStringLiteral("可能没有传输成功，请再尝试交卷或者联系监考老师解决");
const QString kSuccess = QStringLiteral("文件传输成功！");
constexpr int Idle = 24 * 3600 * 1000;

const QByteArray Paper = R"({
  "ExamInfo": {"SeverIp": "127.0.0.1", "CourseName": "计算机基础", "时长": 90, "累计时间": 600},
  "StuInfo": [{"学号": "2301001", "姓名": "张伟", "班名": "计科1", "教学班号": "A1"}],
  "单选题": [{"题干": "1 + 1 = ?", "A": "1", "B": "2", "C": "3", "D": "4", "答案": "B"}],
  "判断题": [{"题干": "地球是圆的", "答案": true}]
})";

const QString kStoreFailed = QStringLiteral("磁盘写保护!");

// A question window holding an answer it has not stored yet; with `failing`
// its store fails and says so, as the practical forms do.
class TypingWindow : public QLineEdit, public PendingAnswers {
public:
    bool failing = false;
    bool storePending() override {
        if (failing) {
            ExamSession::instance().dialogs().hint(kStoreFailed);
            return false;
        }
        ExamSession::instance().db().exec(QStringLiteral("UPDATE 单选题 SET 回答=?"), {text()});
        return true;
    }
};

// The main window of a logged-in student, with the exam server running.
struct SubmitFixture {
    TestEnv env;
    SessionFixture fx;
    FtpServerFixture server{FtpServerFixture::Options{{QStringLiteral("A1")}, {}, true, false}};
    ExamLayout layout;
    std::unique_ptr<MainWindow> w;
    QPointer<TypingWindow> question;
    ManualElapsedClock* elapsed = nullptr; // the time the clock counts

    SubmitFixture() {
        QString error;
        if (!server.start(env, &error))
            qFatal("exam server: %s", qPrintable(error));
        layout = buildPaper(env, Paper);
        ExamSession& s = fx.session();
        logInForUpload(s, layout, kId, QStringLiteral("A1"), kHost);
        s.ExamMinutes = QStringLiteral("90");
        s.singleChoiceCount = 1;
        auto manual = std::make_unique<ManualElapsedClock>();
        elapsed = manual.get();
        s.setElapsedClock(std::move(manual));
        WindowRegistry::instance().setFactory(QStringLiteral("FormDXT"), [this] {
            question = new TypingWindow();
            return static_cast<QWidget*>(question.data());
        });
        w = std::make_unique<MainWindow>();
        w->Timer1->start(Idle);
        w->show();
    }
    ~SubmitFixture() {
        w.reset();
        delete question;
    }
    // Triggers a menu item and runs events until the upload it started has ended.
    void run(QAction* item) {
        item->trigger();
        waitUntil([this] {
            return !w->findChild<PaperUpload*>()->running() && !w->uploadChannel->stillExecuting();
        });
    }
    QString submitted() const {
        return queryValue(layout, QStringLiteral("SELECT 结束否 FROM ExamInfo")).toString();
    }
    QString onServer() const {
        return server.file(QStringLiteral("A1/") + kId + u'-' + kHost + QStringLiteral(".exe"));
    }
    // A value of the database in the server's copy of the paper.
    QVariant archived(const QString& query) const {
        QTemporaryDir out;
        QProcess unzip;
        unzip.start(QStringLiteral("unzip"),
                    {QStringLiteral("-q"), onServer(), QStringLiteral("-d"), out.path()});
        if (!unzip.waitForFinished(60000) || unzip.exitCode() != 0)
            return QStringLiteral("<no archive>");
        return openPaperFile(out.path() + u'/' + kId + QStringLiteral("/ExamStuDB.db"))
            ->scalar(query);
    }
    // The success box of the submission: its fixed line, then the receipt
    // code of the archive the server holds, "1a2b-3c4d".
    QString submittedBox() const {
        QFile held(onServer());
        if (!held.open(QIODevice::ReadOnly))
            return QStringLiteral("<no archive>");
        const QByteArray hex =
            QCryptographicHash::hash(held.readAll(), QCryptographicHash::Sha256).toHex();
        return kSuccess + QStringLiteral("\n回执码：") + QString::fromLatin1(hex.left(4)) + u'-' +
               QString::fromLatin1(hex.mid(4, 4));
    }
    // The exam goes on as before: nothing frozen, written or started.
    void unchanged() const {
        QCOMPARE(submitted(), QStringLiteral("F"));
        QVERIFY(w->isVisible());
        QVERIFY(w->Timer1->isActive());
        QVERIFY(w->menuDXT->isEnabled());
        QVERIFY(w->mdiArea->isEnabled());
        QVERIFY(!w->NoExitPrompt);
        QVERIFY(!w->findChild<AnswerStopWindow*>() ||
                !w->findChild<AnswerStopWindow*>()->isVisible());
        QVERIFY(fx.launcher->hidden.isEmpty());
    }
};

} // namespace

class TestSubmission : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cancelDoesNothing() {
        SubmitFixture f;
        f.fx.dialogs->queue(Dialogs::Answer::Cancel);
        f.run(f.w->menuJiaojuan);
        QCOMPARE(f.fx.dialogs->texts(), QStringList{kQuestion});
        QCOMPARE(f.fx.dialogs->boxes.first().title, QStringLiteral("交卷"));
        QCOMPARE(f.fx.dialogs->boxes.first().buttons, Dialogs::Buttons::OkCancel);
        QVERIFY(!QFile::exists(f.onServer()));
        QVERIFY(!QDir(f.fx.session().ArchiveRoot + u'/' + kId).exists());
        f.unchanged();
    }

    void withoutServerNothingChanges() {
        SubmitFixture f;
        f.fx.session().ServerIP.clear();
        f.run(f.w->menuJiaojuan);
        QCOMPARE(f.fx.dialogs->texts(), (QStringList{kQuestion, kNotSent}));
        f.unchanged();
    }

    // The final archive reaches the server with the answer still being
    // typed; then the exam freezes and the window closes without asking.
    void submits() {
        SubmitFixture f;
        f.question->setText(QStringLiteral("C"));
        // Whatever happens while the receipt's box is up (a crash, a kill),
        // the paper is already marked submitted.
        QString markedWhenBoxShown;
        f.fx.dialogs->onMessage = [&](const ScriptedDialogs::Box& box) {
            if (box.text.contains(QStringLiteral("回执码")))
                markedWhenBoxShown = f.submitted();
        };
        f.run(f.w->menuJiaojuan);
        QCOMPARE(markedWhenBoxShown, QStringLiteral("T"));

        QCOMPARE(f.fx.dialogs->texts(), (QStringList{kQuestion, f.submittedBox()}));
        QCOMPARE(f.submitted(), QStringLiteral("T"));
        QCOMPARE(f.fx.launcher->hidden,
                 QStringList{f.env.programFolder() + QStringLiteral("/dbf/ushow.bat")});
        QVERIFY(!f.w->isVisible());
        QVERIFY(f.w->NoExitPrompt);
        QVERIFY(!f.w->Timer1->isActive());
        QVERIFY(!f.w->mdiArea->isEnabled());
        QVERIFY(!f.w->menuhelp->isEnabled());
        QVERIFY(!f.w->menuAbout->isEnabled());
        QVERIFY(f.w->menuSave->isEnabled());
        QVERIFY(!f.w->stopWindow().isVisible());

        QCOMPARE(f.archived(QStringLiteral("SELECT 回答 FROM 单选题")).toString(),
                 QStringLiteral("C"));
        // The server's last paper says it was handed in, as the paper does.
        QCOMPARE(f.archived(QStringLiteral("SELECT 结束否 FROM ExamInfo")).toString(),
                 QStringLiteral("T"));

        // The office's code for the paper is the one the student was shown.
        const QString code = f.submittedBox().section(QStringLiteral("回执码："), 1);
        QCOMPARE(code.size(), 9);
        const QString description = f.env.path() + QStringLiteral("/paper.json");
        QVERIFY(writeTestFile(description, Paper));
        collect::CollectOptions o;
        o.serverDir = f.server.root();
        o.description = description;
        o.outDir = f.env.path() + QStringLiteral("/collected");
        o.key = settings::databaseKey();
        const collect::CollectResult collected = collect::collectPapers(o);
        QVERIFY2(collected.problems.isEmpty(), qPrintable(collected.problems.join(u'\n')));
        QFile csv(o.outDir + QStringLiteral("/scores.csv"));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QStringList rows = QString::fromUtf8(csv.readAll()).split(QStringLiteral("\r\n"));
        QVERIFY(rows.value(0).endsWith(QStringLiteral(",receipt code")));
        QVERIFY2(rows.value(1).startsWith(kId + u','), qPrintable(rows.value(1)));
        QCOMPARE(rows.value(1).section(u',', -1), code);
        // The log on the workstation says the same, as the submission's.
        const std::optional<UploadReceipt> last =
            lastReceipt(f.env.programFolder() + QStringLiteral("/dbf"));
        QVERIFY(last && last->submission);
        QCOMPARE(last->code(), code);
    }

    // A receipt log the workstation cannot write: the student is told, and
    // the paper the server confirmed is handed in all the same.
    void unwritableReceiptStillSubmits() {
        SubmitFixture f;
        QVERIFY(QDir().mkpath(receiptLogPath(f.layout.dbfPath()))); // a folder in its place
        f.run(f.w->menuJiaojuan);
        const QStringList texts = f.fx.dialogs->texts();
        QCOMPARE(texts.mid(0, 2), (QStringList{kQuestion, f.submittedBox()}));
        QCOMPARE(texts.size(), 3);
        QVERIFY2(texts[2].startsWith(QStringLiteral("试卷已上传到服务器，但上传回执没有记下")),
                 qPrintable(texts[2]));
        // The cause line of every error: the number and its Chinese text first.
        QVERIFY2(texts[2].contains(QRegularExpression(QStringLiteral("\n\\d+ \\p{Han}"))),
                 qPrintable(texts[2]));
        QVERIFY2(texts[2].contains(receiptLogPath(f.layout.dbfPath())), qPrintable(texts[2]));
        QCOMPARE(f.submitted(), QStringLiteral("T"));
        QVERIFY(!f.w->isVisible());
    }

    // Text that cannot be stored stops the submission before anything is
    // sent: the freeze would lose it. Once it is stored, submission goes on.
    void failedStoreStopsSubmission() {
        SubmitFixture f;
        f.question->setText(QStringLiteral("C"));
        f.question->failing = true;
        f.run(f.w->menuJiaojuan);
        QCOMPARE(f.fx.dialogs->texts(), (QStringList{kQuestion, kStoreFailed, kNotSent}));
        QVERIFY(!QFile::exists(f.onServer()));
        QCOMPARE(f.question->text(), QStringLiteral("C"));
        f.unchanged();

        f.fx.dialogs->boxes.clear();
        f.question->failing = false;
        f.run(f.w->menuJiaojuan);
        QCOMPARE(f.fx.dialogs->texts(), (QStringList{kQuestion, f.submittedBox()}));
        QCOMPARE(f.archived(QStringLiteral("SELECT 回答 FROM 单选题")).toString(),
                 QStringLiteral("C"));
    }

    // A page of the paper's database overwritten in place on the workstation:
    // neither an upload nor the submission sends it, the server keeps its last
    // good copy byte for byte, the student is told to call the invigilator,
    // and the exam goes on.
    void damagedPaperNeverSent() {
        SubmitFixture f;
        f.run(f.w->menuSave);
        QCOMPARE(f.fx.dialogs->texts(), QStringList{kSuccess});
        const QByteArray good = readTestFile(f.onServer());
        QVERIFY(!good.isEmpty());
        f.fx.dialogs->boxes.clear();

        // The 判断题 table's page: nothing the exam does here reads it.
        Database& db = f.fx.session().db();
        const qint64 page = db.scalar(QStringLiteral("PRAGMA page_size")).toLongLong();
        const qint64 root =
            db.scalar(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = '判断题'"))
                .toLongLong();
        QVERIFY(page > 0 && root > 1);
        QFile file(f.layout.databaseFile());
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.size() >= root * page);
        QVERIFY(file.seek((root - 1) * page));
        QCOMPARE(file.write(QByteArray(int(page), '\x5a')), page);
        file.close();

        const auto refusedForDamage = [&f] {
            const QString text = f.fx.dialogs->lastText();
            QVERIFY2(text.startsWith(QStringLiteral("3049 试卷数据库已损坏")), qPrintable(text));
            QVERIFY2(text.contains(QStringLiteral("联系监考老师")), qPrintable(text));
            QVERIFY2(text.contains(QStringLiteral("损坏情况：")), qPrintable(text));
        };
        f.run(f.w->menuSave);
        QCOMPARE(f.fx.dialogs->boxes.size(), 1);
        refusedForDamage();
        QVERIFY(!f.w->panelText(1).endsWith(QStringLiteral("上传过文件！")));
        QVERIFY(readTestFile(f.onServer()) == good);
        QVERIFY(!QDir(f.fx.session().ArchiveRoot + u'/' + kId).exists());
        f.fx.dialogs->boxes.clear();

        f.run(f.w->menuJiaojuan);
        QCOMPARE(f.fx.dialogs->texts().value(0), kQuestion);
        QCOMPARE(f.fx.dialogs->lastText(), kNotSent);
        QCOMPARE(f.fx.dialogs->boxes.size(), 3);
        f.fx.dialogs->boxes.removeLast();
        refusedForDamage();
        QVERIFY(readTestFile(f.onServer()) == good);
        f.unchanged();
    }

    // An earlier upload reached the server, this one does not: no freeze.
    void earlierSuccessDoesNotCount() {
        SubmitFixture f;
        f.run(f.w->menuSave);
        QCOMPARE(f.fx.dialogs->texts(), QStringList{kSuccess});
        QVERIFY(f.w->panelText(1).endsWith(QStringLiteral("上传过文件！")));
        // An upload that is not the submission carries the paper as it is.
        QCOMPARE(f.archived(QStringLiteral("SELECT 结束否 FROM ExamInfo")).toString(),
                 QStringLiteral("F"));
        f.fx.dialogs->boxes.clear();

        f.env.setSetting(QStringLiteral("server/ftp_port"), unusedLoopbackPort());
        f.run(f.w->menuJiaojuan);
        QCOMPARE(f.fx.dialogs->texts().value(0), kQuestion);
        QCOMPARE(f.fx.dialogs->lastText(), kNotSent);
        QVERIFY(!f.fx.dialogs->texts().contains(kSuccess));
        f.unchanged();
    }

    // A batch file missing at the end: the paper stays handed in, and the
    // box says which file is missing.
    void missingBatchFileNamed() {
        SubmitFixture f;
        const QString batch = f.env.programFolder() + QStringLiteral("/dbf/ushow.bat");
        QVERIFY(QFile::remove(batch));
        f.run(f.w->menuJiaojuan);

        QCOMPARE(f.fx.dialogs->texts().value(1), f.submittedBox());
        const ScriptedDialogs::Box& box = f.fx.dialogs->boxes.last();
        QVERIFY2(box.text.startsWith(QStringLiteral("文件不存在!\n")), qPrintable(box.text));
        QVERIFY2(box.text.contains(batch), qPrintable(box.text));
        QCOMPARE(box.icon, Dialogs::Icon::Critical);
        QCOMPARE(f.submitted(), QStringLiteral("T"));
        QVERIFY(f.fx.launcher->hidden.isEmpty());
    }

    // Submitting after time-up: the answer stop goes with the main window.
    void submitsAfterTimeUp() {
        SubmitFixture f;
        f.fx.session().ExamMinutes = QStringLiteral("10");
        f.elapsed->advance(1000);
        f.w->Timer1_Timer();
        QVERIFY(f.w->stopWindow().isVisible());
        QVERIFY(f.w->menuJiaojuan->isEnabled());
        f.fx.dialogs->boxes.clear();
        f.run(f.w->menuJiaojuan);
        QCOMPARE(f.fx.dialogs->texts(), (QStringList{kQuestion, f.submittedBox()}));
        QCOMPARE(f.submitted(), QStringLiteral("T"));
        QVERIFY(!f.w->isVisible());
        QVERIFY(!f.w->stopWindow().isVisible());
    }
};

QTEST_MAIN(TestSubmission)
#include "tst_submission.moc"
