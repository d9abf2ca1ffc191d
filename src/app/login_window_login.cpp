// The student login on the login window: the number box, and the look-up
// and the login handed to the login flow.
#include "admin/invigilator_panel.h"
#include "admin/storage_watch.h"
#include "app/login_window.h"
#include "platform/application.h"
#include "platform/error_report.h"
#include "platform/key_events.h"
#include "platform/run_time_error.h"
#include "platform/text_number.h"
#include "session/exam_session.h"
#include "session/login_flow.h"
#include "shell/main_window.h"
#include "windows/window_registry.h"

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace lumora {
namespace {

constexpr QChar Backspace(8);
constexpr QChar CarriageReturn(13);

} // namespace

bool LoginWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == txtID && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Enter types a carriage return, which moves on to 确认 like any key.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            return txtID_KeyPress(CarriageReturn);
        // Only keys that type a character reach the filter, as with a key press.
        if (const std::optional<QChar> typed = typedCharacter(*key))
            return txtID_KeyPress(*typed);
    }
    return QWidget::eventFilter(watched, event);
}

bool LoginWindow::txtID_KeyPress(QChar key) {
    const bool digit = numberBoxKeeps(key);
    // Seven characters typed: any key moves on, whether it is kept or not.
    if (txtID->text().size() == 7)
        cmdIDok->setFocus();
    return !digit && key != Backspace;
}

void LoginWindow::txtID_Change() {
    cmdlog->setEnabled(false);
}

void LoginWindow::cmdIDok_Click() {
    if (login_->waiting())
        return;
    const std::optional<Student> found = login_->lookUp(txtID->text());
    if (!found) {
        txtID->setFocus();
        cmdlog->setEnabled(false);
        return;
    }
    // A Null in the roster shows as empty text.
    txtNAME->setText(found->name);
    txtDANWEI->setText(found->className);
    txtBANHAO->setText(found->teachClass);
    cmdlog->setEnabled(true);
    cmdlog->setFocus();
}

void LoginWindow::cmdlog_Click() {
    // A click or Enter while the server's answer is awaited does nothing.
    if (login_->waiting())
        return;
    login_->logIn(
        LoginFlow::Typed{txtID->text(), txtNAME->text(), txtDANWEI->text(), txtBANHAO->text()});
}

void LoginWindow::connectLogin() {
    login_ = new LoginFlow(*noticeChannel, this);
    connect(login_, &LoginFlow::started, this, [this] { LinkState->setVisible(true); });
    connect(login_, &LoginFlow::numberNeeded, this, [this] { txtID->setFocus(); });
    connect(login_, &LoginFlow::confirmed, this, [this] {
        if (openMainWindow())
            close();
    });
    connect(login_, &LoginFlow::goOnWithoutServer, this, [this] { openMainWindow(); });
    connect(login_, &LoginFlow::closeRequested, this, [this] { close(); });
}

bool LoginWindow::openMainWindow() {
    WindowRegistry& windows = WindowRegistry::instance();
    try {
        auto* main = windows.find<MainWindow>(QStringLiteral("frmMain"));
        if (!main) {
            main = new MainWindow();
            main->setAttribute(Qt::WA_DeleteOnClose);
            windows.put(QStringLiteral("frmMain"), main);
        }
        main->setPanelText(1, LinkState->text());
        main->show();
        // The student's values are in the session now: the device watch can start.
        StorageWatch::load(main);
        return true;
    } catch (const RunTimeError& e) {
        // Reported here, once: the login itself is recorded.
        reportError(ExamSession::instance().dialogs(), e);
        return false;
    }
}

} // namespace lumora
