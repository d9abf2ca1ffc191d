#pragma once

#include "platform/single_instance.h"

#include <QString>
#include <memory>

namespace lumora {

class LoginWindow;

// The client as main() assembles it once the application runs: the windows
// it can make, the one-copy lock, and the login window on the program
// folder's paper (start-up runs as the login window is made). Tests start
// the client through this, so a wiring fault here fails them.
class Client {
public:
    explicit Client(const QString& programFolder,
                    const QString& lockFolder = QStringLiteral("/run/lock"));
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Another copy runs: start-up refused, the program ends.
    bool refused() const;
    LoginWindow& login() const { return *login_; }

private:
    SingleInstance instance_;
    std::unique_ptr<LoginWindow> login_;
};

} // namespace lumora
