// One exam from login to submission on the client as main() assembles it,
// on a paper the paper builder made, against the test exam server.
#include "app/client.h"
#include "app/login_window.h"
#include "session/exam_clock.h"
#include "session/login_flow.h"
#include "shell/answer_stop_window.h"
#include "shell/main_window.h"
#include "support/checks.h"
#include "support/ftp_server_fixture.h"
#include "support/paper_fixture.h"
#include "support/session_fixture.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace lumora;
using namespace lumora::test;

namespace {

// Ten minutes; the warning comes with an upload ("JiChu").
const QByteArray Paper = R"({
  "ExamInfo": {"SeverIp": "127.0.0.1", "DanWei": "信息学院", "CourseName": "计算机基础",
               "CourseStyle": "JiChu", "XueQi": "2026春", "ChangCi": "1", "时长": 10,
               "结束否": "F", "累计时间": 0},
  "StuInfo": [{"学号": "2301001", "姓名": "张伟", "班名": "计科1", "教学班号": "A1"}],
  "单选题": [{"题干": "q1", "A": "a", "B": "b", "C": "c", "D": "d", "答案": "B"}],
  "任选题": [{"题干": "q2", "A": "a", "B": "b", "C": "c", "D": "d", "E": "e", "答案": "AC"}],
  "判断题": [{"题干": "q3"}],
  "填空题": [{"题干": "q4（ ）", "空个数": 1}],
  "设计操作题": [{"题干": "做一张海报", "素材文件夹名": "data/poster", "结果文件名": "poster.png"}],
  "files": {"data/poster/说明.txt": "素材"}
})";

const QString kSuccess = QStringLiteral("文件传输成功！");
const QString kTimeUp =
    QStringLiteral("考试时间已到，答题被停止，请点击‘交卷‘菜单进行交卷，经监考教师允许后离开考场");

} // namespace

class TestExamRun : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fromLoginToSubmission() {
        TestEnv env;
        SessionFixture fx;
        FtpServerFixture server{FtpServerFixture::Options{{QStringLiteral("A1")}, {}, true, false}};
        QString error;
        QVERIFY2(server.start(env, &error), qPrintable(error));
        const ExamLayout layout = buildPaper(env, Paper);
        auto manual = std::make_unique<ManualElapsedClock>();
        ManualElapsedClock& elapsed = *manual;
        fx.session().setElapsedClock(std::move(manual));

