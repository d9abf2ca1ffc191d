#include "admin/invigilator_password.h"
#include "app/frmlog.h"
#include "app/windows.h"
#include "platform/application.h"
#include "platform/run_time_error.h"
#include "platform/single_instance.h"
#include "platform/window_registry.h"
#include "session/exam_session.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <cstring>

using namespace lumora;

int main(int argc, char** argv) {
    // Needs no display: handled before the application object exists.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--hash-password") == 0)
            return invigilator::hashPasswordCommand();
    QElapsedTimer started;
    started.start();
    Application app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lumora"));
    QApplication::setApplicationVersion(QStringLiteral("5.0.0"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Lumora exam client"));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption home(
        QStringLiteral("home"), QStringLiteral("Program folder that holds the paper folder dbf/."),
        QStringLiteral("DIR"));
    parser.addOption(home);
    parser.addOption(QCommandLineOption(
        QStringLiteral("hash-password"),
        QStringLiteral("Read an invigilator password from standard input and print the "
                       "settings line admin/password_hash for /etc/lumora/lumora.conf.")));
    parser.process(app);
    const QString programFolder =
        parser.isSet(home) ? parser.value(home) : QCoreApplication::applicationDirPath();

    // An error that escapes a handler is shown and the program goes on;
    // whatever was stored before it stays stored.
    app.setErrorReporter([](const RunTimeError& e) {
        ExamSession::instance().dialogs().message(QString::number(e.number()) + QLatin1Char(' ') +
                                                  e.description());
    });

    registerWindows();
    const SingleInstance instance;
    frmlog login(programFolder, !instance.acquired());
    if (login.refused())
        return 0;
    WindowRegistry::instance().put(QStringLiteral("frmlog"), &login);
    login.show();
    if (qEnvironmentVariableIsSet("LUMORA_TRACE_STARTUP"))
        QTimer::singleShot(0, [&started] {
            std::fprintf(stderr, "login window shown after %lld ms\n",
                         static_cast<long long>(started.elapsed()));
        });
    return app.exec();
}
