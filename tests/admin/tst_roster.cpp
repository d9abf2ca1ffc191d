/*
 * Drives the student roster window through its widgets, on a paper built from the JSON below, and
 * checks StuInfo after each action. RosterFixture builds that state afresh for each test. It opens
 * the paper's database into the session before the window exists and offers helpers to fill the
 * four entry boxes, click buttons, add class numbers and import a file picked through the queued
 * file dialog. Messages are read back from the dialogs fixture. Rows are compared as one joined
 * string from stuInfo, in rowid order. The tests cover input filtering, adding, searching and
 * paging, editing, clearing, choosing classes, importing from CSV in two encodings or SQLite,
 * error numbers for bad sources, and a login by an imported student.
 */
#include "admin/roster_window.h"
#include "app/login_window.h"
#include "app/windows.h"
#include "roster_files.h"
#include "session/login_flow.h"
#include "shell/main_window.h"
#include "support/checks.h"
#include "support/ftp_server_fixture.h"
#include "support/paper_fixture.h"
#include "support/session_fixture.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

using namespace lumora;
using namespace lumora::test;

namespace {

// Eight students chosen so searches can be told apart. 王 appears in three names at different
// places, two names hold a literal % or _ beside ones without, and class names appear with and
// without 计. Seven students are in class 10 and one in class 11.
const QByteArray Paper = QByteArrayLiteral(R"({
  "ExamInfo": {"SeverIp": "127.0.0.1", "DanWei": "信息学院", "CourseName": "计算机基础",
               "CourseStyle": "QiTa", "XueQi": "2025春", "ChangCi": "1", "时长": 90,
               "结束否": "F", "累计时间": 0},
  "StuInfo": [
    {"学号": "2301001", "姓名": "王芳", "班名": "计科1", "教学班号": "10"},
    {"学号": "2301002", "姓名": "王强", "班名": "软工2", "教学班号": "10"},
    {"学号": "2301003", "姓名": "李王", "班名": "计算机3", "教学班号": "11"},
    {"学号": "2301004", "姓名": "张三", "班名": "计科1", "教学班号": "10"},
    {"学号": "2301005", "姓名": "百分%号", "班名": "计科1", "教学班号": "10"},
    {"学号": "2301006", "姓名": "百分号", "班名": "计科1", "教学班号": "10"},
    {"学号": "2301007", "姓名": "下_线", "班名": "计科1", "教学班号": "10"},
    {"学号": "2301008", "姓名": "下划线", "班名": "计科1", "教学班号": "10"}
  ],
  "单选题": [{"题干": "q1", "A": "a", "B": "b", "C": "c", "D": "d", "答案": "A"}]
})");

// Class 10 has two students, class 11 one; no class 12.
const QString SourceCsv = QStringLiteral("学号,姓名,班名,教学班号\r\n"
                                         "2401001,赵一,\"网络,1班\",10\r\n"
                                         "2401002,钱二,网络1班,10\r\n"
                                         "2401101,孙三,网络2班,11\r\n");

// Returns the chosen rows as 学号|姓名|班名|教学班号 joined by semicolons, in rowid order, with null fields
// as empty text. One comparison therefore checks both content and order. The where text is pasted
// after WHERE and params bind its ? marks; for example, 学号=? with 2309001 yields a single row
// string.
QString stuInfo(Database& db, const QString& where = QString(), const QVariantList& params = {}) {
    Database::Statement st(db,
                           QStringLiteral("SELECT 学号||'|'||ifnull(姓名,'')||'|'||ifnull(班名,'')"
                                          "||'|'||ifnull(教学班号,'') FROM StuInfo ") +
                               (where.isEmpty() ? QString() : QStringLiteral("WHERE ") + where) +
                               QStringLiteral(" ORDER BY rowid"),
                           params);
    QStringList rows;
    while (st.step())
        rows << st.column(0).toString();
    return rows.join(u';');
}

