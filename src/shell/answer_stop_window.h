#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace lumora {

class MainWindow;

// "答题停止": put in front of the main window when answering stops (time-up,
// submission). It has no controls; Alt+I with the invigilator password opens
// UnlockWindow. The student cannot close it; the program does.
class AnswerStopWindow : public QDialog {
    Q_OBJECT
public:
    explicit AnswerStopWindow(MainWindow& main);

    bool Form_KeyDown(int KeyCode, Qt::KeyboardModifiers Shift);

    // Closes the window (after the time is extended).
    void unload();

public Q_SLOTS:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    // Some window managers (openbox) keep a minimise button whatever the
    // hints say; a minimised stop window comes back with the main window.
    void changeEvent(QEvent* event) override;

private:
    MainWindow& main_;
    bool unloading_ = false;
};

// "解除时间限制": sets the accumulated answering time, which gives the student
// more time when it is set lower.
class UnlockWindow : public QDialog {
    Q_OBJECT
public:
    explicit UnlockWindow(MainWindow& main);

    QLabel* Label2;
    QLineEdit* Text2;
    QPushButton* cmdOK;
    QPushButton* cmdcel;

    static constexpr int MaxSeconds = 6000;

public Q_SLOTS:
    void Text2_KeyDown();
    void cmdOK_Click();
    void cmdcel_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MainWindow& main_;
};

} // namespace lumora
