#pragma once

#include "questions/common/question_table.h"
#include "session/exam_session.h"

#include <QStringList>
#include <QWidget>
#include <array>
#include <functional>
#include <limits>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;

namespace lumora {

// What the eight question windows share: the question cursor held from the
// first showing to closing (loaded once per opening), the paper's one-time
// shuffle, moving through the questions, the position line, following the
// MDI child window, and handlers guarded so that a failure is shown and
// nothing of it stays. A subclass shows a question and stores its answers.
class QuestionForm : public QWidget {
    Q_OBJECT
public:
    ~QuestionForm() override;

    // Where the shuffle draws its fractions in [0, 1) from. By default a
    // generator seeded from the clock at the start of each shuffle.
    void setRandomSource(std::function<double()> source) {
        questions_.setRandomSource(std::move(source));
    }

protected:
    QuestionForm(QuestionType type, qint16 ExamSession::*count, QWidget* parent);

    virtual void Form_Load() = 0;
    virtual void Form_Unload();
    virtual void Form_Resize() = 0;
    virtual void ShowQuestion() = 0;
    // Whether the window may close now; a false keeps it open.
    virtual bool mayClose() { return true; }
    // Places what lies around the question (bars along the edges) before
    // Form_Resize.
    virtual void layoutFrame() {}
    // Undoes a failed routine: drops the values set but not written.
    virtual void discardChange();

    QuestionCursor& questions();
    // The cursor of a loaded window; error 3704 when it is not open.
    QuestionCursor& openQuestions();
    bool isLoaded() const { return loaded_; }
    double randomFraction() { return questions_.randomFraction(); }
    // The type's table, also the window's caption.
    QString typeName() const { return questionTable(type_); }
    // The paper's count of questions of this type.
    int paperCount() const { return ExamSession::instance().*count_; }

    // Shuffles the paper when its first row has no number yet (ID Null or
    // 0), in one transaction with the re-laying.
    void shuffleOnFirstOpen();
    // Runs once per paper. The default gives every row a random number and
    // lays the table down in that order.
    virtual void ShuffleQuestions();
    // The second half of the shuffle: re-lay the table by its random numbers
    // and number the first numberedRows() rows 1, 2, ... in their new order.
    void reorderQuestions();
    virtual void relayQuestions();
    virtual int numberedRows() const { return std::numeric_limits<int>::max(); }

    // The handler of the move buttons: 0 first, 1 previous, 2 next, 3 last.
    virtual void cmdRSmove_Click(int index) = 0;

    // The bar to move through the questions: the label 题目选择 named
    // `labelName`, the buttons |< < > >|, and the read-only box of the
    // position line named `positionName`. The buttons are cmdRSmove(0) to
    // (3), each running cmdRSmove_Click with its index, or, given
    // `buttonNames`, named so and left for the caller to connect.
    struct MoveBar {
        QLabel* label;
        std::array<QPushButton*, 4> buttons;
        QLineEdit* position;
    };
    MoveBar createMoveBar(const QString& labelName, const QString& positionName,
                          const QStringList& buttonNames = {});
    // Frame1 with the read-only stem box named `stemName` inside.
    QTextEdit* createStem(QGroupBox*& frame, const QString& frameCaption, const QString& stemName);
    // Shows a stem in `box`, or an error in its place when it is past the
    // size a text box lays out without stalling.
    static void showStemText(QTextEdit* box, const QString& text);
    static void showRichStem(QTextEdit* box, const QByteArray& html);

    // Moves the cursor as cmdRSmove(index) does: 0 first, 1 previous, 2 next,
    // 3 last, never off the rows; any other index stays.
    void moveCursor(int index);
    // "单选 第3题（共10题）".
    static QString positionText(const QString& name, const QString& number, int count);

    // Runs a routine that handles no errors of its own: a failure is shown
    // with its number and description, nothing of the change stays, and the
    // question the cursor was on is shown again. False after a failure.
    bool guarded(const std::function<void()>& routine);

    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const QuestionType type_;
    qint16 ExamSession::*const count_;
    QuestionTable questions_;
    bool loaded_ = false;
};

} // namespace lumora
