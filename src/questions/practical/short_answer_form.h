#pragma once

#include "questions/practical/practical_form.h"

class QPlainTextEdit;

namespace lumora {

// The short-answer window: the student types an answer to each question,
// stored in 简答题 on 保存回答, Ctrl+S, leaving the box and every move.
class ShortAnswerForm : public PracticalForm {
    Q_OBJECT
public:
    explicit ShortAnswerForm(QWidget* parent = nullptr);

    bool cmdAnswer_Click();

protected:
    void txtAnswer_KeyDown(int keyCode, int shift);
    void txtAnswer_LostFocus();

    void ShowQuestion() override;
    bool saveBeforeMove() override { return cmdAnswer_Click(); }
    void Form_Resize() override;
    void answerKeyDown(int keyCode, int shift) override { txtAnswer_KeyDown(keyCode, shift); }
    void answerLostFocus() override { txtAnswer_LostFocus(); }

    QPushButton* cmdAnswer;
    QGroupBox* Frame2;
    QLabel* Label1;
    QLabel* Label3;
    QPlainTextEdit* txtAnswer;
};

} // namespace lumora
