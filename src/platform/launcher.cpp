/*
 * Runs a script with /bin/sh as a detached process in the script's own folder, with all three
 * standard streams tied to the null device.
 */
#include "launcher.h"

#include <QFileInfo>
#include <QProcess>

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

} // namespace lumora
