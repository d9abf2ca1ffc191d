#include "desktop.h"

#include "application.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <memory>

namespace lumora {

SystemDesktop::SystemDesktop(QString opener, int waitMs)
    : opener_(std::move(opener)), waitMs_(waitMs) {}

bool SystemDesktop::open(const QString& path) {
    // Owned by the application so that an opener still holding its
    // application outlives this call; it goes once it ends.
    auto* process = new QProcess(QCoreApplication::instance());
    process->setProgram(opener_);
    process->setArguments({path});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    const auto result = std::make_shared<int>(-1); // -1 running, 0 opened, 1 not
    QObject::connect(process, &QProcess::finished, process,
                     [process, result](int code, QProcess::ExitStatus status) {
                         *result = status == QProcess::NormalExit && code == 0 ? 0 : 1;
                         process->deleteLater();
                     });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, result](QProcess::ProcessError error) {
                         if (error == QProcess::FailedToStart) {
                             *result = 1;
                             process->deleteLater();
                         }
                     });
    process->start();
    const QDeadlineTimer deadline(waitMs_);
    waitUntil([&] { return *result != -1 || deadline.hasExpired(); });
    return *result != 1;
}

} // namespace lumora
