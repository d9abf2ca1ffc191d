// The invigilator panel's place on the login window: the hot key that shows
// it, the window's height, and the panel's controls under their old names.
#include "admin/invigilator_panel.h"
#include "admin/panel_rules.h"
#include "app/frmlog.h"
#include "platform/application.h"
#include "platform/key_events.h"

namespace lumora {

void frmlog::buildPanel() {
    panel_ = new InvigilatorPanel(WidthTwips, this);
    panel_->move(0, twips(LoginHeightTwips));
    InvigilatorPanel& p = *panel_;
    Frame5 = p.Frame5;
    LabelIP = p.LabelIP;
    txtserIP = p.txtserIP;
    cmdset = p.cmdset;
    cmdStuinfoIn = p.cmdStuinfoIn;
    Frame3 = p.Frame3;
    Label19 = p.Label19;
    txtPASSNEW = p.txtPASSNEW;
    Label20 = p.Label20;
    txtPASSNEW2 = p.txtPASSNEW2;
    cmdpassok = p.cmdpassok;
    Frame1 = p.Frame1;
    Label8 = p.Label8;
    txtnumdx = p.txtnumdx;
    Check1 = p.Check1;
    Label17 = p.Label17;
    txtnumduox = p.txtnumduox;
    Check2 = p.Check2;
    Label9 = p.Label9;
    txtnumtk = p.txtnumtk;
    Check4 = p.Check4;
    Label10 = p.Label10;
    txtnumpd = p.txtnumpd;
    Check5 = p.Check5;
    Label11 = p.Label11;
    txtnumopt = p.txtnumopt;
    Check3 = p.Check3;
    CmdExamInfo = p.CmdExamInfo;
    Frame2 = p.Frame2;
    Label5 = p.Label5;
    DTPdate = p.DTPdate;
    Label6 = p.Label6;
    txtlong = p.txtlong;
    Label16 = p.Label16;
    Label13 = p.Label13;
    txtfolderup = p.txtfolderup;
    Frame4 = p.Frame4;
    Frame7 = p.Frame7;
    txtend = p.txtend;
    Label2 = p.Label2;
    Command3 = p.Command3;
    cmdcls = p.cmdcls;
    cmdUSBshow = p.cmdUSBshow;
    cmdquxiao = p.cmdquxiao;
    connect(panel_, &InvigilatorPanel::closeRequested, this, [this] { showPanel(false); });
    showPanel(false);
    new KeyPreview(
        this, [this](int key, Qt::KeyboardModifiers shift) { return Form_KeyDown(key, shift); });
}

// Grows the window over the panel or shrinks it away; a hidden panel takes
// no focus, so Tab cannot reach its buttons either.
void frmlog::showPanel(bool show) {
    setHeightTwips(show ? PanelHeightTwips : LoginHeightTwips);
    panel_->setVisible(show);
}

bool frmlog::Form_KeyDown(int KeyCode, Qt::KeyboardModifiers Shift) {
    bool opened = false;
    const bool used = panel::hotKey(KeyCode, Shift, opened);
    if (opened)
        showPanel(true);
    return used;
}

void frmlog::cmdset_Click() {
    panel_->cmdset_Click();
}

void frmlog::CmdExamInfo_Click() {
    panel_->CmdExamInfo_Click();
}

void frmlog::Command3_Click() {
    panel_->Command3_Click();
}

} // namespace lumora
