#pragma once

#include "questions/common/layout_twips.h"
#include "questions/common/question_form.h"
#include "session/exam_session.h"
#include "session/pending_answers.h"

#include <QString>
#include <QVariant>
#include <array>
#include <functional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollBar;
class QStatusBar;
class QTextEdit;
class QTimer;

namespace lumora {

// The file `name` inside `folder` (which ends in '/'), or an empty string when
// the name is empty or would lead outside the folder (an absolute path, "..").
// Names come from the paper, which a student can write to.
QString fileInside(const QString& folder, const QString& name);

// Line breaks of a stored answer: CR LF, as the workstation's text boxes
// stored them; the answer boxes work with LF.
QString storedAnswerForm(const QString& boxText);
QString boxAnswerForm(const QString& stored);

// The answer font rule of the "-" and "+" buttons, in points.
int smallerFontSize(int points);
int largerFontSize(int points);

// The shared part of the short-answer, office, programming and design windows:
// the navigation bar cmdRSmove with txtTimu, the stem, the sample picture
// with its scroll bar, the font buttons of an answer box, and how an answer
// is stored: typed text kept safe (stored on the save triggers, on closing,
// before uploads and when typing pauses).
class PracticalForm : public QuestionForm, public PendingAnswers {
    Q_OBJECT
public:
    ~PracticalForm() override;

    // Stores the typed answer when it differs from what was shown or stored.
    bool storePending() override;

    // The pause in typing after which the answer is stored.
    static constexpr int PauseMs = 2000;

protected:
    PracticalForm(QuestionType type, qint16 ExamSession::*count, QWidget* parent);

    // Handlers shared by the four forms.
    void Form_Load() override;
    void Form_Unload() override;
    void cmdRSmove_Click(int index) override;
    void VScroll1_Change();
    void Command1_Click();
    void Command2_Click();

    // Hooks of a form.
    // What a navigation click shows after moving; ShowQuestion by default.
    virtual void showMovedTo() { ShowQuestion(); }
    // Runs before every move; false keeps the question on screen.
    virtual bool saveBeforeMove() { return true; }
    // Load steps after the first question is shown (status texts).
    virtual void afterLoad() {}
    // Where the sample picture `name` lies; empty when refused.
    virtual QString samplePath(const QString& name);
    // After showpic loaded a picture, or was given no name (the frame's
    // caption, when the picture has a frame of its own, is set already).
    virtual void sampleShown() {}
    virtual void noSample() {}
    // The typed answer's key-down (VB shift state: 1 Shift, 2 Ctrl, 4 Alt)
    // and focus loss.
    virtual void answerKeyDown(int keyCode, int shift) {
        Q_UNUSED(keyCode);
        Q_UNUSED(shift);
    }
    virtual void answerLostFocus() {}

    // The sample picture (public in the forms that have one).
    void showpic(const QString& name);
    // 样例名 of the current row, trimmed; empty for Null.
    QString sampleName();
    // The sample step of showing a question: showpic, and the scroll bar
    // enabled when a sample is named (also when its file is missing).
    void showSample();

    // Frame2 "样张" at `top` with the picture `imageName` and its scroll bar.
    QGroupBox* createSampleFrame(const QString& imageName, int top);
    // The status bar along the bottom, placed before each layout pass.
    void createStatusBar();
    // Frame2 holding the sample picture: as wide as the window allows, down
    // to the bottom, the picture and scroll bar inside it.
    void layoutSampleFrame();
    // Form_Resize of the windows with the task above the sample frame.
    void resizeWithSampleFrame();

    // Builds the controls the forms share; each form places them. A picture
    // frame of its own (`captioned`) tells in its caption whether there is a
    // sample.
    void createSamplePicture(QGroupBox* frame, const QString& imageName, bool captioned);
    QGroupBox* createFontFrame(QWidget* parent);
    // The answer box whose text the triggers store in 回答.
    void watchAnswer(QPlainTextEdit* box);

    // Puts the answer box's text into 回答 of the current row, not yet written.
    void setAnswerValue(const QString& boxText);
    // The text in the answer box has reached the database.
    void answerStored(const QString& boxText);

    // The result-file step of the programming and design saves: asks before
    // replacing an earlier result, lets the student choose a file with the
    // extension of 结果文件名 (`name`) and copies it into the data folder
    // under that name. False when the step ended early (no usable name, No,
    // cancelled) or the copy failed, which is shown with its number and
    // description and keeps the earlier result.
    bool copyResultFile(const QVariant& name, const QString& dialogTitle,
                        const QString& filterName);

    // Stores the answer box into 回答 of the current row. A failure is shown
    // with its number and description, nothing stays pending, the text stays
    // in the box; false then.
    bool saveAnswerText();
    // Shows `text` in the answer box as the stored answer.
    void showAnswerText(const QString& text);
    bool answerChanged() const;

    QString positionLine();
    QString dataFolder() const;

    void message(const QString& text);

    // The navigation bar: Label2 at `labelLeft`, the buttons and txtTimu
    // from `firstLeft` on, at the same spacing in every form.
    void placeNavigation(int labelLeft, int firstLeft, int top, int height);

    // The window's inner width and height, and its outer height with the
    // title bar and borders, in twips.
    int innerWidthTw() const { return width() * 15; }
    int innerHeightTw() const { return height() * 15; }
    int outerHeightTw() const;

    // Rows beyond the paper's count keep their random number.
    int numberedRows() const override { return paperCount(); }
    // Typed text is stored before the cursor goes; when that fails the
    // window stays open with the text in its box.
    bool mayClose() override { return storePending(); }
    void layoutFrame() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    QLabel* Label2;
    std::array<QPushButton*, 4> cmdRSmove{};
    QLineEdit* txtTimu;
    QGroupBox* Frame1;
    QTextEdit* RichTxtTigan;
    // Sample picture parts, made by createSamplePicture.
    QScrollBar* VScroll1 = nullptr;
    QLabel* sampleImage_ = nullptr;
    QGroupBox* sampleFrame_ = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;
    QStatusBar* StaBarCZ = nullptr;

private:
    QPlainTextEdit* answerBox_ = nullptr;
    QTimer* pause_ = nullptr;
    // The answer as last shown or stored; typed text differs from it.
    QString storedAnswer_;
    bool saving_ = false;
};

} // namespace lumora
