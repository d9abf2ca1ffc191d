#pragma once

#include <QApplication>
#include <functional>

namespace lumora {

class RunTimeError;

// The application object. An error escaping an event handler is caught here,
// reported once, and the program goes on with the next event.
class Application : public QApplication {
public:
    using Reporter = std::function<void(const RunTimeError&)>;

    Application(int& argc, char** argv);
    void setErrorReporter(Reporter reporter) { reporter_ = std::move(reporter); }
    bool notify(QObject* receiver, QEvent* event) override;

private:
    Reporter reporter_;
};

// Lets pending events run until `done` returns true. The wait loop of the
// client: keeps the window responsive while a transfer or packer runs.
void waitUntil(const std::function<bool()>& done);

// Layout positions are given in twips; 15 twips make a pixel.
constexpr int twips(int t) {
    return t / 15;
}

} // namespace lumora
