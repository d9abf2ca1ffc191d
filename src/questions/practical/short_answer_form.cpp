/*
 * Builds the short-answer window on PracticalForm. The constructor lays out the stem, a fixed note
 * and a plain-text answer box in twips, and hands the box to watchAnswer; the answerKeyDown and
 * answerLostFocus overrides lead to the two txtAnswer handlers. ShowQuestion fills the position
 * line, the stem and the stored answer from the current question cursor. Saving always goes
 * through saveAnswerText, from the button, Ctrl+S, leaving the box, or saveBeforeMove.
 */
#include "questions/practical/short_answer_form.h"

#include "platform/application.h"
#include "windows/twips.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>

namespace lumora {

ShortAnswerForm::ShortAnswerForm(QWidget* parent)
    : PracticalForm(QuestionType::ShortAnswer, &ExamSession::shortAnswerCount, parent) {
    setObjectName(QStringLiteral("FormJianDa"));

    placeNavigation(360, 1440, 240, 350);

    cmdAnswer = addButton(this, QStringLiteral("cmdAnswer"), QStringLiteral("保存回答"), 5760, 240,
                          1335, 350);
    connect(cmdAnswer, &QPushButton::clicked, this, &ShortAnswerForm::cmdAnswer_Click);

    placeTw(Frame1, 360, 600, 9600, 6600);
    placeTw(RichTxtTigan, 120, 240, 9100, 1815);

    Frame2 = createFontFrame(Frame1);
    placeTw(Frame2, 7800, 2100, 1300, 800);

    Label1 =
        addLabel(Frame1, QStringLiteral("Label1"), QStringLiteral("回答"), 120, 2280, 1000, 255);
    Label3 = addLabel(Frame1, QStringLiteral("Label3"),
                      QStringLiteral("请将回答写入到下面输入框中，ctrl+s或切换题目均会保存回答。"),
                      120, 2760, 7500, 255);

    txtAnswer = new QPlainTextEdit(Frame1);
    txtAnswer->setObjectName(QStringLiteral("txtAnswer"));
    placeTw(txtAnswer, 120, 3120, 9100, 3000);
    watchAnswer(txtAnswer);

    resize(twips(10500), twips(8400));
}

void ShortAnswerForm::ShowQuestion() {
    QuestionCursor& rs = questions();
    txtTimu->setText(positionLine());
    showStemText(RichTxtTigan, rs.stem());
    showAnswerText(rs.answer().toString());
}

bool ShortAnswerForm::cmdAnswer_Click() {
    return saveAnswerText();
}

void ShortAnswerForm::txtAnswer_KeyDown(int keyCode, int shift) {
    // Ctrl+S with Ctrl alone.
    if (keyCode == 83 && shift == 2)
        saveAnswerText();
}

// Leaving the box saves as the button does; the result of the save is dropped here.
void ShortAnswerForm::txtAnswer_LostFocus() {
    cmdAnswer_Click();
}

void ShortAnswerForm::Form_Resize() {
    // A zero inner width (window not laid out yet) stops the resize before widths are taken from
    // nothing.
    if (innerWidthTw() == 0)
        return;
    setWidthTw(Frame1, innerWidthTw() - 800);
    setHeightTw(Frame1, outerHeightTw() - 1500);
    setWidthTw(RichTxtTigan, widthTw(Frame1) - 500);
    // The answer box fills the frame below its own top, less a 500-twip margin: at the start size
    // 6600 - 3120 - 500 = 2980.
    setHeightTw(txtAnswer, heightTw(Frame1) - topTw(txtAnswer) - 500);
    setWidthTw(txtAnswer, widthTw(Frame1) - 500);
}

} // namespace lumora
