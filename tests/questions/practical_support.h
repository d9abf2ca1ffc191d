#pragma once

#include "session/exam_session.h"
#include "session/exam_startup.h"
#include "support/paper_fixture.h"
#include "support/session_fixture.h"
#include "support/test_env.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTest>

namespace lumora::test {

// How the tests write a stored Null among texts.
inline const QString Null = QStringLiteral("<null>");

// What saving a result file tells.
inline const QString Copied = QStringLiteral("已复制结果文件进试卷。");
inline const QString Overwrite =
    QStringLiteral("本题要求保存结果文件，结果文件已保存过，是否用新文件覆盖上次保存的结果？");

// A paper of practical questions in its own sandbox, the session on it with
// scripted dialogs and a recording desktop; counts are the tables' rows.
struct PracticalExam {
    TestEnv env;
    ExamLayout layout;
    SessionFixture fx;

    explicit PracticalExam(const QByteArray& json, bool readOnly = false,
                           const std::function<void(Database&)>& adjust = {}) {
        layout = buildPaper(env, json, adjust);
        if (readOnly)
            QFile::setPermissions(layout.databaseFile(), QFile::ReadOwner | QFile::ReadGroup);
        ExamSession& s = fx.session();
        s.AppPath = layout.appPath;
        s.DbfPath = layout.dbfPath();
        s.DataPath = layout.dataPath();
        s.ConnString = layout.databaseFile();
        s.ExamDatabase = ExamStartup::openPaper(layout.databaseFile());
        s.shortAnswerCount = qint16(countRows(*s.ExamDatabase, tables::JianDa));
        s.officeCount = qint16(countRows(*s.ExamDatabase, tables::OFFICE));
        s.programmingCount = qint16(countRows(*s.ExamDatabase, tables::ChengXuSJ));
        s.designCount = qint16(countRows(*s.ExamDatabase, tables::SheJiCZ));
    }

    ExamSession& session() const { return fx.session(); }
    ScriptedDialogs& dialogs() const { return *fx.dialogs; }

    // A column of every row as committed, in the order the table lays them
    // down.
    QStringList column(const QString& table, const QString& column) const {
        QStringList out;
        readPaperWith(layout, [&](Database& db) {
            Database::Statement st(db, QStringLiteral("SELECT %1 FROM %2").arg(column, table), {});
            while (st.step())
                out << (st.column(0).isNull() ? Null : st.column(0).toString());
        });
        return out;
    }
};

inline void click(QWidget& w, const QString& name) {
    auto* b = w.findChild<QPushButton*>(name);
    QVERIFY2(b, qPrintable(name));
    QTest::mouseClick(b, Qt::LeftButton);
}

inline void move(QWidget& w, int index) {
    click(w, QStringLiteral("cmdRSmove(%1)").arg(index));
}

// From the first task forward to task k by the move buttons.
inline void goTo(QWidget& w, int k) {
    move(w, 0);
    for (int i = 1; i < k; ++i)
        move(w, 2);
}

inline QString position(QWidget& w) {
    return w.findChild<QLineEdit*>(QStringLiteral("txtTimu"))->text();
}

} // namespace lumora::test
