#pragma once

#include "paper_error.h"

#include <QByteArray>
#include <QString>

namespace lumora::paper {

// Material, stems and pictures larger than this are refused: a paper is
// packed whole on every upload.
inline constexpr qint64 kMaxSourceFile = 256LL << 20;

// A file the description names that is missing, not a regular file, too
// large or unreadable. The builder stops on it; reading a description for
// marking only notes it.
class SourceError : public PaperError {
public:
    using PaperError::PaperError;
};

// The bytes of a regular file of at most `cap` bytes. FIFOs, devices and
// folders are refused without being read; so is a file that grows past the
// cap while it is read. Throws SourceError naming `where`.
QByteArray readSourceFile(const QString& path, const QString& where, qint64 cap = kMaxSourceFile);

// Copies such a file to `to` (replaced); throws SourceError for the source,
// PaperError for the target.
void copySourceFile(const QString& from, const QString& to, const QString& where,
                    qint64 cap = kMaxSourceFile);

} // namespace lumora::paper
