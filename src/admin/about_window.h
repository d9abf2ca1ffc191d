#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace lumora {

// Title, version and description of the program.
class AboutWindow : public QWidget {
    Q_OBJECT
public:
    explicit AboutWindow(QWidget* parent = nullptr);

    QLabel* picIcon;
    QLabel* lblTitle;
    QLabel* lblVersion;
    QLabel* lblDescription;
    QLabel* lblDisclaimer;
    QLabel* lblReceipt; // the last upload receipt; hidden while there is none
    QPushButton* cmdOK;
    QPushButton* cmdSysInfo;

public Q_SLOTS:
    void cmdOK_Click();
    void cmdSysInfo_Click();

Q_SIGNALS:
    void unloaded();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void Form_Load();
    void StartSysInfo();
    void showLastReceipt();
};

} // namespace lumora
