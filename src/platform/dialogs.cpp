/*
 * QtDialogs shows real Qt message boxes and an open-file dialog. The blocking calls, message() and
 * openFile(), add their dialog to open_ while its exec() runs, and a scope guard takes it out on
 * every return path. That list lets dismissAll() reject whatever is up and lets notify() avoid
 * parenting a box to a dialog that is going away. notify() alone does not wait and leaves the box
 * to delete itself when closed.
 */
#include "dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QScopeGuard>

namespace lumora {

namespace {

// Any value not listed, including None, falls through to NoIcon.
QMessageBox::Icon boxIcon(Dialogs::Icon icon) {
    switch (icon) {
    case Dialogs::Icon::Information:
        return QMessageBox::Information;
    case Dialogs::Icon::Warning:
        return QMessageBox::Warning;
    case Dialogs::Icon::Critical:
        return QMessageBox::Critical;
    case Dialogs::Icon::Question:
        return QMessageBox::Question;
    case Dialogs::Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

Dialogs::Answer QtDialogs::message(const QString& text, Buttons buttons, Icon icon,
                                   const QString& title) {
    // The active window may be null, and the box is then top-level.
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(title.isEmpty() ? applicationTitle() : title);
    box.setText(text);
    box.setIcon(boxIcon(icon));
    switch (buttons) {
    case Buttons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case Buttons::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case Buttons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    case Buttons::RetryCancel:
        box.setStandardButtons(QMessageBox::Retry | QMessageBox::Cancel);
        break;
    }
    // The box is listed only for the duration of exec(); the guard removes it even when exec() is
    // ended by dismissAll().
    open_ << &box;
    const auto closed = qScopeGuard([this, &box] { open_.removeAll(&box); });
    switch (box.exec()) {
    case QMessageBox::Ok:
        return Answer::Ok;
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    case QMessageBox::Retry:
        return Answer::Retry;
    default:
        // Escape, the close button or a reject() from dismissAll() land here; YesNo has no Cancel,
        // so it reads as No.
        return buttons == Buttons::YesNo ? Answer::No : Answer::Cancel;
    }
}

void QtDialogs::notify(const QString& text, Icon icon, const QString& title) {
    // Not over a dialog that is being dismissed: the box would go with it.
    QWidget* parent = QApplication::activeWindow();
    // Climbs to the window of each parent in turn, past hidden windows and listed dialogs, ending
    // at null (a top-level box) when none is left.
    while (parent && (!parent->isVisible() || open_.contains(qobject_cast<QDialog*>(parent))))
        parent = parent->parentWidget() ? parent->parentWidget()->window() : nullptr;
    auto* box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(title.isEmpty() ? applicationTitle() : title);
    box->setText(text);
    box->setIcon(boxIcon(icon));
    box->setStandardButtons(QMessageBox::Ok);
    // Application-modal, yet show() returns at once; WA_DeleteOnClose frees the box when OK closes
    // it.
    box->setWindowModality(Qt::ApplicationModal);
    box->show();
}

QString QtDialogs::openFile(const QString& title, const QString& folder, const QString& filter) {
    QFileDialog dialog(QApplication::activeWindow(), title, folder, filter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    open_ << &dialog;
    const auto closed = qScopeGuard([this, &dialog] { open_.removeAll(&dialog); });
    // A rejected dialog, including one dismissed by dismissAll(), or an empty selection, yields
    // the empty string.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

void QtDialogs::dismissAll() {
    // Copied: a dialog leaves the list when its exec() returns.
    const QList<QPointer<QDialog>> shown = open_;
    for (const QPointer<QDialog>& dialog : shown)
        if (dialog)
            dialog->reject();
}

} // namespace lumora
