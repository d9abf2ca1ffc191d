/*
 * Builds the design-operation window on PracticalForm. It adds the navigation row, a button that
 * opens the material folder, a button that saves the result file, the task frame and a sample
 * frame, and it moves the long standing instruction into the status bar. ShowQuestion resolves the
 * question's material folder and keeps it in materialFolder_. samplePath uses that folder to find
 * the sample picture, and cmdSucaiOpen_Click uses it to open the folder on the desktop. The save
 * button and its label appear only for questions that name a result file.
 */
#include "questions/practical/design_form.h"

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

DesignForm::DesignForm(QWidget* parent)
    : PracticalForm(QuestionType::Design, &ExamSession::designCount, parent) {
    setObjectName(QStringLiteral("FormSheJiCZ"));
    placeNavigation(240, 1320, 170, 350);

    cmdSucaiOpen = addButton(this, QStringLiteral("cmdSucaiOpen"), QStringLiteral("打开素材文件夹"),
                             5520, 170, 1695, 350);
    connect(cmdSucaiOpen, &QPushButton::clicked, this, &DesignForm::cmdSucaiOpen_Click);
    cmdFileSave = addButton(this, QStringLiteral("cmdFileSave"), QStringLiteral("保存结果文件"),
                            5520, 525, 1695, 350);
    connect(cmdFileSave, &QPushButton::clicked, this, &DesignForm::cmdFileSave_Click);

    Label4 = addLabel(this, QStringLiteral("Label4"), QStringLiteral("本题要求单独保存结果文件"),
                      9000, 240, 3000, 255);
    Label1 = addLabel(this, QStringLiteral("Label1"),
                      QStringLiteral("素材文件夹里的所有文件都不要更改名称以及位置（题目要求更改"
                                     "的除外），否则阅卷时可能找不到文件,具体要求见试题。"),
                      7320, 460, 7000, 255);

    placeTw(Frame1, 240, 900, 9600, 2775);
    placeTw(RichTxtTigan, 120, 360, 9100, 1815);

    Frame2 = createSampleFrame(QStringLiteral("Image1"), 3720);
    Image1 = sampleImage_;

    createStatusBar();
    // The standing instruction is too long for the bar beside the buttons,
    // where it wrapped over Label4 and was cut off; the status bar shows it whole.
    StaBarCZ->addWidget(Label1, 1);

    resize(twips(10200), twips(8800));
}

void DesignForm::ShowQuestion() {
    QuestionCursor& rs = questions();
    // A folder name leading out of the paper names no folder.
    materialFolder_ = fileInside(ExamSession::instance().DbfPath, rs.materialFolder().toString());
    txtTimu->setText(positionLine());
    showStemText(RichTxtTigan, rs.stem());
    showSample();
    // Any non-null name shows the save button, even an empty one; copyResultFile then rejects a
    // name that resolves to nothing.
    const bool result = !rs.resultFileName().isNull();
    cmdFileSave->setVisible(result);
    Label4->setVisible(result);
}

QString DesignForm::samplePath(const QString& name) {
    const QString& folder = materialFolder_;
    // fileInside only concatenates, so the slash is added here. For example, folder "m" and name
    // "a.png" give "m/a.png".
    return folder.isEmpty() ? QString() : fileInside(folder + QLatin1Char('/'), name);
}

void DesignForm::cmdSucaiOpen_Click() {
    const QString& folder = materialFolder_;
    // The folder is checked on disk at each click, since a name that resolved may still name no
    // folder.
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        message(QStringLiteral("素材文件夹不存在，请确认考试题正确下载或联系管理员。"));
        return;
    }
    ExamSession::instance().desktop().open(
        folder, [this] { message(QStringLiteral("不能打开素材文件夹，请联系监考老师。")); });
}

void DesignForm::cmdFileSave_Click() {
    guarded([this] {
        // The returned bool is not used; copyResultFile shows its own message for each outcome.
        copyResultFile(openQuestions().resultFileName(),
                       QStringLiteral("本题要求保存结果文件，请选择已制作好的文件"),
                       QStringLiteral("设计文件"));
    });
}

void DesignForm::Form_Resize() {
    // Only the widths of the task frame and the sample frame and the sample frame's height follow
    // the window; the navigation row keeps its place.
    resizeWithSampleFrame();
}

} // namespace lumora
