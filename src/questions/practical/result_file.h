#pragma once

#include <QString>

namespace lumora {

// Copies `source` over `target` so that an interrupted copy never leaves half
// a file as the result: the bytes go to a hidden temporary file beside the
// target, are flushed to disk, and the temporary file is renamed over the
// target. A failure throws RunTimeError (53 source missing, 70 no permission,
// 61 disk full, ...) and leaves the earlier target as it was.
void replaceFileAtomically(const QString& source, const QString& target);

// The extension a result file name asks for: the text after its last ".",
// blanks removed; the whole name when it has none.
QString resultExtension(const QString& name);

} // namespace lumora
