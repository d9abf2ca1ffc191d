#include "application.h"

#include "run_time_error.h"

#include <QThread>
#include <cstdio>

namespace lumora {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const RunTimeError& e) {
        if (reporter_)
            reporter_(e);
        else
            std::fprintf(stderr, "%d %s\n", e.number(), qPrintable(e.description()));
    } catch (const std::exception& e) {
        const RunTimeError wrapped(RunTimeError::InternalError, QString::fromLocal8Bit(e.what()));
        if (reporter_)
            reporter_(wrapped);
        else
            std::fprintf(stderr, "%s\n", e.what());
    }
    return false;
}

void waitUntil(const std::function<bool()>& done) {
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (!done())
            QThread::msleep(2);
    }
}

} // namespace lumora
