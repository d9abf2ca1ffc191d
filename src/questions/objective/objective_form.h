#pragma once

#include "questions/common/layout_twips.h"
#include "questions/common/question_form.h"
#include "questions/objective/question_bar.h"
#include "session/exam_session.h"

#include <QIcon>
#include <QList>
#include <QVariant>
#include <QVector>
#include <QWidget>
#include <array>
#include <functional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStatusBar;
class QTextEdit;

namespace lumora {

class RunTimeError;

// The letter of option i: 1 is A.
QString optionLetter(int i);

// One option of a choice question while the options are shuffled.
struct OptionRow {
    QVariant text;
    int key = 0;   // random sort key 0..99
    int start = 0; // place before the shuffle, 1 for A
};

// Exchange sort of the first n rows by key: for each i, every later row with
// a smaller key is swapped in. Equal keys are never swapped with each other.
void exchangeSort(QVector<OptionRow>& rows, int n);

// Where the controls of the bar above the question go, in twips.
struct TopBar {
    int top;
    int buttonSize;
    std::array<int, 4> moveLefts; // first, previous, next, last
    int countLeft;
    int countWidth;
    int markLeft;
    int markWidth;
};

// The bar of the single- and multiple-choice windows.
inline constexpr TopBar ChoiceTopBar{218, 375, {1440, 1800, 5280, 5640}, 2160, 3135, 6120, 1335};

// What tells one objective question type from another.
struct ObjectiveKind {
    QuestionType type;    // its table, also the window caption, e.g. 单选题
    QString shortName;    // toolbar captions and position line, e.g. 单选
    QString toolbarName;  // e.g. TbarDX
    QString frameCaption; // caption of Frame1 (may be empty)
    qint16 ExamSession::*count;
    // The choice windows name their first, previous, next and last buttons
    // cmdfirst to cmdlast; the true/false and fill-in windows make them one
    // array, cmdRSmove(0) to (3), with one handler.
    bool moveArray = false;
};

// The shared part of the single-choice, multiple-choice, true/false and
// fill-in windows: the toolbar of question buttons with their state icons,
// marking, the stem, the layout and how an answer is stored (each change
// written at once). A subclass adds its answer controls, its option shuffle
// and its way of showing an answer.
class ObjectiveForm : public QuestionForm {
    Q_OBJECT
public:
    ~ObjectiveForm() override;

    // Images of ImgLstBJ; 0 is no image.
    enum Image { NoImage = 0, Exclamation = 1, QuestionMark = 2 };

    // Picture `index` (1 or 2) of the image list; a null icon otherwise.
    QIcon listImage(int index) const;

protected:
    ObjectiveForm(ObjectiveKind kind, QWidget* parent);

    // Handlers and routines shared by the four forms.
    void Form_Load() override;
    void Form_Resize() override;
    void cmdBiaoji_Click();
    void cmdfirst_Click() { moveAndShow(0); }
    void cmdpre_Click() { moveAndShow(1); }
    void cmdnext_Click() { moveAndShow(2); }
    void cmdlast_Click() { moveAndShow(3); }
    // 0 first, 1 previous, 2 next, 3 last; any other index shows the
    // question again without moving.
    void cmdRSmove_Click(int index) override { moveAndShow(index); }
    void rtxtTigan_Click() { giveStemFocusAway(); }
    void rtxtTigan_GotFocus() { giveStemFocusAway(); }
    // Button m leads to the m-th row, which holds question m.
    void Tbar_ButtonClick(const QString& key);

    // Whether the question on screen counts as answered when it is unmarked.
    // It may set values of the row, which the unmarking then writes.
    virtual bool answeredForUnmark() = 0;
    // Shows the stored answer again without writing, after a failed change.
    // When nothing can be read, it shows no answer at all and throws.
    virtual void restoreStoredAnswer() {}
    // Widths of the answer rows; `width` is in twips.
    virtual void resizeAnswerRows(int width) { Q_UNUSED(width); }

    // Writes the current row; a separate step so failures can be staged.
    virtual void updateRow();

    // Moves as cmdRSmove(index) and shows the question moved to.
    void moveAndShow(int index);

