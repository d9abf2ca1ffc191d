/*
 * Carries out the invigilator panel's actions apart from its widgets: each function checks what
 * was typed, writes through the session's store, copies the stored result back into the session
 * and reports through the session's dialogs. The hot key goes through the run's single password
 * prompt, and the roster window is looked up in the window registry by name. Store errors are not
 * caught here, so a thrown failure skips the success message that follows the write.
 */
#include "panel_rules.h"

#include "admin/password_prompt.h"
#include "platform/text_number.h"
#include "session/exam_session.h"
#include "windows/window_placement.h"
#include "windows/window_registry.h"

#include <QWidget>

namespace lumora::panel {
namespace {

// Character code 8, which the server box must let through beside digits and dots so typed text can
// still be erased.
constexpr QChar Backspace(8);

Dialogs& dialogs() {
    return ExamSession::instance().dialogs();
}

} // namespace

bool isDottedServerAddress(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString& part : parts) {
        if (part.isEmpty())
            return false;
        for (const QChar c : part)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        // A part of more than 18 digits can overflow toLongLong, which then yields 0 and would
        // pass the 255 test; the length check refuses it anyway.
        if (part.toLongLong() > 255 || part.size() > 18)
            return false;
    }
    return true;
}

// Any other key returns false at once with no prompt, so the caller handles that key as usual.
bool hotKey(int key, Qt::KeyboardModifiers modifiers, bool& opened) {
    opened = false;
    if (key != Qt::Key_I || modifiers != Qt::AltModifier)
        return false;
    switch (askInvigilatorPassword()) {
    case PasswordCheck::Accepted:
        opened = true;
        break;
    // Only a wrong password is reported here; a refusal has already been explained by the prompt
    // itself.
    case PasswordCheck::Wrong:
        dialogs().message(QStringLiteral("密码不正确"));
        break;
    case PasswordCheck::Cancelled:
    case PasswordCheck::Refused: // the prompt has said why
        break;
    }
    return true;
}

bool dropServerKey(QChar key) {
    return !numberBoxKeeps(key, u".") && key != Backspace;
}

// The trimmed text is returned even when refused, so the box shows what was typed without its
// spaces.
QString setServerAddress(const QString& typed) {
    ExamSession& s = ExamSession::instance();
    const QString address = typed.trimmed();
    if (address.isEmpty()) {
        dialogs().message(QStringLiteral("必须输入服务器的IP地址！"));
        return address;
    }
    if (!isDottedServerAddress(address)) {
        dialogs().message(
            QStringLiteral("请输入正确的数字服务器IP地址，以三点分四段，各分段值不大于255"));
        return address;
    }
    ExamStore store = s.store();
    store.setServerAddress(address);
    // The session takes the address read back from the store, not the typed one; it becomes empty
    // when the store holds none.
    s.ServerIP = store.parameters().serverAddress.value_or(QString());
    dialogs().message(QStringLiteral("参数更改成功！"));
    return address;
}

void setQuestionTypes(const TypeChoice& choice) {
    ExamSession& s = ExamSession::instance();
    // Each table name maps to the flag chosen for it and the session count it drives; the one
    // practical flag covers four tables.
    const std::pair<QString, std::pair<bool, qint16 ExamSession::*>> types[] = {
        {tables::DXT, {choice.single, &ExamSession::singleChoiceCount}},
        {tables::DUOXT, {choice.multiple, &ExamSession::multipleChoiceCount}},
        {tables::TKT, {choice.fillIn, &ExamSession::fillInCount}},
        {tables::PDT, {choice.trueFalse, &ExamSession::trueFalseCount}},
        {tables::JianDa, {choice.practical, &ExamSession::shortAnswerCount}},
        {tables::OFFICE, {choice.practical, &ExamSession::officeCount}},
        {tables::ChengXuSJ, {choice.practical, &ExamSession::programmingCount}},
        {tables::SheJiCZ, {choice.practical, &ExamSession::designCount}},
    };
    // All or nothing, and the counts follow only what was stored: a failure
    // part-way would leave some types changed and others not.
    const QList<QuestionStyleRow> stored =
        s.store().setQuestionTypesEnabled([&types](const QString& name) -> std::optional<bool> {
            // Names outside this table get no value from the callback.
            for (const auto& [typeName, type] : types)
                if (typeName == name)
                    return type.first;
            return std::nullopt;
        });
    // An enabled row sets its count to the row's number and a disabled one sets it to 0; for
    // example, unticking single choice leaves singleChoiceCount at 0.
    for (const QuestionStyleRow& row : stored)
        for (const auto& [typeName, type] : types)
            if (typeName == row.name)
                s.*(type.second) = row.enabled ? row.number() : qint16(0);
    dialogs().message(QStringLiteral("试卷参数修改成功。"));
}

void setSubmittedFlag(const QString& typed) {
    // Stored first: a failed write must not read as success.
    ExamSession::instance().store().setSubmittedFlag(typed.trimmed());
    dialogs().message(QStringLiteral("修改成功"));
}

// Answering No returns false before the store is touched.
bool clearLoginRecords() {
    if (dialogs().message(QStringLiteral("确定要清理登陆信息？"), Dialogs::Buttons::YesNo) ==
        Dialogs::Answer::No)
        return false;
    // All at once: a clear broken off half-way would leave a later login as
    // the one the paper is bound to.
    ExamSession::instance().store().clearLogins();
    dialogs().message(QStringLiteral("清理登陆信息完毕。"));
    return true;
}

void liftStorageBlock() {
    ExamSession::instance().startBatch(QStringLiteral("ushow.bat"));
}

void openRoster(const QWidget* opener) {
    // The registry holds the roster only when this program provides it; otherwise only the message
    // below is shown.
    QWidget* roster = WindowRegistry::instance().get(QStringLiteral("frmStduinfo"));
    if (!roster) {
        dialogs().message(QStringLiteral("学生名单管理窗口在本程序中不可用，无法导入学生名单。"));
        return;
    }
    centreOverOnce(roster, opener);
    roster->show();
    roster->raise();
    roster->activateWindow();
}

// Nothing is stored here; the text points to the command-line tool instead.
void explainPasswordChange() {
    dialogs().message(
        QStringLiteral("监考密码不在这里修改。\n请用 lumora --hash-password 生成密码设置行，"
                       "写入 /etc/lumora/lumora.conf（admin/password_hash）。"));
}

} // namespace lumora::panel
