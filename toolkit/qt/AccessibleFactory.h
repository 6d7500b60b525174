// Gives assistive technology an accessible of our own for a kind of widget.
#pragma once

#include <QAccessible>
#include <QObject>
#include <QString>
#include <mutex>

// Installs, once per process, the factory that makes a TAccessible for every
// TWidget (and nothing for other objects); TAccessible is made from a
// TWidget*. Call before the first such widget is made.
template <class TWidget, class TAccessible> void InstallAccessibleFor() {
    static std::once_flag Installed;
    std::call_once(Installed, [] {
        QAccessible::installFactory([](const QString&, QObject* Object) -> QAccessibleInterface* {
            auto* W = dynamic_cast<TWidget*>(Object);
            return W != nullptr ? new TAccessible(W) : nullptr;
        });
    });
}
