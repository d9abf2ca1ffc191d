#include "practical_support.h"
#include "questions/practical/design_form.h"
#include "support/ftp_server_fixture.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QScrollBar>

using namespace lumora;
using namespace lumora::test;

namespace {

// The paper of these tests (at the end of the file: moc loses its way in
// this raw string).
QByteArray tasks();

struct Design {
    PracticalExam exam{tasks()};
    DesignForm form;
    QString sources;

    Design() {
        sources = exam.env.path() + QStringLiteral("/work/");
        QDir().mkpath(sources);
        form.show();
    }
    QWidget* saveButton() { return form.findChild<QWidget*>(QStringLiteral("cmdFileSave")); }
    QWidget* label4() { return form.findChild<QWidget*>(QStringLiteral("Label4")); }
    QLabel* picture() { return form.findChild<QLabel*>(QStringLiteral("Image1")); }
    QString source(const QString& name, const QByteArray& bytes) {
        writeTestFile(sources + name, bytes);
        return sources + name;
    }
    void goTo(int k) { test::goTo(form, k); }
};

} // namespace

class TestFormSheJiCZ : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The save button and its label follow 结果文件名; the sample comes
    // from the material folder; moving stores nothing.
    void followsTheQuestion() {
        Design d;
        QCOMPARE(position(d.form), QStringLiteral("设计操作题 第1题（共4题）"));
        QVERIFY(!d.saveButton()->isHidden());
        QVERIFY(!d.label4()->isHidden());
        QCOMPARE(d.picture()->pixmap().size(), QSize(30, 700));
        auto* frame = d.form.findChild<QGroupBox*>(QStringLiteral("Frame2"));
        QCOMPARE(frame->title(), QStringLiteral("样张"));
        auto* bar = d.form.findChild<QScrollBar*>(QStringLiteral("VScroll1"));
        QCOMPARE(bar->maximum() - bar->minimum(), 700 * 15);
        QCOMPARE(d.form.materialFolder(),
                 d.exam.layout.dbfPath() + QStringLiteral("data/海报素材"));

        move(d.form, 2);
        QVERIFY(d.saveButton()->isHidden());
        QVERIFY(d.label4()->isHidden());
        QCOMPARE(frame->title(), QStringLiteral("本题没有样张供显示。"));
        QVERIFY(!bar->isEnabled());
        move(d.form, 2);
        QVERIFY(!d.saveButton()->isHidden());
        QVERIFY(!d.label4()->isHidden());
        // A folder leading out of the paper gives no sample.
        move(d.form, 2);
        QVERIFY(d.picture()->pixmap().isNull());
        QVERIFY(d.exam.dialogs().boxes.isEmpty());
        QVERIFY(d.exam.dialogs().fileRequests.isEmpty());
    }

    void openFolder_data() {
        QTest::addColumn<int>("task");
        QTest::addColumn<bool>("desktopOpens");
        QTest::addColumn<QString>("opened");
        QTest::addColumn<QString>("shown");
        QTest::newRow("first") << 1 << true << "data/海报素材" << QString();
        QTest::newRow("second") << 2 << true << "data/图标素材" << QString();
        QTest::newRow("desktop fails") << 2 << false << "data/图标素材"
                                       << QStringLiteral("不能打开素材文件夹，请联系监考老师。");
        QTest::newRow("missing") << 3 << true << QString()
                                 << QStringLiteral(
                                        "素材文件夹不存在，请确认考试题正确下载或联系管理员。");
        QTest::newRow("outside") << 4 << true << QString()
                                 << QStringLiteral(
                                        "素材文件夹不存在，请确认考试题正确下载或联系管理员。");
    }
    void openFolder() {
        QFETCH(int, task);
        QFETCH(bool, desktopOpens);
        QFETCH(QString, opened);
        QFETCH(QString, shown);
        Design d;
        d.goTo(task);
        d.exam.fx.desktop->result = desktopOpens;
        click(d.form, QStringLiteral("cmdSucaiOpen"));
        QCOMPARE(d.exam.fx.desktop->opened,
                 opened.isEmpty() ? QStringList() : QStringList{d.exam.layout.dbfPath() + opened});
        QCOMPARE(d.exam.dialogs().texts(), shown.isEmpty() ? QStringList() : QStringList{shown});
    }

    // The chosen file is stored under 结果文件名; a second save asks first,
    // and No keeps the first file.
    void resultFile() {
        Design d;
        d.exam.dialogs().queueFile(d.source(QStringLiteral("mine.png"), "first"));
        click(d.form, QStringLiteral("cmdFileSave"));
        const QString target = d.exam.layout.dataPath() + QStringLiteral("海报.png");
        QCOMPARE(readTestFile(target), QByteArray("first"));
        QCOMPARE(d.exam.dialogs().texts(), QStringList{Copied});
        QCOMPARE(d.exam.dialogs().fileRequests.size(), 1);
        QCOMPARE(d.exam.dialogs().fileRequests[0].title,
                 QStringLiteral("本题要求保存结果文件，请选择已制作好的文件"));
        QCOMPARE(d.exam.dialogs().fileRequests[0].filter, QStringLiteral("设计文件*.png (*.png)"));

        d.exam.dialogs().queue(Dialogs::Answer::No);
        d.exam.dialogs().queueFile(d.source(QStringLiteral("second.png"), "second"));
        click(d.form, QStringLiteral("cmdFileSave"));
        QCOMPARE(d.exam.dialogs().boxes.last().text, Overwrite);
        QCOMPARE(d.exam.dialogs().boxes.last().title, QStringLiteral("结果文件已存在"));
        QCOMPARE(d.exam.dialogs().fileRequests.size(), 1);
        QCOMPARE(readTestFile(target), QByteArray("first"));

        click(d.form, QStringLiteral("cmdFileSave"));
        QCOMPARE(readTestFile(target), QByteArray("second"));

        // Without a name (the button is hidden then) the save says so.
        move(d.form, 2);
        d.exam.dialogs().boxes.clear();
        qobject_cast<QAbstractButton*>(d.saveButton())->click();
        QCOMPARE(
            d.exam.dialogs().texts(),
            QStringList{QStringLiteral("试卷错误，没有设置保存结果文件名参数，请联系监考老师。")});
    }

    // A file dialog that outlives time-up stores nothing, whatever is chosen in it.
    void resultFileChosenAfterTimeUp() {
        Design d;
        d.exam.dialogs().queueFile(d.source(QStringLiteral("late.png"), "late"));
        d.exam.dialogs().whileFileDialogOpen = [&] { d.exam.session().phase().stop(); };
        click(d.form, QStringLiteral("cmdFileSave"));
        QCOMPARE(d.exam.dialogs().fileRequests.size(), 1);
        QVERIFY(!QFile::exists(d.exam.layout.dataPath() + QStringLiteral("海报.png")));
        QVERIFY(!d.exam.dialogs().texts().contains(Copied));
    }

    // A device chosen as the result file is refused, as a pipe is, with the
    // result file's own text; nothing reaches the paper.
    void resultFileNotARegularFile() {
        Design d;
        d.exam.dialogs().queueFile(QStringLiteral("/dev/null"));
        click(d.form, QStringLiteral("cmdFileSave"));
        QCOMPARE(
            d.exam.dialogs().texts(),
            QStringList{QStringLiteral("所选的不是普通文件，不能作为结果文件保存！请重新选择。\n"
                                       "75 路径/文件访问错误\n/dev/null")});
        QCOMPARE(d.exam.dialogs().boxes[0].title, QStringLiteral("提示"));
        QVERIFY(!QFileInfo::exists(d.exam.layout.dataPath() + QStringLiteral("海报.png")));
    }
};

QTEST_MAIN(TestFormSheJiCZ)
#include "tst_form_shejicz.moc"

namespace {

// 1: a result file and a sample in its material folder (a picture of the
// same name in data/ must not be taken); 2: no result file, no sample;
// 3: a material folder that is missing; 4: a folder leading out of the paper.
QByteArray tasks() {
    return R"({
  "设计操作题": [
    {"题干": "d1", "素材文件夹名": "data/海报素材", "样例名": " 样张.png ", "结果文件名": "海报.png"},
    {"题干": "d2", "素材文件夹名": "data/图标素材", "结果文件名": null},
    {"题干": "d3", "素材文件夹名": "data/没有", "结果文件名": "x.psd"},
    {"题干": "d4", "素材文件夹名": "../..", "样例名": "样张.png"}
  ],
  "files": {
    "data/海报素材/样张.png": {"image": [30, 700]},
    "data/海报素材/背景.png": {"image": [10, 10]},
    "data/图标素材": {"folder": true},
    "data/样张.png": {"image": [99, 99]}
  },
  "options": {"ids": "numbered", "checkFiles": false}
})";
}

} // namespace
