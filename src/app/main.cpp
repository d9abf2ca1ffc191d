#include "admin/invigilator_password.h"
#include "app/client.h"
#include "app/login_window.h"
#include "platform/application.h"
#include "platform/error_report.h"
#include "platform/run_time_error.h"
#include "platform/settings.h"
#include "session/exam_session.h"

#include <lumora/version.h>

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <cstring>

using namespace lumora;

namespace {

// The command line of the client and of the commands that need no display.
struct CommandLine {
    QCommandLineParser parser;
    const QCommandLineOption home{
        QStringLiteral("home"), QStringLiteral("Program folder that holds the paper folder dbf/."),
        QStringLiteral("DIR")};
    const QCommandLineOption hashPassword{
        QStringLiteral("hash-password"),
        QStringLiteral("Read an invigilator password from standard input and print the "
                       "settings line admin/password_hash for /etc/lumora/lumora.conf.")};
    const QCommandLineOption settings{
        QStringLiteral("settings"),
        QStringLiteral("Print every effective setting, its value (secrets only as \"set\") "
                       "and the file it comes from.")};

    CommandLine() {
        parser.setApplicationDescription(QStringLiteral("Lumora exam client"));
        parser.addHelpOption();
        parser.addVersionOption();
        parser.addOption(home);
        parser.addOption(hashPassword);
        parser.addOption(settings);
    }
};

void nameApplication() {
    QCoreApplication::setApplicationName(QStringLiteral("Lumora"));
    QCoreApplication::setApplicationVersion(QStringLiteral(LUMORA_VERSION));
}

// True when the command line asks for something that needs no window: such
// commands run without a display, before any window system is opened.
bool needsNoDisplay(int argc, char** argv) {
    static const char* const commands[] = {"-h", "-?",        "--help",          "--help-all",
                                           "-v", "--version", "--hash-password", "--settings"};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            break;
        for (const char* command : commands)
            if (std::strcmp(argv[i], command) == 0)
                return true;
    }
    return false;
}

int runWithoutDisplay(int argc, char** argv) {
    QCoreApplication core(argc, argv);
    nameApplication();
    CommandLine line;
    line.parser.process(core); // --help and --version print and exit here
    if (line.parser.isSet(line.hashPassword))
        return invigilator::hashPasswordCommand();
    const settings::Layers layers = settings::Layers::current();
    for (const QString& text : settings::describe(layers))
        std::printf("%s\n", text.toLocal8Bit().constData());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (needsNoDisplay(argc, argv))
        return runWithoutDisplay(argc, argv);
    QElapsedTimer started;
    started.start();
    Application app(argc, argv);
    nameApplication();

    CommandLine line;
    line.parser.process(app);
    const QString programFolder = line.parser.isSet(line.home)
                                      ? line.parser.value(line.home)
                                      : QCoreApplication::applicationDirPath();

    // An error that escapes a handler is shown and the program goes on;
    // whatever was stored before it stays stored.
    app.setErrorReporter(
        [](const RunTimeError& e) { reportError(ExamSession::instance().dialogs(), e); });

    // The invigilator's settings are not in force: whoever starts the client
    // is told why, so that the invigilator can mend the file.
    const QString ignored = settings::Layers::current().systemProblem();
    if (!ignored.isEmpty()) {
        std::fprintf(stderr, "lumora: %s\n", ignored.toLocal8Bit().constData());
        ExamSession::instance().dialogs().message(ignored, Dialogs::Buttons::Ok,
                                                  Dialogs::Icon::Warning);
    }

    const Client client(programFolder);
    if (client.refused())
        return 0;
    LoginWindow& login = client.login();
    login.show();
    if (qEnvironmentVariableIsSet("LUMORA_TRACE_STARTUP"))
        QTimer::singleShot(0, [&started] {
            std::fprintf(stderr, "login window shown after %lld ms\n",
                         static_cast<long long>(started.elapsed()));
        });
    return app.exec();
}
