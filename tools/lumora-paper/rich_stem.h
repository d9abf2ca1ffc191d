#pragma once

#include <QByteArray>
#include <QString>

namespace lumora::paper {

// Makes a self-contained rich-text stem: every <img src> that names a local
// picture (relative to `baseDir`) is replaced by a data: URI holding it.
// Throws PaperError (with `where` in front) for a missing file, one that is
// not a picture Qt can read in full, or a remote address.
QByteArray embedPictures(const QString& html, const QString& baseDir, const QString& where);

} // namespace lumora::paper
