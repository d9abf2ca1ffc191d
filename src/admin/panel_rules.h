#pragma once

#include <QChar>
#include <QString>
#include <Qt>
#include <optional>

class QWidget;

namespace lumora {

// The rules of the invigilator panel, apart from its widgets: the hot key
// with the password, the server address, the question types, the submitted
// flag, the login records, the storage block. Messages go through the
// session's dialogs; database failures are thrown to the caller.
namespace panel {

// A server address as the panel accepts it: four numeric parts of at most
// 255, separated by exactly three dots.
bool isDottedServerAddress(const QString& text);

// Alt+I exactly: the password prompt. True when the key was the hot key
// (it is then used up); `opened` says whether the password was right.
bool hotKey(int key, Qt::KeyboardModifiers modifiers, bool& opened);

// Digits, "." and backspace only; true when the key is dropped.
bool dropServerKey(QChar key);

// Stores the typed address when it is one; the trimmed text for the box.
QString setServerAddress(const QString& typed);

// Which of the question types the paper holds: the four objective ones and
// the practical four together. Stored all or nothing; the session's counts
// follow what was stored.
struct TypeChoice {
    bool single, multiple, fillIn, trueFalse, practical;
};
void setQuestionTypes(const TypeChoice& choice);

// 结束否 := the trimmed text, whatever it is.
void setSubmittedFlag(const QString& typed);

// Asks first; true when the records were cleared.
bool clearLoginRecords();

void liftStorageBlock();
// Shows the roster window (first centred over `opener`), or says it is not
// part of this program.
void openRoster(const QWidget* opener);
// The password is a setting of the workstation, not changed here.
void explainPasswordChange();

} // namespace panel
} // namespace lumora
