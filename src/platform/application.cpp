/*
 * Sets up the application object: the constructor sets the Chinese locale, Qt's translations and
 * the window icon. notify() catches any RunTimeError or std::exception thrown while an event is
 * delivered, and hands it to the installed reporter, or prints it to stderr when no reporter is
 * set.
 */
#include "application.h"

#include "run_time_error.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QThread>
#include <QTranslator>
#include <QWidget>
#include <cstdio>

// Resources of a static library are registered by hand, outside any namespace.
static void initIconResources() {
    Q_INIT_RESOURCE(lumora_icons);
}

namespace lumora {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    useChineseLocale();
    installChineseTranslations(*this);
    setWindowIcon(applicationIcon());
}

void useChineseLocale() {
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China));
}

bool installChineseTranslations(QCoreApplication& app) {
    // The translator is parented to the application, so it lives as long as the application, and
    // it is deleted at once if loading fails.
    auto* qt = new QTranslator(&app);
    if (!qt->load(QStringLiteral("qtbase_zh_CN"),
                  QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete qt;
        return false;
    }
    return QCoreApplication::installTranslator(qt);
}

QIcon applicationIcon() {
    initIconResources();
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/lumora-%1.png").arg(size), QSize(size, size));
    return icon;
}

// Handlers catch and report their own errors (guarded(), error_report.h);
// this is only the last resort for what still escapes one.
bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const RunTimeError& e) {
        if (reporter_)
            reporter_(e);
        else
            std::fprintf(stderr, "%d %s\n", e.number(), qPrintable(e.description()));
    } catch (const std::exception& e) {
        // A standard exception is turned into an InternalError, so the reporter only ever sees
        // RunTimeError.
        const RunTimeError wrapped(RunTimeError::InternalError, QString::fromLocal8Bit(e.what()));
        if (reporter_)
            reporter_(wrapped);
        else
            std::fprintf(stderr, "%s\n", e.what());
    }
    // An event whose handler threw is reported to Qt as not handled.
    return false;
}

} // namespace lumora
