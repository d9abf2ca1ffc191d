#pragma once

#include <QWidget>

class QPlainTextEdit;

namespace lumora {

// Shows the exam notices again during the exam; the main window puts the text in.
class HelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget* parent = nullptr);
    QPlainTextEdit* Text1;

Q_SIGNALS:
    // The window was closed (the main window clears its flag).
    void unloaded();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};

} // namespace lumora
