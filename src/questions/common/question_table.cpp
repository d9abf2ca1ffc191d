#include "questions/common/question_table.h"

#include "exam_db/database.h"
#include "exam_db/recordset.h"
#include "platform/run_time_error.h"
#include "session/exam_session.h"

#include <QtGlobal>
#include <chrono>

namespace lumora {
namespace {

const QString ColId = QStringLiteral("ID");

// ADO's "operation not allowed when the object is closed".
constexpr int ObjectClosed = 3704;

QString quotedName(const QString& name) {
    QString n = name;
    return QLatin1Char('"') + n.replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

} // namespace

void relayQuestionTable(Database& db, const QString& table,
                        const std::function<void(int)>& afterStep) {
    const QString t = quotedName(table);
    const auto step = [&](int n) {
        if (afterStep)
            afterStep(n);
    };
    // The copy lives in the temporary schema: a backup table that an earlier
    // interrupted program left in the paper never stands in the way.
    db.exec(QStringLiteral("DROP TABLE IF EXISTS temp.backup"));
    db.exec(QStringLiteral("CREATE TEMP TABLE backup AS SELECT * FROM %1 ORDER BY ID").arg(t));
    step(1);
    // Deleting and inserting back, rather than dropping and re-creating,
    // keeps the table's column types and constraints.
    db.exec(QStringLiteral("DELETE FROM %1").arg(t));
    step(2);
    db.exec(QStringLiteral("INSERT INTO %1 SELECT * FROM temp.backup ORDER BY rowid").arg(t));
    step(3);
    db.exec(QStringLiteral("DROP TABLE temp.backup"));
}

void reportRunTimeError(const RunTimeError& e) {
    ExamSession::instance().dialogs().message(
        QStringLiteral("错误 %1：%2").arg(QString::number(e.number()), e.description()),
        Dialogs::Buttons::Ok, Dialogs::Icon::Critical);
}

QuestionTable::QuestionTable() = default;
QuestionTable::~QuestionTable() = default;

Recordset& QuestionTable::recordset() {
    Database& db = ExamSession::instance().db();
    if (!rs_ || rsDb_ != &db) {
        rs_ = std::make_unique<Recordset>(db);
        rsDb_ = &db;
    }
    return *rs_;
}

Recordset& QuestionTable::open() {
    Recordset& rs = recordset();
    if (!rs.isOpen())
        throw RunTimeError(ObjectClosed, QStringLiteral("对象关闭时，不允许操作。"));
    return rs;
}

void QuestionTable::cancelUpdate() {
    if (rs_)
        rs_->cancelUpdate();
}

void QuestionTable::closeOnUnload() {
    if (!rs_ || !rs_->isOpen())
        return;
    try {
        rs_->close();
    } catch (const RunTimeError& e) {
        rs_->cancelUpdate();
        rs_->close();
        reportRunTimeError(e);
    }
}

double QuestionTable::randomFraction() {
    const double f = randomSource_ ? randomSource_() : fraction_(generator_);
    // Keep "times n, cut down" inside 0..n-1 whatever the source gives.
    return qBound(0.0, f, 0.9999999);
}

void QuestionTable::shuffleOnce(const std::function<void()>& shuffle) {
    Database& db = ExamSession::instance().db();
    if (!randomSource_)
        generator_.seed(
            std::uint64_t(std::chrono::high_resolution_clock::now().time_since_epoch().count()));
    try {
        // All of it or nothing: a cut-off shuffle leaves the table as it was,
        // and the next opening shuffles again.
        Database::Transaction tx(db);
        shuffle();
        tx.commit();
    } catch (const RunTimeError&) {
        // Rolled back; the recordset still holds values that never landed.
        Recordset& rs = recordset();
        rs.cancelUpdate();
        rs.close();
        throw;
    }
}

void QuestionTable::drawRandomIds() {
    Recordset& rs = recordset();
    rs.moveFirst();
    while (!rs.eof()) {
        rs.setValue(ColId, int(randomFraction() * 1000));
        rs.update();
        rs.moveNext();
    }
}

void QuestionTable::relayAndNumber(const std::function<void()>& relay, const QString& select,
                                   int limit) {
    Recordset& rs = recordset();
    rs.close();
    relay();
    rs.open(select);
    rs.moveFirst();
    for (int k = 1; k <= limit && !rs.eof(); ++k) {
        rs.setValue(ColId, k);
        rs.update();
        rs.moveNext();
    }
    rs.moveFirst();
}

bool QuestionTable::guarded(const std::function<void()>& routine,
                            const std::function<void()>& discard,
                            const std::function<void()>& show) {
    // The row on screen before the routine, to go back to should it fail
    // elsewhere: the window would show one question while the cursor is on
    // another, and the next answer or save would land there.
    const Recordset* before = rs_.get();
    const int row =
        before && before->isOpen() && !before->eof() && !before->bof() ? before->position() : -1;
    try {
        routine();
        return true;
    } catch (const RunTimeError& e) {
        if (discard)
            discard();
        else
            cancelUpdate();
        reportRunTimeError(e);
        if (row >= 0 && rs_ && rs_.get() == before && rs_->isOpen() && rs_->position() != row &&
            row < rs_->recordCount()) {
            try {
                rs_->move(row);
                show();
            } catch (const RunTimeError&) {
                // Reported already; the cursor is back at least.
            }
        }
        return false;
    }
}

} // namespace lumora
