/*
 * A read-only text window titled 提示窗, centred over its parent. Its text box is stretched by hand
 * to fill the window, and closing it emits unloaded.
 */
#include "help_window.h"

#include "windows/window_placement.h"

#include <QCloseEvent>
#include <QPlainTextEdit>

namespace lumora {

HelpWindow::HelpWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("frmhelp"));
    setWindowTitle(QStringLiteral("提示窗"));
    Text1 = new QPlainTextEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setReadOnly(true);
    resize(560, 360);
    centreOverOnce(this, parent);
}

void HelpWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // There is no layout, so the text box is given the full window on each resize.
    Text1->setGeometry(0, 0, width(), height());
}

void HelpWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    Q_EMIT unloaded();
}

} // namespace lumora
