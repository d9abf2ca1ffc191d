#pragma once

#include <QApplication>
#include <QIcon>
#include <functional>

namespace lumora {

class RunTimeError;

// The application object. An error escaping an event handler is caught here,
// reported once, and the program goes on with the next event. It shows Qt's
// own texts (standard buttons, the file dialog) in Simplified Chinese and
// formats dates and numbers the Chinese way, whatever the system locale, and
// shows the Lumora icon on every window.
class Application : public QApplication {
public:
    using Reporter = std::function<void(const RunTimeError&)>;

    Application(int& argc, char** argv);
    void setErrorReporter(Reporter reporter) { reporter_ = std::move(reporter); }
    bool notify(QObject* receiver, QEvent* event) override;

private:
    Reporter reporter_;
};

// Makes Simplified Chinese (China) the default locale of every date, number
// and file dialog, whatever LANG says: the lab's workstations may be set up
// in any language, the exam is Chinese.
void useChineseLocale();

// Installs Qt's Simplified Chinese translations on the application; false
// when they are not installed (the texts stay English).
bool installChineseTranslations(QCoreApplication& app);

// The Lumora icon, in every size it is drawn at.
QIcon applicationIcon();

} // namespace lumora
