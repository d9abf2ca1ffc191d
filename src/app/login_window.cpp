/*
 * Builds the login window: the login area with its student notice, the invigilator panel below it,
 * and the FTP channel whose progress goes into LinkState and which the login flow uses to tell the
 * server. Construction follows a fixed order: widgets, channel, login connections and the short
 * height, then either a refusal when another copy runs, or start-up followed by the notice.
 * Start-up fills the exam title, the window title and the panel fields from whatever parameters it
 * read, even when it fails part-way. Any attempt to close the window is refused while the channel
 * is still transferring.
 */
#include "login_window.h"
#include "admin/invigilator_panel.h"

#include "platform/application.h"
#include "platform/run_time_error.h"
#include "platform/settings.h"
#include "platform/text_number.h"
#include "session/exam_session.h"
#include "session/guarded_handler.h"
#include "transfer/ftp_channel.h"
#include "transfer/transfer_progress.h"
#include "windows/twips.h"
#include "windows/window_placement.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace lumora {
// The notice opens with one blank line and ends with two; the empty entry in the list becomes the
// blank line between 提示 and 警告.
QString LoginWindow::noticeText() {
    const QStringList lines{
        QStringLiteral("【提示】"),
        QStringLiteral(" 1、为了保证网络通畅，有防火墙弹出提示时请选---【解除阻止】。"),
        QStringLiteral(" 2、简答、操作类题目要自己手工保存，一定注意。"),
        QStringLiteral(" 3、虽然程序会定时备份试卷到服务器，但考生在完成关键部分操作后也可"
                       "           手动执行---【上传试卷】---以便发生意外时从服务器恢复试卷。"),
        QStringLiteral(" 4、上传服务器时要确保收到---【文件传输成功】---的回送消息。"),
        QStringLiteral(" 5、出现断电、死机等现象造成机器重新启动时一定要由监考老师来处理，"
                       "            因自行处理而丢失数据后果自负。"),
        QStringLiteral("     有问题请及时联系监考教师，不按要求操作造成的后果由考生自负。"),
        QStringLiteral("     登陆成功后可通过【帮助】菜单继续查看提示。"),
        QString(),
        QStringLiteral("【警告】"),
        QStringLiteral("1、禁止使用一切移动存储设备，发现携带移动存储设备或者通讯设备进考场，"
                       "不管是否使用均视为作弊！"),
        QStringLiteral("2、考试中的违规操作均会记录在服务器！"),
    };
    return QLatin1Char('\n') + lines.join(QLatin1Char('\n')) + QStringLiteral("\n\n");
}

LoginWindow::LoginWindow(const QString& programFolder, bool anotherCopyRunning, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("frmlog"));
    setWindowTitle(QStringLiteral("登录窗"));
    buildLoginArea();
    buildPanel();
    // Made before connectLogin, which hands it to the login flow, and before the progress reporter
    // that writes its state into LinkState.
    noticeChannel = named(new FtpChannel(this), "Inet1");
    new LoginTransferProgress(
        *noticeChannel, *LinkState, [] { return ExamSession::instance().transferContext(); }, this);
    connectLogin();

    // Start-up, in order.
    setHeightTwips(LoginHeightTwips);
    if (anotherCopyRunning) {
        ExamSession::instance().dialogs().message(QStringLiteral("程序还在执行，请稍后再登陆 ！"));
        refused_ = true;
        return;
    }
    startup(programFolder);
    Form_Load();
}

LoginWindow::~LoginWindow() = default;

// The window grows downward from where it stands: a window manager placed it
// for the short height, so the grown window is moved into the work area;
// shrinking leaves it where it is.
void LoginWindow::setHeightTwips(int t) {
    // Compared before setFixedSize changes height(): going from 4750 to 9000 twips counts as
    // growing and may move the window, while going back does not.
    const bool grows = twips(t) > height();
    setFixedSize(twips(WidthTwips), twips(t));
    if (grows && isVisible())
        keepInsideWorkArea(this);
}

void LoginWindow::startup(const QString& programFolder) {
    // Declared outside the try, so whatever run has put into it before throwing is still shown,
    // and then the error is reported.
    ExamStartup::Result shown;
    try {
        ExamStartup::run(programFolder, shown);
    } catch (const RunTimeError& e) {
        showStartup(shown);
        ExamStartup::report(e);
        return;
    }
    showStartup(shown);
}

void LoginWindow::showStartup(const ExamStartup::Result& r) {
    // Each part of the result is optional, and an absent part leaves its widgets as they are; the
    // sitting name follows the title after 20 spaces.
    if (const auto& p = r.parameters) {
        lblExamname->setText(p->examTitle);
        setWindowTitle(windowTitle() + QString(20, QLatin1Char(' ')) + p->sittingName);
        panel_->txtserIP->setText(p->serverIp);
        panel_->txtlong->setText(p->minutes);
        panel_->DTPdate->setDateTime(p->examDate);
    }
    if (r.classes)
        panel_->txtfolderup->setText(*r.classes);
    if (const auto& t = r.types) {
        const std::pair<const ExamStartup::TypeBox*, std::pair<QLineEdit*, QCheckBox*>> boxes[] = {
            {&t->single, {panel_->txtnumdx, panel_->Check1}},
            {&t->multiple, {panel_->txtnumduox, panel_->Check2}},
            {&t->fillIn, {panel_->txtnumtk, panel_->Check4}},
            {&t->trueFalse, {panel_->txtnumpd, panel_->Check5}},
        };
        // A missing count keeps the box's text, but the tick is set every time; Check3 takes the
        // single practical tick and txtnumopt the practical total.
        for (const auto& [box, widgets] : boxes) {
            if (box->count)
                widgets.first->setText(*box->count);
            widgets.second->setChecked(box->ticked);
        }
        if (t->practicalTotal)
            panel_->txtnumopt->setText(*t->practicalTotal);
        panel_->Check3->setChecked(t->practicalTicked);
    }
}

