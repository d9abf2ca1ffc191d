#pragma once

#include "admin/invigilator_password.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QKeyEvent;
class QPushButton;

namespace lumora {

// What asking for the invigilator password came to.
enum class PasswordCheck {
    Accepted,  // confirmed with the right password
    Wrong,     // confirmed with another text
    Cancelled, // cancelled (or closed with nothing to act on)
    Refused,   // not checked: locked out after wrong entries, or no usable setting
};

// The invigilator's password prompt "监考操作". One object for the run: its
// two public values outlive its closing and change only through its buttons,
// so a prompt closed by its frame leaves the previous use's values.
class PasswordPrompt : public QDialog {
    Q_OBJECT
public:
    explicit PasswordPrompt(QWidget* parent = nullptr);

    QLabel* Label1;
    QLineEdit* txtpassin;
    QPushButton* Command1;
    QPushButton* Command2;

    // The text entered at the last confirmation; empty before the first.
    QString EnteredText;
    // 1 after "确认", 2 after "取消", 0 before the first use.
    int ResultCode = 0;

    // Shows the prompt modally and checks what it hands back: against the
    // setting admin/password_hash when set, else against the clock code built
    // before the prompt opens. After five wrong entries in a row every entry
    // is refused for a minute.
    PasswordCheck ask();

    static constexpr int AllowedFailures = invigilator::PasswordLockout::AllowedFailures;
    static constexpr int LockOutSeconds = invigilator::PasswordLockout::LockOutSeconds;

public Q_SLOTS:
    void Command1_Click();
    void Command2_Click();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool usedButton_ = false; // this use closed by a button, not by the frame
    invigilator::PasswordLockout lockout_{invigilator::PasswordLockout::defaultFile()};
};

// The run's one password prompt (made on first use) asking as above; the
// panel hot key, the answer stop, the device warning and menuUSB call this.
PasswordPrompt& passwordPrompt();
PasswordCheck askInvigilatorPassword();

} // namespace lumora
