// A paper built as lumora-paper builds it by default holds no answer keys,
// and every question window works on it: the first opening shuffles the
// questions (and the options of the choice questions), the question buttons
// and move buttons reach every question, and answers and marks are stored.
// The windows are found and driven by their object names only.
#include "app/windows.h"
#include "practical_support.h"
#include "questions/objective/question_bar.h"
#include "windows/window_registry.h"

#include <QAbstractButton>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTextEdit>

using namespace lumora;
using namespace lumora::test;

namespace {

// Three questions of every type, unnumbered, keys given as for marking.
const QByteArray Paper = R"({
  "单选题": [
    {"题干": "s1", "A": "s1a", "B": "s1b", "C": "s1c", "D": "s1d", "答案": "A"},
    {"题干": "s2", "A": "s2a", "B": "s2b", "C": "s2c", "D": "s2d", "E": "s2e", "答案": "E"},
    {"题干": "s3", "A": "s3a", "B": "s3b", "C": "s3c", "D": "s3d", "答案": "C"}],
  "任选题": [
    {"题干": "m1", "A": "m1a", "B": "m1b", "C": "m1c", "答案": "AB"},
    {"题干": "m2", "A": "m2a", "B": "m2b", "C": "m2c", "D": "m2d", "答案": "BD"},
    {"题干": "m3", "A": "m3a", "B": "m3b", "C": "m3c", "D": "m3d", "E": "m3e", "答案": "E"}],
  "判断题": [{"题干": "t1", "答案": true}, {"题干": "t2", "答案": false},
            {"题干": "t3", "答案": true}],
  "填空题": [{"题干": "f1", "空个数": 1, "答案": "x"}, {"题干": "f2", "空个数": 2, "答案": ["y", "z"]},
            {"题干": "f3", "空个数": 1, "答案": "w"}],
  "简答题": [{"题干": "j1"}, {"题干": "j2"}, {"题干": "j3"}],
  "OFFICE操作题": [{"题干": "o1", "素材名": "o1.fodt"}, {"题干": "o2", "素材名": "o2.fodt"},
                   {"题干": "o3", "素材名": "o3.fodt"}],
  "程序设计题": [{"题干": "p1", "结果文件名": "p1.c"}, {"题干": "p2", "结果文件名": "p2.c"},
                 {"题干": "p3", "结果文件名": "p3.c"}],
  "设计操作题": [{"题干": "d1", "素材文件夹名": "data/d", "结果文件名": "d1.png"}, {"题干": "d2", "素材文件夹名": "data/d", "结果文件名": "d2.png"},
                 {"题干": "d3", "素材文件夹名": "data/d", "结果文件名": "d3.png"}],
  "files": {"data/o1.fodt": "1", "data/o2.fodt": "2", "data/o3.fodt": "3",
            "data/d": {"folder": true}}
})";

const QStringList ChoiceTables{QStringLiteral("单选题"), QStringLiteral("任选题")};

struct Window {
    QString name;
    QString table;
    QString answer;   // the control that answers, empty for the practical windows
    QString stem;     // the box that shows the stem
    QString position; // the box that shows the question's number
};

QList<Window> windows() {
    return {
        {"FormDXT", "单选题", "OpAnswer(1)", "rtxtTigan", "txtCount"},
        {"FormDUOXT", "任选题", "ChkAnswer(1)", "rtxtTigan", "txtCount"},
        {"FormPDT", "判断题", "OptTF(1)", "rtxtTigan", "txtCount"},
        {"FormTKT", "填空题", "Texttct(1)", "rtxtTigan", "txtCount"},
        {"FormJianDa", "简答题", "", "RichTxtTigan", "txtTimu"},
        {"FormOFFICE", "OFFICE操作题", "", "RichTxtTigan", "txtTimu"},
        {"FormChengXuSJ", "程序设计题", "", "RichTxtTigan", "txtTimu"},
        {"FormSheJiCZ", "设计操作题", "", "RichTxtTigan", "txtTimu"},
    };
}

Window windowNamed(const QString& name) {
    for (const Window& w : windows())
        if (w.name == name)
            return w;
    return {};
}

QList<QVariantList> rows(const ExamLayout& layout, const QString& sql) {
    QList<QVariantList> out;
    readPaperWith(layout, [&](Database& db) {
        Database::Statement st(db, sql, {});
        while (st.step()) {
            QVariantList row;
            for (int i = 0; i < st.columnCount(); ++i)
                row << st.column(i);
            out << row;
        }
    });
    return out;
}

