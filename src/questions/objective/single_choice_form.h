#pragma once

#include "questions/objective/objective_form.h"

#include <array>

class QButtonGroup;
class QRadioButton;

namespace lumora {

// The single-choice window: one of four or five options per question, each
// click stored at once in 单选题.
class SingleChoiceForm : public ObjectiveForm {
    Q_OBJECT
public:
    explicit SingleChoiceForm(QWidget* parent = nullptr);

protected:
    void OpAnswer_Click(int index);
    void TbarDX_ButtonClick(const QString& key) { Tbar_ButtonClick(key); }

    void ShuffleQuestions() override;
    void ShowQuestion() override;
    bool answeredForUnmark() override;
    void restoreStoredAnswer() override;
    int choiceIndex(const QVariant& answer) override;
    void selectChoice(int index, bool raiseClick) override;
    void resizeAnswerRows(int width) override;

    // OpAnswer(0) is the hidden auxiliary option that clears the others.
    std::array<QRadioButton*, 6> OpAnswer{};
    // txtxx(1) to txtxx(5); element 0 is unused.
    std::array<QLineEdit*, 6> txtxx{};

private:
    QButtonGroup* options_;
};

} // namespace lumora
