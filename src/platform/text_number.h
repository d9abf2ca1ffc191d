#pragma once

#include <QString>
#include <QStringView>

class QLineEdit;

namespace lumora {

// Leading number of a text as the classic Val() reads it: "192.168.1.5" is
// 192.168, "" and "abc" are 0.
double leadingNumber(const QString& text);

// A number box keeps the ASCII digits and the characters of `extras` (the
// server address box also keeps "."). Typed keys are filtered one by one by
// the box's key handler with this test.
bool numberBoxKeeps(QChar c, QStringView extras = {});

// The same rule for text that arrives whole (pasted, dropped, composed by an
// input method): drops the other characters of `text`, keeps `cursor` after
// the same characters, and with `maxLength` above 0 drops what goes past it
// from the characters just before the cursor, which are the ones that came in.
void keepNumberCharacters(QString& text, int& cursor, QStringView extras = {}, int maxLength = 0);

// Filters every change of `box` that is not a typed key through
// keepNumberCharacters. The box's own maxLength is left alone: it cuts a
// paste before the filter sees it, so the limit is given here instead.
void filterNumberBox(QLineEdit* box, QStringView extras = {}, int maxLength = 0);

} // namespace lumora
