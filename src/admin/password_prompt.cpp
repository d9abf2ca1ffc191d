/*
 * Builds the modal invigilator prompt and decides what each use of it comes to. The two buttons
 * record ResultCode, and on confirm the entered text, before closing the dialog; ask() clears the
 * box, runs it modally, then tests in turn for a cancel, a frame close while a hash is set, an
 * active lock-out and an unusable hash setting, and finally compares the answer with the hash or
 * the clock code. Every compared answer updates the lock-out record. passwordPrompt() keeps one
 * instance in the window registry, so the lock-out state lives across uses within a run.
 */
#include "password_prompt.h"

#include "admin/invigilator_password.h"
#include "platform/application.h"
#include "session/exam_session.h"
#include "windows/twips.h"
#include "windows/window_registry.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace lumora {
PasswordPrompt::PasswordPrompt(QWidget* parent) : QDialog(parent) {
    // The same name passwordPrompt() files the instance under in the registry.
    setObjectName(QStringLiteral("frmPassinput"));
    setWindowTitle(QStringLiteral("监考操作"));
    setModal(true);
    setFixedSize(twips(4200), twips(1900));
    Label1 = new QLabel(QStringLiteral("请输入监考密码"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(twips(240), twips(200), twips(3700), twips(330));
    txtpassin = new QLineEdit(this);
    txtpassin->setObjectName(QStringLiteral("txtpassin"));
    txtpassin->setEchoMode(QLineEdit::Password);
    txtpassin->setGeometry(twips(240), twips(600), twips(3700), twips(360));
    Command1 = new QPushButton(QStringLiteral("确认"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    // Default button: Enter in the password box confirms.
    Command1->setDefault(true);
    Command1->setGeometry(twips(600), twips(1200), twips(1200), twips(420));
    Command2 = new QPushButton(QStringLiteral("取消"), this);
    Command2->setObjectName(QStringLiteral("Command2"));
    Command2->setGeometry(twips(2400), twips(1200), twips(1200), twips(420));
    connect(Command1, &QPushButton::clicked, this, &PasswordPrompt::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &PasswordPrompt::Command2_Click);
}

void PasswordPrompt::Command1_Click() {
    EnteredText = txtpassin->text();
    ResultCode = 1;
    usedButton_ = true;
    accept();
}

void PasswordPrompt::Command2_Click() {
    ResultCode = 2;
    usedButton_ = true;
    reject();
}

void PasswordPrompt::keyPressEvent(QKeyEvent* event) {
    // Escape is the cancel button, not a close by the frame.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        Command2_Click();
        return;
    }
    QDialog::keyPressEvent(event);
}

PasswordCheck PasswordPrompt::ask() {
    ExamSession& s = ExamSession::instance();
    const QString hash = invigilator::configuredHash();
    // Built before the prompt opens: a code typed after the minute turned is refused.
    const QString code = hash.isEmpty() ? LoginPassword(s.clock().now().time()) : QString();

    // Cleared before showing and again after closing, so the typed secret does not stay in the
    // widget between uses.
    txtpassin->clear();
    usedButton_ = false;
    exec();
    txtpassin->clear();

    if (ResultCode != 1)
        return PasswordCheck::Cancelled;
    // A set password is checked only when typed now; a close by the frame
    // must not replay the secret the invigilator entered earlier.
    if (!hash.isEmpty() && !usedButton_)
        return PasswordCheck::Cancelled;

    // Taken after the dialog closes, so the lock-out is judged at the moment of the answer, not at
    // opening.
    const QDateTime now = s.clock().now();
    const QDateTime lockedUntil = lockout_.lockedUntil(now);
    if (lockedUntil.isValid()) {
        // At least 1, so the message never says 0 seconds; a lock ending 59.4 seconds away shows
        // 59.
        const qint64 left = std::max<qint64>(1, now.secsTo(lockedUntil));
        s.dialogs().message(
            QStringLiteral("监考密码连续输错%1次，请%2秒后再试。").arg(AllowedFailures).arg(left),
            Dialogs::Buttons::Ok, Dialogs::Icon::Warning);
        return PasswordCheck::Refused;
    }
    // A malformed hash setting is refused without counting a failure, so a bad setting cannot lock
    // the invigilator out.
    if (!hash.isEmpty() && !invigilator::isPasswordHash(hash)) {
        s.dialogs().message(QStringLiteral("监考密码设置 admin/password_hash 无效，"
                                           "请用 lumora --hash-password 重新生成。"),
                            Dialogs::Buttons::Ok, Dialogs::Icon::Warning);
        return PasswordCheck::Refused;
    }
    const bool right =
        hash.isEmpty() ? EnteredText == code : invigilator::verifyPassword(hash, EnteredText);
    if (right) {
        lockout_.succeeded();
        return PasswordCheck::Accepted;
    }
    // Each wrong answer is counted and saved; the fifth in a row starts the 60-second lock.
    lockout_.failed(now);
    return PasswordCheck::Wrong;
}

PasswordPrompt& passwordPrompt() {
    WindowRegistry& registry = WindowRegistry::instance();
    const QString name = QStringLiteral("frmPassinput");
    auto* prompt = registry.get<PasswordPrompt>(name);
    if (!prompt) {
        prompt = new PasswordPrompt();
        registry.put(name, prompt);
    }
    return *prompt;
}

PasswordCheck askInvigilatorPassword() {
    return passwordPrompt().ask();
}

} // namespace lumora
