#pragma once

#include "ports/defaults_database.h"
#include "ports/global_shortcuts.h"

#include <memory>
#include <string>

namespace corvane {

enum class ShortcutBackendKind {
    x11, // passive grabs on the X root window
    kGlobalAccel, // Plasma's shortcut daemon, X11 and Wayland
    portal, // org.freedesktop.portal.GlobalShortcuts, other Wayland desktops
    unavailable, // no display at all
};

// What decides the back end: the session as its environment describes it.
struct ShortcutDesktop {
    std::string currentDesktop; // XDG_CURRENT_DESKTOP, such as "KDE" or "ubuntu:GNOME"
    std::string sessionType; // XDG_SESSION_TYPE
    bool waylandDisplay = false; // WAYLAND_DISPLAY set
    bool x11Display = false; // DISPLAY set
    bool kGlobalAccelOnBus = false; // org.kde.kglobalaccel owned or activatable

    // From this process's environment and session bus.
    static ShortcutDesktop current();
};

// Plasma: KGlobalAccel, so the shortcuts show in its settings and KWin's own grabs see them.
// Other Wayland sessions: the portal, which says itself when it lacks global shortcuts (X
// grabs through XWayland would fire only while an X window has the focus). X11: grabs.
ShortcutBackendKind chooseShortcutBackend(const ShortcutDesktop& desktop);

// The shortcut package for this session, keeping its combinations in defaults.
std::unique_ptr<GlobalShortcuts> createGlobalShortcuts(DefaultsDatabase& defaults);

} // namespace corvane
