#pragma once

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

namespace lumora {

// Every window exists once per run and is created on first reference.
// Subsystems register how to make a window under its class name; windows ask
// for each other by that name. A window that was closed but not destroyed is
// returned again, so its public values survive closing.
class WindowRegistry {
public:
    using Factory = std::function<QWidget*()>;

    static WindowRegistry& instance();

    void setFactory(const QString& name, Factory factory) { factories_[name] = std::move(factory); }
    // The existing window, or null.
    QWidget* find(const QString& name) const;
    // The existing window, or a new one from the factory; null without a factory.
    QWidget* get(const QString& name);
    template <class W> W* get(const QString& name) { return qobject_cast<W*>(get(name)); }
    template <class W> W* find(const QString& name) const { return qobject_cast<W*>(find(name)); }
    // Records a window made elsewhere (the first window of the run).
    void put(const QString& name, QWidget* w) { windows_[name] = w; }
    // Forgets windows and factories (tests); does not delete the windows.
    void clear();

private:
    QHash<QString, Factory> factories_;
    QHash<QString, QPointer<QWidget>> windows_;
};

} // namespace lumora
