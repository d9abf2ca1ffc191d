#include "questions/objective/single_choice_form.h"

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

// The option a stored answer selects: "A" is 1; anything else clears.
int optionIndex(const QVariant& answer) {
    const QString s = answer.toString();
    if (s.isEmpty())
        return 0;
    const int i = s.at(0).unicode() - 64;
    return i >= 1 && i <= 5 ? i : 0;
}

} // namespace

SingleChoiceForm::SingleChoiceForm(QWidget* parent)
    : ObjectiveForm({QuestionType::SingleChoice, QStringLiteral("单选"), QStringLiteral("TbarDX"),
                     QString(), &ExamSession::singleChoiceCount},
                    parent) {
    setObjectName(QStringLiteral("FormDXT"));
    connect(Tbar, &QuestionBar::buttonClicked, this, &SingleChoiceForm::TbarDX_ButtonClick);
    passStemFocusOnClick();

    placeTopBar(ChoiceTopBar);
    placeTw(Frame1, 250, 700, 9240, 5535);
    placeTw(rtxtTigan, 240, 300, 8775, 2800);

    // One group for the five options and the auxiliary one: at most one of
    // them is selected.
    options_ = new QButtonGroup(this);
    static constexpr int tops[] = {0, 3240, 3690, 4140, 4590, 5070};
    for (int i = 0; i <= 5; ++i) {
        auto* op =
            new QRadioButton(i == 0 ? QStringLiteral("辅助index编程用") : optionLetter(i), Frame1);
        op->setObjectName(QStringLiteral("OpAnswer(%1)").arg(i));
        options_->addButton(op, i);
        connect(op, &QRadioButton::clicked, this, [this, i] { OpAnswer_Click(i); });
        OpAnswer[size_t(i)] = op;
        if (i == 0) {
            op->hide();
            continue;
        }
        placeTw(op, 240, tops[i], 495, 375);
        txtxx[size_t(i)] = addOptionText(i, tops[i]);
    }
    resize(twips(9800), twips(7800));
}

void SingleChoiceForm::ShuffleQuestions() {
    QuestionCursor& rs = questions();
    rs.moveFirst();
    while (!rs.eof()) {
        const int n = rs.optionCount(4);
        QVector<OptionRow> options = drawOptions(true);
        exchangeSort(options, n);

        // The key follows the correct option to its new place; an unknown
        // key is left as it was.
        bool known = false;
        const QVariant oldKey = rs.keyValue();
        const int old = oldKey.isNull() ? 0 : oldKey.toInt(&known);
        for (int j = 1; known && j <= n; ++j) {
            if (options[j - 1].start == old) {
                rs.setKeyValue(j);
                rs.setKey(optionLetter(j));
                break;
            }
        }

        for (int i = 1; i <= n; ++i)
            rs.setOption(i, options[i - 1].text);
        rs.setId(int(randomFraction() * 1000));
        rs.update();
        rs.moveNext();
    }
    reorderQuestions();
}

void SingleChoiceForm::ShowQuestion() {
    QuestionCursor& rs = questions();
    txtCount->setText(positionLine());
    showStem();
    for (int i = 1; i <= 5; ++i)
        txtxx[size_t(i)]->setText(rs.option(i).toString());
    const QVariant e = rs.option(5);
    const bool fifth = !e.isNull() && !e.toString().trimmed().isEmpty();
    OpAnswer[5]->setVisible(fifth);
    txtxx[5]->setVisible(fifth);
    selectStoredChoice(true);
}

int SingleChoiceForm::choiceIndex(const QVariant& answer) {
    return optionIndex(answer);
}

void SingleChoiceForm::selectChoice(int index, bool raiseClick) {
    // Selecting raises the click as the student's would: the stored letter
    // is written once more, and a marked question stays marked.
    OpAnswer[size_t(index)]->setChecked(true);
    if (raiseClick)
        OpAnswer_Click(index);
}

void SingleChoiceForm::restoreStoredAnswer() {
    restoreStoredChoice();
}

void SingleChoiceForm::OpAnswer_Click(int index) {
    // The auxiliary option only clears the others.
    if (index != 0)
        storeChoice(optionLetter(index));
}

bool SingleChoiceForm::answeredForUnmark() {
    return !questions().answer().isNull();
}

void SingleChoiceForm::resizeAnswerRows(int width) {
    setRowWidths(txtxx, width);
}

} // namespace lumora
