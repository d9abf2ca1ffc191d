// The invigilator panel's place on the login window: the hot key that shows
// it and the window's height.
#include "admin/invigilator_panel.h"
#include "admin/panel_rules.h"
#include "app/login_window.h"
#include "platform/application.h"
#include "platform/key_events.h"
#include "windows/twips.h"

namespace lumora {

void LoginWindow::buildPanel() {
    panel_ = new InvigilatorPanel(WidthTwips, this);
    panel_->move(0, twips(LoginHeightTwips));
    connect(panel_, &InvigilatorPanel::closeRequested, this, [this] { showPanel(false); });
    showPanel(false);
    new KeyPreview(
        this, [this](int key, Qt::KeyboardModifiers shift) { return Form_KeyDown(key, shift); });
}

// Grows the window over the panel or shrinks it away; a hidden panel takes
// no focus, so Tab cannot reach its buttons either.
void LoginWindow::showPanel(bool show) {
    setHeightTwips(show ? PanelHeightTwips : LoginHeightTwips);
    panel_->setVisible(show);
}

bool LoginWindow::Form_KeyDown(int KeyCode, Qt::KeyboardModifiers Shift) {
    bool opened = false;
    const bool used = panel::hotKey(KeyCode, Shift, opened);
    if (opened)
        showPanel(true);
    return used;
}

void LoginWindow::cmdset_Click() {
    panel_->cmdset_Click();
}

void LoginWindow::CmdExamInfo_Click() {
    panel_->CmdExamInfo_Click();
}

void LoginWindow::Command3_Click() {
    panel_->Command3_Click();
}

} // namespace lumora
