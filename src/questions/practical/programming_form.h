#pragma once

#include "questions/practical/practical_form.h"

class QPlainTextEdit;

namespace lumora {

// The programming window: per task the source code pasted as text, a
// screenshot of the running program pasted from the clipboard, and, where
// the task asks for it, the source file copied into the paper's data folder.
class ProgrammingForm : public PracticalForm {
    Q_OBJECT
public:
    explicit ProgrammingForm(QWidget* parent = nullptr);

    using PracticalForm::showpic;
    // The full save: code, screenshot, result file. False only when the
    // database refused the save; a save ended by the student is no failure.
    bool cmdAnswer_Click();

    // 结果图片 holds a Windows bitmap file followed by one 0 byte; the 0 byte
    // alone means no screenshot.
    void SaveScreenshotToRow(QuestionCursor& rs, QLabel* image);
    void LoadScreenshotFromRow(QuestionCursor& rs, QLabel* image);

protected:
    void cmdDaima_Click();
    void cmdDaimaCL_Click();
    void cmdEXEpic_Click();
    void cmdPicCL_Click();
    void RichTxtDaima_KeyDown(int keyCode, int shift);
    void RichTxtDaima_LostFocus();

    void ShowQuestion() override;
    bool saveBeforeMove() override { return cmdAnswer_Click(); }
    void Form_Resize() override;
    void sampleShown() override;
    void noSample() override;
    void answerKeyDown(int keyCode, int shift) override { RichTxtDaima_KeyDown(keyCode, shift); }
    void answerLostFocus() override { RichTxtDaima_LostFocus(); }

    QPushButton* cmdAnswer;
    QLabel* Label4;
    QLabel* ImgYangzhang;
    QPushButton* cmdDaima;
    QPushButton* cmdDaimaCL;
    QLabel* Label3;
    QGroupBox* Frame2;
    QPlainTextEdit* RichTxtDaima;
    QPushButton* cmdEXEpic;
    QPushButton* cmdPicCL;
    QLabel* Label1;
    QLabel* ImageEXE;

private:
    void layoutCodeHeight();
};

} // namespace lumora