// The roster window on a fresh paper whose database the session holds open.
struct RosterFixture {
    TestEnv env;
    SessionFixture fx;
    ExamLayout layout;
    // Declared last, so the window is destroyed before the session fixture and the test
    // environment.
    std::unique_ptr<RosterWindow> w;

    RosterFixture() {
        layout = buildPaper(env, Paper);
        fx.session().ExamDatabase = ExamStartup::openPaper(layout.databaseFile());
        w = std::make_unique<RosterWindow>();
        w->show();
    }
    // Row checks go through the database the session holds open.
    Database& db() const { return *fx.session().ExamDatabase; }
    int rows(const QString& where = QString(), const QVariantList& params = {}) const {
        return countRows(db(), QStringLiteral("StuInfo"), where, params);
    }
    // Fills the number, name, class-name and teaching-class boxes, in the same order that shown()
    // returns them.
    void fill(const QString& no, const QString& name, const QString& prof, const QString& banji) {
        w->txtXuehao->setText(no);
        w->txtXingming->setText(name);
        w->txtProf->setText(prof);
        w->txtbanji->setText(banji);
    }
    QStringList shown() const {
        return {w->txtXuehao->text(), w->txtXingming->text(), w->txtProf->text(),
                w->txtbanji->text()};
    }
    void click(QPushButton* b) { QTest::mouseClick(b, Qt::LeftButton); }
    // Types a class number and presses the add button, so bad input reaches the window's own
    // check.
    void addClass(const QString& c) {
        w->txtBanadd->setText(c);
        click(w->cmdaddban);
    }
    // Imports the listed classes from `path` (chosen through the file dialog).
    void import(const QString& path) {
        // The queued path answers the file dialog that cmdfilechose opens, and it must land in
        // txtfrom before cmdIN starts the import.
        fx.dialogs->queueFile(path);
        click(w->cmdfilechose);
        QCOMPARE(w->txtfrom->text(), path);
        click(w->cmdIN);
    }
    QString file(const QString& name) const { return env.path() + u'/' + name; }
};

} // namespace

