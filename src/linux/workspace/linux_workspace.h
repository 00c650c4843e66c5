#pragma once

#include "ports/workspace.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace corvane {

class WindowSource;

struct LinuxWorkspaceOptions {
    // Desktop-entry roots (each holding desktop files, like ".../share/applications"), highest
    // priority first. Empty: $XDG_DATA_HOME and $XDG_DATA_DIRS applications/, then the Flatpak
    // (system and user) and Snap export directories.
    std::vector<std::filesystem::path> applicationDirs;
    // Locale for localized Name keys ("de_DE.UTF-8@euro" form). Empty: LC_ALL, LC_MESSAGES, LANG.
    std::string locale;
    // Window layer over an xcb connection of the workspace's own to $DISPLAY (needs no Qt GUI
    // platform, so it also works under the offscreen platform). Off, or no $DISPLAY: no windows.
    bool useX11 = true;
    // How long the X server may take to complete the connection setup before windows are
    // given up for the run.
    std::chrono::milliseconds x11ConnectTimeout { 2000 };
    // Session-bus layer: tray items, the GTK and KDE quit actions, systemd unit signals.
    bool useDBus = true;
    // On a Wayland session, the compositor's list of toplevels: the wlroots protocols, else
    // Corvane's GNOME Shell extension (over the session bus, so only with useDBus).
    bool useToplevels = true;
    // On a Wayland session, the compositor's windows through a source the caller makes over a
    // piece it shares with others (KWin's script loader); tried before the above. Null from it,
    // or none given: the above.
    std::function<std::unique_ptr<WindowSource>()> compositorWindows;
    // App icons from the icon theme and windows; they need a QGuiApplication. Off for the
    // command line, which prints no icons and makes none.
    bool loadIcons = true;
    // A cached list older than this is rebuilt on the next call.
    std::chrono::milliseconds maxListAge { 1000 };
    // While activations are all that is observed, one of a window the list does not know yet
    // is told this long after it, with every change since read once: windows that come and go
    // meanwhile cost nothing. Whoever follows launches or terminations is told at once.
    std::chrono::milliseconds activationSettleDelay { 5000 };
    // Backstop rescan of the process table while launch or termination is observed; 0 = none.
    std::chrono::milliseconds rescanInterval { 3000 };
};

// The desktop's running applications on Linux, merged by process from the process table with
// its systemd app units, Flatpak instance data, the desktop-entry index, the windows of its
// window sources (the X server, the compositor's toplevels) and tray items. One object per application instance: its
// helpers are folded into it. A process with no window, no tray icon and no app unit of its own is not an application
// and is not listed; an application without a desktop entry has no bundle identifier. The desktop session's own
// processes (window manager, tray host, panels, X server, bus, audio, systemd...) and
// Corvane's ancestors are never listed; Corvane itself is listed (under its application id) only when it
// shows a window.
//
// Create and use it on the thread of the QCoreApplication (notifications need its event
// loop). No call blocks for long on a missing display or bus.
class LinuxWorkspace final : public Workspace {
public:
    explicit LinuxWorkspace(LinuxWorkspaceOptions options = {});
    ~LinuxWorkspace() override;
    LinuxWorkspace(const LinuxWorkspace&) = delete;
    LinuxWorkspace& operator=(const LinuxWorkspace&) = delete;

    // Cached; rebuilt on change events, by the backstop rescan, or when older than maxListAge.
    // While nobody follows launches or terminations, what events name waits, and is read here
    // (or as the first such observer subscribes), once.
    [[nodiscard]] std::vector<PlatformApplicationPtr> runningApplications() override;
    [[nodiscard]] PlatformApplicationPtr frontmostApplication() override;
    [[nodiscard]] std::optional<std::filesystem::path> urlForApplication(const std::string& bundleIdentifier) override;
    [[nodiscard]] ImageHandle iconForApplication(const std::string& bundleIdentifier) override;
    [[nodiscard]] std::optional<std::string> nameForApplication(const std::string& bundleIdentifier) override;
    [[nodiscard]] std::optional<std::string> defaultFileManagerIdentifier() override;
    // On GNOME Shell under Wayland without Corvane's extension: the gnome-extensions command
    // that turns it on.
    [[nodiscard]] std::optional<std::string> windowListSetupCommand() override;

    [[nodiscard]] Subscription onApplicationActivated(ApplicationCallback callback) override;
    [[nodiscard]] Subscription onApplicationLaunched(ApplicationCallback callback) override;
    [[nodiscard]] Subscription onApplicationTerminated(ApplicationCallback callback) override;
    [[nodiscard]] Subscription onApplicationResponsivenessChanged(ApplicationCallback callback) override;

    // The listed application whose main process is pid; null for any other process. While the
    // list holds an object for pid, that object (null once it has ended), never the app that
    // took the pid since; only an unlisted pid may rebuild the list.
    [[nodiscard]] PlatformApplicationPtr applicationWithProcessIdentifier(pid_t pid) override;
    // Every listed instance with this bundle identifier, in the workspace's order.
    [[nodiscard]] std::vector<PlatformApplicationPtr> applicationsWithBundleIdentifier(
        const std::string& bundleIdentifier);

    // Rebuilds the list now and delivers the launch/termination notifications it implies
    // (tests call it after starting or ending a process instead of waiting for the rescan).
    void refresh();
    // How often the list has been read from the system, by a full pass or an event's update:
    // what tests count to see that an event nobody observes costs no read.
    [[nodiscard]] std::uint64_t listReads() const;

    // The backstop rescan (rescanInterval) is for whoever shows the list live; a tray program
    // turns it off while its popup is closed, so that nothing but events wakes it. On by default.
    void setBackstopRescanEnabled(bool enabled);
    // Pings the windows that take _NET_WM_PING (X11), once a second, while enabled; an app
    // whose ping stays unanswered for five seconds is not responding. Off by default: a tray
    // program pings only while its popup is shown.
    void setPingingEnabled(bool enabled);

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace corvane
