#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <unordered_map>
#include <vector>

namespace corvane {

// One managed X11 window and what it says about its application.
struct WindowRecord {
    enum class Type { normal, dialog, desktop, dock, other };
    // Who lists the window: the X server, or a compositor's toplevel list. Ids are unique
    // within one origin only.
    enum class Origin { x11, toplevel };

    Origin origin = Origin::x11;
    std::uint32_t id = 0;
    pid_t pid = 0; // X-Resource client pid, else _NET_WM_PID; 0 unknown
    std::string wmInstance; // WM_CLASS
    std::string wmClass;
    std::string gtkApplicationId; // _GTK_APPLICATION_ID
    std::string kdeDesktopFile; // _KDE_NET_WM_DESKTOP_FILE
    std::string gtkUniqueBusName; // _GTK_UNIQUE_BUS_NAME
    std::string gtkApplicationObjectPath;
    std::string appId; // a toplevel's app id (Wayland's xdg_toplevel app_id or the like)
    std::string title; // _NET_WM_NAME, else WM_NAME
    Type type = Type::normal; // no _NET_WM_WINDOW_TYPE counts as normal
    bool skipTaskbar = false;
    std::uint32_t transientFor = 0;
    bool supportsDelete = false; // WM_PROTOCOLS lists WM_DELETE_WINDOW
    bool supportsPing = false; // WM_PROTOCOLS lists _NET_WM_PING: it answers while it runs

    bool operator==(const WindowRecord&) const = default;

    // A window the taskbar shows: what makes its application regular.
    [[nodiscard]] bool isTaskbarWindow() const
    {
        return !skipTaskbar && (type == Type::normal || (type == Type::dialog && transientFor == 0));
    }
};

// What the X server says about the session itself.
struct X11Snapshot {
    std::vector<WindowRecord> windows; // _NET_CLIENT_LIST order
    std::vector<pid_t> sessionPids; // WM_S0 and tray selection owners, DOCK and DESKTOP owners
    std::vector<pid_t> trayIconPids; // XEmbed icons docked in the system tray
    std::unordered_map<pid_t, std::string> trayIconClasses; // WM_CLASS class of an owner's docked icon
    std::uint32_t activeWindow = 0;

    bool operator==(const X11Snapshot&) const = default;
};

} // namespace corvane
