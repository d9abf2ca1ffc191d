/*
 * Builds the client in order. The member initializer takes the one-copy lock, then the window
 * kinds are registered. The login window is then created, told whether the lock was refused, and
 * registered under "frmlog".
 */
#include "app/client.h"

#include "app/login_window.h"
#include "app/windows.h"
#include "windows/window_registry.h"

namespace lumora {

Client::Client(const QString& programFolder, const QString& lockFolder) : instance_(lockFolder) {
    registerWindows();
    login_ = std::make_unique<LoginWindow>(programFolder, !instance_.acquired());
    WindowRegistry::instance().put(QStringLiteral("frmlog"), login_.get());
}

Client::~Client() = default;

bool Client::refused() const {
    return login_->refused();
}

} // namespace lumora
