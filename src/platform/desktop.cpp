#include "desktop.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <memory>

namespace lumora {

SystemDesktop::SystemDesktop(QString opener, int waitMs)
    : opener_(std::move(opener)), waitMs_(waitMs) {}

void SystemDesktop::open(const QString& path, std::function<void()> failed) {
    // Owned by the application so that an opener still holding its
    // application outlives this call; it goes once it ends.
    auto* process = new QProcess(QCoreApplication::instance());
    process->setProgram(opener_);
    process->setArguments({path});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // Only an opener that gives up within the wait failed: one still running
    // after it holds the application it opened, whatever that returns later.
    const QDeadlineTimer deadline(waitMs_);
    auto fail = [deadline, failed = std::move(failed)] {
        if (!deadline.hasExpired() && failed)
            failed();
    };
    QObject::connect(process, &QProcess::finished, process,
                     [process, fail](int code, QProcess::ExitStatus status) {
                         if (status != QProcess::NormalExit || code != 0)
                             fail();
                         process->deleteLater();
                     });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, fail](QProcess::ProcessError error) {
                         if (error == QProcess::FailedToStart) {
                             fail();
                             process->deleteLater();
                         }
                     });
    process->start();
}

} // namespace lumora
