/*
 * Holds the shared window behind the objective question types. The constructor builds the move
 * bar, the mark button, the stem box, the scrollable bar of question buttons and the status bar.
 * Form_Load opens the question cursor, runs shuffleOnFirstOpen, adds one button per row and shows
 * the first question. Navigation and button clicks move the cursor and call the subclass's
 * ShowQuestion. Answer handlers run as staged steps through answerStep and requiredStep, and a
 * failed step leads to discardChange, which shows the stored answer and button icon again.
 */
#include "questions/objective/objective_form.h"

#include "platform/application.h"
#include "platform/error_report.h"
#include "platform/run_time_error.h"
#include "questions/common/sub_window.h"
#include "windows/twips.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QStyle>
#include <QTextEdit>

// Resources of a static library are registered by hand, outside any namespace.
static void initObjectiveResources() {
    // Called by every ObjectiveForm constructor before the icons below are loaded from the
    // :/objective resource paths.
    Q_INIT_RESOURCE(objective);
}

namespace lumora {
// ---------------------------------------------------------------- shuffle pieces

QString optionLetter(int i) {
    // Code 64 is one before 'A', so 1 gives A and 5 gives E; the letter is the whole string.
    return QString(QChar(64 + i));
}

// Only the first n rows are sorted, so rows past the question's option count stay where they were.
// With keys 40, 10, 40 and n = 3, the pass for i = 0 swaps in 10, giving 10, 40, 40; the two 40s
// are never swapped, so they keep their order.
void exchangeSort(QVector<OptionRow>& rows, int n) {
    for (int i = 0; i < n - 1; ++i)
        for (int j = i + 1; j < n; ++j)
            if (rows[i].key > rows[j].key)
                std::swap(rows[i], rows[j]);
}

// ---------------------------------------------------------------- ObjectiveForm

ObjectiveForm::ObjectiveForm(ObjectiveKind kind, QWidget* parent)
    : QuestionForm(kind.type, kind.count, parent), kind_(std::move(kind)) {
    initObjectiveResources();
    // The list order fits the Image enum: entry 0 is Exclamation (1) and entry 1 is QuestionMark
    // (2), since listImage and QuestionBar subtract one.
    ImgLstBJ = {QIcon(QStringLiteral(":/objective/exclamation.png")),
                QIcon(QStringLiteral(":/objective/question.png"))};

    // The choice windows' buttons have names and handlers of their own.
    const QStringList names =
        kind_.moveArray ? QStringList()
                        : QStringList{QStringLiteral("cmdfirst"), QStringLiteral("cmdpre"),
                                      QStringLiteral("cmdnext"), QStringLiteral("cmdlast")};
    // With moveArray the name list is empty and the four buttons come back as one array. Otherwise
    // the four names are given, and each named button is wired to its own handler, which passes 0
    // to 3 to moveAndShow.
    const MoveBar bar = createMoveBar(QStringLiteral("Label1"), QStringLiteral("txtCount"), names);
    Label1 = bar.label;
    txtCount = bar.position;
    if (kind_.moveArray) {
        cmdRSmove = bar.buttons;
    } else {
        cmdfirst = bar.buttons[0];
        cmdpre = bar.buttons[1];
        cmdnext = bar.buttons[2];
        cmdlast = bar.buttons[3];
        connect(cmdfirst, &QPushButton::clicked, this, &ObjectiveForm::cmdfirst_Click);
        connect(cmdpre, &QPushButton::clicked, this, &ObjectiveForm::cmdpre_Click);
        connect(cmdnext, &QPushButton::clicked, this, &ObjectiveForm::cmdnext_Click);
        connect(cmdlast, &QPushButton::clicked, this, &ObjectiveForm::cmdlast_Click);
    }

    cmdBiaoji = new QPushButton(QStringLiteral("标记本题"), this);
    cmdBiaoji->setObjectName(QStringLiteral("cmdBiaoji"));
    connect(cmdBiaoji, &QPushButton::clicked, this, &ObjectiveForm::cmdBiaoji_Click);

    rtxtTigan = createStem(Frame1, kind_.frameCaption, QStringLiteral("rtxtTigan"));

    // The buttons scroll inside the room left below Frame1 (see layoutBottom).
    tbarArea_ = new QScrollArea(this);
    tbarArea_->setFrameShape(QFrame::NoFrame);
    tbarArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tbarArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Off, so the bar keeps the height layoutBottom gives it from arrange, and the area scrolls it
    // rather than squeezing it.
    tbarArea_->setWidgetResizable(false);
    Tbar = new QuestionBar;
    Tbar->setObjectName(kind_.toolbarName);
    Tbar->setImages(ImgLstBJ);
    tbarArea_->setWidget(Tbar);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->addWidget(
        new QLabel(QStringLiteral("叹号为未做标记，问号为疑问标记。点击题号可直接定位到该题。")),
        1);
}

ObjectiveForm::~ObjectiveForm() = default;

QIcon ObjectiveForm::listImage(int index) const {
    // The index is 1-based: 1 and 2 map to list entries 0 and 1, and any other value gives a null
    // icon.
    return index >= 1 && index <= ImgLstBJ.size() ? ImgLstBJ.at(index - 1) : QIcon();
}

void ObjectiveForm::Form_Load() {
    guarded([this] {
        maximizeSubWindow(this);
        Tbar->clear();
        QuestionCursor& rs = questions();
        // The cursor is opened and shuffled before the buttons are built, so each button gets the
        // ID and state of its row as they stand after the shuffle.
        rs.open();
        shuffleOnFirstOpen();
        rs.moveFirst();
        // One button per row: a table with more rows than the paper's count
        // still gets a way to every question.
        while (!rs.eof()) {
            const int k = currentId();
            Tbar->add(k, kind_.shortName + QString::number(k), imageForState(rs.state()));
            rs.moveNext();
        }
        rs.moveFirst();
        ShowQuestion();
    });
    layoutBottom();
}

QVector<OptionRow> ObjectiveForm::drawOptions(bool nullAsEmpty) {
    QuestionCursor& rs = questions();
    QVector<OptionRow> options(5);
    for (int i = 0; i < 5; ++i) {
        const QVariant text = rs.option(i + 1);
        // Without nullAsEmpty a Null option stays Null, which is how rows past the option count
        // keep their Null through the shuffle.
        options[i].text = text.isNull() && nullAsEmpty ? QVariant(QStringLiteral("")) : text;
        options[i].key = int(randomFraction() * 100);
        options[i].start = i + 1;
    }
    return options;
}

void ObjectiveForm::updateRow() {
    questions().update();
}

void ObjectiveForm::moveAndShow(int index) {
    guarded([this, index] {
        moveCursor(index);
        ShowQuestion();
        // On a long paper the button of the question shown may be scrolled away.
        Tbar->showButton(questions().position() + 1);
    });
}

void ObjectiveForm::Tbar_ButtonClick(const QString& key) {
    // The key is "key" plus the question number, as QuestionBar::click builds it. So "key12" gives
    // m = 12, and the loop then steps 11 rows on from the first.
    const int m = key.mid(3).toInt();
    guarded([this, m] {
        QuestionCursor& rs = openQuestions();
        rs.moveFirst();
        for (int i = 1; i < m; ++i)
            rs.moveNext();
        ShowQuestion();
    });
}

void ObjectiveForm::cmdBiaoji_Click() {
    guarded([this] {
        openQuestions();
        const int id = currentId();
        // Unmarking asks the subclass whether an answer exists, to choose between Answered and
        // Unanswered. The row is written before setMarked, so if updateRow throws, the button
        // caption keeps its old state.
        if (IsMarked == 1) {
            setQuestionState(id, answeredForUnmark() ? Answered : Unanswered);
            updateRow();
            setMarked(0);
        } else {
            setQuestionState(id, Doubtful);
            updateRow();
            setMarked(1);
        }
    });
}

void ObjectiveForm::giveStemFocusAway() {
    // The stem box never keeps the focus.
    txtCount->setFocus();
}

void ObjectiveForm::Form_Resize() {
    // width() times 15 gives the twips the layout uses. An 800-pixel window gives 12000, so Frame1
    // is 11500 wide, the stem 11000 and the answer rows 10500.
    const int w = width() * 15;
    setWidthTw(Frame1, w - 500);
    setWidthTw(rtxtTigan, widthTw(Frame1) - 500);
    resizeAnswerRows(widthTw(rtxtTigan) - 500);
}

int ObjectiveForm::currentId() {
    return questions().id().toInt();
}

int ObjectiveForm::currentState() {
    return questions().state();
}

int ObjectiveForm::imageForState(int state) {
    switch (state) {
    case Unanswered:
        return Exclamation;
    case Doubtful:
        return QuestionMark;
    default:
        return NoImage;
    }
}

void ObjectiveForm::setButtonImage(int id, int image) {
    Tbar->setImage(id, image);
}

void ObjectiveForm::setQuestionState(int id, int state) {
    questions().setState(state);
    setButtonImage(id, imageForState(state));
}

void ObjectiveForm::setMarked(quint8 marked) {
    IsMarked = marked;
    cmdBiaoji->setText(marked ? QStringLiteral("解除标记") : QStringLiteral("标记本题"));
}

QString ObjectiveForm::positionLine() {
    // A table longer than the paper's count shows its real length.
    return positionText(kind_.shortName, QString::number(currentId()),
                        qMax(paperCount(), questions().count()));
}

void ObjectiveForm::showStem() {
    QuestionCursor& rs = questions();
    // The stored document carries its pictures as data URIs, so it is shown
    // straight from memory.
    if (rs.hasRichStem())
        showRichStem(rtxtTigan, rs.richStem());
    else
        showStemText(rtxtTigan, rs.stem());
}

// Every RunTimeError ends the handler. The pending change is dropped first, and the error is then
// shown as an answer warning when one exists for its number, or reported the general way
// otherwise.
bool ObjectiveForm::requiredStep(const std::function<void()>& step) {
    try {
        step();
    } catch (const RunTimeError& e) {
        discardChange();
        if (!showAnswerError(e))
            reportRunTimeError(e);
        return false;
    }
    return true;
}

// Unlike requiredStep, an error with no answer message is passed over and the handler goes on
// (true). Only errors that showAnswerError knows drop the change and stop the handler.
bool ObjectiveForm::answerStep(const std::function<void()>& step) {
    try {
        step();
    } catch (const RunTimeError& e) {
        if (showAnswerError(e)) {
            discardChange();
            return false;
        }
    }
    return true;
}

void ObjectiveForm::storeAnswer() {
    requiredStep([this] {
        openQuestions();
        updateRow();
    });
}

void ObjectiveForm::selectStoredChoice(bool raiseClick) {
    // 回答 is read only by the states that hold an answer.
    const auto stored = [this] { return choiceIndex(questions().answer()); };
    switch (currentState()) {
    case Unanswered:
        setMarked(0);
        selectChoice(0, raiseClick);
        break;
    case Answered:
        selectChoice(stored(), raiseClick);
        setMarked(0);
        break;
    case Doubtful:
        selectChoice(stored(), raiseClick);
        setMarked(1);
        break;
    default:
        break;
    }
}

void ObjectiveForm::restoreStoredChoice() {
    try {
        selectStoredChoice(false);
    } catch (const RunTimeError&) {
        selectChoice(0, false);
        throw;
    }
}

void ObjectiveForm::storeChoice(const QVariant& answer) {
    // The stages are: read the question number, set 回答, set the state unless the question is
    // marked, then write the row. A stage that ends the handler leaves the later stages undone.
    int id = 0;
    if (!answerStep([&] { id = currentId(); }))
        return;
    // Without its answer the click is none: 标记 is not touched.
    if (!requiredStep([&] { questions().setAnswer(answer); }))
        return;
    if (!answerStep([&] {
            if (currentState() != Doubtful)
                setQuestionState(id, Answered);
        }))
        return;
    storeAnswer();
}

bool ObjectiveForm::showAnswerError(const RunTimeError& e) {
    // An error counts as an answer error only when the error table has text for its number under
    // the Answer routine; it is then shown as a warning through the session's dialogs.
    if (!findErrorText(ErrorRoutine::Answer, e.number()))
        return false;
    reportError(ExamSession::instance().dialogs(), e,
                ErrorReport{.routine = ErrorRoutine::Answer, .icon = Dialogs::Icon::Warning});
    return true;
}

void ObjectiveForm::discardChange() {
    QuestionForm::discardChange();
    // Also without a row to read back (an empty or unopened table) the
    // answer controls must not keep a choice that was never stored.
    try {
        restoreStoredAnswer();
    } catch (const RunTimeError&) {
        // Nothing to read back; the message shown says why.
    }
    try {
        setButtonImage(currentId(), imageForState(currentState()));
    } catch (const RunTimeError&) {
        // No question to give its icon back to.
    }
}

void ObjectiveForm::passStemFocusOnClick() {
    rtxtTigan->viewport()->installEventFilter(this);
}

void ObjectiveForm::passStemFocusOnFocus() {
    rtxtTigan->installEventFilter(this);
}

QPushButton* ObjectiveForm::moveButton(int i) const {
    if (kind_.moveArray)
        return cmdRSmove[size_t(i)];
    const std::array<QPushButton*, 4> named{cmdfirst, cmdpre, cmdnext, cmdlast};
    return named[size_t(i)];
}

void ObjectiveForm::placeTopBar(const TopBar& bar) {
    placeTw(Label1, 300, bar.top + 82, 1100, 255);
    for (int i = 0; i < 4; ++i)
        placeTw(moveButton(i), bar.moveLefts[size_t(i)], bar.top, bar.buttonSize, bar.buttonSize);
    placeTw(txtCount, bar.countLeft, bar.top, bar.countWidth, bar.buttonSize);
    placeTw(cmdBiaoji, bar.markLeft, bar.top, bar.markWidth, bar.buttonSize);
}

QLineEdit* ObjectiveForm::addOptionText(int i, int top) {
    auto* text = new QLineEdit(Frame1);
    text->setObjectName(QStringLiteral("txtxx(%1)").arg(i));
    text->setReadOnly(true);
    placeTw(text, 740, top, 8275, 375);
    return text;
}

void ObjectiveForm::layoutBottom() {
    const int statusHeight = StatusBar1->sizeHint().height();
    const int bottom = height() - statusHeight;
    StatusBar1->setGeometry(0, bottom, width(), statusHeight);
    // The buttons take the room below Frame1 and scroll when they need more,
    // so that they never cover an answer; one row stays even in a window
    // too small for that.
    const int room =
        qMax(Tbar->rowHeight() + 2 * QuestionBar::Margin, bottom - Frame1->geometry().bottom() - 1);
    int barWidth = width();
    int full = Tbar->arrange(barWidth);
    // If the buttons do not fit, a vertical scroll bar will show, so the width is reduced by its
    // extent and the cells are arranged again, possibly into fewer columns and more rows.
    if (full > room) {
        barWidth -= tbarArea_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, tbarArea_);
        full = Tbar->arrange(barWidth);
    }
    // The bar keeps its full height inside the area, which shows at most room pixels of it and
    // sits right on top of the status bar.
    const int shown = qMin(full, room);
    Tbar->resize(qMax(0, barWidth), full);
    tbarArea_->setGeometry(0, bottom - shown, width(), shown);
}

bool ObjectiveForm::eventFilter(QObject* watched, QEvent* event) {
    // A release on the stem's viewport and a focus-in on the stem both hand the focus to txtCount;
    // all other events go to QuestionForm's filter.
    if (watched == rtxtTigan->viewport() && event->type() == QEvent::MouseButtonRelease)
        rtxtTigan_Click();
    else if (watched == rtxtTigan && event->type() == QEvent::FocusIn)
        rtxtTigan_GotFocus();
    else
        return QuestionForm::eventFilter(watched, event);
    return QWidget::eventFilter(watched, event);
}

} // namespace lumora
