#pragma once

#include "linux/x11/window_source.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

class QDBusMessage;

namespace corvane {

// Corvane's GNOME Shell extension (shipped in assets/gnome-shell/).
inline constexpr const char* gnomeExtensionUuid = "corvane@corvane.github.io";

// One window as the extension reports it.
struct ShellWindow {
    std::uint64_t id = 0; // mutter's window id
    pid_t pid = 0;
    std::string appId; // Shell.WindowTracker's, ".desktop" and "window:N" ids as sent
    std::string title;
    bool focused = false;
};

// The app id a window record carries for what the tracker said: its desktop id without the
// ".desktop"; nothing for the tracker's stand-in ids of windows it matched to no app.
std::string shellWindowAppId(std::string_view trackerId);

// The windows of a GNOME Shell session, through Corvane's extension: mutter lists every window
// with its pid, the tracker names its app, and the extension closes one as its close button
// would. The extension answers only the owner of Corvane's bus name and signals to it alone,
// so the list follows its signals with no polling.
class GnomeShellWindowSource final : public WindowSource {
    Q_OBJECT

public:
    // Null when the extension does not answer (not installed, not enabled, or this process
    // does not own Corvane's bus name) within timeoutMs.
    static std::unique_ptr<GnomeShellWindowSource> connectToShell(QDBusConnection bus, int timeoutMs);
    // Whether the session runs GNOME Shell (its name on the bus): the case where the
    // settings say how to turn the extension on.
    static bool shellRuns(const QDBusConnection& bus);
    ~GnomeShellWindowSource() override;
    Q_DISABLE_COPY_MOVE(GnomeShellWindowSource)

    [[nodiscard]] std::vector<WindowRecord> windows() override;
    bool closeWindows(const std::vector<WindowRecord>& windows) override;
    [[nodiscard]] std::uint32_t activeWindow() override;
    [[nodiscard]] bool isConnected() const override { return connected_; }
    [[nodiscard]] WindowRecord::Origin origin() const override { return WindowRecord::Origin::toplevel; }

private:
    GnomeShellWindowSource(QDBusConnection bus, int timeoutMs);
    bool readWindows(const QDBusMessage& reply);
    void requestWindows();
    std::uint32_t localId(std::uint64_t shellId);

private Q_SLOTS:
    void onWindowsChanged();
    void onFocusChanged(qulonglong window);
    void onShellGone();

private:
    QDBusConnection bus_;
    int timeoutMs_;
    bool connected_ = true;
    bool requestPending_ = false;
    bool requestAgain_ = false;
    std::uint64_t pendingFocus_ = 0; // focused before the list had it
    std::vector<ShellWindow> windows_;
    std::map<std::uint64_t, std::uint32_t> localIds_; // mutter's 64-bit ids -> record ids
    std::uint32_t nextLocalId_ = 1;
    std::unique_ptr<QObject> serviceWatcher_;
};

} // namespace corvane
