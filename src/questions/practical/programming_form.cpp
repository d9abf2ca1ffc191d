/*
 * Builds and runs the programming question window: the stem and sample picture on top, a box for
 * pasted source code, and, for questions that ask for one, a pasted screenshot of the running
 * program. ShowQuestion fills these controls from the current row and sets the code box's height
 * from whether the screenshot is shown. cmdAnswer_Click stores the code, the screenshot as a
 * bitmap blob and, if asked for, a copied result file, then updates the row. The screenshot moves
 * between row and ImageEXE through SaveScreenshotToRow and LoadScreenshotFromRow. Form_Resize
 * splits the frame between stem and picture according to whether the sample scroll bar is enabled.
 */
#include "questions/practical/programming_form.h"

#include "platform/application.h"
#include "platform/error_report.h"
#include "platform/run_time_error.h"
#include "windows/twips.h"

#include <QBuffer>
#include <QClipboard>
#include <QGroupBox>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextEdit>

namespace lumora {
namespace {

// Room below the code box inside its frame, as on its left.
constexpr int CodeBottomMargin = 120;

} // namespace

ProgrammingForm::ProgrammingForm(QWidget* parent)
    : PracticalForm(QuestionType::Programming, &ExamSession::programmingCount, parent) {
    setObjectName(QStringLiteral("FormChengXuSJ"));

    // Label2 at 360 twips, the move buttons and txtTimu from 1440 on, along the top row at 240
    // with height 350.
    placeNavigation(360, 1440, 240, 350);

    cmdAnswer = addButton(this, QStringLiteral("cmdAnswer"), QStringLiteral("保存回答"), 5640, 240,
                          1335, 350);
    connect(cmdAnswer, &QPushButton::clicked, this, &ProgrammingForm::cmdAnswer_Click);

    Label4 = addLabel(this, QStringLiteral("Label4"), QStringLiteral("本题保存时会要结果文件"),
                      7200, 330, 3000, 255);

    placeTw(Frame1, 360, 720, 11000, 9000);
    placeTw(RichTxtTigan, 120, 360, 5895, 2175);
    // Made first, so that the boxes below lie over a tall picture.
    createSamplePicture(Frame1, QStringLiteral("ImgYangzhang"), false);
    // The picture createSamplePicture made, under this form's own name, for the placements and
    // resizing below.
    ImgYangzhang = sampleImage_;
    placeTw(VScroll1, 6360, 240, 375, 2175);
    placeTw(ImgYangzhang, 6720, 240, 4000, 0);
    // Puts the stem over the picture where a wide stem would overlap it.
    RichTxtTigan->raise();

    // Every button inside Frame1 is 1575 by 375 twips and wired to its handler on click.
    const auto button = [this](const QString& name, const QString& caption,
                               void (ProgrammingForm::*handler)(), int left, int top) {
        QPushButton* b = addButton(Frame1, name, caption, left, top, 1575, 375);
        connect(b, &QPushButton::clicked, this, handler);
        return b;
    };
    const auto label = [this](const QString& name, const QString& text, int left, int top) {
        return addLabel(Frame1, name, text, left, top, 8000, 255);
    };
    cmdDaima = button(QStringLiteral("cmdDaima"), QStringLiteral("粘贴源代码"),
                      &ProgrammingForm::cmdDaima_Click, 120, 2880);
    cmdDaimaCL = button(QStringLiteral("cmdDaimaCL"), QStringLiteral("清除代码"),
                        &ProgrammingForm::cmdDaimaCL_Click, 1800, 2880);
    Label3 =
        label(QStringLiteral("Label3"),
              QStringLiteral("光标在此框内时可利用ctrl+s快速保存，切换题目也可保存所有答题内容。"),
              3480, 2940);
    Frame2 = createFontFrame(Frame1);
    // Above the code box, which reaches under it on a wide screen.
    placeTw(Frame2, 10200, 2560, 1300, 800);

    RichTxtDaima = new QPlainTextEdit(Frame1);
    RichTxtDaima->setObjectName(QStringLiteral("RichTxtDaima"));
    placeTw(RichTxtDaima, 120, 3360, 5895, 1935);
    // From here on this box is the one whose text the base stores into 回答 when typing pauses, on
    // closing and on the other save triggers.
    watchAnswer(RichTxtDaima);

    cmdEXEpic = button(QStringLiteral("cmdEXEpic"), QStringLiteral("粘贴运行截图"),
                       &ProgrammingForm::cmdEXEpic_Click, 120, 5280);
    cmdPicCL = button(QStringLiteral("cmdPicCL"), QStringLiteral("清除图片"),
                      &ProgrammingForm::cmdPicCL_Click, 1800, 5280);
    Label1 = label(QStringLiteral("Label1"),
                   QStringLiteral("运行你做的程序，在运行窗口下按alt + "
                                  "printscreen抓取运行截图后在此处粘贴。"),
                   3480, 5340);

    ImageEXE = new QLabel(Frame1);
    ImageEXE->setObjectName(QStringLiteral("ImageEXE"));
    ImageEXE->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    placeTw(ImageEXE, 120, 5640, 10500, 3135);

    createStatusBar();

    // 12000 by 11000 twips converted to pixels.
    resize(twips(12000), twips(11000));
}

void ProgrammingForm::ShowQuestion() {
    QuestionCursor& rs = questions();
    txtTimu->setText(positionLine());
    showStemText(RichTxtTigan, rs.stem().trimmed());
    showSample();
    // Shown as the stored answer, so storePending finds nothing typed yet.
    showAnswerText(rs.answer().toString());
    // Without a screenshot to hand in, its buttons would only lie over the
    // taller code box and paste a picture no save keeps.
    const bool screenshot = rs.wantsScreenshot();
    for (QWidget* w : {static_cast<QWidget*>(cmdEXEpic), static_cast<QWidget*>(cmdPicCL),
                       static_cast<QWidget*>(Label1)})
        w->setVisible(screenshot);
    if (screenshot) {
        ImageEXE->show();
        // A Null column clears the picture; a blob of one byte or less is also treated as no
        // screenshot by LoadScreenshotFromRow.
        if (!rs.screenshot().isNull())
            LoadScreenshotFromRow(rs, ImageEXE);
        else
            ImageEXE->clear();
    } else {
        ImageEXE->hide();
    }
    // After the visibility above, because layoutCodeHeight reads whether ImageEXE is hidden.
    layoutCodeHeight();
    Label4->setVisible(rs.wantsResultFile());
}

void ProgrammingForm::sampleShown() {
    setWidthTw(RichTxtDaima, widthTw(RichTxtTigan));
}

// Without a sample the stem takes the frame's width less 500 twips, e.g. 11000 gives 10500, and
// the code box follows it.
void ProgrammingForm::noSample() {
    setWidthTw(RichTxtTigan, widthTw(Frame1) - 500);
    setWidthTw(RichTxtDaima, widthTw(RichTxtTigan));
}

// Returns false only when a RunTimeError is caught; not loaded, no rows, or an early end of the
// result-file step all return true.
bool ProgrammingForm::cmdAnswer_Click() {
    if (!isLoaded())
        return true;
    const QString code = RichTxtDaima->toPlainText();
    try {
        QuestionCursor& rs = openQuestions();
        if (rs.count() == 0)
            return true;
        setAnswerValue(code);
        if (rs.wantsScreenshot()) {
            // SaveScreenshotToRow updates the row itself, writing the 回答 set just above along with
            // the picture, so the code counts as stored before the result-file step.
            SaveScreenshotToRow(rs, ImageEXE);
            answerStored(code);
        }
        // A save ended by the student leaves the code pending on the row;
        // moving away commits it.
        if (rs.wantsResultFile() &&
            !copyResultFile(rs.resultFileName(),
                            QStringLiteral("本题要求保存结果文件，请选择已写好的源代码文件"),
                            QStringLiteral("源码文件")))
            return true;
        // Writes the row; answerStored then records the code as stored so storePending sees no
        // change.
        rs.update();
        answerStored(code);
    } catch (const RunTimeError& e) {
        // Drops the row's unwritten values before the error is shown.
        questions().cancelUpdate();
        reportRunTimeError(e);
        return false;
    }
    return true;
}

void ProgrammingForm::SaveScreenshotToRow(QuestionCursor& rs, QLabel* image) {
    QByteArray bytes;
    const QPixmap picture = image->pixmap();
    if (!picture.isNull()) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // A plain 24-bit bitmap, as the marking side reads it.
        if (!picture.toImage().convertToFormat(QImage::Format_RGB32).save(&buffer, "BMP"))
            throw RunTimeError(ErrorNumber::InvalidPicture,
                               QStringLiteral("运行截图无法写成位图。"));
    }
    // The terminator is appended in every case, so an empty label stores a single byte.
    bytes.append('\0');
    rs.setScreenshot(bytes);
    rs.update();
}

