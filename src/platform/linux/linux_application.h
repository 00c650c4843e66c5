#pragma once

#include "platform/linux/app_merge.h"
#include "platform/workspace.h"

#include <functional>
#include <memory>

namespace corvane {

// The ways an application can be asked to quit, each answering whether a request was
// delivered. Null members are skipped.
struct QuitChannels {
    std::function<bool(const AppDescription&)> gtkQuitAction;    // org.gtk.Actions "quit"
    std::function<bool(const AppDescription&)> kdeQuitAction;    // KXmlGui window file_quit
    std::function<bool(const AppDescription&)> closeWindows;     // WM_DELETE_WINDOW to each window
    std::function<int(pid_t, int)> sendSignal;                   // identity-checked, never raw kill
    std::function<ImageHandle(const AppDescription&)> iconFor;   // entry icon, else window icon
};

// One application instance. Its description is refreshed in place while the same main
// process (pid and start time) runs, so holders keep seeing current values.
class LinuxApplication final : public PlatformApplication {
public:
    // windowsMayBeUnseen: a native Wayland session, whose windows no layer sees.
    LinuxApplication(AppDescription description, std::shared_ptr<const QuitChannels> channels,
        bool windowsMayBeUnseen);
    ~LinuxApplication() override;
    LinuxApplication(const LinuxApplication&) = delete;
    LinuxApplication& operator=(const LinuxApplication&) = delete;

    [[nodiscard]] std::optional<std::string> bundleIdentifier() const override;
    [[nodiscard]] std::optional<std::filesystem::path> bundleURL() const override;
    [[nodiscard]] std::optional<std::filesystem::path> executableURL() const override;
    [[nodiscard]] pid_t processIdentifier() const override { return description_.pid; }
    // From a pidfd: readable once the process has exited, zombie or not.
    [[nodiscard]] bool isTerminated() const override;
    // The app's quit action (GTK, then KDE), else WM_DELETE_WINDOW to each window that takes
    // it, else SIGTERM, but only for an app that has no windows at all.
    bool terminate() override;
    // SIGKILL to the main process and, for an app alone in its own unit, to the unit's other
    // processes too: helpers that run from a sandbox or an interpreter share no bundle path
    // the helper scan could find.
    bool forceTerminate() override;
    [[nodiscard]] ActivationPolicy activationPolicy() const override { return description_.policy; }
    [[nodiscard]] std::optional<std::string> localizedName() const override;
    [[nodiscard]] ImageHandle icon() const override;

    [[nodiscard]] const AppDescription& description() const { return description_; }
    void update(AppDescription description);
    // The pidfd (-1 when none): the workspace watches it for the exit.
    [[nodiscard]] int pidfd() const { return pidfd_; }

private:
    void recordIdentities() const;

    AppDescription description_;
    std::shared_ptr<const QuitChannels> channels_;
    bool windowsMayBeUnseen_;
    int pidfd_ = -1;
    bool goneAtStart_ = false;
    mutable bool iconLoaded_ = false;
    mutable ImageHandle icon_;
};

using LinuxApplicationPtr = std::shared_ptr<LinuxApplication>;

} // namespace corvane
