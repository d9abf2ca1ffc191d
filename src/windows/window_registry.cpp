/*
 * Keeps one window per name, built by its registered factory on the first get and held through a
 * guarded pointer.
 */
#include "window_registry.h"

namespace lumora {

WindowRegistry& WindowRegistry::instance() {
    static WindowRegistry registry;
    return registry;
}

QWidget* WindowRegistry::find(const QString& name) const {
    const auto it = windows_.constFind(name);
    return it == windows_.cend() ? nullptr : it->data();
}

QWidget* WindowRegistry::get(const QString& name) {
    if (QWidget* w = find(name))
        return w;
    const auto f = factories_.constFind(name);
    if (f == factories_.cend())
        return nullptr;
    QWidget* w = (*f)();
    // A destroyed window reads as null in find, so the next get builds a new one.
    windows_[name] = w;
    return w;
}

void WindowRegistry::clear() {
    factories_.clear();
    windows_.clear();
}

} // namespace lumora