void ProgrammingForm::LoadScreenshotFromRow(QuestionCursor& rs, QLabel* image) {
    // Cleared first, so an empty or unreadable blob leaves no earlier picture on screen.
    image->clear();
    const QByteArray bytes = rs.screenshot().toByteArray();
    // Covers both an empty value and the lone terminator written for no picture.
    if (bytes.size() <= 1)
        return;
    QImage picture;
    if (!picture.loadFromData(bytes, "BMP")) {
        // Shown, not thrown: the code and the task stay reachable.
        reportRunTimeError(RunTimeError(ErrorNumber::InvalidPicture,
                                        QStringLiteral("保存的运行截图不是有效的位图。")));
        return;
    }
    image->setPixmap(QPixmap::fromImage(picture));
}

void ProgrammingForm::cmdDaima_Click() {
    // Appends the clipboard text after a line break with LF line ends; an empty box therefore
    // starts with an empty line.
    RichTxtDaima->setPlainText(RichTxtDaima->toPlainText() + QLatin1Char('\n') +
                               boxAnswerForm(QGuiApplication::clipboard()->text()));
}

void ProgrammingForm::cmdDaimaCL_Click() {
    // Any answer other than No clears the code.
    if (ExamSession::instance().dialogs().message(
            QStringLiteral("确定要清除文本框里已经粘贴的代码？"), Dialogs::Buttons::YesNo,
            Dialogs::Icon::Warning, QStringLiteral("清除代码")) != Dialogs::Answer::No)
        RichTxtDaima->clear();
}