// The option texts of each question by its stem.
using Options = QHash<QString, QSet<QString>>;
Options optionsByStem(const ExamLayout& layout, const QString& table) {
    Options options;
    for (const QVariantList& row :
         rows(layout, QStringLiteral("SELECT 题干, A, B, C, D, E FROM %1").arg(table)))
        for (int i = 1; i < row.size(); ++i)
            if (!row[i].isNull())
                options[row[0].toString()] << row[i].toString();
    return options;
}

// Presses the control `name`; "key" + k is the button of question k, which
// the question bar paints.
void press(QWidget& form, const QString& name) {
    QWidget* c = form.findChild<QWidget*>(name);
    QRect r = c ? c->rect() : QRect();
    static const QRegularExpression key(QStringLiteral("^key(\\d+)$"));
    if (const auto m = key.match(name); !c && m.hasMatch()) {
        auto* bar = form.findChild<QuestionBar*>();
        if (bar && bar->contains(m.captured(1).toInt())) {
            c = bar;
            r = bar->buttonRect(m.captured(1).toInt());
        }
    }
    QVERIFY2(c, qPrintable(name));
    QVERIFY2(c->isEnabled(), qPrintable(name));
    QTest::mouseClick(c, Qt::LeftButton, {}, r.topLeft() + QPoint(4, r.height() / 2));
}

QString text(QWidget& form, const QString& name) {
    if (auto* e = form.findChild<QTextEdit*>(name))
        return e->toPlainText();
    if (auto* l = form.findChild<QLineEdit*>(name))
        return l->text();
    return QStringLiteral("<no %1>").arg(name);
}

// Goes to question `k` as a student would: its button on an objective
// window, the move buttons on a practical one.
void goTo(QWidget& form, const Window& w, int k) {
    if (!w.answer.isEmpty()) {
        press(form, QStringLiteral("key%1").arg(k));
        return;
    }
    press(form, QStringLiteral("cmdRSmove(0)"));
    for (int i = 1; i < k; ++i)
        press(form, QStringLiteral("cmdRSmove(2)"));
}

} // namespace

