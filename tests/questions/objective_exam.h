#pragma once

// What the tests of the objective windows share: a paper in its own sandbox
// with the session pointing at it, reading rows back from disk, and looking
// at the question buttons.

#include "platform/run_time_error.h"
#include "questions/objective/objective_form.h"
#include "session/exam_session.h"
#include "session/exam_startup.h"
#include "support/paper_fixture.h"
#include "support/scripted_dialogs.h"
#include "support/test_env.h"

#include <QFile>
#include <QLineEdit>
#include <QQueue>
#include <QRegularExpression>
#include <QTest>
#include <QTextEdit>

namespace lumora::test {

inline const QString Null = QStringLiteral("<null>");

struct ObjectiveExam {
    TestEnv env;
    ExamLayout layout;
    ScriptedDialogs* dialogs = nullptr;

    explicit ObjectiveExam(const QByteArray& json,
                           const std::function<void(Database&)>& adjust = {}, bool readOnly = false,
                           const QString& sourceDir = QString()) {
        layout = buildPaper(env, json, adjust, sourceDir);
        if (readOnly)
            QFile::setPermissions(layout.databaseFile(),
                                  QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        login();
    }
    ~ObjectiveExam() {
        readBesideClient({});
        ExamSession::reset();
    }

    // A fresh session on the paper, as a new login after a restart makes it:
    // a new connection, counts read from the question tables.
    void login() {
        auto d = std::make_unique<ScriptedDialogs>();
        dialogs = d.get();
        ExamSession::reset(std::move(d));
        readBesideClient([] { return ExamSession::instance().ExamDatabase.get(); });
        ExamSession& s = ExamSession::instance();
        s.ExamDatabase = ExamStartup::openPaper(layout.databaseFile());
        s.singleChoiceCount = questionCount(*s.ExamDatabase, QStringLiteral("单选题"));
        s.multipleChoiceCount = questionCount(*s.ExamDatabase, QStringLiteral("任选题"));
        s.trueFalseCount = questionCount(*s.ExamDatabase, QStringLiteral("判断题"));
        s.fillInCount = questionCount(*s.ExamDatabase, QStringLiteral("填空题"));
        s.AppPath = layout.appPath;
        s.DbfPath = layout.dbfPath();
        s.DataPath = layout.dataPath();
    }

    // The rows of a question table; 0 for a paper that leaves the table out.
    static qint16 questionCount(Database& db, const QString& table) {
        const bool present =
            db.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='table' AND "
                                     "name=?"),
                      {table})
                .toInt() > 0;
        return present ? qint16(countRows(db, table)) : 0;
    }

