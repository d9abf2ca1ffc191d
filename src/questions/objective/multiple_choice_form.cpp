#include "questions/objective/multiple_choice_form.h"

#include "platform/application.h"
#include "platform/run_time_error.h"
#include "windows/twips.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTextEdit>

namespace lumora {
namespace {

// The letters, in the order A to E, of the new places of the options whose
// starting letters are in `letters`.
QString followOptions(const QString& letters, const QVector<OptionRow>& options) {
    QString out;
    for (int j = 1; j <= 5; ++j)
        if (letters.contains(optionLetter(options[j - 1].start)))
            out += optionLetter(j);
    return out;
}

} // namespace

MultipleChoiceForm::MultipleChoiceForm(QWidget* parent)
    : ObjectiveForm({QuestionType::MultipleChoice, QStringLiteral("任选"),
                     QStringLiteral("TbarDuoX"), QStringLiteral("题目内容"),
                     &ExamSession::multipleChoiceCount},
                    parent) {
    setObjectName(QStringLiteral("FormDUOXT"));
    connect(Tbar, &QuestionBar::buttonClicked, this, &MultipleChoiceForm::TbarDuoX_ButtonClick);
    passStemFocusOnFocus();

    placeTopBar(ChoiceTopBar);
    placeTw(Frame1, 250, 700, 9240, 5535);
    placeTw(rtxtTigan, 240, 300, 8775, 2700);

    for (int i = 1; i <= 5; ++i) {
        const int top = 3120 + (i - 1) * 465;
        auto* box = new QCheckBox(optionLetter(i), Frame1);
        box->setObjectName(QStringLiteral("ChkAnswer(%1)").arg(i));
        placeTw(box, 240, top, 495, 375);
        connect(box, &QCheckBox::clicked, this, [this, i] { ChkAnswer_Click(i); });
        ChkAnswer[size_t(i)] = box;
        txtxx[size_t(i)] = addOptionText(i, top);
    }
    resize(twips(9800), twips(7800));
}

void MultipleChoiceForm::ShuffleQuestions() {
    QuestionCursor& rs = questions();
    rs.moveFirst();
    while (!rs.eof()) {
        const QVariant oldKey = rs.key();
        QVector<OptionRow> options = drawOptions(false);
        const int n = rs.optionCount(3);
        exchangeSort(options, n);

        // The key lists the new places of the correct options, in order. A
        // paper whose keys are withheld from the workstation keeps its Null:
        // marking finds the options by their texts.
        if (!oldKey.isNull())
            rs.setKey(followOptions(oldKey.toString(), options));
        // Ticks stored before the shuffle (an older client showed a keyless
        // paper unshuffled) follow their options too.
        const QVariant ticked = rs.answer();
        if (!ticked.isNull() && !ticked.toString().isEmpty())
            rs.setAnswer(followOptions(ticked.toString(), options));
        rs.setId(int(randomFraction() * 1000));
        // Rows beyond n are unsorted, so D and E keep their Null.
        for (int j = 1; j <= 5; ++j)
            rs.setOption(j, options[j - 1].text);
        rs.update();
        rs.moveNext();
    }
    reorderQuestions();
}

int MultipleChoiceForm::showOptionRows() {
    QuestionCursor& rs = questions();
    const int n = rs.optionCount(3);
    for (int i = 4; i <= 5; ++i) {
        ChkAnswer[size_t(i)]->setVisible(i <= n);
        txtxx[size_t(i)]->setVisible(i <= n);
    }
    return n;
}

void MultipleChoiceForm::ShowQuestion() {
    QuestionCursor& rs = questions();
    txtCount->setText(positionLine());
    const QScopedValueRollback<bool> showing(IsShowing, true);
    const int n = showOptionRows();
    showStem();
    for (int i = 1; i <= n; ++i)
        txtxx[size_t(i)]->setText(rs.option(i).toString());
    tickStoredAnswer();
}

void MultipleChoiceForm::tickStoredAnswer() {
    const int state = currentState();
    // All five are cleared: a tick left in a hidden row would otherwise join
    // the next answer of a shorter question.
    for (int i = 1; i <= 5; ++i)
        ChkAnswer[size_t(i)]->setChecked(false);
    const auto tickAnswer = [this] {
        const QVariant answer = questions().answer();
        for (const QChar c : answer.toString()) {
            const int i = c.unicode() - 64;
            if (i >= 1 && i <= 5)
                ChkAnswer[size_t(i)]->setChecked(true);
        }
    };
    switch (state) {
    case Unanswered:
        setMarked(0);
        break;
    case Answered:
        tickAnswer();
        setMarked(0);
        break;
    case Doubtful:
        tickAnswer();
        setMarked(1);
        break;
    default:
        break;
    }
}

void MultipleChoiceForm::restoreStoredAnswer() {
    const QScopedValueRollback<bool> showing(IsShowing, true);
    try {
        tickStoredAnswer();
    } catch (const RunTimeError&) {
        for (int i = 1; i <= 5; ++i)
            ChkAnswer[size_t(i)]->setChecked(false);
        throw;
    }
}

void MultipleChoiceForm::ChkAnswer_Click(int index) {
    Q_UNUSED(index);
    if (IsShowing)
        return;
    guarded([this] {
        QuestionCursor& rs = openQuestions();
        const int id = currentId();
        // Only the rows of this question count, hidden rows never.
        const int n = showOptionRows();
        QString a;
        for (int i = 1; i <= n; ++i)
            if (ChkAnswer[size_t(i)]->isChecked())
                a += ChkAnswer[size_t(i)]->text();
        if (rs.answer().toString() != a)
            rs.setAnswer(a);
        // No tick left: unanswered, also when it was marked.
        if (a.isEmpty())
            setQuestionState(id, Unanswered);
        else if (currentState() != Doubtful)
            setQuestionState(id, Answered);
        updateRow();
    });
}

bool MultipleChoiceForm::answeredForUnmark() {
    return !questions().answer().toString().isEmpty();
}

void MultipleChoiceForm::resizeAnswerRows(int width) {
    setRowWidths(txtxx, width);
}

} // namespace lumora
