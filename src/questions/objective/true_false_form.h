#pragma once

#include "questions/objective/objective_form.h"

#include <array>

class QButtonGroup;
class QRadioButton;

namespace lumora {

// The true/false window: each statement judged correct (回答 1) or wrong
// (回答 2), stored at once in 判断题.
class TrueFalseForm : public ObjectiveForm {
    Q_OBJECT
public:
    explicit TrueFalseForm(QWidget* parent = nullptr);

protected:
    void OptTF_Click(int index);
    void TbarPD_ButtonClick(const QString& key) { Tbar_ButtonClick(key); }

    void ShowQuestion() override;
    bool answeredForUnmark() override;
    void restoreStoredAnswer() override;
    int choiceIndex(const QVariant& answer) override;
    void selectChoice(int index, bool raiseClick) override;

    // OptTF(0) is the hidden auxiliary option that clears the other two.
    std::array<QRadioButton*, 3> OptTF{};

private:
    QButtonGroup* options_;
};

} // namespace lumora
