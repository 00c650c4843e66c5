#include "linux/workspace/linux_global_shortcuts.h"

#include "linux/dbus/kglobalaccel_shortcut_backend.h"
#include "linux/dbus/portal_shortcut_backend.h"
#include "linux/x11/x11_shortcut_backend.h"
#include "shortcuts/defaults_global_shortcuts.h"
#include "shortcuts/unavailable_shortcut_backend.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <cstdlib>
#include <sstream>

namespace corvane {
namespace {

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool isKde(const std::string& currentDesktop)
{
    std::istringstream parts(currentDesktop);
    std::string part;
    while (std::getline(parts, part, ':')) {
        if (part == "KDE") {
            return true;
        }
    }
    return false;
}

bool serviceOnBus(const QDBusConnection& bus, const QString& name)
{
    QDBusConnectionInterface* daemon = bus.isConnected() ? bus.interface() : nullptr;
    if (!daemon) {
        return false;
    }
    if (daemon->isServiceRegistered(name).value()) {
        return true;
    }
    return daemon->activatableServiceNames().value().contains(name);
}

} // namespace

ShortcutDesktop ShortcutDesktop::current()
{
    ShortcutDesktop desktop;
    desktop.currentDesktop = environment("XDG_CURRENT_DESKTOP");
    desktop.sessionType = environment("XDG_SESSION_TYPE");
    desktop.waylandDisplay = !environment("WAYLAND_DISPLAY").empty();
    desktop.x11Display = !environment("DISPLAY").empty();
    desktop.kGlobalAccelOnBus = isKde(desktop.currentDesktop)
        && serviceOnBus(QDBusConnection::sessionBus(), QString::fromLatin1(KGlobalAccelShortcutBackend::service));
    return desktop;
}

ShortcutBackendKind chooseShortcutBackend(const ShortcutDesktop& desktop)
{
    if (isKde(desktop.currentDesktop) && desktop.kGlobalAccelOnBus) {
        return ShortcutBackendKind::kGlobalAccel;
    }
    if (desktop.sessionType == "wayland" || desktop.waylandDisplay) {
        return ShortcutBackendKind::portal;
    }
    if (desktop.x11Display) {
        return ShortcutBackendKind::x11;
    }
    return ShortcutBackendKind::unavailable;
}

std::unique_ptr<GlobalShortcuts> createGlobalShortcuts(DefaultsDatabase& defaults)
{
    std::unique_ptr<ShortcutBackend> backend;
    const ShortcutDesktop desktop = ShortcutDesktop::current();
    switch (chooseShortcutBackend(desktop)) {
    case ShortcutBackendKind::kGlobalAccel:
        backend = std::make_unique<KGlobalAccelShortcutBackend>(QDBusConnection::sessionBus());
        break;
    case ShortcutBackendKind::portal:
        backend = std::make_unique<PortalShortcutBackend>(QDBusConnection::sessionBus(), desktop.currentDesktop);
        break;
    case ShortcutBackendKind::x11:
        backend = X11ShortcutBackend::connectToDisplay();
        if (!backend) {
            backend = std::make_unique<UnavailableShortcutBackend>("Corvane could not connect to the X server.");
        }
        break;
    case ShortcutBackendKind::unavailable:
        backend = std::make_unique<UnavailableShortcutBackend>("Global shortcuts need a graphical session.");
        break;
    }
    return std::make_unique<DefaultsGlobalShortcuts>(defaults, std::move(backend));
}

} // namespace corvane
