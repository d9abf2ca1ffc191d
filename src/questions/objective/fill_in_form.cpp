/*
 * Builds the fill-in question window and keeps its five answer boxes in step with the current row.
 * ShowQuestion fills in the stem, the stored answers and the mark with IsShowing set, so the
 * boxes' change signals are ignored while it loads. After that, each edited box is written through
 * Texttct_Change under guarded, which also updates the question's state.
 */
#include "questions/objective/fill_in_form.h"

#include "platform/application.h"
#include "platform/run_time_error.h"
#include "windows/twips.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTextEdit>

namespace lumora {
FillInForm::FillInForm(QWidget* parent)
    : ObjectiveForm({QuestionType::FillIn, QStringLiteral("填空"), QStringLiteral("TbarTCT"),
                     QStringLiteral("题目内容"), &ExamSession::fillInCount, true},
                    parent) {
    setObjectName(QStringLiteral("FormTKT"));
    connect(Tbar, &QuestionBar::buttonClicked, this, &FillInForm::TbarTCT_ButtonClick);

    placeTopBar({240, 350, {1220, 1565, 6300, 6630}, 1900, 4425, 7080, 1215});
    placeTw(Frame1, 240, 720, 9600, 5900);
    placeTw(rtxtTigan, 240, 360, 8775, 1935);

    Label2 = addLabel(Frame1, QStringLiteral("Label2"), QStringLiteral("在以下输入框填写答案："),
                      360, 2400, 4000, 300);
    Label4 = addLabel(Frame1, QStringLiteral("Label4"),
                      QStringLiteral("注意，若使用微软输入法，文字下面带有虚线时，输入并没有完"
                                     "成,需按回车键方可完成"),
                      360, 2760, 8775, 540);
    Label4->setWordWrap(true);

    // Rows step by 360 twips: box 3 sits at 4080 and its label 30 twips lower, at 4110.
    for (int i = 1; i <= 5; ++i) {
        Labeltc[size_t(i)] = addLabel(Frame1, QStringLiteral("Labeltc(%1)").arg(i),
                                      QString::number(i), 360, 3390 + (i - 1) * 360, 300, 300);
        auto* box = new QLineEdit(Frame1);
        box->setObjectName(QStringLiteral("Texttct(%1)").arg(i));
        placeTw(box, 780, 3360 + (i - 1) * 360, 8565, 330);
        // Text under composition in an input method is not the box's text
        // yet, so it is stored only once committed.
        connect(box, &QLineEdit::textChanged, this, [this, i] { Texttct_Change(i); });
        Texttct[size_t(i)] = box;
    }
    resize(twips(10200), twips(8000));
}

int FillInForm::blankCount() {
    // The form has five boxes: 0, Null or anything outside is taken as the
    // nearest count it can show.
    const QVariant v = questions().blankCount();
    // Examples: Null or 0 gives 1, 7 gives 5, and 3 stays 3.
    return v.isNull() ? 1 : int(qBound(qint64(1), v.toLongLong(), qint64(5)));
}

bool FillInForm::allFilled() {
    const int k = blankCount();
    for (int i = 1; i <= k; ++i)
        if (Texttct[size_t(i)]->text().isEmpty())
            return false;
    return true;
}

void FillInForm::ShowQuestion() {
    txtCount->setText(positionLine());
    // While this is set, Texttct_Change ignores the textChanged signals fired by clearing and
    // filling the boxes. The rollback restores the previous value on leaving, even when an
    // exception is thrown.
    const QScopedValueRollback<bool> showing(IsShowing, true);
    showStem();
    fillStoredAnswers();
    switch (currentState()) {
    case Unanswered:
    case Answered:
        setMarked(0);
        break;
    case Doubtful:
        setMarked(1);
        break;
    // Any other state leaves the mark as it is.
    default:
        break;
    }
}

void FillInForm::fillStoredAnswers() {
    // All five boxes are cleared first, so the hidden boxes of a shorter question hold no text
    // from the one before.
    for (int i = 1; i <= 5; ++i)
        Texttct[size_t(i)]->clear();
    const int k = blankCount();
    for (int i = 1; i <= 5; ++i) {
        Texttct[size_t(i)]->setVisible(i <= k);
        Labeltc[size_t(i)]->setVisible(i <= k);
    }
    QuestionCursor& rs = questions();
    for (int i = 1; i <= k; ++i) {
        const QVariant v = rs.blankAnswer(i);
        // A Null answer leaves its box empty.
        if (!v.isNull())
            Texttct[size_t(i)]->setText(v.toString());
    }
}

void FillInForm::restoreStoredAnswer() {
    const QScopedValueRollback<bool> showing(IsShowing, true);
    try {
        fillStoredAnswers();
    } catch (const RunTimeError&) {
        for (int i = 1; i <= 5; ++i)
            Texttct[size_t(i)]->clear();
        throw;
    }
}

void FillInForm::Texttct_Change(int index) {
    if (IsShowing)
        return;
    guarded([this, index] {
        QuestionCursor& rs = openQuestions();
        rs.setBlankAnswer(index, Texttct[size_t(index)]->text());
        const bool filled = allFilled();
        const int id = currentId();
        // A doubtful mark survives edits; otherwise the state follows whether every shown box has
        // text.
        if (currentState() != Doubtful)
            setQuestionState(id, filled ? Answered : Unanswered);
        updateRow();
    });
}

bool FillInForm::answeredForUnmark() {
    return allFilled();
}

void FillInForm::resizeAnswerRows(int width) {
    setRowWidths(Texttct, width);
}

} // namespace lumora
