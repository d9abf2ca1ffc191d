#include "platform/application.h"
#include "practical_support.h"
#include "questions/practical/programming_form.h"
#include "support/ftp_server_fixture.h"
#include "windows/twips.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QtEndian>

using namespace lumora;
using namespace lumora::test;

namespace {

const QString Table = QStringLiteral("程序设计题");
const QString NoResultName =
    QStringLiteral("试卷错误，没有设置保存结果文件名参数，请联系监考老师。");
const QString DialogTitle = QStringLiteral("本题要求保存结果文件，请选择已写好的源代码文件");

// 1: source file and screenshot; 2: nothing asked for; 3: screenshot only;
// 4: a file without a name; 5: a name leading out of the data folder.
const QByteArray Tasks = R"({
  "程序设计题": [
    {"题干": "  p1  ", "要图片": true, "要文件": true, "结果文件名": " prog.c "},
    {"题干": "p2", "样例名": "sample.png"},
    {"题干": "p3", "要图片": true},
    {"题干": "p4", "要文件": true, "结果文件名": null},
    {"题干": "p5", "要文件": true, "结果文件名": "../evil.c"}
  ],
  "files": {"data/sample.png": {"image": [50, 40]}},
  "options": {"ids": "numbered", "checkFiles": false}
})";

// A picture whose every pixel differs from its neighbours.
QImage pattern() {
    QImage image(37, 23, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 7, y * 11, (x * y) % 256));
    return image;
}

struct Programming {
    PracticalExam exam{Tasks};
    ProgrammingForm form;
    QString sources; // files the student "wrote"

    Programming() {
        sources = exam.env.path() + QStringLiteral("/work/");
        QDir().mkpath(sources);
        form.show();
    }
    QPlainTextEdit* code() {
        return form.findChild<QPlainTextEdit*>(QStringLiteral("RichTxtDaima"));
    }
    QLabel* screenshot() { return form.findChild<QLabel*>(QStringLiteral("ImageEXE")); }
    QImage shownScreenshot() { return screenshot()->pixmap().toImage(); }
    QString source(const QString& name, const QByteArray& bytes) {
        writeTestFile(sources + name, bytes);
        return sources + name;
    }
    QString result(const QString& name) const { return exam.layout.dataPath() + name; }
    QByteArray storedScreenshot(int row) {
        return queryValue(exam.layout,
                          QStringLiteral("SELECT 结果图片 FROM 程序设计题 WHERE ID = ?"), {row})
            .toByteArray();
    }
    bool screenshotIsNull(int row) {
        return queryValue(exam.layout,
                          QStringLiteral("SELECT 结果图片 IS NULL FROM 程序设计题 WHERE ID = ?"),
                          {row})
            .toBool();
    }
    // Moving runs the full save; the file dialog is cancelled.
    void goTo(int k) { test::goTo(form, k); }
};

} // namespace

