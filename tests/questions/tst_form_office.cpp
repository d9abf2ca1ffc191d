#include "practical_support.h"
#include "questions/practical/office_form.h"
#include "support/ftp_server_fixture.h"

#include <QGroupBox>
#include <QLabel>
#include <QScrollBar>
#include <QTextEdit>

using namespace lumora;
using namespace lumora::test;

namespace {

const QString NoSampleCaption = QStringLiteral("本题没有样张供显示。");
const QString NoMaterial = QStringLiteral("没有素材文件，如有疑问请联系管理员。");
const QString MissingMaterial =
    QStringLiteral("试题素材文件不存在，请确认考试题正确下载或联系管理员。");
const QString NoApplication = QStringLiteral("请确保机器中操作相关的软件安装正确。");
const QString OpenedStatus =
    QStringLiteral("所有操作都一定保存在打开的素材文件中，关闭文件前请一定保存！");

// Five tasks, numbered: a sample named with blanks around it, no sample, a
// tall sample, a sample leading out of the data folder, a hidden material.
const QByteArray Tasks = R"({
  "OFFICE操作题": [
    {"题干": "t1", "素材名": " 通知.fodt ", "样例名": "  样张 1.png "},
    {"题干": "t2", "素材名": null, "样例名": null},
    {"题干": "t3", "素材名": "缺少.fodt", "样例名": "tall.png"},
    {"题干": "t4", "素材名": "../ExamStuDB.db", "样例名": "../data/tall.png"},
    {"题干": "t5", "素材名": ".隐藏.fods", "样例名": "missing.png"}
  ],
  "files": {
    "data/通知.fodt": "document",
    "data/.隐藏.fods": "sheet",
    "data/样张 1.png": {"image": [120, 80]},
    "data/tall.png": {"image": [60, 3000]}
  },
  "options": {"ids": "numbered", "checkFiles": false}
})";

struct Office {
    PracticalExam exam{Tasks};
    OfficeForm form;
    Office() { form.show(); }

    QGroupBox* frame2() { return form.findChild<QGroupBox*>(QStringLiteral("Frame2")); }
    QScrollBar* scroll() { return form.findChild<QScrollBar*>(QStringLiteral("VScroll1")); }
    QLabel* picture() { return form.findChild<QLabel*>(QStringLiteral("ImgYangzhang")); }
    QSize pictureSize() {
        const QPixmap p = picture()->pixmap();
        return p.isNull() ? QSize() : p.size();
    }
    void goTo(int k) { test::goTo(form, k); }
};

} // namespace

class TestFormOFFICE : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void loadShowsFirstTask() {
        Office o;
        QCOMPARE(position(o.form), QStringLiteral("OFFICE操作题 第1题（共5题）"));
        QCOMPARE(o.form.findChild<QTextEdit*>(QStringLiteral("RichTxtTigan"))->toPlainText(),
                 QStringLiteral("t1"));
        QCOMPARE(o.form.statusText(),
                 QStringLiteral("考生注意：在打开的素材文件中随时保存，否则机器重启或其他异常因素"
                                "会导致操作结果丢失影响成绩！"));
        // A name with blanks around it finds its file.
        QCOMPARE(o.pictureSize(), QSize(120, 80));
        QCOMPARE(o.frame2()->title(), QStringLiteral("样张"));
        QVERIFY(o.scroll()->isEnabled());
        QVERIFY(o.exam.dialogs().boxes.isEmpty());
    }

    // No sample names the frame so and disables the bar; the next task with
    // a sample calls it 样张 again. A name leading out of the data folder or
    // a missing file shows nothing.
    void samplesWhileMoving() {
        Office o;
        move(o.form, 2);
        QCOMPARE(o.frame2()->title(), NoSampleCaption);
        QVERIFY(!o.scroll()->isEnabled());
        QVERIFY(o.pictureSize().isEmpty());

        move(o.form, 2);
        QCOMPARE(o.frame2()->title(), QStringLiteral("样张"));
        QVERIFY(o.scroll()->isEnabled());
        QCOMPARE(o.pictureSize(), QSize(60, 3000));

        move(o.form, 2);
        QVERIFY(o.pictureSize().isEmpty());
        move(o.form, 2);
        QVERIFY(o.pictureSize().isEmpty());
        QCOMPARE(o.frame2()->title(), QStringLiteral("样张"));
        QVERIFY(o.exam.dialogs().boxes.isEmpty());
        // Nothing is stored by this window.
        QCOMPARE(o.exam.column(tables::OFFICE, QStringLiteral("ID")),
                 (QStringList{"1", "2", "3", "4", "5"}));
    }

    // The scroll range is the picture's height, beyond 16-bit numbers, and
    // its end brings the picture's bottom edge up to the bar's top.
    void scrollReachesBottom() {
        Office o;
        o.goTo(3);
        QScrollBar* bar = o.scroll();
        QLabel* picture = o.picture();
        QCOMPARE(bar->maximum() - bar->minimum(), 3000 * 15);
        QCOMPARE(bar->minimum(), bar->y() * 15);
        QCOMPARE(picture->y(), bar->y());

        bar->setValue(bar->maximum());
        QCOMPARE(picture->y() + picture->height(), bar->y());
        bar->setValue(bar->minimum() + 150);
        QCOMPARE(picture->y(), bar->y() - 10);

        // A short picture gives a short range.
        o.goTo(1);
        QCOMPARE(bar->maximum() - bar->minimum(), 80 * 15);
    }

    void openMaterial_data() {
        QTest::addColumn<int>("task");
        QTest::addColumn<bool>("desktopOpens");
        QTest::addColumn<QString>("opened");
        QTest::addColumn<QString>("shown");
        QTest::newRow("material") << 1 << true << "通知.fodt" << QString();
        QTest::newRow("no application") << 1 << false << "通知.fodt" << NoApplication;
        QTest::newRow("no material") << 2 << true << QString() << NoMaterial;
        QTest::newRow("missing") << 3 << true << QString() << MissingMaterial;
        QTest::newRow("outside data") << 4 << true << QString() << MissingMaterial;
        QTest::newRow("hidden") << 5 << true << ".隐藏.fods" << QString();
    }
    void openMaterial() {
        QFETCH(int, task);
        QFETCH(bool, desktopOpens);
        QFETCH(QString, opened);
        QFETCH(QString, shown);
        Office o;
        o.goTo(task);
        o.exam.fx.desktop->result = desktopOpens;
        click(o.form, QStringLiteral("cmdOpenfile"));
        QCOMPARE(o.form.statusText(), OpenedStatus);
        QCOMPARE(o.exam.fx.desktop->opened,
                 opened.isEmpty() ? QStringList() : QStringList{o.exam.layout.dataPath() + opened});
        QCOMPARE(o.exam.dialogs().texts(), shown.isEmpty() ? QStringList() : QStringList{shown});
    }
};

QTEST_MAIN(TestFormOFFICE)
#include "tst_form_office.moc"