class TestRoster : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The registry builds the window from its name and returns the same object when asked again;
    // the test deletes it at the end.
    void opensByNameFromTheRegistry() {
        SessionFixture fx;
        registerWindows();
        auto* w = WindowRegistry::instance().get<RosterWindow>(QStringLiteral("frmStduinfo"));
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QStringLiteral("学生信息管理"));
        QVERIFY(w->Text1->toPlainText().startsWith(QStringLiteral("说明:\n 1. 本试卷仅用于")));
        QVERIFY(!w->Picture1->pixmap().isNull());
        QCOMPARE(WindowRegistry::instance().get(QStringLiteral("frmStduinfo")), w);
        delete w;
    }

    // The picture is drawn rather than loaded. Its width must exceed twice its height; for
    // example, a picture 100 high needs more than 200 wide.
    void layoutPictureShowsTheFourColumns() {
        const QPixmap p = stuInfoLayoutPicture();
        // Wide enough for four captioned columns, two rows high, not blank.
        QVERIFY(p.width() > 4 * p.height() / 2);
        const QImage img = p.toImage();
        // Counts pixels with a gray value below 100. There must be more of them than one row's
        // width, so something was drawn.
        int dark = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                dark += qGray(img.pixel(x, y)) < 100;
        QVERIFY(dark > img.width());
    }

    void digitsOnlyInNumberBoxes() {
        RosterFixture f;
        // Key clicks reach the boxes only once the window is active, so the test waits for that
        // first.
        f.w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.w.get()));
        // In both number boxes, "2a3-0 1" keeps only 2301 and backspace still works. A paste of
        // "学号 9-9" adds just 99, giving 23099.
        for (QLineEdit* box : {f.w->txtXuehao, f.w->txtbanji}) {
            box->setFocus();
            QTest::keyClicks(box, QStringLiteral("2a3-0 1"));
            QCOMPARE(box->text(), QStringLiteral("2301"));
            QTest::keyClick(box, Qt::Key_Backspace);
            QCOMPARE(box->text(), QStringLiteral("230"));
            // Pasted text goes through the same filter.
            QGuiApplication::clipboard()->setText(QStringLiteral("学号 9-9"));
            QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
            QCOMPARE(box->text(), QStringLiteral("23099"));
        }
        // The name box has no filter, so letters and digits both stay.
        f.w->txtXingming->setFocus();
        QTest::keyClicks(f.w->txtXingming, QStringLiteral("a1"));
        QCOMPARE(f.w->txtXingming->text(), QStringLiteral("a1"));
    }

    void addStudent() {
        RosterFixture f;
        // Spaces around the number and name are trimmed before the row is stored.
        f.fill(QStringLiteral(" 2309001 "), QStringLiteral(" 周杰 "), QStringLiteral("数学1"),
               QStringLiteral("15"));
        f.click(f.w->cmdadd);
        QCOMPARE(f.fx.dialogs->lastText(), QStringLiteral("学生信息添加成功。"));
        QCOMPARE(stuInfo(f.db(), QStringLiteral("学号=?"), {QStringLiteral("2309001")}),
                 QStringLiteral("2309001|周杰|数学1|15"));

        // The number check is exact: a taken number changes nothing.
        const QString before = stuInfo(f.db());
        f.fill(QStringLiteral("2301001"), QStringLiteral("别人"), QStringLiteral("x"),
               QStringLiteral("1"));
        f.click(f.w->cmdadd);
        QCOMPARE(f.fx.dialogs->lastText(), QStringLiteral("学号重复！"));
        QCOMPARE(stuInfo(f.db()), before);

        // A name of only spaces counts as empty after trimming, so nothing is added.
        f.fill(QStringLiteral("2309002"), QStringLiteral("  "), QStringLiteral("x"),
               QStringLiteral("1"));
        f.click(f.w->cmdadd);
        QCOMPARE(f.fx.dialogs->lastText(), QStringLiteral("请确保所有信息非空。"));
        QCOMPARE(stuInfo(f.db()), before);
    }

    // Each row gives the option (number or name), the typed texts and the expected numbers in
    // paging order.
    void search_data() {
        QTest::addColumn<bool>("byNumber");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("prof"); // empty: Check3 not ticked
        QTest::addColumn<QStringList>("found");
        // Both 王 and 计 match anywhere in the text. The classes 计科1 and 计算机3 match and 软工2 does
        // not, which leaves 2301001 and 2301003.
        QTest::newRow("name 王 in classes with 计")
            << false << QString() << QStringLiteral("王") << QStringLiteral("计")
            << QStringList{QStringLiteral("2301001"), QStringLiteral("2301003")};
        QTest::newRow("name 王, any class")
            << false << QString() << QStringLiteral("王") << QString()
            << QStringList{QStringLiteral("2301001"), QStringLiteral("2301002"),
                           QStringLiteral("2301003")};
        // Searching by number ignores the name box. 0100 occurs in every number from 2301001 to
        // 2301008, so all eight are found.
        QTest::newRow("number substring")
            << true << QStringLiteral("0100") << QStringLiteral("ignored") << QString()
            << QStringList{QStringLiteral("2301001"), QStringLiteral("2301002"),
                           QStringLiteral("2301003"), QStringLiteral("2301004"),
                           QStringLiteral("2301005"), QStringLiteral("2301006"),
                           QStringLiteral("2301007"), QStringLiteral("2301008")};
        // % and _ are matched as plain characters, not as LIKE wildcards, so only the name that
        // contains them is found.
        QTest::newRow("typed % matches itself")
            << false << QString() << QStringLiteral("%") << QString()
            << QStringList{QStringLiteral("2301005")};
        QTest::newRow("typed _ matches itself")
            << false << QString() << QStringLiteral("_") << QString()
            << QStringList{QStringLiteral("2301007")};
        // A quote is searched as part of the number text, matches nothing, and produces the
        // no-student label.
        QTest::newRow("quote is text")
            << true << QStringLiteral("' or '1'='1") << QString() << QString() << QStringList{};
    }
    // Pages forward to the last row and back to the first.
    void search() {
        // Next is clicked found.size()+1 times and each new number is recorded. The extra click
        // must neither move past the last row nor wrap to the first, and as many previous clicks
        // must land on the first. No box may appear.
        QFETCH(bool, byNumber);
        QFETCH(QString, number);
        QFETCH(QString, name);
        QFETCH(QString, prof);
        QFETCH(QStringList, found);
        RosterFixture f;
        (byNumber ? f.w->Option1 : f.w->Option2)->setChecked(true);
        // The class filter applies only when Check3 is ticked, so it is ticked just for rows that
        // give one.
        f.w->Check3->setChecked(!prof.isEmpty());
        f.fill(number, name, prof, QString());
        f.click(f.w->cmdselect);
        if (found.isEmpty()) {
            QCOMPARE(f.w->Label3->text(), QStringLiteral("没有该学生。"));
            return;
        }
        QStringList seen{f.w->txtXuehao->text()};
        for (int i = 0; i < found.size() + 1; ++i) {
            f.click(f.w->cmdnext);
            if (f.w->txtXuehao->text() != seen.last())
                seen << f.w->txtXuehao->text();
        }
        QCOMPARE(seen, found);
        for (int i = 0; i < found.size() + 1; ++i)
            f.click(f.w->cmdpre);
        QCOMPARE(f.w->txtXuehao->text(), found.first());
        QCOMPARE(f.fx.dialogs->boxes.size(), 0);
    }

    void searchNeedsAnOption() {
        RosterFixture f;
        // A fresh window has neither option chosen, so the search only reports in Label3.
        f.click(f.w->cmdselect);
        QCOMPARE(f.w->Label3->text(), QStringLiteral("选择条件中，学号和姓名至少给出一个。"));
    }

    // Nothing to page or edit: before any search, and after an empty one.
    void pagingAndEditingWithoutAResult() {
        RosterFixture f;
        // Round 0 runs before any search; round 1 runs after a number search for 999 that finds no
        // one. In both rounds paging leaves the typed boxes as they are, and update refuses while
        // the 8 rows stay.
        for (int round = 0; round < 2; ++round) {
            f.fill(QStringLiteral("999"), QStringLiteral("无人"), QStringLiteral("x"),
                   QStringLiteral("1"));
            f.click(f.w->cmdnext);
            f.click(f.w->cmdpre);
            QCOMPARE(f.shown(), (QStringList{QStringLiteral("999"), QStringLiteral("无人"),
                                             QStringLiteral("x"), QStringLiteral("1")}));
            f.click(f.w->cmdupdate);
            QCOMPARE(f.fx.dialogs->lastText(), QStringLiteral("没有供更改的记录。"));
            QCOMPARE(f.rows(), 8);
            f.w->Option1->setChecked(true);
            f.click(f.w->cmdselect);
        }
    }

    void editStudent() {
        RosterFixture f;
        f.w->Option1->setChecked(true);
        // A number search for 2301004 shows that record, which becomes the one that update writes.
        f.fill(QStringLiteral("2301004"), QString(), QString(), QString());
        f.click(f.w->cmdselect);
        QCOMPARE(f.shown(), (QStringList{QStringLiteral("2301004"), QStringLiteral("张三"),
                                         QStringLiteral("计科1"), QStringLiteral("10")}));

        // A taken number is refused and nothing is written.
        const QString before = stuInfo(f.db());
        f.fill(QStringLiteral("2301001"), QStringLiteral("张三丰"), QStringLiteral("计科2"),
               QStringLiteral("11"));
        f.click(f.w->cmdupdate);
        QCOMPARE(f.fx.dialogs->lastText(), QStringLiteral("学号重复！"));
        QCOMPARE(stuInfo(f.db()), before);

        // The number is trimmed, and the shown record at rowid 4 takes the new number along with
        // its other fields.
        f.fill(QStringLiteral(" 2309004 "), QStringLiteral("张三丰"), QStringLiteral("计科2"),
               QStringLiteral("11"));
        f.click(f.w->cmdupdate);
        QCOMPARE(f.w->Label3->text(), QStringLiteral("信息修改成功。"));
        QCOMPARE(stuInfo(f.db(), QStringLiteral("rowid=4")),
                 QStringLiteral("2309004|张三丰|计科2|11"));
        // The old number is gone, so the row was changed in place and not copied.
        QCOMPARE(f.rows(QStringLiteral("学号='2301004'")), 0);

        // The same number again with other fields is no clash with itself.
        f.w->txtXingming->setText(QStringLiteral("张三"));
        // The shown record already holds 2309004, and updating it again must not count as a
        // duplicate of itself.
        f.click(f.w->cmdupdate);
        QCOMPARE(stuInfo(f.db(), QStringLiteral("rowid=4")),
                 QStringLiteral("2309004|张三|计科2|11"));
        QCOMPARE(f.rows(), 8);
    }

    void clearRoster() {
        RosterFixture f;
        // The first click deletes all rows and reports the table empty, and a second click on the
        // empty table gives the same label.
        f.click(f.w->Command1);
        QCOMPARE(f.rows(), 0);
        QCOMPARE(f.w->Label3->text(), QStringLiteral("学生信息记录已是空的！"));
        f.click(f.w->Command1);
        QCOMPARE(f.w->Label3->text(), QStringLiteral("学生信息记录已是空的！"));
    }

    void importList() {
        RosterFixture f;
        // txtBanadd starts at 10. Adding it twice keeps one entry and shows the already-chosen
        // message, and txtadd ends each class with a full-width comma.
        QCOMPARE(f.w->txtBanadd->text(), QStringLiteral("10"));
        f.click(f.w->cmdaddban);
        f.click(f.w->cmdaddban);
        QCOMPARE(f.fx.dialogs->lastText(), QStringLiteral("该班已选择。"));
        QCOMPARE(f.w->txtadd->text(), QStringLiteral("10，"));
        QCOMPARE(f.w->importList(), QList<qint16>{10});

        // The up-down control steps the class number.
        auto buttons = f.w->UpDown1->findChildren<QToolButton*>();
        QCOMPARE(buttons.size(), 2);
        // The first button raises the number and the second lowers it: 10, then 11, then 10, then
        // 9.
        QTest::mouseClick(buttons.at(0), Qt::LeftButton);
        QCOMPARE(f.w->txtBanadd->text(), QStringLiteral("11"));
        QTest::mouseClick(buttons.at(1), Qt::LeftButton);
        QTest::mouseClick(buttons.at(1), Qt::LeftButton);
        QCOMPARE(f.w->txtBanadd->text(), QStringLiteral("9"));

        const int boxes = f.fx.dialogs->boxes.size();
        // Letters, empty text, 40000 (above 32767) and 1.5 each give exactly one box and add
        // nothing, so the list keeps its single class.
        for (const QString& bad : {QStringLiteral("abc"), QStringLiteral(""),
                                   QStringLiteral("40000"), QStringLiteral("1.5")}) {
            f.addClass(bad);
            QCOMPARE(f.fx.dialogs->lastText(), QStringLiteral("教学班号必须是不大于32767的整数。"));
        }
        QCOMPARE(f.fx.dialogs->boxes.size(), boxes + 4);
        QCOMPARE(f.w->importList().size(), 1);

        // Adds classes from 100 until the list reaches MaxClasses. With 10 already there, that is
        // 50 more, and the next class is refused without changing txtadd.
        for (int c = 100; f.w->importList().size() < RosterWindow::MaxClasses; ++c)
            f.addClass(QString::number(c));
        const QString full = f.w->txtadd->text();
        f.addClass(QStringLiteral("999"));
        QCOMPARE(f.fx.dialogs->lastText(), QStringLiteral("最多只能选择51个教学班。"));
        QCOMPARE(f.w->txtadd->text(), full);
        QCOMPARE(f.w->importList().size(), 51);

        // Closing unloads: the list is empty when the window shows again.
        f.w->close();
        f.w->show();
        QVERIFY(f.w->importList().isEmpty());
        QCOMPARE(f.w->txtadd->text(), QString());
    }

    void importNeedsSourceAndClasses() {
        RosterFixture f;
        // The source is checked first. The second check is about the empty class list, so the file
        // named there need not exist.
        f.click(f.w->cmdIN);
        QCOMPARE(f.fx.dialogs->lastText(), QStringLiteral("请选择导入信息的来源文件。"));
        f.w->txtfrom->setText(f.file(QStringLiteral("none.csv")));
        f.click(f.w->cmdIN);
        QCOMPARE(f.fx.dialogs->lastText(), QStringLiteral("未给出要导入的教学班号。"));
        QCOMPARE(f.fx.dialogs->boxes.last().icon, Dialogs::Icon::Warning);
        // A cancelled dialog empties the source.
        f.click(f.w->cmdfilechose);
        QCOMPARE(f.w->txtfrom->text(), QString());
    }

    void importClasses_data() {
        QTest::addColumn<QString>("kind");
        // The same three students come as CSV in UTF-8, CSV in GBK, or an SQLite StuInfo table,
        // and each must import alike.
        QTest::newRow("csv utf-8") << QStringLiteral("utf8");
        QTest::newRow("csv gbk") << QStringLiteral("gbk");
        QTest::newRow("sqlite") << QStringLiteral("sqlite");
    }
    // 10 and 12 from a source without 12: 12 is named missing, 10 comes in;
    // a second import adds the students again.
    void importClasses() {
        QFETCH(QString, kind);
        RosterFixture f;
        QString path;
        if (kind == QLatin1String("sqlite")) {
            path = f.file(QStringLiteral("stuinfo.db"));
            // In the SQLite source the comma inside the class name is plain data, matching the
            // quoted CSV field.
            writeSqliteRoster(
                path, QStringLiteral("StuInfo"),
                {QStringLiteral("学号"), QStringLiteral("姓名"), QStringLiteral("班名"),
                 QStringLiteral("教学班号")},
                {{QStringLiteral("2401001"), QStringLiteral("赵一"), QStringLiteral("网络,1班"),
                  10},
                 {QStringLiteral("2401002"), QStringLiteral("钱二"), QStringLiteral("网络1班"), 10},
                 {QStringLiteral("2401101"), QStringLiteral("孙三"), QStringLiteral("网络2班"),
                  11}});
        } else {
            path = f.file(QStringLiteral("stuinfo.csv"));
            writeText(path, SourceCsv, kind == QLatin1String("gbk"));
        }
        // Class 12 is not in the source, so one box names it before the completion box. Label3
        // lists only the class that came in.
        f.addClass(QStringLiteral("10"));
        f.addClass(QStringLiteral("12"));
        f.import(path);
        QCOMPARE(f.fx.dialogs->texts(),
                 (QStringList{QStringLiteral("来源文件中没有12班的学生信息。"),
                              QStringLiteral("倒入完毕")}));
        QCOMPARE(f.w->Label3->text(), QStringLiteral("选择的10,教学班的学生信息成功导入数据库。"));
        const QString class10 = QStringLiteral("2401001|赵一|网络,1班|10;2401002|钱二|网络1班|10");
        // Imported numbers start with 24, unlike the paper's 23, and they keep their source order.
        QCOMPARE(stuInfo(f.db(), QStringLiteral("学号 LIKE '24%'")), class10);
        QCOMPARE(f.rows(), 10);

        // The same list and source are imported again, and the students are added a second time:
        // 8+2+2 gives 12 rows.
        f.click(f.w->cmdIN);
        QCOMPARE(stuInfo(f.db(), QStringLiteral("学号 LIKE '24%'")), class10 + u';' + class10);
        QCOMPARE(f.rows(), 12);
    }

    // A failure while copying class 11 leaves none of its rows; class 10,
    // imported before it, stays.
    void failurePartWayThroughAClass() {
        RosterFixture f;
        // Class 11 gets a second student, so its first insert succeeds before the trigger aborts
        // the second.
        writeText(f.file(QStringLiteral("s.csv")),
                  SourceCsv + QStringLiteral("2401102,周四,网络2班,11\r\n"));
        f.db().exec(QStringLiteral(
            "CREATE TRIGGER fail_second BEFORE INSERT ON StuInfo WHEN NEW.学号='2401102' "
            "BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
        f.addClass(QStringLiteral("10"));
        f.addClass(QStringLiteral("11"));
        f.w->Label3->setText(QStringLiteral("before"));
        f.import(f.file(QStringLiteral("s.csv")));
        // A single box holds the error, starting with 3146 and carrying the trigger's text. No
        // completion box appears and Label3 keeps its earlier text.
        QCOMPARE(f.fx.dialogs->boxes.size(), 1);
        QVERIFY2(f.fx.dialogs->lastText().startsWith(QStringLiteral("出错：3146")),
                 qPrintable(f.fx.dialogs->lastText()));
        QVERIFY(f.fx.dialogs->lastText().contains(QStringLiteral("disk full")));
        QCOMPARE(f.rows(QStringLiteral("教学班号='11' AND 学号 LIKE '24%'")), 0);
        QCOMPARE(f.rows(QStringLiteral("教学班号='10' AND 学号 LIKE '24%'")), 2);
        QCOMPARE(f.w->Label3->text(), QStringLiteral("before"));

        // Nothing of the failed class was left pending to be written later.
        f.db().exec(QStringLiteral("DROP TRIGGER fail_second"));
        // Update and close are the later actions that could still write rows, and afterwards class
        // 11 still has none.
        f.click(f.w->cmdupdate);
        f.w->close();
        QCOMPARE(f.rows(QStringLiteral("教学班号='11' AND 学号 LIKE '24%'")), 0);
    }

    // Each row gives the file name, the content to write (empty means no file is written) and the
    // number that the single error box must start with.
    void importErrors_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("content"); // "sqlite-other": an SQLite file without StuInfo
        QTest::addColumn<int>("number");
        QTest::newRow("missing mdb") << QStringLiteral("stuinfo.mdb") << QString() << 3024;
        QTest::newRow("missing csv") << QStringLiteral("stuinfo.csv") << QString() << 3024;
        QTest::newRow("text as mdb") << QStringLiteral("stuinfo.mdb") << SourceCsv << 3051;
        QTest::newRow("text as sqlite") << QStringLiteral("stuinfo.db") << SourceCsv << 3051;
        QTest::newRow("sqlite without StuInfo")
            << QStringLiteral("stuinfo.db") << QStringLiteral("sqlite-other") << 3078;
        QTest::newRow("csv without 教学班号")
            << QStringLiteral("stuinfo.csv") << QStringLiteral("学号,姓名,班名\n1,a,b\n") << 3265;
    }
    void importErrors() {
        QFETCH(QString, name);
        QFETCH(QString, content);
        QFETCH(int, number);
        RosterFixture f;
        const QString path = f.file(name);
        // sqlite-other writes an SQLite file whose table is named Other instead of StuInfo.
        if (content == QLatin1String("sqlite-other"))
            writeSqliteRoster(path, QStringLiteral("Other"), rosterColumns(), {});
        else if (!content.isEmpty())
            writeText(path, content);
        f.addClass(QStringLiteral("10"));
        f.import(path);
        QCOMPARE(f.fx.dialogs->boxes.size(), 1);
        const QString text = f.fx.dialogs->lastText();
        // 出错：3024 is 7 characters, so a length above 8 needs at least two characters of
        // description after the number.
        QVERIFY2(text.startsWith(QStringLiteral("出错：") + QString::number(number)),
                 qPrintable(text));
        QVERIFY(text.size() > 8);
        // A failed import leaves the paper's 8 rows as they were.
        QCOMPARE(f.rows(), 8);
    }

    // Imported from a CSV roster, a student is looked up and logged in.
    void importedStudentLogsIn() {
        TestEnv env;
        SessionFixture fx;
        FtpServerFixture server{FtpServerFixture::Options{{QStringLiteral("10")}, {}, true, false}};
        QString error;
        // start reports into error why the server could not start, and that text is shown if the
        // check fails.
        QVERIFY2(server.start(env, &error), qPrintable(error));
        const ExamLayout layout = buildPaper(env, Paper);
        registerWindows();
        LoginWindow login(env.programFolder(), false);
        login.show();
        QTest::mouseClick(login.Command1, Qt::LeftButton);

        auto* w = WindowRegistry::instance().get<RosterWindow>(QStringLiteral("frmStduinfo"));
        QVERIFY(w);
        w->show();
        const QString path = env.path() + QStringLiteral("/stuinfo.csv");
        // The GBK CSV is named directly in txtfrom. The add button uses the default class 10,
        // which holds 2401001 and 2401002.
        writeText(path, SourceCsv, true);
        w->txtfrom->setText(path);
        QTest::mouseClick(w->cmdaddban, Qt::LeftButton);
        QTest::mouseClick(w->cmdIN, Qt::LeftButton);
        QCOMPARE(fx.dialogs->lastText(), QStringLiteral("倒入完毕"));
        // The exit button hides the window, which stays registered and is deleted at the end.
        QTest::mouseClick(w->cmdexit, Qt::LeftButton);
        QVERIFY(!w->isVisible());

        login.txtID->setText(QStringLiteral("2401002"));
        // Looking up the imported number fills the name and class from its row and enables the
        // login button.
        QTest::mouseClick(login.cmdIDok, Qt::LeftButton);
        QCOMPARE(login.txtNAME->text(), QStringLiteral("钱二"));
        QCOMPARE(login.txtBANHAO->text(), QStringLiteral("10"));
        QVERIFY(login.cmdlog->isEnabled());
        QTest::mouseClick(login.cmdlog, Qt::LeftButton);
        // Login finishes asynchronously, so the test waits up to 60 seconds for the flow to stop
        // waiting.
        QVERIFY(QTest::qWaitFor([&] { return !login.loginFlow().waiting(); }, 60000));
        // A non-empty file named from the student number appears under the class folder 10 on the
        // server.
        QVERIFY(!readTestFile(server.file(QStringLiteral("10/2401002-lab-pc-07.txt"))).isEmpty());
        auto* main = WindowRegistry::instance().find<MainWindow>(QStringLiteral("frmMain"));
        QVERIFY(main);
        QVERIFY(main->isVisible());
        // The login is recorded once for the imported number in the paper's LoginInfo.
        QCOMPARE(countRows(layout, QStringLiteral("LoginInfo"), QStringLiteral("学号=?"),
                           {QStringLiteral("2401002")}),
                 1);
        // The test deletes both windows, main first and then the roster window.
        delete main;
        delete w;
    }
};

QTEST_MAIN(TestRoster)
#include "tst_roster.moc"