class TestFormChengXuSJ : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { QGuiApplication::clipboard()->clear(); }

    void showsTaskAndLayout() {
        Programming p;
        QCOMPARE(position(p.form), QStringLiteral("程序设计题 第1题（共5题）"));
        QCOMPARE(p.form.findChild<QTextEdit*>(QStringLiteral("RichTxtTigan"))->toPlainText(),
                 QStringLiteral("p1"));
        QVERIFY(!p.form.findChild<QLabel*>(QStringLiteral("Label4"))->isHidden());
        QVERIFY(!p.screenshot()->isHidden());
        QCOMPARE(p.code()->height(), twips(1935));

        move(p.form, 2);
        QVERIFY(p.form.findChild<QLabel*>(QStringLiteral("Label4"))->isHidden());
        QVERIFY(p.screenshot()->isHidden());
        QVERIFY(p.code()->height() > twips(1935));
        for (const char* name : {"cmdEXEpic", "cmdPicCL", "Label1"})
            QVERIFY2(p.form.findChild<QWidget*>(QLatin1String(name))->isHidden(), name);
        move(p.form, 2);
        for (const char* name : {"cmdEXEpic", "cmdPicCL", "Label1"})
            QVERIFY2(!p.form.findChild<QWidget*>(QLatin1String(name))->isHidden(), name);
        move(p.form, 1);
        const QPixmap sample = p.form.findChild<QLabel*>(QStringLiteral("ImgYangzhang"))->pixmap();
        QCOMPARE(sample.size(), QSize(50, 40));
    }

    // The code box ends inside its frame, with a screenshot below it or
    // without: cut off by the frame, its last lines and scroll bar end were
    // out of sight while the student typed.
    void codeBoxInsideFrame() {
        Programming p;
        const QWidget* frame = p.form.findChild<QWidget*>(QStringLiteral("Frame1"));
        for (int question : {1, 2}) {
            p.goTo(question);
            QVERIFY2(p.code()->geometry().bottom() < frame->height(), qPrintable(position(p.form)));
            QVERIFY(p.code()->height() >= twips(1935));
        }
    }

    // A window shrunk to a title bar (a sub window of the main window can be)
    // keeps its last layout: a code box a few pixels wide sent its scroll
    // bars into showing and hiding each other for ever and froze the client.
    void tinyWindowKeepsLayout() {
        Programming p;
        p.code()->setPlainText(QStringLiteral("int main(void) { return 0; }\n").repeated(3));
        const int width = p.code()->width();
        p.form.resize(112, 28);
        QCOMPARE(p.code()->width(), width);
        QCoreApplication::processEvents();
        p.form.resize(twips(12000), twips(11000));
        QCOMPARE(p.code()->width(), width);
    }

    // A question asking for the file asks on every navigation click, or
    // whether to replace the file once there is one; No or Cancel still
    // moves. The dialog offers the name's extension only and the file lands
    // under the question's name.
    void resultFileOnEveryMove() {
        Programming p;
        move(p.form, 2);
        QCOMPARE(position(p.form), QStringLiteral("程序设计题 第2题（共5题）"));
        QCOMPARE(p.exam.dialogs().fileRequests.size(), 1);
        QCOMPARE(p.exam.dialogs().fileRequests[0].title, DialogTitle);
        QCOMPARE(p.exam.dialogs().fileRequests[0].filter, QStringLiteral("源码文件*.c (*.c)"));
        QCOMPARE(p.exam.dialogs().fileRequests[0].folder, ExamSession::instance().DataPath);
        QVERIFY(!QFile::exists(p.result(QStringLiteral("prog.c"))));

        move(p.form, 1); // question 2 asks for nothing
        QCOMPARE(p.exam.dialogs().fileRequests.size(), 1);
        p.exam.dialogs().queueFile(p.source(QStringLiteral("main.txt"), "int main() {}\n"));
        click(p.form, QStringLiteral("cmdAnswer"));
        QCOMPARE(readTestFile(p.result(QStringLiteral("prog.c"))), QByteArray("int main() {}\n"));
        QCOMPARE(p.exam.dialogs().texts(), QStringList{Copied});

        p.exam.dialogs().queue(Dialogs::Answer::No);
        move(p.form, 2);
        QCOMPARE(position(p.form), QStringLiteral("程序设计题 第2题（共5题）"));
        const ScriptedDialogs::Box ask = p.exam.dialogs().boxes.last();
        QCOMPARE(ask.text, Overwrite);
        QCOMPARE(ask.title, QStringLiteral("结果文件已存在"));
        QCOMPARE(ask.buttons, Dialogs::Buttons::YesNo);
        QCOMPARE(ask.icon, Dialogs::Icon::Warning);
        QCOMPARE(p.exam.dialogs().fileRequests.size(), 2);

        move(p.form, 0);
        p.exam.dialogs().queue(Dialogs::Answer::Yes);
        p.exam.dialogs().queueFile(p.source(QStringLiteral("v2.c"), "int main() { return 2; }\n"));
        move(p.form, 2);
        QCOMPARE(readTestFile(p.result(QStringLiteral("prog.c"))),
                 QByteArray("int main() { return 2; }\n"));
        QCOMPARE(p.exam.dialogs().lastText(), Copied);
        // Nothing but the result is left in the data folder.
        QCOMPARE(QDir(p.exam.layout.dataPath())
                     .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList{"prog.c", "sample.png"}));
    }

    // A copy that fails says why and keeps the earlier result.
    void failedCopyKeepsEarlierResult() {
        Programming p;
        writeTestFile(p.result(QStringLiteral("prog.c")), "earlier");
        p.exam.dialogs().queueFile(p.sources + QStringLiteral("gone.c"));
        click(p.form, QStringLiteral("cmdAnswer"));
        QVERIFY2(p.exam.dialogs().lastText().startsWith(QStringLiteral("53 文件未找到\n")),
                 qPrintable(p.exam.dialogs().lastText()));
        QCOMPARE(readTestFile(p.result(QStringLiteral("prog.c"))), QByteArray("earlier"));
        QCOMPARE(QDir(p.exam.layout.dataPath())
                     .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList{"prog.c", "sample.png"}));
    }

    void missingOrRefusedResultName_data() {
        QTest::addColumn<int>("task");
        QTest::newRow("Null") << 4;
        QTest::newRow("outside the data folder") << 5;
    }
    void missingOrRefusedResultName() {
        QFETCH(int, task);
        Programming p;
        p.goTo(task);
        p.exam.dialogs().boxes.clear();
        p.exam.dialogs().fileRequests.clear();
        p.exam.dialogs().queueFile(p.source(QStringLiteral("x.c"), "x"));
        click(p.form, QStringLiteral("cmdAnswer"));
        QCOMPARE(p.exam.dialogs().texts(), QStringList{NoResultName});
        QVERIFY(p.exam.dialogs().fileRequests.isEmpty());
        QVERIFY(!QFile::exists(p.exam.layout.dbfPath() + QStringLiteral("evil.c")));
    }

    // The screenshot round trip: a valid bitmap file plus one 0 byte,
    // pixel-equal after moving away and back; cleared, one 0 byte; never
    // saved (Null), an empty box.
    void screenshots() {
        Programming p;
        p.goTo(3);
        QVERIFY(p.screenshotIsNull(3));
        QVERIFY(p.shownScreenshot().isNull());

        click(p.form, QStringLiteral("cmdEXEpic"));
        QCOMPARE(p.exam.dialogs().lastText(),
                 QStringLiteral("没有截图！请先运行你的程序，按alt + "
                                "printscreen抓取运行截图后在此处粘贴。"));

        QGuiApplication::clipboard()->setImage(pattern());
        click(p.form, QStringLiteral("cmdEXEpic"));
        click(p.form, QStringLiteral("cmdAnswer"));
        const QByteArray stored = p.storedScreenshot(3);
        QVERIFY(stored.size() > 54);
        QCOMPARE(stored.left(2), QByteArray("BM"));
        QCOMPARE(stored.back(), '\0');
        QCOMPARE(qFromLittleEndian<quint32>(stored.constData() + 2), quint32(stored.size() - 1));
        QImage file;
        QVERIFY(file.loadFromData(stored.chopped(1), "BMP"));
        QCOMPARE(file.convertToFormat(QImage::Format_RGB32), pattern());

        move(p.form, 0);
        QVERIFY(p.shownScreenshot().isNull());
        p.goTo(3);
        QCOMPARE(p.shownScreenshot().convertToFormat(QImage::Format_RGB32), pattern());

        p.exam.dialogs().queue(Dialogs::Answer::No);
        click(p.form, QStringLiteral("cmdPicCL"));
        QCOMPARE(p.exam.dialogs().boxes.last().title, QStringLiteral("清除截图"));
        QVERIFY(!p.shownScreenshot().isNull());
        click(p.form, QStringLiteral("cmdPicCL"));
        QVERIFY(p.shownScreenshot().isNull());
        click(p.form, QStringLiteral("cmdAnswer"));
        QCOMPARE(p.storedScreenshot(3), QByteArray(1, '\0'));
        move(p.form, 0);
        p.goTo(3);
        QVERIFY(p.shownScreenshot().isNull());
    }

    // Pasted code is appended after CR LF; clearing asks first.
    void pasteAndClearCode() {
        Programming p;
        p.goTo(2);
        QGuiApplication::clipboard()->setText(QStringLiteral("int a;"));
        click(p.form, QStringLiteral("cmdDaima"));
        QGuiApplication::clipboard()->setText(QStringLiteral("int b;\r\nint c;"));
        click(p.form, QStringLiteral("cmdDaima"));
        click(p.form, QStringLiteral("cmdAnswer"));
        QCOMPARE(p.exam.column(Table, QStringLiteral("回答")).at(1),
                 QStringLiteral("\r\nint a;\r\nint b;\r\nint c;"));

        p.exam.dialogs().queue(Dialogs::Answer::No);
        click(p.form, QStringLiteral("cmdDaimaCL"));
        const ScriptedDialogs::Box ask = p.exam.dialogs().boxes.last();
        QCOMPARE(ask.text, QStringLiteral("确定要清除文本框里已经粘贴的代码？"));
        QCOMPARE(ask.title, QStringLiteral("清除代码"));
        QVERIFY(!p.code()->toPlainText().isEmpty());
        click(p.form, QStringLiteral("cmdDaimaCL"));
        QVERIFY(p.code()->toPlainText().isEmpty());
    }

    // Ctrl+S in the code box runs the full save: code, screenshot, file.
    void ctrlSRunsFullSave() {
        Programming p;
        QGuiApplication::clipboard()->setText(QStringLiteral("puts(1);"));
        click(p.form, QStringLiteral("cmdDaima"));
        QGuiApplication::clipboard()->setImage(pattern());
        click(p.form, QStringLiteral("cmdEXEpic"));
        p.exam.dialogs().queueFile(p.source(QStringLiteral("a.c"), "a"));
        QTest::keyClick(p.code(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(p.exam.dialogs().fileRequests.isEmpty());
        QTest::keyClick(p.code(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(p.exam.dialogs().fileRequests.size(), 1);
        QCOMPARE(readTestFile(p.result(QStringLiteral("prog.c"))), QByteArray("a"));
        QCOMPARE(p.exam.column(Table, QStringLiteral("回答")).first(),
                 QStringLiteral("\r\nputs(1);"));
        QVERIFY(p.storedScreenshot(1).startsWith("BM"));
    }

    // A save the student ends early still stores the screenshot step's
    // values; code left pending by a save ended before any write reaches the
    // database when the window closes.
    void pendingCodeStored() {
        Programming p;
        p.code()->setPlainText(QStringLiteral("x = 1"));
        click(p.form, QStringLiteral("cmdAnswer")); // dialog cancelled
        QCOMPARE(p.exam.column(Table, QStringLiteral("回答")).first(), QStringLiteral("x = 1"));
        QCOMPARE(p.storedScreenshot(1), QByteArray(1, '\0'));

        p.goTo(4);
        p.code()->setPlainText(QStringLiteral("y = 2"));
        click(p.form, QStringLiteral("cmdAnswer"));
        QCOMPARE(p.exam.dialogs().lastText(), NoResultName);
        QCOMPARE(p.exam.column(Table, QStringLiteral("回答")).at(3), Null);
        QVERIFY(p.form.close());
        QCOMPARE(p.exam.column(Table, QStringLiteral("回答")).at(3), QStringLiteral("y = 2"));
    }
};

QTEST_MAIN(TestFormChengXuSJ)
#include "tst_form_chengxusj.moc"
