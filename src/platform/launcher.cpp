#include "launcher.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace lumora {

bool SystemLauncher::startHidden(const QString& file) {
    QProcess p;
    p.setProgram(QStringLiteral("/bin/sh"));
    p.setArguments({file});
    p.setWorkingDirectory(QFileInfo(file).absolutePath());
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    return p.startDetached();
}

bool SystemLauncher::openDocument(const QString& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace lumora
