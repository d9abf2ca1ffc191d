/*
 * Shared base for the practical windows. Free helpers convert answer line breaks, keep file names
 * inside a folder and step font sizes. PracticalForm builds the navigation bar, the task box, the
 * sample picture with its scroll bar, an optional answer box and a status bar. Form_Load opens the
 * question cursor, shows the first question and then calls afterLoad, and a move between questions
 * first saves any pending answer. Typed text is compared with storedAnswer_, the last text known
 * to be stored; a single-shot timer writes it after a pause, and saving_ stops a save from
 * starting inside another.
 */
#include "questions/practical/practical_form.h"

#include "platform/application.h"
#include "platform/error_report.h"
#include "platform/run_time_error.h"
#include "questions/common/sub_window.h"
#include "questions/practical/result_file.h"
#include "windows/twips.h"

#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextEdit>
#include <QTimer>

namespace lumora {
namespace {

// VB's shift state of a key event: 1 Shift, 2 Ctrl, 4 Alt.
int shiftState(Qt::KeyboardModifiers m) {
    // Each modifier sets its own bit, so Shift with Ctrl gives 3 and all three give 7.
    return (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) |
           (m & Qt::AltModifier ? 4 : 0);
}

} // namespace

QString storedAnswerForm(const QString& boxText) {
    QString t = boxText;
    // Each LF becomes CRLF, so "a\nb" is stored as "a\r\nb"; boxAnswerForm turns it back.
    return t.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

QString boxAnswerForm(const QString& stored) {
    QString t = stored;
    // Only CRLF pairs become LF; a lone CR is kept as it is.
    return t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

QString fileInside(const QString& folder, const QString& name) {
    // An empty name, an absolute path or a name with a leading backslash gives an empty result,
    // which every caller here treats as no file.
    if (name.isEmpty() || QDir::isAbsolutePath(name) || name.startsWith(QLatin1Char('\\')))
        return {};
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    // Both slash kinds split the name, so "a\..\b" is rejected. "a..b" is kept, since ".." must be
    // a whole part.
    if (name.split(separators).contains(QStringLiteral("..")))
        return {};
    // No separator is added, so the folder must already end in one; DesignForm::samplePath appends
    // a slash for that reason.
    return folder + name;
}

int smallerFontSize(int points) {
    // Sizes step down by 2 but never below 2: 12 gives 10, 5 gives 3, and 4 or less gives 2.
    return points > 4 ? points - 2 : 2;
}

int largerFontSize(int points) {
    // There is no upper bound; each click adds 2 points.
    return points + 2;
}

PracticalForm::PracticalForm(QuestionType type, qint16 ExamSession::*count, QWidget* parent)
    : QuestionForm(type, count, parent) {

    // The bar's label, buttons and position box are kept under the names that placeNavigation and
    // the subclasses use.
    const MoveBar bar = createMoveBar(QStringLiteral("Label2"), QStringLiteral("txtTimu"));
    Label2 = bar.label;
    cmdRSmove = bar.buttons;
    txtTimu = bar.position;
    RichTxtTigan = createStem(Frame1, QStringLiteral("题目内容"), QStringLiteral("RichTxtTigan"));
}

PracticalForm::~PracticalForm() = default;

void PracticalForm::Form_Load() {
    maximizeSubWindow(this);
    bool haveRows = false;
    // Without the recordset nothing else can work; the later steps are each
    // passed over on failure, so the window still opens.
    if (guarded([this] { questions().open(); })) {
        guarded([this] {
            // Shuffling is tried only when the set has questions.
            if (questions().count() > 0)
                shuffleOnFirstOpen();
        });
        guarded([this, &haveRows] {
            QuestionCursor& rs = openQuestions();
            // With no rows, the task box says so and haveRows stays false.
            if (rs.count() == 0) {
                txtTimu->clear();
                RichTxtTigan->setPlainText(QStringLiteral("没有操作题目。"));
                return;
            }
            rs.moveFirst();
            ShowQuestion();
            haveRows = true;
        });
    }
    // Nothing typed can be stored without a question to store it in.
    if (answerBox_)
        answerBox_->setReadOnly(!haveRows);
    // afterLoad runs even when opening failed. Form_Resize runs last, outside guarded, so the
    // layout fits the window either way.
    guarded([this] { afterLoad(); });
    Form_Resize();
}

void PracticalForm::Form_Unload() {
    // The timer is stopped first, so a pending store cannot fire after the window has unloaded.
    if (pause_)
        pause_->stop();
    QuestionForm::Form_Unload();
}

void PracticalForm::cmdRSmove_Click(int index) {
    guarded([this, index] {
        QuestionCursor& rs = openQuestions();
        // Moving within an empty set only shows a message.
        if (rs.count() == 0) {
            message(QStringLiteral("没有操作题目。"));
            return;
        }
        // A save that failed keeps the question, and the text in its box.
        if (!saveBeforeMove())
            return;
        moveCursor(index);
        showMovedTo();
    });
}

QString PracticalForm::positionLine() {
    const QVariant id = questions().id();
    // A Null ID becomes an empty string rather than text.
    return positionText(typeName(), id.isNull() ? QString() : id.toString(), paperCount());
}

QString PracticalForm::sampleName() {
    // Trimmed, so a name with spaces around it still finds its file; Null gives an empty name.
    return questions().sampleName().toString().trimmed();
}

void PracticalForm::showSample() {
    const bool none = questions().sampleName().isNull();
    showpic(none ? QString() : sampleName());
    // This runs after showpic, so the Null check alone decides whether the scroll bar ends up
    // enabled.
    VScroll1->setEnabled(!none);
}

QString PracticalForm::dataFolder() const {
    return ExamSession::instance().DataPath;
}

// ---------------------------------------------------------------- sample picture

void PracticalForm::createSamplePicture(QGroupBox* frame, const QString& imageName,
                                        bool captioned) {
    // Only a captioned frame is kept in sampleFrame_, so only that frame gets its title changed by
    // showpic.
    if (captioned)
        sampleFrame_ = frame;
    VScroll1 = new QScrollBar(Qt::Vertical, frame);
    VScroll1->setObjectName(QStringLiteral("VScroll1"));
    // Steps are in twips: one step is 300 twips (20 pixels at 15 twips a pixel) and one page is
    // 3000 (200 pixels).
    VScroll1->setSingleStep(300);
    VScroll1->setPageStep(3000);
    connect(VScroll1, &QScrollBar::valueChanged, this, [this] { VScroll1_Change(); });
    sampleImage_ = new QLabel(frame);
    sampleImage_->setObjectName(imageName);
    sampleImage_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The picture is shown at its own size and is scrolled by moving the label, not by scaling it.
    sampleImage_->setScaledContents(false);
    // The scroll bar stays above the picture it moves.
    VScroll1->raise();
}

QGroupBox* PracticalForm::createSampleFrame(const QString& imageName, int top) {
    auto* frame = new QGroupBox(QStringLiteral("样张"), this);
    frame->setObjectName(QStringLiteral("Frame2"));
    placeTw(frame, 240, top, 9600, 4000);
    createSamplePicture(frame, imageName, true);
    placeTw(VScroll1, 120, 360, 375, 3500);
    // The height starts at 0; showpic sets it to the picture's height.
    placeTw(sampleImage_, 600, 360, 8500, 0);
    return frame;
}

void PracticalForm::createStatusBar() {
    StaBarCZ = new QStatusBar(this);
    StaBarCZ->setObjectName(QStringLiteral("StaBarCZ"));
    StaBarCZ->setSizeGripEnabled(false);
}

void PracticalForm::resizeWithSampleFrame() {
    // A zero inner width would give a width of -500, so nothing is laid out.
    if (innerWidthTw() == 0)
        return;
    // Each level loses 500 twips: an inner width of 10000 gives Frame1 9500 and the task box 9000.
    setWidthTw(Frame1, innerWidthTw() - 500);
    setWidthTw(RichTxtTigan, widthTw(Frame1) - 500);
    layoutSampleFrame();
}

void PracticalForm::layoutSampleFrame() {
    setWidthTw(sampleFrame_, innerWidthTw() - 500);
    // The frame reaches down to 500 twips above the inner bottom. At inner height 8000 and top
    // 3600 it is 3900 high, and the picture and the scroll bar are each 500 smaller than it.
    setHeightTw(sampleFrame_, innerHeightTw() - topTw(sampleFrame_) - 500);
    setWidthTw(sampleImage_, widthTw(sampleFrame_) - 500);
    setHeightTw(VScroll1, heightTw(sampleFrame_) - 500);
}

QString PracticalForm::samplePath(const QString& name) {
    // DesignForm overrides this to look in the material folder instead of the data folder.
    return fileInside(dataFolder(), name);
}

void PracticalForm::showpic(const QString& name) {
    // The old picture is cleared and the label shrunk to zero height first, so a failed load shows
    // nothing from the previous question.
    sampleImage_->clear();
    sampleImage_->resize(sampleImage_->width(), 0);
    if (name.isEmpty()) {
        if (sampleFrame_)
            sampleFrame_->setTitle(QStringLiteral("本题没有样张供显示。"));
        noSample();
        VScroll1->setEnabled(false);
        return;
    }
    // A name leading out of the paper is treated as a missing picture.
    const QString path = samplePath(name);
    // A missing file returns quietly and leaves the frame title and the scroll bar as they were.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return;
    QImageReader reader(path);
    const QImage picture = reader.read();
    if (picture.isNull()) {
        // Shown, not thrown: the student can still read the task and move on.
        reportRunTimeError(
            RunTimeError(ErrorNumber::InvalidPicture,
                         QStringLiteral("图片无效：%1（%2）").arg(path, reader.errorString())));
        return;
    }
    VScroll1->setEnabled(true);
    sampleImage_->setPixmap(QPixmap::fromImage(picture));
    sampleImage_->resize(sampleImage_->width(), picture.height());
    // In twips, with no 16-bit bound: a tall picture scrolls to its end.
    const int top = topTw(VScroll1);
    // The range starts at the scroll bar's own top and spans the picture's height, both in twips.
    // A 400-pixel picture under a top of 360 gives a range of 360 to 6360.
    VScroll1->setRange(top, top + picture.height() * 15);
    // This is called directly because setRange emits no valueChanged when the value stays the
    // same.
    VScroll1_Change();
    if (sampleFrame_)
        sampleFrame_->setTitle(QStringLiteral("样张"));
    sampleShown();
}

void PracticalForm::VScroll1_Change() {
    const int min = VScroll1->minimum();
    // The picture rises by the distance scrolled. With min 360 and value 960, top is -240 twips,
    // so the picture's y is -16 pixels.
    const int top = min - (VScroll1->value() - min);
    sampleImage_->move(sampleImage_->x(), top / 15);
}

// ---------------------------------------------------------------- answer box

QGroupBox* PracticalForm::createFontFrame(QWidget* parent) {
    auto* frame = new QGroupBox(QStringLiteral("字号调整↓"), parent);
    frame->setObjectName(QStringLiteral("Frame2"));
    Command1 = new QPushButton(QStringLiteral("-"), frame);
    Command1->setObjectName(QStringLiteral("Command1"));
    connect(Command1, &QPushButton::clicked, this, &PracticalForm::Command1_Click);
    Command2 = new QPushButton(QStringLiteral("+"), frame);
    Command2->setObjectName(QStringLiteral("Command2"));
    connect(Command2, &QPushButton::clicked, this, &PracticalForm::Command2_Click);
    placeTw(Command1, 120, 300, 450, 375);
    placeTw(Command2, 660, 300, 450, 375);
    return frame;
}

void PracticalForm::Command1_Click() {
    QFont f = answerBox_->font();
    f.setPointSize(smallerFontSize(f.pointSize()));
    answerBox_->setFont(f);
}

void PracticalForm::Command2_Click() {
    QFont f = answerBox_->font();
    f.setPointSize(largerFontSize(f.pointSize()));
    answerBox_->setFont(f);
}

void PracticalForm::watchAnswer(QPlainTextEdit* box) {
    answerBox_ = box;
    // The form filters the box's events so that eventFilter can pass keys and focus loss on to
    // answerKeyDown and answerLostFocus.
    box->installEventFilter(this);
    pause_ = new QTimer(this);
    pause_->setSingleShot(true);
    // Each change restarts the single-shot wait, so the store runs PauseMs after the last change.
    pause_->setInterval(PauseMs);
    connect(pause_, &QTimer::timeout, this, [this] { storePending(); });
    connect(box, &QPlainTextEdit::textChanged, this, [this] {
        // Only text that differs from storedAnswer_ starts the wait, so filling the box before
        // loading or putting back the stored text starts nothing.
        if (isLoaded() && answerChanged())
            pause_->start();
    });
}

bool PracticalForm::answerChanged() const {
    return answerBox_ && answerBox_->toPlainText() != storedAnswer_;
}

void PracticalForm::showAnswerText(const QString& text) {
    // What the box holds once shown counts as stored, whatever it made of
    // the line breaks.
    storedAnswer_ = boxAnswerForm(text);
    answerBox_->setPlainText(storedAnswer_);
    // Reading the text back makes answerChanged false straight after showing, even if the box
    // altered what it was given.
    storedAnswer_ = answerBox_->toPlainText();
    pause_->stop();
}

bool PracticalForm::saveAnswerText() {
    // A closed window has nothing pending: its box is filled anew on loading.
    if (!isLoaded() || saving_)
        return !saving_;
    saving_ = true;
    const QString text = answerBox_->toPlainText();
    bool stored = false;
    try {
        QuestionCursor& rs = openQuestions();
        // With no rows nothing is written, yet the save counts as done, so a move can go on.
        if (rs.count() > 0) {
            setAnswerValue(text);
            rs.update();
        }
        stored = true;
    } catch (const RunTimeError& e) {
        // On failure the cursor's change is discarded and the error shown. storedAnswer_ keeps its
        // old value, so the typed text stays pending.
        QuestionForm::discardChange();
        reportRunTimeError(e);
    }
    saving_ = false;
    // Only a successful save updates storedAnswer_ and stops the timer.
    if (stored)
        answerStored(text);
    return stored;
}

void PracticalForm::setAnswerValue(const QString& boxText) {
    questions().setAnswer(storedAnswerForm(boxText));
}

void PracticalForm::answerStored(const QString& boxText) {
    storedAnswer_ = boxText;
    pause_->stop();
}

// ---------------------------------------------------------------- result files

bool PracticalForm::copyResultFile(const QVariant& name, const QString& dialogTitle,
                                   const QString& filterName) {
    Dialogs& dialogs = ExamSession::instance().dialogs();
    // Trimmed, as the upload's open-file check names it; a name leading out
    // of the data folder counts as none.
    const QString fileName = name.toString().trimmed();
    // A Null name skips fileInside, and fileInside rejects an empty or blank one; both end in the
    // same message.
    const QString target = name.isNull() ? QString() : fileInside(dataFolder(), fileName);
    if (target.isEmpty()) {
        message(QStringLiteral("试卷错误，没有设置保存结果文件名参数，请联系监考老师。"));
        return false;
    }
    // Replacing an earlier result needs the student's Yes; No ends the copy here.
    if (QFileInfo::exists(target) &&
        dialogs.message(
            QStringLiteral("本题要求保存结果文件，结果文件已保存过，是否用新文件覆盖上次"
                           "保存的结果？"),
            Dialogs::Buttons::YesNo, Dialogs::Icon::Warning,
            QStringLiteral("结果文件已存在")) == Dialogs::Answer::No)
        return false;
    const QString extension = resultExtension(fileName);
    // The filter offers only files with the result file's extension; for example, extension png
    // lists "*.png".
    const QString chosen = dialogs.openFile(
        dialogTitle, dataFolder(), QStringLiteral("%1*.%2 (*.%2)").arg(filterName, extension));
    // The phase when the file was chosen decides: a dialog that outlived
    // time-up stores nothing.
    if (chosen.isEmpty() || !ExamSession::instance().phase().answering())
        return false;
    try {
        replaceFileAtomically(chosen, target);
    } catch (const RunTimeError& e) {
        // A failed replace is shown in a critical dialog and counts as no copy.
        reportError(
            dialogs, e,
            ErrorReport{.routine = ErrorRoutine::ResultFile, .icon = Dialogs::Icon::Critical});
        return false;
    }
    message(QStringLiteral("已复制结果文件进试卷。"));
    return true;
}

bool PracticalForm::storePending() {
    // Nothing to store returns true, so callers treat an unchanged box like a saved one.
    if (!isLoaded() || !answerChanged())
        return true;
    return saveAnswerText();
}

// ---------------------------------------------------------------- errors

void PracticalForm::message(const QString& text) {
    ExamSession::instance().dialogs().message(text);
}

// ---------------------------------------------------------------- layout

void PracticalForm::placeNavigation(int labelLeft, int firstLeft, int top, int height) {
    // Positions are fixed offsets from firstLeft. With 1320, buttons 0 and 1 sit at 1320 and 1665,
    // the position box runs from 1980 to 4800, and buttons 2 and 3 sit at 4800 and 5145.
    placeTw(Label2, labelLeft, top + 60, firstLeft - labelLeft - 60, 255);
    placeTw(cmdRSmove[0], firstLeft, top, 350, height);
    placeTw(cmdRSmove[1], firstLeft + 345, top, 350, height);
    placeTw(txtTimu, firstLeft + 660, top, 2820, height);
    placeTw(cmdRSmove[2], firstLeft + 3480, top, 350, height);
    placeTw(cmdRSmove[3], firstLeft + 3825, top, 350, height);
}

int PracticalForm::outerHeightTw() const {
    // Inside an MDI area the sub-window's height is used, frame included; pixels times 15 give
    // twips.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        return sub->height() * 15;
    return frameGeometry().height() * 15;
}

// ---------------------------------------------------------------- events

void PracticalForm::layoutFrame() {
    if (StaBarCZ) {
        const int h = StaBarCZ->sizeHint().height();
        // The status bar is placed by hand along the bottom edge at its preferred height.
        StaBarCZ->setGeometry(0, height() - h, width(), h);
    }
}

bool PracticalForm::eventFilter(QObject* watched, QEvent* event) {
    if (answerBox_ && watched == answerBox_) {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // The key still reaches the box, since the filter ends with the base eventFilter
            // instead of returning true.
            answerKeyDown(key->key(), shiftState(key->modifiers()));
        } else if (event->type() == QEvent::FocusOut &&
                   static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
            answerLostFocus();
        }
    } else {
        // Events of any other watched object go to QuestionForm's filter.
        return QuestionForm::eventFilter(watched, event);
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace lumora
