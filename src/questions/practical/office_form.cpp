/*
 * Builds the office-operation window on PracticalForm and lets the student open the question's
 * material document from the paper's data folder. ShowQuestion shows the task and the sample
 * picture. showMovedTo shows the task and calls showpic directly with the sample name. A label
 * filling the status bar carries a reminder to save: afterLoad sets it, and a click on the open
 * button replaces it.
 */
#include "questions/practical/office_form.h"

#include "platform/application.h"
#include "platform/run_time_error.h"
#include "windows/twips.h"

#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextEdit>

namespace lumora {

OfficeForm::OfficeForm(QWidget* parent)
    : PracticalForm(QuestionType::Office, &ExamSession::officeCount, parent) {
    setObjectName(QStringLiteral("FormOFFICE"));

    placeNavigation(240, 1320, 170, 375);

    cmdOpenfile = addButton(this, QStringLiteral("cmdOpenfile"), QStringLiteral("进入答题文件"),
                            5640, 170, 1935, 375);
    connect(cmdOpenfile, &QPushButton::clicked, this, &OfficeForm::cmdOpenfile_Click);

    Label3 = addLabel(this, QStringLiteral("Label3"),
                      QStringLiteral("关闭答题文件(word,excel或者ppt文件)前一定执行“保存”操作！"),
                      7680, 230, 6000, 255);

    placeTw(Frame1, 240, 600, 9600, 2895);
    placeTw(RichTxtTigan, 120, 360, 9100, 1935);

    Frame2 = createSampleFrame(QStringLiteral("ImgYangzhang"), 3600);
    ImgYangzhang = sampleImage_;

    createStatusBar();
    // status_ holds the reminder text that statusText reads back and setStatusText replaces.
    status_ = new QLabel(StaBarCZ);
    StaBarCZ->addWidget(status_, 1);

    resize(twips(10200), twips(8600));
}

QString OfficeForm::statusText() const {
    return status_->text();
}

void OfficeForm::setStatusText(const QString& text) {
    status_->setText(text);
}

void OfficeForm::afterLoad() {
    setStatusText(QStringLiteral("考生注意：在打开的素材文件中随时保存，否则机器重启或其他异常因素"
                                 "会导致操作结果丢失影响成绩！"));
}

void OfficeForm::showTask() {
    txtTimu->setText(positionLine());
    showStemText(RichTxtTigan, questions().stem());
}

void OfficeForm::ShowQuestion() {
    showTask();
    showSample();
}

void OfficeForm::showMovedTo() {
    // Moving leaves the scroll bar to showpic.
    showTask();
    showpic(sampleName());
}

void OfficeForm::cmdOpenfile_Click() {
    // The reminder changes before any check, so it changes even when the material file turns out
    // to be missing.
    setStatusText(QStringLiteral("所有操作都一定保存在打开的素材文件中，关闭文件前请一定保存！"));
    try {
        const QVariant name = openQuestions().materialName();
        if (name.isNull()) {
            message(QStringLiteral("没有素材文件，如有疑问请联系管理员。"));
            return;
        }
        // A name leading out of the paper's data folder counts as missing.
        const QString path = fileInside(dataFolder(), name.toString().trimmed());
        if (path.isEmpty() || !QFileInfo(path).isFile()) {
            message(QStringLiteral("试题素材文件不存在，请确认考试题正确下载或联系管理员。"));
            return;
        }
        ExamSession::instance().desktop().open(
            path, [this] { message(QStringLiteral("请确保机器中操作相关的软件安装正确。")); });
    } catch (const RunTimeError&) {
        message(QStringLiteral("请确保机器中操作相关的软件安装正确。"));
    }
}

void OfficeForm::Form_Resize() {
    // The task frame and the sample frame follow the window; the sample frame reaches down to 500
    // twips above the inner bottom edge.
    resizeWithSampleFrame();
}

} // namespace lumora