    // Columns of every row as committed, in the order the table lays them
    // down; Null as <null>.
    QList<QStringList> rows(const QString& table, const QString& columns) const {
        QList<QStringList> out;
        readPaperWith(layout, [&](Database& db) {
            Database::Statement st(db, QStringLiteral("SELECT %1 FROM %2").arg(columns, table), {});
            while (st.step()) {
                QStringList row;
                for (int i = 0; i < st.columnCount(); ++i)
                    row << (st.column(i).isNull() ? Null : st.column(i).toString());
                out << row;
            }
        });
        return out;
    }
    QStringList row(const QString& table, const QString& columns, int id) const {
        for (const QStringList& r : rows(table, QStringLiteral("ID, ") + columns))
            if (r.first() == QString::number(id))
                return r.mid(1);
        return {};
    }
    QVariant value(const QString& sql, const QVariantList& params = {}) const {
        return queryValue(layout, sql, params);
    }
    // The database file as it is: every commit rewrites at least its first
    // page (the change counter), so equal bytes mean nothing was written.
    QByteArray fileBytes() const {
        QFile f(layout.databaseFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// A window whose answer writes fail on demand with a staged run-time error,
// and which counts the writes that went through.
template <class Form> class StagedFailureForm : public Form {
public:
    int updates = 0;
    int failUpdateWith = 0;

protected:
    void updateRow() override {
        if (failUpdateWith)
            throw RunTimeError(failUpdateWith, QStringLiteral("staged failure"));
        ++updates;
        Form::updateRow();
    }
};

template <class T> T* control(QWidget& w, const QString& name) {
    T* c = w.findChild<T*>(name);
    if (!c)
        qWarning("no control %s", qPrintable(name));
    return c;
}

// The question buttons of an objective window.
inline QuestionBar* questionBar(QWidget& w) {
    return w.findChild<QuestionBar*>();
}

// How many question buttons the window has.
inline int questionButtons(QWidget& w) {
    const QuestionBar* bar = questionBar(w);
    return bar ? bar->count() : 0;
}

// The picture of the image list a question button shows: 0 none, 1 the
// exclamation mark, 2 the question mark, -1 no such button or another picture.
inline int imageOf(ObjectiveForm& form, int k) {
    const QuestionBar* bar = questionBar(form);
    if (!bar || !bar->contains(k))
        return -1;
    const QIcon icon = bar->icon(k);
    if (icon.isNull())
        return 0;
    for (int i = 1; i <= 2; ++i)
        if (icon.cacheKey() == form.listImage(i).cacheKey())
            return i;
    return -1;
}

inline QString positionShown(QWidget& w) {
    return control<QLineEdit>(w, QStringLiteral("txtCount"))->text();
}

// Clicks the control `name`; "key" + k is the button of question k.
inline void clickOn(QWidget& w, const QString& name) {
    QWidget* c = w.findChild<QWidget*>(name);
    QRect r = c ? c->rect() : QRect();
    static const QRegularExpression key(QStringLiteral("^key(\\d+)$"));
    if (const auto m = key.match(name); !c && m.hasMatch()) {
        if (QuestionBar* bar = questionBar(w); bar && bar->contains(m.captured(1).toInt())) {
            c = bar;
            r = bar->buttonRect(m.captured(1).toInt());
        }
    }
    QVERIFY2(c, qPrintable(name));
    QTest::mouseClick(c, Qt::LeftButton, {}, r.topLeft() + QPoint(4, r.height() / 2));
}

// Gives the stem box of the active `form` the focus and clicks into it; the
// stem box, or null when it could not have the focus to begin with.
inline QTextEdit* clickIntoStem(QWidget& form) {
    auto* stem = control<QTextEdit>(form, QStringLiteral("rtxtTigan"));
    if (!stem)
        return nullptr;
    stem->setFocus();
    if (!QTest::qWaitFor([stem] { return stem->hasFocus(); }))
        return nullptr;
    QTest::mouseClick(stem->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
    return stem;
}

// Draws for the shuffle from a list: sort keys 0..99 and numbers 0..999 are
// given as the whole numbers they must come out as.
struct ShuffleDraws {
    QQueue<double> queue;
    void keys(const QList<int>& k) {
        for (int v : k)
            queue.enqueue((v + 0.5) / 100.0);
    }
    void id(int v) { queue.enqueue((v + 0.5) / 1000.0); }
    std::function<double()> source() {
        return [this] { return queue.isEmpty() ? 0.0 : queue.dequeue(); };
    }
};

// The rows of a data function for the error trap of the choice handlers
// (single choice, true/false): error number, message, title. A staged
// failure's description is "staged failure".
inline void answerErrorRows() {
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    const QString hint = QStringLiteral("提示");
    QTest::newRow("71 drive not ready") << 71 << QStringLiteral("驱动器未准备好!") << hint;
    QTest::newRow("52 bad file name") << 52 << QStringLiteral("驱动器未准备好!") << hint;
    QTest::newRow("70 permission denied") << 70 << QStringLiteral("磁盘写保护!") << hint;
    QTest::newRow("3051 cannot open") << 3051 << QStringLiteral("磁盘写保护!") << hint;
    QTest::newRow("3043 other, still told")
        << 3043 << QStringLiteral("3043 磁盘或网络错误\nstaged failure")
        << QStringLiteral("Lumora");
}

} // namespace lumora::test
