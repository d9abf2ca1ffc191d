#include "platform/application.h"
#include "platform/settings.h"
#include "practical_support.h"
#include "questions/practical/practical_forms.h"
#include "questions/practical/short_answer_form.h"
#include "shell/main_window.h"
#include "shell/upload_support.h"
#include "support/checks.h"
#include "support/ftp_server_fixture.h"
#include "windows/twips.h"
#include "windows/window_registry.h"

#include <QAction>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QProcess>
#include <QQueue>
#include <QTemporaryDir>
#include <QTextEdit>

using namespace lumora;
using namespace lumora::test;

namespace {

const QString Table = QStringLiteral("简答题");

// Short-answer questions q1..qn; numbered 1..n unless `fresh` (ID Null).
QByteArray shortAnswers(int n, bool fresh = false) {
    QJsonArray list;
    for (int i = 1; i <= n; ++i)
        list << QJsonObject{{QStringLiteral("题干"), QStringLiteral("q%1").arg(i)}};
    QJsonObject paper{{Table, list}};
    if (!fresh)
        paper.insert(QStringLiteral("options"),
                     QJsonObject{{QStringLiteral("ids"), QStringLiteral("numbered")}});
    return QJsonDocument(paper).toJson();
}

QPlainTextEdit* answerBox(QWidget& w) {
    return w.findChild<QPlainTextEdit*>(QStringLiteral("txtAnswer"));
}

QString stem(QWidget& w) {
    return w.findChild<QTextEdit*>(QStringLiteral("RichTxtTigan"))->toPlainText();
}

// Types at the end of the answer box as the student would, one key press a
// character (QTest's own typing knows Latin-1 only).
void type(QWidget& w, const QString& text) {
    QPlainTextEdit* box = answerBox(w);
    box->moveCursor(QTextCursor::End);
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Fractions for the shuffle that come out as the given numbers 0..999.
std::function<double()> drawIds(QList<int> ids) {
    auto queue = std::make_shared<QQueue<double>>();
    for (int v : ids)
        queue->enqueue((v + 0.5) / 1000.0);
    return [queue] { return queue->isEmpty() ? 0.0 : queue->dequeue(); };
}

// Unpacks a paper archive with unzip.
bool unzip(const QString& archive, const QString& into) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(QStringLiteral("unzip"), {QStringLiteral("-q"), archive, QStringLiteral("-d"), into});
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

class TestFormJianDa : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A fresh paper is laid down in the order of its random numbers and
    // numbered 1..N, in one go that keeps the table's schema; reopening the
    // window keeps the order and the answers.
    void freshPaperShuffledOnce() {
        PracticalExam exam(shortAnswers(3, true));
        const QVariant schema = queryValue(
            exam.layout, QStringLiteral("SELECT sql FROM sqlite_master WHERE name = ?"), {Table});
        ShortAnswerForm form;
        form.setRandomSource(drawIds({700, 100, 400}));
        form.show();

        QCOMPARE(exam.column(Table, QStringLiteral("题干")), (QStringList{"q2", "q3", "q1"}));
        QCOMPARE(exam.column(Table, QStringLiteral("ID")), (QStringList{"1", "2", "3"}));
        QCOMPARE(queryValue(exam.layout,
                            QStringLiteral("SELECT sql FROM sqlite_master WHERE name = ?"),
                            {Table}),
                 schema);
        QCOMPARE(position(form), QStringLiteral("简答题 第1题（共3题）"));
        QCOMPARE(stem(form), QStringLiteral("q2"));

        type(form, QStringLiteral("答案二"));
        move(form, 2);
        type(form, QStringLiteral("答案三"));
        form.close();

        // Numbers that would reorder the paper are never drawn again.
        form.setRandomSource(drawIds({0, 0, 999}));
        form.show();
        QCOMPARE(exam.column(Table, QStringLiteral("题干")), (QStringList{"q2", "q3", "q1"}));
        QCOMPARE(exam.column(Table, QStringLiteral("回答")),
                 (QStringList{"答案二", "答案三", Null}));
        QCOMPARE(answerBox(form)->toPlainText(), QStringLiteral("答案二"));
        move(form, 2);
        QCOMPARE(position(form), QStringLiteral("简答题 第2题（共3题）"));
        QCOMPARE(answerBox(form)->toPlainText(), QStringLiteral("答案三"));
    }

    // A first ID of 0 also marks a fresh paper; rows beyond the paper's
    // count keep their random number. A first ID of 1 is left alone.
    void shuffleRuleByFirstId() {
        {
            PracticalExam exam(shortAnswers(3, true), false, [](Database& db) {
                db.exec(QStringLiteral("UPDATE 简答题 SET ID = 0"));
            });
            exam.session().shortAnswerCount = 2;
            ShortAnswerForm form;
            form.setRandomSource(drawIds({500, 20, 900}));
            form.show();
            QCOMPARE(exam.column(Table, QStringLiteral("题干")), (QStringList{"q2", "q1", "q3"}));
            QCOMPARE(exam.column(Table, QStringLiteral("ID")), (QStringList{"1", "2", "900"}));
            QCOMPARE(position(form), QStringLiteral("简答题 第1题（共2题）"));
        }
        {
            PracticalExam exam(shortAnswers(3), false, [](Database& db) {
                db.exec(QStringLiteral("UPDATE 简答题 SET ID = 7 WHERE ID = 3"));
            });
            ShortAnswerForm form;
            form.setRandomSource(drawIds({900, 500, 20}));
            form.show();
            QCOMPARE(exam.column(Table, QStringLiteral("题干")), (QStringList{"q1", "q2", "q3"}));
            QCOMPARE(exam.column(Table, QStringLiteral("ID")), (QStringList{"1", "2", "7"}));
        }
    }

    // "<" on the first and ">" on the last question stay where they are and
    // still save; a move between questions saves the one left.
    void movesSaveFirst() {
        PracticalExam exam(shortAnswers(3));
        ShortAnswerForm form;
        form.show();
        type(form, QStringLiteral("a1"));
        move(form, 1);
        QCOMPARE(position(form), QStringLiteral("简答题 第1题（共3题）"));
        QCOMPARE(exam.column(Table, QStringLiteral("回答")).first(), QStringLiteral("a1"));

        move(form, 2);
        QCOMPARE(stem(form), QStringLiteral("q2"));
        QCOMPARE(answerBox(form)->toPlainText(), QString());
        type(form, QStringLiteral("a2"));
        move(form, 3);
        QCOMPARE(exam.column(Table, QStringLiteral("回答")), (QStringList{"a1", "a2", Null}));
        type(form, QStringLiteral("a3"));
        move(form, 2);
        QCOMPARE(position(form), QStringLiteral("简答题 第3题（共3题）"));
        QCOMPARE(exam.column(Table, QStringLiteral("回答")).last(), QStringLiteral("a3"));

        move(form, 0);
        QCOMPARE(answerBox(form)->toPlainText(), QStringLiteral("a1"));
        QVERIFY(exam.dialogs().boxes.isEmpty());
    }

    // Ctrl+S with Ctrl alone saves; other modifiers do not.
    void ctrlS_data() {
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("saves");
        QTest::newRow("Ctrl") << int(Qt::ControlModifier) << true;
        QTest::newRow("Ctrl+Shift") << int(Qt::ControlModifier | Qt::ShiftModifier) << false;
        QTest::newRow("Ctrl+Alt") << int(Qt::ControlModifier | Qt::AltModifier) << false;
        QTest::newRow("S alone") << int(Qt::NoModifier) << false;
    }
    void ctrlS() {
        QFETCH(int, modifiers);
        QFETCH(bool, saves);
        PracticalExam exam(shortAnswers(1));
        ShortAnswerForm form;
        form.show();
        type(form, QStringLiteral("typed"));
        QTest::keyClick(answerBox(form), Qt::Key_S, Qt::KeyboardModifiers(modifiers));
        const QString stored = exam.column(Table, QStringLiteral("回答")).first();
        QCOMPARE(stored.startsWith(QStringLiteral("typed")), saves);
        QCOMPARE(stored == Null, !saves);
    }

    // 保存回答 and leaving the box save; the stored text keeps CR LF line
    // breaks and comes back as typed.
    void saveButtonAndFocusLoss() {
        PracticalExam exam(shortAnswers(2));
        ShortAnswerForm form;
        form.show();
        QApplication::setActiveWindow(&form);
        QVERIFY(QTest::qWaitForWindowActive(&form));
        answerBox(form)->setFocus();
        type(form, QStringLiteral("line 1"));
        QTest::keyClick(answerBox(form), Qt::Key_Return);
        type(form, QStringLiteral("line 2"));
        click(form, QStringLiteral("cmdAnswer"));
        QCOMPARE(exam.column(Table, QStringLiteral("回答")).first(),
                 QStringLiteral("line 1\r\nline 2"));

        answerBox(form)->setFocus();
        type(form, QStringLiteral(" more"));
        form.findChild<QLineEdit*>(QStringLiteral("txtTimu"))->setFocus();
        QCOMPARE(exam.column(Table, QStringLiteral("回答")).first(),
                 QStringLiteral("line 1\r\nline 2 more"));

        move(form, 2);
        move(form, 1);
        QCOMPARE(answerBox(form)->toPlainText(), QStringLiteral("line 1\nline 2 more"));
        QVERIFY(exam.dialogs().boxes.isEmpty());
    }

    void fontButtons() {
        PracticalExam exam(shortAnswers(1));
        ShortAnswerForm form;
        form.show();
        QPlainTextEdit* box = answerBox(form);
        const auto size = [box] { return box->font().pointSize(); };
        QFont f = box->font();
        f.setPointSize(5);
        box->setFont(f);
        QList<int> sizes;
        for (int i = 0; i < 3; ++i) {
            click(form, QStringLiteral("Command1"));
            sizes << size();
        }
        QCOMPARE(sizes, (QList<int>{3, 2, 2}));
        click(form, QStringLiteral("Command2"));
        QCOMPARE(size(), 4);
        QCOMPARE(smallerFontSize(9), 7);
        QCOMPARE(largerFontSize(40), 42);
    }

    // Typed text not yet saved reaches the database when the window closes
    // and when typing pauses.
    void pendingTextStored() {
        PracticalExam exam(shortAnswers(2));
        ShortAnswerForm form;
        form.show();
        type(form, QStringLiteral("closing"));
        QCOMPARE(exam.column(Table, QStringLiteral("回答")).first(), Null);
        form.close();
        QCOMPARE(exam.column(Table, QStringLiteral("回答")).first(), QStringLiteral("closing"));

        form.show();
        move(form, 2);
        type(form, QStringLiteral("pause"));
        QCOMPARE(exam.column(Table, QStringLiteral("回答")).last(), Null);
        QTRY_COMPARE_WITH_TIMEOUT(exam.column(Table, QStringLiteral("回答")).last(),
                                  QStringLiteral("pause"), 10000);
        QVERIFY(exam.dialogs().boxes.isEmpty());
        QVERIFY(form.storePending());
    }

    // A save that cannot be written says why; the text stays in the box,
    // the question stays on screen, and nothing looks saved.
    void failedSaveKeepsText() {
        PracticalExam exam(shortAnswers(2), true);
        ShortAnswerForm form;
        form.show();
        type(form, QStringLiteral("kept"));
        click(form, QStringLiteral("cmdAnswer"));
        QCOMPARE(exam.dialogs().boxes.size(), 1);
        QVERIFY2(exam.dialogs().lastText().startsWith(QStringLiteral("70 没有权限\n")),
                 qPrintable(exam.dialogs().lastText()));

        move(form, 2);
        QCOMPARE(exam.dialogs().boxes.size(), 2);
        QCOMPARE(position(form), QStringLiteral("简答题 第1题（共2题）"));
        QCOMPARE(answerBox(form)->toPlainText(), QStringLiteral("kept"));
        QVERIFY(!form.storePending());

        // Closing would lose the text: the window stays open.
        QVERIFY(!form.close());
        QVERIFY(form.isVisible());
        QCOMPARE(exam.column(Table, QStringLiteral("回答")), (QStringList{Null, Null}));
    }

    // A table without rows: moving says so, nothing can be typed.
    void emptyTable() {
        PracticalExam exam(shortAnswers(0));
        ShortAnswerForm form;
        form.show();
        move(form, 2);
        QCOMPARE(exam.dialogs().texts(), QStringList{QStringLiteral("没有操作题目。")});
        QVERIFY(answerBox(form)->isReadOnly());
        QVERIFY(form.close());
    }

    // The main window opens the short-answer window first and the office
    // window from its menu; closing the main window stores typed text.
    void mainWindowOpensAndStores() {
        PracticalExam exam(QByteArrayLiteral(R"({
            "简答题": [{"题干": "q1"}],
            "OFFICE操作题": [{"题干": "task"}],
            "options": {"ids": "numbered"}})"));
        registerPracticalForms();
        auto w = std::make_unique<MainWindow>();
        w->show();
        auto* active = w->mdiArea->activeSubWindow();
        QVERIFY(active);
        QCOMPARE(active->widget()->objectName(), QStringLiteral("FormJianDa"));
        QVERIFY(w->menuOFFICE->isVisible());
        w->menuOFFICE->trigger();
        QCOMPARE(w->mdiArea->activeSubWindow()->widget()->objectName(),
                 QStringLiteral("FormOFFICE"));

        auto* form = WindowRegistry::instance().find(QStringLiteral("FormJianDa"));
        type(*form, QStringLiteral("last words"));
        QVERIFY(w->close());
        QCOMPARE(exam.column(Table, QStringLiteral("回答")).first(), QStringLiteral("last words"));
    }

    // A window another one is maximised over keeps the size it was made
    // with behind it. Its sub window shrank to a bare title bar: the
    // programming window's code box became a few pixels wide.
    void windowBehindKeepsItsSize() {
        PracticalExam exam(QByteArrayLiteral(R"({
            "程序设计题": [{"题干": "p1", "要图片": true}],
            "设计操作题": [{"题干": "d", "素材文件夹名": "data/m", "结果文件名": "x.png"}],
            "files": {"data/m": {"folder": true}},
            "options": {"ids": "numbered", "checkFiles": false}})"));
        registerPracticalForms();
        auto w = std::make_unique<MainWindow>();
        w->show();
        struct Step {
            QAction* menu;
            QString front, behind;
            QSize made;
        };
        const Step steps[] = {
            {w->menuSJCZ, "FormSheJiCZ", "FormChengXuSJ", QSize(twips(12000), twips(11000))},
            {w->menuCXSJ, "FormChengXuSJ", "FormSheJiCZ", QSize(twips(10200), twips(8800))},
            {w->menuSJCZ, "FormSheJiCZ", "FormChengXuSJ", QSize(twips(12000), twips(11000))},
        };
        for (const Step& step : steps) {
            step.menu->trigger();
            QMdiSubWindow* active = w->mdiArea->activeSubWindow();
            QCOMPARE(active->widget()->objectName(), step.front);
            QVERIFY(active->isMaximized());
            QWidget* behind = WindowRegistry::instance().find(step.behind);
            QVERIFY(!behind->parentWidget()->isMinimized());
            // As made, as far as the work area has room for it.
            const QSize room =
                w->mdiArea->viewport()->size().shrunkBy(behind->parentWidget()->contentsMargins());
            QCOMPARE(behind->size(), step.made.boundedTo(room));
        }
        auto* programming = WindowRegistry::instance().find(QStringLiteral("FormChengXuSJ"));
        const auto* clear = programming->findChild<QWidget*>(QStringLiteral("cmdDaimaCL"));
        QVERIFY(programming->findChild<QPlainTextEdit*>(QStringLiteral("RichTxtDaima"))->width() >
                clear->geometry().right());
    }

    // Text typed just before an upload is in the archive on the server.
    void uploadHoldsTypedText() {
        PracticalExam exam(shortAnswers(1));
        FtpServerFixture server{FtpServerFixture::Options{{QStringLiteral("A1")}, {}, true, false}};
        QString error;
        QVERIFY2(server.start(exam.env, &error), qPrintable(error));
        logInForUpload(exam.session(), exam.layout, QStringLiteral("2301001"), QStringLiteral("A1"),
                       QStringLiteral("lab-pc-07"));
        registerPracticalForms();
        auto w = std::make_unique<MainWindow>();
        w->show();
        auto* form = WindowRegistry::instance().find(QStringLiteral("FormJianDa"));
        QVERIFY(form && form->isVisible());
        type(*form, QStringLiteral("just before"));

        w->menuSave->trigger();
        waitUntil([&] { return !w->findChild<PaperUpload*>()->running(); });
        QCOMPARE(exam.dialogs().texts(), QStringList{QStringLiteral("文件传输成功！")});
        QTemporaryDir out;
        QVERIFY(unzip(server.file(QStringLiteral("A1/2301001-lab-pc-07.exe")), out.path()));
        const auto copy = openPaperFile(out.path() + QStringLiteral("/2301001/ExamStuDB.db"));
        QCOMPARE(copy->scalar(QStringLiteral("SELECT 回答 FROM 简答题")).toString(),
                 QStringLiteral("just before"));
        exam.dialogs().queue(Dialogs::Answer::Ok);
        w->close();
    }
};

QTEST_MAIN(TestFormJianDa)
#include "tst_form_jianda.moc"
