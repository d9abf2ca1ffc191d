#pragma once

#include <QString>

namespace lumora {

// The desktop's "open" of a document or folder: the application registered
// for the document's type, the file manager for a folder. Tests replace it to
// see what was asked for.
class Desktop {
public:
    virtual ~Desktop() = default;
    // False when the desktop could not open it (no application for the type,
    // no file manager).
    virtual bool open(const QString& path) = 0;
};

class SystemDesktop : public Desktop {
public:
    bool open(const QString& path) override;
};

} // namespace lumora
