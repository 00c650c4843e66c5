#include "linux/workspace/linux_application.h"

#include "core/proc_reader.h"
#include "core/process_services.h"
#include "quit/process_identity.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace corvane {

BusQuitTarget busQuitTarget(const AppDescription& app)
{
    BusQuitTarget target { app.processes, app.executable, app.desktopId, {} };
    for (const auto& window : app.windows) {
        target.gtkApplications.emplace_back(window.gtkUniqueBusName, window.gtkApplicationObjectPath);
    }
    return target;
}

LinuxApplication::LinuxApplication(AppDescription description, std::shared_ptr<const QuitChannels> channels,
    bool windowsMayBeUnseen, std::shared_ptr<const std::unordered_set<pid_t>> notResponding)
    : description_(std::move(description))
    , channels_(std::move(channels))
    , windowsMayBeUnseen_(windowsMayBeUnseen)
    , notResponding_(std::move(notResponding))
{
    pidfd_ = openPidfd(description_.pid);
    // The pidfd holds the process only if it is still the one that was identified.
    if (pidfd_.valid() && processStartTime(description_.pid) != description_.startTime) {
        pidfd_.reset();
        goneAtStart_ = true;
    } else if (!pidfd_.valid() && errno == ESRCH) {
        goneAtStart_ = true;
    }
    recordIdentities();
}

void LinuxApplication::recordIdentities() const
{
    recordProcessIdentity(description_.pid, description_.startTime);
    for (const auto& [pid, startTime] : description_.unitHelpers) {
        recordProcessIdentity(pid, startTime);
    }
    if (!description_.bundlePath.empty()) {
        recordBundleOwner(description_.bundlePath, description_.pid);
    }
}

LinuxApplication::~LinuxApplication() = default;

void LinuxApplication::update(AppDescription description)
{
    const bool iconChanged
        = description.iconName != description_.iconName || description.desktopId != description_.desktopId;
    description_ = std::move(description);
    if (iconChanged) {
        iconLoaded_ = false;
        icon_.reset();
    }
    recordIdentities();
}

std::optional<std::string> LinuxApplication::bundleIdentifier() const
{
    return description_.desktopId.empty() ? std::nullopt : std::optional(description_.desktopId);
}

std::optional<std::filesystem::path> LinuxApplication::bundleURL() const
{
    return description_.bundlePath.empty() ? std::nullopt
                                           : std::optional<std::filesystem::path>(description_.bundlePath);
}

std::optional<std::filesystem::path> LinuxApplication::executableURL() const
{
    return description_.executable.empty() ? std::nullopt
                                           : std::optional<std::filesystem::path>(description_.executable);
}

std::optional<std::string> LinuxApplication::localizedName() const
{
    return description_.name.empty() ? std::nullopt : std::optional(description_.name);
}

std::optional<std::string> LinuxApplication::windowTitle() const
{
    // The window in the taskbar first: a dialog or a splash says less about the instance.
    for (const bool taskbarOnly : { true, false }) {
        for (const WindowRecord& window : description_.windows) {
            if (!window.title.empty() && (!taskbarOnly || window.isTaskbarWindow())) {
                return window.title;
            }
        }
    }
    return std::nullopt;
}

bool LinuxApplication::isTerminated() const
{
    if (goneAtStart_) {
        return true;
    }
    if (!pidfd_.valid()) {
        // No pidfds (old kernel): the identity check of the process table has to do.
        return processStartTime(description_.pid) != description_.startTime || !processIsRunning(description_.pid);
    }
    pollfd polled { pidfd_.get(), POLLIN, 0 };
    return ::poll(&polled, 1, 0) > 0 && (polled.revents & (POLLIN | POLLHUP)) != 0;
}

bool LinuxApplication::terminate()
{
    if (isTerminated()) {
        return false;
    }
    const QuitChannels& channels = *channels_;
    const auto deadline = std::chrono::steady_clock::now() + channels.busBudget;
    BusQuitResult asked = BusQuitResult::unavailable;
    if (channels.gtkQuitAction) {
        asked = channels.gtkQuitAction(description_, deadline);
    }
    // An app that left the GTK question unanswered is not asked again over the bus.
    if (asked == BusQuitResult::unavailable && channels.kdeQuitAction) {
        asked = channels.kdeQuitAction(description_, deadline);
    }
    if (asked == BusQuitResult::delivered) {
        return true;
    }
    if (!description_.windows.empty()) {
        // Windows that do not take WM_DELETE_WINDOW get nothing: the window manager would
        // kill their client, which is no polite request.
        return channels.closeWindows && channels.closeWindows(description_);
    }
    // A regular app may have Wayland windows no layer sees, with unsaved work that SIGTERM
    // would drop without asking.
    if (windowsMayBeUnseen_ && description_.policy == ActivationPolicy::regular) {
        return false;
    }
    return channels.signalProcess && channels.signalProcess(mainProcessHandle(), SIGTERM) == 0;
}

ImageHandle LinuxApplication::icon() const
{
    if (!iconLoaded_) {
        iconLoaded_ = true;
        if (channels_->iconFor) {
            icon_ = channels_->iconFor(description_);
        }
    }
    return icon_;
}

} // namespace corvane
