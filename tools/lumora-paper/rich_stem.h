#pragma once

#include <QByteArray>
#include <QString>

namespace lumora::paper {

// Makes a self-contained rich-text stem: every <img src> that names a local
// picture (relative to `baseDir`) is replaced by a data: URI holding it.
// Throws PaperError (with `where` in front) for a missing or non-picture file
// or a remote address.
QByteArray embedPictures(const QString& html, const QString& baseDir, const QString& where);

} // namespace lumora::paper
