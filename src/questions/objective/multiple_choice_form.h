#pragma once

#include "questions/objective/objective_form.h"

#include <array>

class QCheckBox;

namespace lumora {

// The multiple-choice window: any number of three, four or five options
// ticked per question, each tick stored at once in 任选题 as the ticked
// letters in the order A to E.
class MultipleChoiceForm : public ObjectiveForm {
    Q_OBJECT
public:
    explicit MultipleChoiceForm(QWidget* parent = nullptr);

protected:
    void ChkAnswer_Click(int index);
    void TbarDuoX_ButtonClick(const QString& key) { Tbar_ButtonClick(key); }

    void ShuffleQuestions() override;
    void ShowQuestion() override;
    bool answeredForUnmark() override;
    void restoreStoredAnswer() override;
    void resizeAnswerRows(int width) override;

    // ChkAnswer(1) to ChkAnswer(5) and txtxx(1) to txtxx(5); element 0 is unused.
    std::array<QCheckBox*, 6> ChkAnswer{};
    std::array<QLineEdit*, 6> txtxx{};

private:
    // The option count of the current row, from D and E, with rows 4 and 5
    // shown or hidden to match.
    int showOptionRows();
    void tickStoredAnswer();
};

} // namespace lumora
