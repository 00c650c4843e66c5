#pragma once

#include "core/file_descriptor.h"
#include "platform/linux/dbus/bus_peer.h"
#include "platform/linux/workspace/app_merge.h"
#include "platform/workspace.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace corvane {

// The ways an application can be asked to quit. Null members are skipped.
// What the bus's quit requests need to know of an app.
BusQuitTarget busQuitTarget(const AppDescription& app);

struct QuitChannels {
    using BusQuit = std::function<BusQuitResult(const AppDescription&, std::chrono::steady_clock::time_point deadline)>;
    BusQuit gtkQuitAction; // org.gtk.Actions "quit"
    BusQuit kdeQuitAction; // KXmlGui window file_quit
    std::function<bool(const AppDescription&)> closeWindows; // WM_DELETE_WINDOW to each window
    // Signals the process that started at the given time under pid (as sendSignalToProcess);
    // the int before the signal's is a pidfd held for that process, or -1.
    std::function<int(pid_t, std::uint64_t, int, int)> signalProcess;
    std::function<ImageHandle(const AppDescription&)> iconFor; // entry icon, else window icon
    // Ends every process of a cgroup at once (cgroup.kill), children forked meanwhile
    // included; false where the kernel has no cgroup.kill or the cgroup is not the user's.
    std::function<bool(const std::string& cgroupPath)> killCgroup;
    // All bus questions of one terminate() together: a hung app must not freeze the caller.
    std::chrono::milliseconds busBudget { 1000 };
};

// One application instance. Its description is refreshed in place while the same main
// process (pid and start time) runs, so holders keep seeing current values.
class LinuxApplication final : public PlatformApplication {
public:
    // windowsMayBeUnseen: a native Wayland session, whose windows no layer sees.
    LinuxApplication(AppDescription description, std::shared_ptr<const QuitChannels> channels, bool windowsMayBeUnseen);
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
    // SIGKILL to the main process and, for an app alone in its own unit, the end of the whole
    // unit (else SIGKILL to the unit's other processes): helpers that run from a sandbox or an
    // interpreter share no bundle path the helper scan could find. Each is signalled as the process it was identified
    // as (its start time), never whoever has its pid now; nothing once the app has ended.
    bool forceTerminate() override;
    [[nodiscard]] ActivationPolicy activationPolicy() const override { return description_.policy; }
    [[nodiscard]] std::optional<std::string> localizedName() const override;
    [[nodiscard]] ImageHandle icon() const override;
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
    // The pidfd (-1 when none): the workspace watches it for the exit.
    [[nodiscard]] int pidfd() const { return pidfd_.get(); }

private:
    void recordIdentities() const;

    AppDescription description_;
    std::shared_ptr<const QuitChannels> channels_;
    bool windowsMayBeUnseen_;
    FileDescriptor pidfd_;
    bool goneAtStart_ = false;
    mutable bool iconLoaded_ = false;
    mutable ImageHandle icon_;
};

using LinuxApplicationPtr = std::shared_ptr<LinuxApplication>;

} // namespace corvane