    // The five option rows of the current row for the option shuffle: texts
    // (Null as the empty text when `nullAsEmpty`), a sort key 0..99 drawn
    // for each in the order A to E, and the starting places 1 to 5.
    QVector<OptionRow> drawOptions(bool nullAsEmpty);

    // The question number of the current row: its ID, or its place when the
    // paper could not be shuffled.
    int currentId();
    // 标记 of the current row, Null counting as 0.
    int currentState();
    static int imageForState(int state);
    void setButtonImage(int id, int image);
    // Sets 标记 of the current row (written by the next updateRow) and the
    // icon of question `id` to match.
    void setQuestionState(int id, int state);
    void setMarked(quint8 marked);
    QString positionLine();
    void showStem();

    // One step of an answer handler. Drive-not-ready and write-protect errors
    // end the handler with their message; others are passed over.
    bool answerStep(const std::function<void()>& step);
    // A step of an answer handler that is never passed over, since an answer
    // that did not reach the disk must not look stored: a failure drops the
    // change, is shown, and ends the handler (false).
    bool requiredStep(const std::function<void()>& step);
    // The answer handlers' last step: the write.
    void storeAnswer();
    // The windows with one group of options (single choice, true/false):
    // the option a stored answer selects (0, the auxiliary one, clears the
    // others), and selecting one, which raises its click as the student's
    // would when `raiseClick`.
    virtual int choiceIndex(const QVariant& answer) {
        Q_UNUSED(answer);
        return 0;
    }
    virtual void selectChoice(int index, bool raiseClick) {
        Q_UNUSED(index);
        Q_UNUSED(raiseClick);
    }
    // Selects the stored answer by the question's state and sets the mark
    // button; with `raiseClick` a stored answer is written once more.
    void selectStoredChoice(bool raiseClick);
    // restoreStoredAnswer() of those windows.
    void restoreStoredChoice();
    // Stores a choice: 回答 := answer, and the question becomes answered
    // unless it is marked.
    void storeChoice(const QVariant& answer);
    bool showAnswerError(const RunTimeError& e);
    // Drops pending values and shows the stored state again.
    void discardChange() override;
    // The stem box gives the focus to txtCount when clicked, or when it gets
    // the focus, for the windows whose stem has that handler.
    void passStemFocusOnClick();
    void passStemFocusOnFocus();

    void placeTopBar(const TopBar& bar);
    // The option texts txtxx(i) beside the answer controls of the choice forms.
    QLineEdit* addOptionText(int i, int top);
    // Answer rows 1 to 5: row 1 is `width` twips wide, the others as row 1.
    template <class W> static void setRowWidths(const std::array<W*, 6>& rows, int width) {
        setWidthTw(rows[1], width);
        for (size_t i = 2; i <= 5; ++i)
            setWidthTw(rows[i], widthTw(rows[1]));
    }

    void layoutFrame() override { layoutBottom(); }
    bool eventFilter(QObject* watched, QEvent* event) override;

    const ObjectiveKind kind_;
    quint8 IsMarked = 0;
    // True while ShowQuestion puts stored answers on screen, so that they are
    // not taken for the student's (multiple choice, fill-in).
    bool IsShowing = false;

    QLabel* Label1;
    // cmdfirst to cmdlast, or cmdRSmove(0) to (3), as the kind says; the
    // other set stays null.
    QPushButton* cmdfirst = nullptr;
    QPushButton* cmdpre = nullptr;
    QPushButton* cmdnext = nullptr;
    QPushButton* cmdlast = nullptr;
    std::array<QPushButton*, 4> cmdRSmove{};
    QuestionBar* Tbar;
    QStatusBar* StatusBar1;
    QLineEdit* txtCount;
    QPushButton* cmdBiaoji;
    QGroupBox* Frame1;
    QTextEdit* rtxtTigan;

private:
    void giveStemFocusAway();
    QPushButton* moveButton(int i) const;
    void layoutBottom();

    QList<QIcon> ImgLstBJ;
    QScrollArea* tbarArea_;
};

} // namespace lumora
