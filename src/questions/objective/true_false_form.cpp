/*
 * Sets up the true/false window on top of ObjectiveForm and maps each question's stored judgement
 * to one of its radio options and back. The constructor builds three radio buttons in one group,
 * hides the first, and routes every click to OptTF_Click. OptTF_Click stores 1 or 2 according to
 * which visible option is checked. choiceIndex turns a stored value into an option index, and
 * selectChoice checks that option and can replay its click.
 */
#include "questions/objective/true_false_form.h"

#include "platform/application.h"
#include "platform/run_time_error.h"
#include "windows/twips.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>

namespace lumora {
namespace {

// The option a stored judgement selects: 1 correct, 2 wrong, else none.
int judgement(const QVariant& answer) {
    // A Null answer and any value other than 1 or 2 both give 0, the index of the hidden option.
    // For example, a stored 3 gives 0, just as Null does.
    const int v = answer.isNull() ? 0 : answer.toInt();
    return v == 1 || v == 2 ? v : 0;
}

} // namespace

TrueFalseForm::TrueFalseForm(QWidget* parent)
    : ObjectiveForm({QuestionType::TrueFalse, QStringLiteral("判断"), QStringLiteral("TbarPD"),
                     QStringLiteral("题目内容"), &ExamSession::trueFalseCount, true},
                    parent) {
    setObjectName(QStringLiteral("FormPDT"));
    connect(Tbar, &QuestionBar::buttonClicked, this, &TrueFalseForm::TbarPD_ButtonClick);

    placeTopBar({240, 350, {1320, 1665, 6405, 6735}, 1995, 4425, 7320, 1215});
    placeTw(Frame1, 300, 700, 9240, 3735);
    placeTw(rtxtTigan, 120, 360, 8775, 1695);

    // One group keeps the three exclusive, so checking the hidden option 0 unchecks both visible
    // ones.
    options_ = new QButtonGroup(this);
    static const QString captions[] = {QStringLiteral("辅助用"), QStringLiteral("正确"),
                                       QStringLiteral("错误")};
    // The visible options sit 360 twips apart: index 1 has its top at 2760 and index 2 at 3120.
    // Index 0 is never placed.
    for (int i = 0; i <= 2; ++i) {
        auto* op = new QRadioButton(captions[i], Frame1);
        op->setObjectName(QStringLiteral("OptTF(%1)").arg(i));
        options_->addButton(op, i);
        connect(op, &QRadioButton::clicked, this, [this, i] { OptTF_Click(i); });
        OptTF[size_t(i)] = op;
        if (i == 0)
            op->hide();
        else
            placeTw(op, 360, 2760 + (i - 1) * 360, 1500, 300);
    }
    resize(twips(9800), twips(6000));
}

void TrueFalseForm::ShowQuestion() {
    txtCount->setText(positionLine());
    showStem();
    selectStoredChoice(true);
}

int TrueFalseForm::choiceIndex(const QVariant& answer) {
    return judgement(answer);
}

void TrueFalseForm::selectChoice(int index, bool raiseClick) {
    // Selecting raises the click as the student's would: a stored judgement
    // is written once more.
    OptTF[size_t(index)]->setChecked(true);
    if (raiseClick)
        OptTF_Click(index);
}

void TrueFalseForm::restoreStoredAnswer() {
    restoreStoredChoice();
}

void TrueFalseForm::OptTF_Click(int index) {
    // The options themselves say what is judged, not the index.
    Q_UNUSED(index);
    // Option 2 is tested first. When only the hidden option is checked, nothing is stored.
    if (OptTF[2]->isChecked())
        storeChoice(2);
    else if (OptTF[1]->isChecked())
        storeChoice(1);
}

bool TrueFalseForm::answeredForUnmark() {
    // Unmarking an unjudged question writes 0 into its Null 回答.
    QuestionCursor& rs = questions();
    if (rs.answer().isNull())
        rs.setAnswer(0);
    // Only a nonzero value counts as answered, so the 0 just written leaves the question
    // unanswered.
    return rs.answer().toInt() != 0;
}

} // namespace lumora
