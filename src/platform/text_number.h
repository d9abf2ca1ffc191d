#pragma once

#include <QString>

namespace lumora {

// Leading number of a text as the classic Val() reads it: "192.168.1.5" is
// 192.168, "" and "abc" are 0.
double leadingNumber(const QString& text);

} // namespace lumora
