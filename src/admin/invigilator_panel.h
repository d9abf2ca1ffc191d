#pragma once

#include <QWidget>

class QCheckBox;
class QDateTimeEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace lumora {

// The invigilator panel in the lower part of the login window: the server
// address, the question types, the paper's details, the submitted flag, the
// login records, the storage block and the roster. It holds the controls;
// the rules are panel::'s. Start-up fills its boxes.
class InvigilatorPanel : public QWidget {
    Q_OBJECT
public:
    // Laid out for a window `widthTwips` wide, below its login area.
    InvigilatorPanel(int widthTwips, QWidget* parent);

    static constexpr int HeightTwips = 9000 - 4750;

    QGroupBox* Frame5;
    QLabel* LabelIP;
    QLineEdit* txtserIP;
    QPushButton* cmdset;
    QPushButton* cmdStuinfoIn;
    QGroupBox* Frame3;
    QLabel* Label19;
    QLineEdit* txtPASSNEW;
    QLabel* Label20;
    QLineEdit* txtPASSNEW2;
    QPushButton* cmdpassok;
    QGroupBox* Frame1;
    QLabel* Label8;
    QLineEdit* txtnumdx;
    QCheckBox* Check1;
    QLabel* Label17;
    QLineEdit* txtnumduox;
    QCheckBox* Check2;
    QLabel* Label9;
    QLineEdit* txtnumtk;
    QCheckBox* Check4;
    QLabel* Label10;
    QLineEdit* txtnumpd;
    QCheckBox* Check5;
    QLabel* Label11;
    QLineEdit* txtnumopt;
    QCheckBox* Check3;
    QPushButton* CmdExamInfo;
    QGroupBox* Frame2;
    QLabel* Label5;
    QDateTimeEdit* DTPdate;
    QLabel* Label6;
    QLineEdit* txtlong;
    QLabel* Label16;
    QLabel* Label13;
    QLineEdit* txtfolderup;
    QGroupBox* Frame4;
    QGroupBox* Frame7;
    QLineEdit* txtend;
    QLabel* Label2;
    QPushButton* Command3;
    QPushButton* cmdcls;
    QPushButton* cmdUSBshow;
    QPushButton* cmdquxiao;

public Q_SLOTS:
    void cmdset_Click();
    void cmdStuinfoIn_Click();
    void cmdpassok_Click();
    void CmdExamInfo_Click();
    void Command3_Click();
    void cmdcls_Click();
    void cmdUSBshow_Click();
    void cmdquxiao_Click();

Q_SIGNALS:
    // The panel is done: the window shrinks back to its login area.
    void closeRequested();
};

} // namespace lumora
