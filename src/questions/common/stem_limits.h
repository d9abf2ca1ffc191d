#pragma once

#include <QtGlobal>

namespace lumora {

// A text box lays out its whole text at once: a stem much longer than any
// question stalls the window for good. lumora-paper refuses papers past these
// sizes; the client shows such a stem as an error.
inline constexpr qsizetype kMaxStemTextBytes = 64 * 1024; // plain text, UTF-8
inline constexpr qsizetype kMaxRichStemBytes = 8 << 20;   // HTML with its pictures embedded

} // namespace lumora
