/*
 * Implements the counted warning. showWarning raises the count and brings the dialog forward.
 * closeWarning lowers the count and hides the dialog only when it reaches zero. While any count
 * remains, both the frame's close and Escape are refused, and the administrator button asks for
 * the invigilator password; an accepted password counts down one showing, like a removal.
 */
#include "device_warning.h"

#include "admin/password_prompt.h"

#include <QCloseEvent>
#include <QFont>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace lumora {

DeviceWarning::DeviceWarning(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FrmUSB"));
    setWindowTitle(QStringLiteral("警告"));
    // Application modality blocks input to every other window while the warning is up.
    setWindowModality(Qt::ApplicationModal);
    // No close button: only a removal or the password ends the warning.
    setWindowFlags((windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint) &
                   ~(Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint));

    Text1 = new QPlainTextEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setReadOnly(true);
    Text1->setPlainText(QStringLiteral("警告：\n"
                                       "考试过程中禁止使用移动存储设备！\n"
                                       "已向服务器报告！\n"
                                       "解除本警告需联系管理员。"));
    QFont big = Text1->font();
    big.setPointSize(big.pointSize() + 4);
    big.setBold(true);
    Text1->setFont(big);
    Command1 = new QPushButton(QStringLiteral("管理员操作"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    // With auto-default off, Enter does not press the administrator button.
    Command1->setAutoDefault(false);

    auto* all = new QVBoxLayout(this);
    all->addWidget(Text1, 1);
    all->addWidget(Command1, 0, Qt::AlignRight);
    resize(420, 220);

    connect(Command1, &QPushButton::clicked, this, &DeviceWarning::Command1_Click);
}

void DeviceWarning::showWarning() {
    // Two arrivals give a count of 2. One removal then leaves 1, and the dialog stays.
    ++pending_;
    show();
    raise();
    activateWindow();
}

void DeviceWarning::closeWarning() {
    // Extra removals are ignored, so the count never goes below zero.
    if (pending_ == 0)
        return;
    if (--pending_ == 0)
        hide();
}

void DeviceWarning::Command1_Click() {
    // A wrong code leaves the warning and says nothing.
    if (askInvigilatorPassword() == PasswordCheck::Accepted)
        closeWarning();
}

// QDialog calls reject on Escape and would hide the dialog; this empty override keeps it on screen
// and leaves the count alone.
void DeviceWarning::reject() {
    // Escape does not end the warning.
}

void DeviceWarning::closeEvent(QCloseEvent* event) {
    // With the count at zero, the default close goes ahead.
    if (pending_ > 0)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

} // namespace lumora
