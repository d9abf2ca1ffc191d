#include "desktop.h"

#include <QDesktopServices>
#include <QUrl>

namespace lumora {

bool SystemDesktop::open(const QString& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace lumora
