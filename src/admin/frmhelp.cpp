/*
 * A read-only text window titled 提示窗, whose text box fills the whole window. Closing it emits
 * unloaded.
 */
#include "frmhelp.h"

#include <QCloseEvent>
#include <QPlainTextEdit>

namespace lumora {

frmhelp::frmhelp(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("frmhelp"));
    setWindowTitle(QStringLiteral("提示窗"));
    Text1 = new QPlainTextEdit(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setReadOnly(true);
    resize(560, 360);
}

void frmhelp::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // There is no layout, so the text box is resized to the full window by hand on each resize.
    Text1->setGeometry(0, 0, width(), height());
}

void frmhelp::closeEvent(QCloseEvent* event) {
    event->accept();
    Q_EMIT unloaded();
}

} // namespace lumora