        // Start-up and login, as the student does them.
        const Client client(env.programFolder(), env.runtime());
        QVERIFY(!client.refused());
        LoginWindow& login = client.login();
        login.show();
        QTest::mouseClick(login.Command1, Qt::LeftButton);
        login.txtID->setText(QStringLiteral("2301001"));
        QTest::mouseClick(login.cmdIDok, Qt::LeftButton);
        QTest::mouseClick(login.cmdlog, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return !login.loginFlow().waiting(); }, 60000));
        QPointer<MainWindow> main =
            WindowRegistry::instance().find<MainWindow>(QStringLiteral("frmMain"));
        QVERIFY(main && main->isVisible());
        QVERIFY(QFile::exists(server.file(QStringLiteral("A1/2301001-") + fx.identity->host +
                                          QStringLiteral(".txt"))));
        // The paper is held as the client holds it.
        Database& db = fx.session().db();
        QCOMPARE(db.scalar(QStringLiteral("PRAGMA journal_mode")).toString(), "wal");
        QCOMPARE(db.scalar(QStringLiteral("PRAGMA locking_mode")).toString(), "exclusive");
        main->Timer1->stop(); // the test moves the answering time itself

        std::optional<SendResult> uploaded;
        connect(main, &MainWindow::uploadFinished,
                [&](UploadKind, const SendResult& r) { uploaded = r; });
        const auto uploadEnded = [&] {
            return QTest::qWaitFor([&] { return uploaded.has_value(); }, 60000);
        };

        // An answer of each objective type, stored at once.
        const auto answer = [&](QAction* menu, const QString& window, const char* option) {
            menu->trigger();
            QWidget* form = WindowRegistry::instance().find(window);
            QVERIFY(form && form->isVisible());
            child<QAbstractButton>(*form, option)->click();
        };
        answer(main->menuDXT, QStringLiteral("FormDXT"), "OpAnswer(2)");
        answer(main->menuDUOXT, QStringLiteral("FormDUOXT"), "ChkAnswer(1)");
        answer(main->menuPDT, QStringLiteral("FormPDT"), "OptTF(1)");
        main->menuTKT->trigger();
        child<QLineEdit>(*WindowRegistry::instance().find(QStringLiteral("FormTKT")), "Texttct(1)")
            ->setText(QStringLiteral("输出设备"));
        QCOMPARE(db.scalar(QStringLiteral("SELECT 回答 FROM 单选题")).toString(), "B");
        QCOMPARE(db.scalar(QStringLiteral("SELECT 回答 FROM 任选题")).toString(), "A");
        QCOMPARE(db.scalar(QStringLiteral("SELECT 回答 FROM 判断题")).toInt(), 1);
        QCOMPARE(db.scalar(QStringLiteral("SELECT 空1回答 FROM 填空题")).toString(), "输出设备");

        // The student's upload: one result, the box after it.
        main->menuSave->trigger();
        QVERIFY(uploadEnded());
        QVERIFY(uploaded->confirmed);
        QCOMPARE(fx.dialogs->lastText(), kSuccess);
        const QString onServer =
            server.file(QStringLiteral("A1/2301001-") + fx.identity->host + QStringLiteral(".exe"));
        QVERIFY(QFile::exists(onServer));

        // Five minutes left: the warning does not wait, its upload runs.
        uploaded.reset();
        fx.dialogs->boxes.clear();
        elapsed.advance(300 * 1000);
        main->clock().tick();
        QCOMPARE(fx.session().phase().phase(), ExamPhase::Phase::Warned);
        QVERIFY(fx.dialogs->lastText().contains(QStringLiteral("离考试结束时间还有5分钟")));
        QVERIFY(!fx.dialogs->boxes.last().waited);
        QVERIFY(uploadEnded());
        QVERIFY(uploaded->confirmed);

        // Time is up while the result file's dialog is open: the dialog is
        // dismissed and the file it was given never reaches the paper.
        main->menuSJCZ->trigger();
        QWidget* design = WindowRegistry::instance().find(QStringLiteral("FormSheJiCZ"));
        QVERIFY(design);
        const QString chosen = env.path() + QStringLiteral("/mine.png");
        QVERIFY(writeTestFile(chosen, "late"));
        fx.dialogs->queueFile(chosen);
        fx.dialogs->whileFileDialogOpen = [&] {
            elapsed.advance(301 * 1000);
            main->clock().tick();
        };
        child<QPushButton>(*design, "cmdFileSave")->click();
        QCOMPARE(fx.session().phase().phase(), ExamPhase::Phase::Stopped);
        QCOMPARE(fx.dialogs->dismissals, 1);
        QVERIFY(!QFile::exists(layout.dataPath() + QStringLiteral("poster.png")));
        QVERIFY(fx.dialogs->texts().contains(kTimeUp));
        QVERIFY(main->stopWindow().isVisible());
        QVERIFY(!main->mdiArea->isEnabled());
        QVERIFY(!main->menuDXT->isEnabled());

        // The invigilator extends the time: the menus and windows come back.
        main->unlockWindow().show();
        main->unlockWindow().Text2->setText(QStringLiteral("300"));
        QTest::mouseClick(main->unlockWindow().cmdOK, Qt::LeftButton);
        QCOMPARE(fx.session().phase().phase(), ExamPhase::Phase::Extended);
        QVERIFY(main->menuDXT->isEnabled());
        QVERIFY(main->mdiArea->isEnabled());
        QVERIFY(!main->stopWindow().isVisible());

        // The submission: marked as soon as the server has it, then the box
        // with the receipt, then the window closes.
        uploaded.reset();
        QString markedAtBox;
        fx.dialogs->onMessage = [&](const ScriptedDialogs::Box& box) {
            if (box.text.contains(QStringLiteral("回执码")))
                markedAtBox = db.scalar(QStringLiteral("SELECT 结束否 FROM ExamInfo")).toString();
        };
        main->menuJiaojuan->trigger();
        QVERIFY(uploadEnded());
        QVERIFY(uploaded->confirmed);
        QVERIFY(!uploaded->receipt.isEmpty());
        QCOMPARE(markedAtBox, QStringLiteral("T"));
        QTRY_VERIFY(!main || !main->isVisible());
        QCOMPARE(queryValue(layout, QStringLiteral("SELECT 结束否 FROM ExamInfo")).toString(),
                 QStringLiteral("T"));
        fx.dialogs->onMessage = {};
    }
};

QTEST_MAIN(TestExamRun)
#include "tst_exam_run.moc"