void ProgrammingForm::cmdEXEpic_Click() {
    // A null image means the clipboard holds no picture.
    const QImage picture = QGuiApplication::clipboard()->image();
    if (picture.isNull()) {
        message(QStringLiteral("没有截图！请先运行你的程序，按alt + "
                               "printscreen抓取运行截图后在此处粘贴。"));
        return;
    }
    ImageEXE->setPixmap(QPixmap::fromImage(picture));
}

void ProgrammingForm::cmdPicCL_Click() {
    if (ExamSession::instance().dialogs().message(
            QStringLiteral("确定要清除已经粘贴的运行截图？"), Dialogs::Buttons::YesNo,
            Dialogs::Icon::Warning, QStringLiteral("清除截图")) != Dialogs::Answer::No)
        ImageEXE->clear();
}

void ProgrammingForm::RichTxtDaima_KeyDown(int keyCode, int shift) {
    // Ctrl+S with Ctrl alone runs the full save.
    if (keyCode == 83 && shift == 2)
        cmdAnswer_Click();
}

void ProgrammingForm::RichTxtDaima_LostFocus() {
    // Stores only the code text; the screenshot and result file wait for cmdAnswer_Click.
    saveAnswerText();
}

void ProgrammingForm::layoutCodeHeight() {
    if (!ImageEXE->isHidden())
        setHeightTw(RichTxtDaima, 1935);
    else
        // Down to the frame's bottom less a margin: measured from the stem's
        // height instead, it reached past the frame and hid its last lines.
        setHeightTw(RichTxtDaima, heightTw(Frame1) - topTw(RichTxtDaima) - CodeBottomMargin);
}

void ProgrammingForm::Form_Resize() {
    // A window of zero width keeps its layout.
    if (innerWidthTw() == 0)
        return;
    // A window shrunk below the code buttons (a sub window can be, to a title
    // bar) keeps its last layout: a code box a few pixels wide has its scroll
    // bars show and hide each other for ever and the client freezes.
    const int frameWidth = innerWidthTw() - 1000;
    // E.g. inner width 12000: frame 11000, code width 5300 with a sample, 10500 without; the limit
    // is cmdDaimaCL's right edge, 1800 + 1575 = 3375 as built.
    const int codeWidth = VScroll1->isEnabled() ? frameWidth / 2 - 200 : frameWidth - 500;
    if (codeWidth < leftTw(cmdDaimaCL) + widthTw(cmdDaimaCL))
        return;
    setWidthTw(Frame1, frameWidth);
    // The frame's height leaves room for the status bar, the top button row and 500 twips.
    setHeightTw(Frame1, innerHeightTw() - heightTw(StaBarCZ) - heightTw(cmdAnswer) - 500);
    if (VScroll1->isEnabled()) {
        VScroll1->show();
        setWidthTw(RichTxtTigan, widthTw(Frame1) / 2 - 200);
        setWidthTw(ImgYangzhang, widthTw(Frame1) - widthTw(RichTxtTigan) - 500);
        // With the stem 5300 wide at 120, the scroll bar goes to 5620 and the picture to 5620 +
        // 375 + 100 = 6095.
        setLeftTw(VScroll1, leftTw(RichTxtTigan) + widthTw(RichTxtTigan) + 200);
        setLeftTw(ImgYangzhang, leftTw(VScroll1) + widthTw(VScroll1) + 100);
    } else {
        VScroll1->hide();
        setWidthTw(RichTxtTigan, widthTw(Frame1) - 500);
    }
    setWidthTw(RichTxtDaima, widthTw(RichTxtTigan));
    setWidthTw(ImageEXE, widthTw(Frame1) - 500);
    // Last, because it reads Frame1's new height.
    layoutCodeHeight();
}

} // namespace lumora
