/*
 * Builds the invigilator's administration panel with fixed positions, in the twip units the twips
 * helpers take. Its frames hold the server address and roster import, the password change, the
 * question-type counts, the paper information, and the flag, clear and USB buttons, with an exit
 * button below. Every button's click is wrapped by guard and hands its work to a function in the
 * panel namespace. The panel only reads its own widgets, and emits closeRequested from Command3
 * and cmdquxiao.
 */
#include "invigilator_panel.h"

#include <limits>

#include "admin/panel_rules.h"
#include "platform/application.h"
#include "platform/key_events.h"
#include "session/guarded_handler.h"
#include "windows/twips.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace lumora {
InvigilatorPanel::InvigilatorPanel(int widthTwips, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("InvigilatorPanel"));
    // The width comes from the caller; the height is always HeightTwips.
    setGeometry(0, 0, twips(widthTwips), twips(HeightTwips));
    // The first row of frames starts 60 twips down; the lower frames are offset from it.
    constexpr int top = 60;
    // Each helper fixes one height: 330 twips for labels and edits, 380 for buttons.
    auto frame = [this](const char* name, const QString& caption, int l, int t, int w, int h) {
        auto* f = named(new QGroupBox(caption, this), name);
        placeTw(f, l, t, w, h);
        return f;
    };
    auto label = [](QWidget* parent, const char* name, const QString& text, int l, int t, int w) {
        auto* lab = named(new QLabel(text, parent), name);
        placeTw(lab, l, t, w, 330);
        return lab;
    };
    auto edit = [](QWidget* parent, const char* name, int l, int t, int w) {
        auto* e = named(new QLineEdit(parent), name);
        placeTw(e, l, t, w, 330);
        return e;
    };
    auto button = [](QWidget* parent, const char* name, const QString& text, int l, int t, int w) {
        auto* b = named(new QPushButton(text, parent), name);
        placeTw(b, l, t, w, 380);
        return b;
    };

    Frame5 = frame("Frame5", QStringLiteral("服务器IP设置与名单导入"), 60, top, 3500, 1300);
    LabelIP = label(Frame5, "LabelIP", QStringLiteral("服务器IP*"), 120, 330, 1000);
    txtserIP = edit(Frame5, "txtserIP", 1150, 330, 2200);
    cmdset = button(Frame5, "cmdset", QStringLiteral("更 改"), 120, 800, 1500);
    cmdStuinfoIn = button(Frame5, "cmdStuinfoIn", QStringLiteral("导入学生名单"), 1750, 800, 1600);

    Frame3 = frame("Frame3", QStringLiteral("监考密码修改"), 3640, top, 3500, 1300);
    Label19 = label(Frame3, "Label19", QStringLiteral("新密码"), 120, 300, 900);
    txtPASSNEW = edit(Frame3, "txtPASSNEW", 1050, 300, 1500);
    txtPASSNEW->setEchoMode(QLineEdit::Password);
    Label20 = label(Frame3, "Label20", QStringLiteral("密码确认"), 120, 750, 900);
    txtPASSNEW2 = edit(Frame3, "txtPASSNEW2", 1050, 750, 1500);
    txtPASSNEW2->setEchoMode(QLineEdit::Password);
    cmdpassok = button(Frame3, "cmdpassok", QStringLiteral("OK"), 2650, 520, 750);

    Frame1 = frame("Frame1", QStringLiteral("题型数量"), 60, top + 1400, 3500, 2300);
    // Each row names the members to fill. Note that the fill-in row gets Check4 and the subjective
    // row gets Check3.
    struct Row {
        QLabel** label;
        const char* labelName;
        const char* caption;
        QLineEdit** edit;
        const char* editName;
        QCheckBox** check;
        const char* checkName;
    };
    const Row rows[] = {
        {&Label8, "Label8", "单选题数", &txtnumdx, "txtnumdx", &Check1, "Check1"},
        {&Label17, "Label17", "任选题数", &txtnumduox, "txtnumduox", &Check2, "Check2"},
        {&Label9, "Label9", "填充题数", &txtnumtk, "txtnumtk", &Check4, "Check4"},
        {&Label10, "Label10", "判断题数", &txtnumpd, "txtnumpd", &Check5, "Check5"},
        {&Label11, "Label11", "主观题", &txtnumopt, "txtnumopt", &Check3, "Check3"},
    };
    // Rows fall at 300, 680, 1060, 1440 and 1820 twips, 380 apart.
    int y = 300;
    for (const Row& r : rows) {
        *r.label = label(Frame1, r.labelName, QString::fromUtf8(r.caption), 120, y, 1100);
        *r.edit = edit(Frame1, r.editName, 1250, y, 900);
        (*r.edit)->setReadOnly(true);
        *r.check = named(new QCheckBox(Frame1), r.checkName);
        placeTw(*r.check, 2250, y, 400, 330);
        y += 380;
    }
    CmdExamInfo = button(Frame1, "CmdExamInfo", QStringLiteral("修改"), 2650, 1800, 750);

    Frame2 = frame("Frame2", QStringLiteral("试卷信息"), 3640, top + 1400, 3500, 1500);
    Label5 = label(Frame2, "Label5", QStringLiteral("考试日期"), 120, 300, 1000);
    DTPdate = named(new QDateTimeEdit(Frame2), "DTPdate");
    DTPdate->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    DTPdate->setReadOnly(true);
    placeTw(DTPdate, 1150, 300, 2250, 330);
    Label6 = label(Frame2, "Label6", QStringLiteral("时长"), 120, 700, 1000);
    txtlong = edit(Frame2, "txtlong", 1150, 700, 900);
    txtlong->setReadOnly(true);
    Label16 = label(Frame2, "Label16", QStringLiteral("（分钟）"), 2100, 700, 1000);
    Label13 = label(Frame2, "Label13", QStringLiteral("上传目录（班号）"), 120, 1100, 1500);
    txtfolderup = edit(Frame2, "txtfolderup", 1650, 1100, 1750);
    txtfolderup->setReadOnly(true);
    // A lab's roster can list more classes than a line edit's default 32,767 characters.
    txtfolderup->setMaxLength(std::numeric_limits<int>::max());

    // Frame7 is built as the panel's child by the frame helper, then moved into the captionless
    // Frame4 and positioned inside it.
    Frame4 = frame("Frame4", QString(), 3640, top + 2950, 3500, 1250);
    Frame7 = frame("Frame7", QStringLiteral("修改标志"), 60, 60, 1900, 1100);
    Frame7->setParent(Frame4);
    placeTw(Frame7, 60, 60, 1900, 1100);
    // Takes the flag text; the label beside it asks for T or F.
    txtend = edit(Frame7, "txtend", 120, 330, 500);
    Label2 = label(Frame7, "Label2", QStringLiteral("(T or F)"), 680, 330, 1100);
    Command3 = button(Frame7, "Command3", QStringLiteral("确定"), 120, 700, 900);
    cmdcls = button(Frame4, "cmdcls", QStringLiteral("清除考生登录信息"), 2000, 150, 1450);
    cmdUSBshow = button(Frame4, "cmdUSBshow", QStringLiteral("解禁U盘"), 2000, 650, 1450);

    cmdquxiao = button(this, "cmdquxiao", QStringLiteral("退出管理"), 60, top + 3800, 1500);

    // Each key typed into the server address field is judged by panel::dropServerKey.
    new KeyPressFilter(txtserIP, [](QChar key) { return panel::dropServerKey(key); });
    connect(cmdset, &QPushButton::clicked, this, guard(this, &InvigilatorPanel::cmdset_Click));
    connect(cmdStuinfoIn, &QPushButton::clicked, this,
            guard(this, &InvigilatorPanel::cmdStuinfoIn_Click));
    connect(cmdpassok, &QPushButton::clicked, this,
            guard(this, &InvigilatorPanel::cmdpassok_Click));
    connect(CmdExamInfo, &QPushButton::clicked, this,
            guard(this, &InvigilatorPanel::CmdExamInfo_Click));
    connect(Command3, &QPushButton::clicked, this, guard(this, &InvigilatorPanel::Command3_Click));
    connect(cmdcls, &QPushButton::clicked, this, guard(this, &InvigilatorPanel::cmdcls_Click));
    connect(cmdUSBshow, &QPushButton::clicked, this,
            guard(this, &InvigilatorPanel::cmdUSBshow_Click));
    connect(cmdquxiao, &QPushButton::clicked, this,
            guard(this, &InvigilatorPanel::cmdquxiao_Click));
}

