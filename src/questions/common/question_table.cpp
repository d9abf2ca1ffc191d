#include "questions/common/question_table.h"

#include "platform/error_report.h"
#include "platform/run_time_error.h"
#include "session/exam_session.h"

#include <QtGlobal>
#include <chrono>

namespace lumora {
void reportRunTimeError(const RunTimeError& e) {
    reportError(ExamSession::instance().dialogs(), e, ErrorReport{.icon = Dialogs::Icon::Critical});
}

QuestionTable::QuestionTable(QuestionType type) : type_(type) {}
QuestionTable::~QuestionTable() = default;

QuestionCursor& QuestionTable::cursor() {
    Database& db = ExamSession::instance().db();
    if (!cursor_ || cursorDb_ != &db) {
        cursor_ = std::make_unique<QuestionCursor>(db, type_);
        cursorDb_ = &db;
    }
    return *cursor_;
}

QuestionCursor& QuestionTable::open() {
    QuestionCursor& c = cursor();
    if (!c.isOpen())
        throw RunTimeError(ErrorNumber::ObjectClosed, QStringLiteral("对象关闭时，不允许操作。"));
    return c;
}

void QuestionTable::cancelUpdate() {
    if (cursor_)
        cursor_->cancelUpdate();
}

void QuestionTable::closeOnUnload() {
    if (!cursor_ || !cursor_->isOpen())
        return;
    try {
        cursor_->close();
    } catch (const RunTimeError& e) {
        cursor_->cancelUpdate();
        cursor_->close();
        reportRunTimeError(e);
    }
}

double QuestionTable::randomFraction() {
    const double f = randomSource_ ? randomSource_() : fraction_(generator_);
    // Keep "times n, cut down" inside 0..n-1 whatever the source gives.
    return qBound(0.0, f, 0.9999999);
}

void QuestionTable::shuffleOnce(const std::function<void()>& shuffle) {
    if (!randomSource_)
        generator_.seed(
            std::uint64_t(std::chrono::high_resolution_clock::now().time_since_epoch().count()));
    // All of it or nothing: a cut-off shuffle leaves the table as it was,
    // and the next opening shuffles again.
    cursor().atomically(shuffle);
}

void QuestionTable::drawRandomIds() {
    QuestionCursor& c = cursor();
    c.moveFirst();
    while (!c.eof()) {
        c.setId(int(randomFraction() * 1000));
        c.update();
        c.moveNext();
    }
}

void QuestionTable::relayAndNumber(const std::function<void()>& relay, int limit) {
    QuestionCursor& c = cursor();
    c.close();
    relay();
    c.open();
    c.numberRows(limit);
}

bool QuestionTable::guarded(const std::function<void()>& routine,
                            const std::function<void()>& discard,
                            const std::function<void()>& show) {
    // The row on screen before the routine, to go back to should it fail
    // elsewhere: the window would show one question while the cursor is on
    // another, and the next answer or save would land there.
    const QuestionCursor* before = cursor_.get();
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
        if (row >= 0 && cursor_ && cursor_.get() == before && cursor_->isOpen() &&
            cursor_->position() != row && row < cursor_->count()) {
            try {
                cursor_->move(row);
                show();
            } catch (const RunTimeError&) {
                // Reported already; the cursor is back at least.
            }
        }
        return false;
    }
}

} // namespace lumora
