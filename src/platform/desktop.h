#pragma once

#include <QString>
#include <functional>

namespace lumora {

// The desktop's "open" of a document or folder: the application registered
// for the document's type, the file manager for a folder. Tests replace it to
// see what was asked for.
class Desktop {
public:
    virtual ~Desktop() = default;
    // Returns at once; `failed` runs later, on this thread, when the desktop
    // could not open it (no application for the type, no file manager).
    virtual void open(const QString& path, std::function<void()> failed) = 0;
};

// Opens through xdg-open and judges by its exit status, which is the only
// word on whether anything opened: xdg-open starts even when no application
// is there for the type.
class SystemDesktop : public Desktop {
public:
    // `opener` and `waitMs` are for tests: an opener still running after
    // `waitMs` is holding an opened application (xdg-open without a desktop
    // environment runs it in the foreground) and counts as success.
    explicit SystemDesktop(QString opener = QStringLiteral("xdg-open"), int waitMs = 3000);
    void open(const QString& path, std::function<void()> failed) override;

private:
    QString opener_;
    int waitMs_;
};

} // namespace lumora
