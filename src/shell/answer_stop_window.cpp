#include "answer_stop_window.h"

#include "admin/password_prompt.h"
#include "platform/application.h"
#include "platform/key_events.h"
#include "platform/text_number.h"
#include "session/exam_session.h"
#include "session/guarded_handler.h"
#include "shell/main_window.h"
#include "windows/twips.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace lumora {

AnswerStopWindow::AnswerStopWindow(MainWindow& main) : QDialog(&main), main_(main) {
    setObjectName(QStringLiteral("frmstop"));
    setWindowTitle(QStringLiteral("答题停止"));
    // No minimise or maximise: minimising hid the whole exam under a window
    // manager without a task bar. As a dialog of the main window it stays in
    // front of it. The close button stays (closing is refused below): with a
    // title alone, Qt leaves the buttons to the window manager's defaults.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setModal(false);
    setFixedSize(twips(4800), twips(1200));
    new KeyPreview(
        this, [this](int key, Qt::KeyboardModifiers shift) { return Form_KeyDown(key, shift); });
}

bool AnswerStopWindow::Form_KeyDown(int KeyCode, Qt::KeyboardModifiers Shift) {
    if (KeyCode != Qt::Key_I || Shift != Qt::AltModifier)
        return false;
    ExamSession& s = ExamSession::instance();
    switch (askInvigilatorPassword()) {
    case PasswordCheck::Accepted: {
        UnlockWindow& unlock = main_.unlockWindow();
        unlock.show();
        unlock.raise();
        unlock.activateWindow();
        // As stored: the invigilator repairs a count that is not a number here.
        unlock.Text2->setText(s.store().usedSecondsText());
        break;
    }
    case PasswordCheck::Wrong:
        s.dialogs().message(QStringLiteral("密码不正确"));
        break;
    case PasswordCheck::Cancelled:
    case PasswordCheck::Refused:
        break;
    }
    return true;
}

void AnswerStopWindow::unload() {
    unloading_ = true;
    close();
    unloading_ = false;
}

void AnswerStopWindow::reject() {
    // Escape does not take the answer stop away.
}

void AnswerStopWindow::closeEvent(QCloseEvent* event) {
    if (unloading_)
        event->accept();
    else
        event->ignore();
}

void AnswerStopWindow::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !isMinimized())
        return;
    // After the window manager has finished minimising, or it minimises again.
    QTimer::singleShot(0, this, [this] {
        if (main_.isMinimized())
            main_.setWindowState(main_.windowState() & ~Qt::WindowMinimized);
        showNormal();
        raise();
        activateWindow();
    });
}

UnlockWindow::UnlockWindow(MainWindow& main) : QDialog(&main), main_(main) {
    setObjectName(QStringLiteral("frmUnlock"));
    setWindowTitle(QStringLiteral("解除时间限制"));
    setModal(false);
    setFixedSize(twips(4500), twips(1800));
    Label2 = new QLabel(QStringLiteral("答题累计时间:"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(twips(240), twips(300), twips(1500), twips(330));
    Text2 = new QLineEdit(this);
    Text2->setObjectName(QStringLiteral("Text2"));
    Text2->setGeometry(twips(1800), twips(270), twips(2300), twips(360));
    cmdOK = new QPushButton(QStringLiteral("确认修改"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setGeometry(twips(600), twips(1000), twips(1400), twips(450));
    cmdcel = new QPushButton(QStringLiteral("取消"), this);
    cmdcel->setObjectName(QStringLiteral("cmdcel"));
    cmdcel->setGeometry(twips(2500), twips(1000), twips(1400), twips(450));
    Text2->installEventFilter(this);
    connect(cmdOK, &QPushButton::clicked, this, guard(this, &UnlockWindow::cmdOK_Click));
    connect(cmdcel, &QPushButton::clicked, this, &UnlockWindow::cmdcel_Click);
}

bool UnlockWindow::eventFilter(QObject* watched, QEvent* event) {
    // Every key, before it changes the text.
    if (watched == Text2 && event->type() == QEvent::KeyPress)
        Text2_KeyDown();
    return QDialog::eventFilter(watched, event);
}

void UnlockWindow::Text2_KeyDown() {
    const double value = leadingNumber(Text2->text());
    if (value > MaxSeconds || value < 0) {
        ExamSession::instance().dialogs().message(
            QStringLiteral("请输入0-6000之间的数字,其他符号不合法"));
        Text2->setFocus();
    }
}

void UnlockWindow::cmdOK_Click() {
    ExamSession& s = ExamSession::instance();
    // Checked here too: a value typed last is never checked by a key.
    const QString text = Text2->text().trimmed();
    bool whole = !text.isEmpty();
    for (const QChar c : text)
        whole = whole && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    if (!whole || text.size() > 9 || text.toInt() > MaxSeconds) {
        s.dialogs().message(QStringLiteral("请输入0-6000之间的数字,其他符号不合法"));
        Text2->setFocus();
        return;
    }
    ExamStore store = s.store();
    if (store.parameters().submitted()) {
        s.dialogs().message(QStringLiteral("考生已经交卷,如果确认需要延长时间,请退出考试程序,\n"
                                           "然后重新登陆进入监考教师设置,更改交卷标志"));
        close();
        return;
    }
    store.setUsedSeconds(text.toInt());
    s.dialogs().message(QStringLiteral("修改成功"));
    close();
    main_.resumeAnswering();
}

void UnlockWindow::cmdcel_Click() {
    close();
}

} // namespace lumora
