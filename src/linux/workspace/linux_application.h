#pragma once

#include "core/file_descriptor.h"
#include "linux/dbus/bus_peer.h"
#include "linux/workspace/app_merge.h"
#include "ports/workspace.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_set>

namespace corvane {

// The ways an application can be asked to quit. Null members are skipped.
// What the bus's quit requests need to know of an app.
BusQuitTarget busQuitTarget(const AppDescription& app);

struct QuitChannels {
    using BusQuit = std::function<BusQuitResult(const AppDescription&, std::chrono::steady_clock::time_point deadline)>;
    BusQuit gtkQuitAction; // org.gtk.Actions "quit"
    BusQuit kdeQuitAction; // KXmlGui window file_quit
    std::function<bool(const AppDescription&)> closeWindows; // WM_DELETE_WINDOW to each window
    // SIGTERM for an app that has no other way to be asked; the quit engine's own signaller
    // (quit/signal_guard.h signalProcess), to the process as it was identified.
    std::function<int(const ProcessHandle&, int)> signalProcess;
    std::function<ImageHandle(const AppDescription&)> iconFor; // entry icon, else window icon
    // All bus questions of one terminate() together: a hung app must not freeze the caller.
    std::chrono::milliseconds busBudget { 1000 };
};

// One application instance. Its description is refreshed in place while the same main
// process (pid and start time) runs, so holders keep seeing current values.
class LinuxApplication final : public PlatformApplication {
public:
    // windowsMayBeUnseen: a native Wayland session, whose windows no layer sees.
    // notResponding: the workspace's set of main pids whose windows leave pings unanswered.
    LinuxApplication(AppDescription description, std::shared_ptr<const QuitChannels> channels, bool windowsMayBeUnseen,
        std::shared_ptr<const std::unordered_set<pid_t>> notResponding = nullptr);
    ~LinuxApplication() override;
    LinuxApplication(const LinuxApplication&) = delete;
    LinuxApplication& operator=(const LinuxApplication&) = delete;

    [[nodiscard]] std::optional<std::string> bundleIdentifier() const override;
    [[nodiscard]] std::optional<std::filesystem::path> bundleURL() const override;
    [[nodiscard]] std::optional<std::filesystem::path> executableURL() const override;
    [[nodiscard]] pid_t processIdentifier() const override { return description_.pid; }
    // From a pidfd: readable once the process has exited, zombie or not.
    [[nodiscard]] bool isTerminated() const override;
    // The app's quit action (GTK, then KDE, none once the app leaves a question unanswered),
    // else WM_DELETE_WINDOW to each window that takes it, else SIGTERM, but only for an app
    // that has no windows at all.
    bool terminate() override;
    [[nodiscard]] ActivationPolicy activationPolicy() const override { return description_.policy; }
    [[nodiscard]] std::optional<std::string> localizedName() const override;
    [[nodiscard]] std::optional<std::string> windowTitle() const override;
    [[nodiscard]] ImageHandle icon() const override;
    [[nodiscard]] bool isNotResponding() const override
    {
        return notResponding_ && notResponding_->contains(description_.pid);
    }
    [[nodiscard]] std::optional<std::uint64_t> mainProcessStartTime() const override { return description_.startTime; }
    [[nodiscard]] std::vector<pid_t> processIdentifiers() const override { return description_.processes; }
    [[nodiscard]] std::string ownUnitCgroup() const override { return description_.cgroupPath; }
    [[nodiscard]] bool isAloneInOwnUnit() const override { return description_.aloneInUnit; }
    [[nodiscard]] std::optional<pid_t> parentProcessIdentifier() const override
    {
        return description_.parentPid > 0 ? std::optional(description_.parentPid) : std::nullopt;
    }

    [[nodiscard]] const AppDescription& description() const { return description_; }
    void update(AppDescription description);
    // The pidfd (-1 when none): the workspace watches it for the exit, the quit engine signals
    // through it.
    [[nodiscard]] int pidfd() const override { return pidfd_.get(); }

private:
    void recordIdentities() const;

    AppDescription description_;
    std::shared_ptr<const QuitChannels> channels_;
    bool windowsMayBeUnseen_;
    std::shared_ptr<const std::unordered_set<pid_t>> notResponding_;
    FileDescriptor pidfd_;
    bool goneAtStart_ = false;
    mutable bool iconLoaded_ = false;
    mutable ImageHandle icon_;
};

using LinuxApplicationPtr = std::shared_ptr<LinuxApplication>;

} // namespace corvane
