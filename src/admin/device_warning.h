#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace lumora {

// The warning "警告" shown while removable storage is in: modal, above the
// main window, not closed by its frame or Escape. Each arrival shows it once
// more and each close (a removal, or the invigilator's password) undoes one;
// it disappears when none is left.
class DeviceWarning : public QDialog {
    Q_OBJECT
public:
    explicit DeviceWarning(QWidget* parent = nullptr);

    QPlainTextEdit* Text1;
    QPushButton* Command1;

    void showWarning();
    void closeWarning();
    // Warnings shown and not yet closed.
    int pending() const { return pending_; }

public Q_SLOTS:
    void Command1_Click();
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    int pending_ = 0;
};

} // namespace lumora