void LoginWindow::Form_Load() {
    // The read-only notice covers the top 4350 twips over the login controls, and 阅读完毕 sits just
    // below it and is raised after it; the controls stay covered until Command1_Click hides both.
    placeTw(txtWARN, 0, 0, WidthTwips, 4350);
    txtWARN->setPlainText(noticeText());
    txtWARN->raise();
    Command1->raise();
}

void LoginWindow::Command1_Click() {
    txtWARN->hide();
    Command1->hide();
    txtID->setFocus();
}

void LoginWindow::cmdexit_Click() {
    close();
}

void LoginWindow::closeEvent(QCloseEvent* event) {
    if (Form_Unload())
        event->accept();
    else
        event->ignore();
}

// While the notice channel is still executing, every close is refused, including those from 退出 and
// from the login flow, so the window stays open until the transfer ends.
bool LoginWindow::Form_Unload() {
    if (noticeChannel->stillExecuting()) {
        ExamSession::instance().dialogs().message(
            QStringLiteral("正在与服务器通讯，请稍候再执行本功能。"));
        return false;
    }
    return true;
}

void LoginWindow::buildLoginArea() {
    lblExamname = named(new QLabel(this), "lblExamname");
    lblExamname->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    QFont big = lblExamname->font();
    big.setPointSize(big.pointSize() + 3);
    big.setBold(true);
    lblExamname->setFont(big);
    placeTw(lblExamname, 120, 0, WidthTwips - 240, 1150);

    Image1 = named(new QLabel(this), "Image1");
    Image1->setPixmap(applicationIcon().pixmap(twips(600), twips(600)));
    placeTw(Image1, 240, 1300, 600, 600);

    const char* captions[3] = {"学号", "姓名", "单位"};
    // Rows are 500 twips apart starting at 1300, so 学号, 姓名 and 单位 sit at 1300, 1800 and 2300, and
    // 教学班号 continues at 2800, each level with its edit box.
    for (int i = 0; i < 3; ++i) {
        Label1[i] = new QLabel(QString::fromUtf8(captions[i]), this);
        Label1[i]->setObjectName(QStringLiteral("Label1_%1").arg(i));
        placeTw(Label1[i], 1200, 1300 + i * 500, 1000, 360);
    }
    Label18 = named(new QLabel(QStringLiteral("教学班号"), this), "Label18");
    placeTw(Label18, 1200, 2800, 1000, 360);

    txtID = named(new QLineEdit(this), "txtID");
    // Keys are filtered one by one by txtID_KeyPress; pasted or composed text here.
    filterNumberBox(txtID);
    placeTw(txtID, 2300, 1300, 2400, 360);
    cmdIDok = named(new QPushButton(QStringLiteral("确认"), this), "cmdIDok");
    placeTw(cmdIDok, 4900, 1280, 1100, 400);
    txtNAME = named(new QLineEdit(this), "txtNAME");
    txtNAME->setToolTip(QStringLiteral("姓名10位以内"));
    placeTw(txtNAME, 2300, 1800, 2400, 360);
    txtDANWEI = named(new QLineEdit(this), "txtDANWEI");
    txtDANWEI->setToolTip(QStringLiteral("限20位以内"));
    placeTw(txtDANWEI, 2300, 2300, 3700, 360);
    txtBANHAO = named(new QLineEdit(this), "txtBANHAO");
    txtBANHAO->setToolTip(QStringLiteral("姓名10位以内"));
    placeTw(txtBANHAO, 2300, 2800, 2400, 360);

    cmdlog = named(new QPushButton(QStringLiteral("登录"), this), "cmdlog");
    // Stays disabled until a look-up succeeds, and any edit of the number disables it again, so a
    // login goes with the number that was last looked up.
    cmdlog->setEnabled(false);
    placeTw(cmdlog, 2300, 3400, 1300, 450);
    cmdexit = named(new QPushButton(QStringLiteral("退出"), this), "cmdexit");
    placeTw(cmdexit, 4000, 3400, 1300, 450);
    LinkState = named(new QLabel(this), "LinkState");
    LinkState->setWordWrap(true);
    // Hidden until the login flow starts, when it shows the transfer state.
    LinkState->setVisible(false);
    placeTw(LinkState, 120, 3900, WidthTwips - 240, 800);

    txtWARN = named(new QPlainTextEdit(this), "txtWARN");
    txtWARN->setReadOnly(true);
    Command1 = named(new QPushButton(QStringLiteral("阅读完毕"), this), "Command1");
    placeTw(Command1, WidthTwips / 2 - 700, 4350, 1400, 380);

    // Enter clicks the focused button, so the number can be looked up and the
    // student logged in from the keyboard alone.
    for (QPushButton* b : {cmdIDok, cmdlog, cmdexit, Command1})
        b->setAutoDefault(true);

    connect(Command1, &QPushButton::clicked, this, &LoginWindow::Command1_Click);
    connect(cmdexit, &QPushButton::clicked, this, &LoginWindow::cmdexit_Click);
    connect(txtID, &QLineEdit::textChanged, this, &LoginWindow::txtID_Change);
    connect(cmdIDok, &QPushButton::clicked, this, guard(this, &LoginWindow::cmdIDok_Click));
    connect(cmdlog, &QPushButton::clicked, this, guard(this, &LoginWindow::cmdlog_Click));
    // Keys typed into txtID pass through eventFilter, which sends them on to txtID_KeyPress.
    txtID->installEventFilter(this);
}

} // namespace lumora
