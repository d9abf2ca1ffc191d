/*
 * Builds the about window in code: an icon, a title, a version from the build's version macros, a
 * description, a disclaimer and a hidden receipt label, laid out beside the OK and
 * system-information buttons. Form_Load fills the fixed texts once during construction. showEvent
 * refreshes the receipt line from the session's DbfPath on every showing, so a window that stays
 * open through uploads still shows the latest receipt. Closing accepts the event and emits
 * unloaded.
 */
#include "about_window.h"

#include "platform/clock.h"
#include "session/exam_session.h"
#include "transfer/upload_receipt.h"
#include "windows/window_placement.h"

#include <lumora/version.h>

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumora {

AboutWindow::AboutWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("frmAbout"));
    // Gives each widget an object name matching its member's name.
    auto name = [](QWidget* w, const char* n) {
        w->setObjectName(QLatin1String(n));
        return w;
    };
    picIcon = new QLabel(this);
    name(picIcon, "picIcon");
    // The icon is taken from windowIcon once, at construction, as a 32 by 32 pixmap.
    picIcon->setPixmap(windowIcon().pixmap(32, 32));
    lblTitle = new QLabel(this);
    name(lblTitle, "lblTitle");
    QFont f = lblTitle->font();
    // The title is set 4 points above the label's default size, and bold.
    f.setPointSize(f.pointSize() + 4);
    f.setBold(true);
    lblTitle->setFont(f);
    lblVersion = new QLabel(this);
    name(lblVersion, "lblVersion");
    lblDescription = new QLabel(this);
    name(lblDescription, "lblDescription");
    lblDescription->setWordWrap(true);
    lblDisclaimer = new QLabel(this);
    name(lblDisclaimer, "lblDisclaimer");
    lblDisclaimer->setWordWrap(true);
    lblReceipt = new QLabel(this);
    name(lblReceipt, "lblReceipt");
    // Selectable text lets the receipt code be copied with the mouse.
    lblReceipt->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Stays hidden until showLastReceipt finds a receipt.
    lblReceipt->hide();
    cmdOK = new QPushButton(QStringLiteral("确定"), this);
    name(cmdOK, "cmdOK");
    cmdSysInfo = new QPushButton(QStringLiteral("系统信息(&S)..."), this);
    name(cmdSysInfo, "cmdSysInfo");

    auto* line1 = new QFrame(this);
    line1->setFrameShape(QFrame::HLine);
    auto* line2 = new QFrame(this);
    line2->setFrameShape(QFrame::HLine);
    auto* top = new QHBoxLayout;
    top->addWidget(picIcon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->addWidget(lblTitle);
    texts->addWidget(lblVersion);
    texts->addWidget(lblDescription);
    texts->addWidget(lblReceipt);
    // A stretch factor of 1 gives the text column all the extra width, so the icon keeps its own
    // size.
    top->addLayout(texts, 1);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdSysInfo);
    // The stretch pins both buttons to the top of their column.
    buttons->addStretch();
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lblDisclaimer, 1);
    bottom->addLayout(buttons);
    auto* all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addWidget(line1);
    all->addWidget(line2);
    all->addLayout(bottom);

    connect(cmdOK, &QPushButton::clicked, this, &AboutWindow::cmdOK_Click);
    connect(cmdSysInfo, &QPushButton::clicked, this, &AboutWindow::cmdSysInfo_Click);
    Form_Load();
    centreOverOnce(this, parent);
}

void AboutWindow::Form_Load() {
    const QString title = QStringLiteral("Lumora");
    setWindowTitle(QStringLiteral("关于 ") + title);
    lblTitle->setText(title);
    // With version macros 1, 2 and 3 this reads "版本 1.2.3".
    lblVersion->setText(QStringLiteral("版本 %1.%2.%3")
                            .arg(LUMORA_VERSION_MAJOR)
                            .arg(LUMORA_VERSION_MINOR)
                            .arg(LUMORA_VERSION_PATCH));
    lblDescription->setText(
        QStringLiteral("Lumora 上机考试学生客户端：登录、答题、保存并上传试卷。"));
    lblDisclaimer->setText(QStringLiteral("本程序仅供考场使用。"));
}

void AboutWindow::cmdOK_Click() {
    close();
}

void AboutWindow::cmdSysInfo_Click() {
    StartSysInfo();
}

void AboutWindow::StartSysInfo() {
    // There is no registry of a system-information program on this platform.
    ExamSession::instance().dialogs().message(QStringLiteral("此时系统信息不可用"));
}

// Read at every showing: the window lives for the run, uploads go on.
void AboutWindow::showEvent(QShowEvent* event) {
    showLastReceipt();
    QWidget::showEvent(event);
}

void AboutWindow::showLastReceipt() {
    // lastReceipt gives an empty optional when no receipt exists, and the label is then hidden.
    const std::optional<UploadReceipt> last = lastReceipt(ExamSession::instance().DbfPath);
    lblReceipt->setVisible(last.has_value());
    // The code and time fill %1 and %2 in one arg call; the numeric size fills %3 in a separate
    // call.
    if (last)
        lblReceipt->setText(QStringLiteral("最近一次上传回执：%1（%2，%3 字节）")
                                .arg(last->code(), isoDateTime(last->time))
                                .arg(last->size));
}

// unloaded is emitted after accepting, so the owner learns the window is gone.
void AboutWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    Q_EMIT unloaded();
}

} // namespace lumora
