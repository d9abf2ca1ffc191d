#pragma once

#include "questions/objective/objective_form.h"

#include <array>

namespace lumora {

// The fill-in window: one to five input boxes per question, every change of
// a box stored at once in its column 空i回答 of 填空题.
class FillInForm : public ObjectiveForm {
    Q_OBJECT
public:
    explicit FillInForm(QWidget* parent = nullptr);

protected:
    void Texttct_Change(int index);
    void TbarTCT_ButtonClick(const QString& key) { Tbar_ButtonClick(key); }

    void ShowQuestion() override;
    bool answeredForUnmark() override;
    void restoreStoredAnswer() override;
    void resizeAnswerRows(int width) override;

    QLabel* Label2;
    QLabel* Label4;
    // Labeltc(1) to (5) and Texttct(1) to (5); element 0 is unused.
    std::array<QLabel*, 6> Labeltc{};
    std::array<QLineEdit*, 6> Texttct{};

private:
    // 空个数 of the current row, taken as the nearest of 1 to 5.
    int blankCount();
    // Every box of the question holds some text (spaces count).
    bool allFilled();
    void fillStoredAnswers();
};

} // namespace lumora
