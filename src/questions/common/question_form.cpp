/*
 * Carries what the question windows share: loading on the first showing, unloading on close, the
 * paper's one-time shuffle and renumbering, moving the cursor, and building the move bar and stem
 * box. The cursor and the shuffle live in a QuestionTable, and each method here hands its work to
 * it. The subclass supplies Form_Load, Form_Resize, ShowQuestion and the move handler. Events tie
 * the window to its MDI child window, so showing the child again loads the form again.
 */
#include "questions/common/question_form.h"

#include "questions/common/stem_limits.h"
#include "questions/common/sub_window.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>

namespace lumora {

QuestionForm::QuestionForm(QuestionType type, qint16 ExamSession::*count, QWidget* parent)
    : QWidget(parent), type_(type), count_(count), questions_(type) {
    setWindowTitle(typeName());
}

QuestionForm::~QuestionForm() = default;

QuestionCursor& QuestionForm::questions() {
    return questions_.cursor();
}

QuestionCursor& QuestionForm::openQuestions() {
    return questions_.open();
}

void QuestionForm::Form_Unload() {
    loaded_ = false;
    questions_.closeOnUnload();
}

void QuestionForm::discardChange() {
    questions_.cancelUpdate();
}

// A first row with ID Null or 0 means the paper has not been shuffled yet; any other ID skips the
// shuffle on later openings.
void QuestionForm::shuffleOnFirstOpen() {
    const QVariant first = questions().id();
    if (first.isNull() || first.toInt() == 0)
        questions_.shuffleOnce([this] { ShuffleQuestions(); });
}

// Random IDs come first, then the table is re-laid by them and renumbered, both inside the
// transaction that shuffleOnce opens.
void QuestionForm::ShuffleQuestions() {
    questions_.drawRandomIds();
    reorderQuestions();
}

void QuestionForm::reorderQuestions() {
    questions_.relayAndNumber([this] { relayQuestions(); }, numberedRows());
}

void QuestionForm::relayQuestions() {
    relayQuestionTable(ExamSession::instance().db(), type_);
}

QuestionForm::MoveBar QuestionForm::createMoveBar(const QString& labelName,
                                                  const QString& positionName,
                                                  const QStringList& buttonNames) {
    MoveBar bar{};
    bar.label = new QLabel(QStringLiteral("题目选择"), this);
    bar.label->setObjectName(labelName);
    static const char* const captions[] = {"|<", "<", ">", ">|"};
    for (int i = 0; i < 4; ++i) {
        auto* b = new QPushButton(QString::fromLatin1(captions[i]), this);
        // Exactly four names mean the buttons belong to the caller and are left unconnected; any
        // other count falls back to cmdRSmove(i), wired to cmdRSmove_Click.
        if (buttonNames.size() == 4) {
            b->setObjectName(buttonNames.at(i));
        } else {
            b->setObjectName(QStringLiteral("cmdRSmove(%1)").arg(i));
            connect(b, &QPushButton::clicked, this, [this, i] { cmdRSmove_Click(i); });
        }
        bar.buttons[size_t(i)] = b;
    }
    bar.position = new QLineEdit(this);
    bar.position->setObjectName(positionName);
    bar.position->setReadOnly(true);
    bar.position->setAlignment(Qt::AlignCenter);
    return bar;
}

QTextEdit* QuestionForm::createStem(QGroupBox*& frame, const QString& frameCaption,
                                    const QString& stemName) {
    frame = new QGroupBox(frameCaption, this);
    frame->setObjectName(QStringLiteral("Frame1"));
    auto* stem = new QTextEdit(frame);
    stem->setObjectName(stemName);
    stem->setReadOnly(true);
    return stem;
}

namespace {

// Sizes round up to whole KB: 70000 bytes shows as 69 against a cap of 64.
void showStemTooLong(QTextEdit* box, qsizetype bytes, qsizetype cap) {
    box->setPlainText(QStringLiteral("错误：本题题目内容过长（%1 KB，上限 %2 KB），无法显示，"
                                     "请报告监考老师。")
                          .arg((bytes + 1023) / 1024)
                          .arg(cap / 1024));
}

} // namespace

void QuestionForm::showStemText(QTextEdit* box, const QString& text) {
    // At most three UTF-8 bytes per UTF-16 unit: most stems need no count.
    const qsizetype bytes = text.size() * 3 <= kMaxStemTextBytes ? 0 : text.toUtf8().size();
    if (bytes > kMaxStemTextBytes)
        showStemTooLong(box, bytes, kMaxStemTextBytes);
    else
        box->setPlainText(text);
}

void QuestionForm::showRichStem(QTextEdit* box, const QByteArray& html) {
    if (html.size() > kMaxRichStemBytes)
        showStemTooLong(box, html.size(), kMaxRichStemBytes);
    else
        box->setHtml(QString::fromUtf8(html));
}

void QuestionForm::moveCursor(int index) {
    QuestionCursor& rs = openQuestions();
    switch (index) {
    case 0:
        rs.moveFirst();
        break;
    case 1:
        // Stepping back from the first row lands on BOF, which is moved back to the first row, so
        // the cursor never rests off the rows.
        if (!rs.bof())
            rs.movePrevious();
        if (rs.bof())
            rs.moveFirst();
        break;
    case 2:
        if (!rs.eof())
            rs.moveNext();
        if (rs.eof())
            rs.moveLast();
        break;
    case 3:
        rs.moveLast();
        break;
    default:
        break;
    }
}

QString QuestionForm::positionText(const QString& name, const QString& number, int count) {
    return name + QStringLiteral(" 第") + number + QStringLiteral("题（共") +
           QString::number(count) + QStringLiteral("题）");
}

bool QuestionForm::guarded(const std::function<void()>& routine) {
    return questions_.guarded(
        routine, [this] { discardChange(); }, [this] { ShowQuestion(); });
}

void QuestionForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Form_Unload clears loaded_, so the next showing after a close loads the window again. Later
    // showings of a window that is still open do not.
    if (!loaded_) {
        loaded_ = true;
        Form_Load();
    }
}

void QuestionForm::closeEvent(QCloseEvent* event) {
    if (!mayClose()) {
        event->ignore();
        return;
    }
    Form_Unload();
    event->accept();
}

void QuestionForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The edge bars are placed on every resize, before Form_Resize fits the question into what is
    // left.
    layoutFrame();
    // Minimised: nothing to fit.
    if (width() > 0)
        Form_Resize();
}

bool QuestionForm::event(QEvent* event) {
    // A change of parent lets the form install its filter on a new MDI child window before the
    // base class handles the event.
    followSubWindow(this, event);
    return QWidget::event(event);
}

bool QuestionForm::eventFilter(QObject* watched, QEvent* event) {
    // The base result is returned, so the child window's events are watched but never consumed.
    showWithSubWindow(this, watched, event);
    return QWidget::eventFilter(watched, event);
}

} // namespace lumora