void InvigilatorPanel::cmdset_Click() {
    // The field shows whatever setServerAddress returns, not necessarily the text that was typed.
    txtserIP->setText(panel::setServerAddress(txtserIP->text()));
}

void InvigilatorPanel::cmdStuinfoIn_Click() {
    panel::openRoster(window());
}

void InvigilatorPanel::cmdpassok_Click() {
    // Both password fields are cleared, and explainPasswordChange is given none of their text.
    txtPASSNEW->clear();
    txtPASSNEW2->clear();
    panel::explainPasswordChange();
}

void InvigilatorPanel::CmdExamInfo_Click() {
    // The fields follow the row order (single, any, fill-in, judgement, subjective), which is why
    // Check4 and Check5 come before Check3.
    panel::setQuestionTypes(panel::TypeChoice{Check1->isChecked(), Check2->isChecked(),
                                              Check4->isChecked(), Check5->isChecked(),
                                              Check3->isChecked()});
}

void InvigilatorPanel::Command3_Click() {
    // The flag text is passed exactly as typed, and the panel then asks to close.
    panel::setSubmittedFlag(txtend->text());
    Q_EMIT closeRequested();
}

void InvigilatorPanel::cmdcls_Click() {
    panel::clearLoginRecords();
}

void InvigilatorPanel::cmdUSBshow_Click() {
    panel::liftStorageBlock();
}

void InvigilatorPanel::cmdquxiao_Click() {
    // Exits without saving anything from the panel's fields.
    Q_EMIT closeRequested();
}

} // namespace lumora
