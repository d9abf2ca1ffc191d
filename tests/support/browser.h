#pragma once

#include <QStandardPaths>
#include <QString>

namespace lumora::test {

// The headless browser the page tests run, empty when none is installed.
inline QString chromium() {
    for (const char* name : {"chromium", "chromium-browser", "google-chrome"}) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!path.isEmpty())
            return path;
    }
    return QString();
}

} // namespace lumora::test
