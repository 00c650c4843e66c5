#pragma once

#include "core/running_application.h"
#include "core/subscription.h"
#include "platform/image.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// How an app shows itself: regular apps have a taskbar-visible window, accessory apps only a
// tray icon or skip-taskbar windows; prohibited ones are the other processes of an app.
enum class ActivationPolicy { regular = 0, accessory = 1, prohibited = 2 };

// A running application as the workspace lists it.
class PlatformApplication : public RunningApplication {
public:
    [[nodiscard]] virtual ActivationPolicy activationPolicy() const = 0;
    [[nodiscard]] virtual std::optional<std::string> localizedName() const = 0;
    [[nodiscard]] virtual ImageHandle icon() const = 0;
};

using PlatformApplicationPtr = std::shared_ptr<PlatformApplication>;

// The desktop's list of running applications and its notifications. Notifications are
// delivered on the thread that owns the workspace, for as long as the subscription is held.
class Workspace {
public:
    using ApplicationCallback = std::function<void(const PlatformApplicationPtr&)>;

    virtual ~Workspace() = default;

    // Every running application, in the workspace's order.
    [[nodiscard]] virtual std::vector<PlatformApplicationPtr> runningApplications() = 0;
    // The application listed with this pid, or null: once listed, the same object (null after it
    // has ended) rather than whichever process has taken the pid since.
    [[nodiscard]] virtual PlatformApplicationPtr applicationWithProcessIdentifier(pid_t pid)
    {
        for (auto& app : runningApplications()) {
            if (app && app->processIdentifier() == pid) {
                return app;
            }
        }
        return nullptr;
    }
    // Null when no application is frontmost.
    [[nodiscard]] virtual PlatformApplicationPtr frontmostApplication() = 0;
    // The install location of an application known by its bundle identifier (desktop id).
    [[nodiscard]] virtual std::optional<std::filesystem::path> urlForApplication(const std::string& bundleIdentifier)
        = 0;
    [[nodiscard]] virtual ImageHandle iconForApplication(const std::string& bundleIdentifier) = 0;
    // The display name an application known by its bundle identifier would be listed under.
    [[nodiscard]] virtual std::optional<std::string> nameForApplication(const std::string& bundleIdentifier) = 0;

    [[nodiscard]] virtual Subscription onApplicationActivated(ApplicationCallback callback) = 0;
    [[nodiscard]] virtual Subscription onApplicationLaunched(ApplicationCallback callback) = 0;
    [[nodiscard]] virtual Subscription onApplicationTerminated(ApplicationCallback callback) = 0;
};

// Corvane's application id: its desktop entry, icon, session-bus name, autostart file and the
// desktop-entry hint of its notifications. Reverse-DNS, because a bus name needs the dots.
inline constexpr const char* corvaneBundleIdentifier = CORVANE_APP_ID;

} // namespace corvane