class TestKeylessPaper : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { WindowRegistry::instance().clear(); }

    // No key in any choice table: neither the letters nor the numbers.
    void defaultPaperHoldsNoKeys() {
        TestEnv env;
        const ExamLayout layout = buildPaper(env, Paper);
        for (const QString& table : ChoiceTables) {
            QCOMPARE(countRows(layout, table), 3);
            QCOMPARE(
                countRows(layout, table, QStringLiteral("答案 IS NOT NULL OR 答案值 IS NOT NULL")),
                0);
        }
        // Asked for, they are there.
        TestEnv withKeys;
        QByteArray included = Paper;
        included.insert(1, R"("options": {"keys": "included"},)");
        const ExamLayout keyed = buildPaper(withKeys, included);
        QCOMPARE(countRows(keyed, QStringLiteral("单选题"),
                           QStringLiteral("答案 IS NOT NULL AND 答案值 IS NOT NULL")),
                 3);
        QCOMPARE(countRows(keyed, QStringLiteral("任选题"), QStringLiteral("答案 IS NOT NULL")), 3);
    }

    void everyWindowWorks_data() {
        QTest::addColumn<QString>("window");
        for (const Window& w : windows())
            QTest::newRow(qPrintable(w.name)) << w.name;
    }
    void everyWindowWorks() {
        QFETCH(QString, window);
        const Window w = windowNamed(window);
        PracticalExam exam(Paper); // the session on the paper, the practical counts set
        const ExamLayout& layout = exam.layout;
        ScriptedDialogs& dialogs = exam.dialogs();
        exam.session().singleChoiceCount = exam.session().multipleChoiceCount = 3;
        exam.session().trueFalseCount = exam.session().fillInCount = 3;
        const bool choice = ChoiceTables.contains(w.table);
        const auto optionsBefore = choice ? optionsByStem(layout, w.table) : Options();

        registerWindows();
        QWidget* form = WindowRegistry::instance().get(w.name);
        QVERIFY2(form, qPrintable(w.name));
        form->show();
        QVERIFY2(dialogs.boxes.isEmpty(), qPrintable(dialogs.texts().join(u'|')));

        // Shuffled: numbered 1 to 3, the options of each question the same
        // set, and still no key.
        QCOMPARE(countRows(layout, w.table, QStringLiteral("ID IN (1, 2, 3)")), 3);
        if (choice)
            QCOMPARE(optionsByStem(layout, w.table), optionsBefore);
        if (choice)
            QCOMPARE(countRows(layout, w.table,
                               QStringLiteral("答案 IS NOT NULL OR 答案值 IS NOT NULL")),
                     0);

        for (int k = 3; k >= 1; --k) {
            goTo(*form, w, k);
            const QString stem =
                rows(layout,
                     QStringLiteral("SELECT 题干 FROM %1 WHERE ID = %2").arg(w.table).arg(k))
                    .value(0)
                    .value(0)
                    .toString();
            QVERIFY2(text(*form, w.stem).contains(stem),
                     qPrintable(w.name + ": " + text(*form, w.stem) + " / " + stem));
            QVERIFY2(text(*form, w.position).contains(QString::number(k)),
                     qPrintable(text(*form, w.position)));
            if (w.answer.isEmpty())
                continue;
            // An answer and a doubt mark, stored for this question.
            if (w.answer.startsWith(QLatin1String("Texttct"))) {
                auto* box = form->findChild<QLineEdit*>(w.answer);
                QVERIFY(box);
                box->setFocus();
                QInputMethodEvent commit;
                commit.setCommitString(QStringLiteral("答%1").arg(k));
                QCoreApplication::sendEvent(box, &commit);
            } else {
                press(*form, w.answer);
            }
            press(*form, QStringLiteral("cmdBiaoji"));
            QCOMPARE(countRows(layout, w.table, QStringLiteral("ID = ? AND 标记 = 2"), {k}), 1);
        }
        if (!w.answer.isEmpty()) {
            const QString answered = w.table == QStringLiteral("填空题")
                                         ? QStringLiteral("空1回答 IS NOT NULL")
                                         : QStringLiteral("回答 IS NOT NULL");
            QCOMPARE(countRows(layout, w.table, answered), 3);
        }
        QVERIFY2(dialogs.boxes.isEmpty(), qPrintable(dialogs.texts().join(u'|')));
        if (choice)
            QCOMPARE(countRows(layout, w.table,
                               QStringLiteral("答案 IS NOT NULL OR 答案值 IS NOT NULL")),
                     0);
    }

    // A stem past what a text box lays out without stalling is shown as an
    // error; the window and the other questions go on working.
    void overlongStemIsAnError_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        const QByteArray text(100 * 1024, 'x');
        for (const Window& w : windows()) {
            // The second question of each table: "s2", "m2", … "d2".
            static const QHash<QString, QByteArray> prefix{
                {"单选题", "s"}, {"任选题", "m"},       {"判断题", "t"},     {"填空题", "f"},
                {"简答题", "j"}, {"OFFICE操作题", "o"}, {"程序设计题", "p"}, {"设计操作题", "d"}};
            const QByteArray stem = "\"题干\": \"" + prefix.value(w.table) + "2\"";
            QTest::newRow(qPrintable(w.name)) << w.name << stem << "\"题干\": \"" + text + '"';
        }
        QTest::newRow("FormPDT, rich stem")
            << "FormPDT" << QByteArray("\"题干\": \"t2\"")
            << "\"题图\": {\"html\": \"<p>" + QByteArray(9 << 20, 'x') + "</p>\"}";
    }
    void overlongStemIsAnError() {
        QFETCH(QString, window);
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        const Window w = windowNamed(window);
        QByteArray paper = Paper;
        QVERIFY(paper.contains(from));
        paper.replace(from, to);
        PracticalExam exam(paper);
        exam.session().singleChoiceCount = exam.session().multipleChoiceCount = 3;
        exam.session().trueFalseCount = exam.session().fillInCount = 3;
        registerWindows();
        QWidget* form = WindowRegistry::instance().get(w.name);
        QVERIFY2(form, qPrintable(w.name));
        form->show();
        int errors = 0;
        for (int k = 1; k <= 3; ++k) {
            goTo(*form, w, k);
            const QVariantList row =
                rows(exam.layout,
                     QStringLiteral("SELECT 题干, length(CAST(题干 AS BLOB)) + "
                                    "ifnull(length(%1), 0) FROM %2 WHERE ID = %3")
                         .arg(w.answer.isEmpty() ? QStringLiteral("NULL") : QStringLiteral("题图"),
                              w.table)
                         .arg(k))
                    .value(0);
            const QString shown = text(*form, w.stem);
            if (row.value(1).toLongLong() > 64 * 1024) {
                ++errors;
                QVERIFY2(shown.startsWith(QStringLiteral("错误：本题题目内容过长")),
                         qPrintable(shown.left(80)));
            } else {
                QCOMPARE(shown, row.value(0).toString());
            }
        }
        QCOMPARE(errors, 1);
    }
};

QTEST_MAIN(TestKeylessPaper)
#include "tst_keyless_paper.moc"
