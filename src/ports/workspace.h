#pragma once

#include "core/image.h"
#include "core/running_application.h"
#include "core/subscription.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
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
    // Its windows leave the desktop's pings unanswered: it hangs. False where nobody can tell.
    [[nodiscard]] virtual bool isNotResponding() const { return false; }
    // The title of its main window, where the platform knows one: what tells instances of one
    // program apart.
    [[nodiscard]] virtual std::optional<std::string> windowTitle() const { return std::nullopt; }
};

using PlatformApplicationPtr = std::shared_ptr<PlatformApplication>;

// Passes every question to another application object. A wrapper that watches or changes one
// operation derives from it, so an operation added later is forwarded rather than left at its
// default.
class ForwardingApplication : public PlatformApplication {
public:
    explicit ForwardingApplication(PlatformApplicationPtr inner)
        : inner_(std::move(inner))
    {
    }

    [[nodiscard]] std::optional<std::string> bundleIdentifier() const override { return inner_->bundleIdentifier(); }
    [[nodiscard]] std::optional<std::filesystem::path> bundleURL() const override { return inner_->bundleURL(); }
    [[nodiscard]] std::optional<std::filesystem::path> executableURL() const override
    {
        return inner_->executableURL();
    }
    [[nodiscard]] pid_t processIdentifier() const override { return inner_->processIdentifier(); }
    [[nodiscard]] bool isTerminated() const override { return inner_->isTerminated(); }
    bool terminate() override { return inner_->terminate(); }
    [[nodiscard]] std::optional<std::uint64_t> mainProcessStartTime() const override
    {
        return inner_->mainProcessStartTime();
    }
    [[nodiscard]] int pidfd() const override { return inner_->pidfd(); }
    [[nodiscard]] std::vector<pid_t> processIdentifiers() const override { return inner_->processIdentifiers(); }
    [[nodiscard]] std::string ownUnitCgroup() const override { return inner_->ownUnitCgroup(); }
    [[nodiscard]] bool isAloneInOwnUnit() const override { return inner_->isAloneInOwnUnit(); }
    [[nodiscard]] std::optional<pid_t> parentProcessIdentifier() const override
    {
        return inner_->parentProcessIdentifier();
    }
    [[nodiscard]] ActivationPolicy activationPolicy() const override { return inner_->activationPolicy(); }
    [[nodiscard]] std::optional<std::string> localizedName() const override { return inner_->localizedName(); }
    [[nodiscard]] ImageHandle icon() const override { return inner_->icon(); }
    [[nodiscard]] bool isNotResponding() const override { return inner_->isNotResponding(); }
    [[nodiscard]] std::optional<std::string> windowTitle() const override { return inner_->windowTitle(); }

protected:
    [[nodiscard]] const PlatformApplicationPtr& inner() const { return inner_; }

private:
    PlatformApplicationPtr inner_;
};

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
    // The bundle identifier of the desktop's default file manager, which the rules for the
    // macOS Finder cover as well: like it, it often stays running to draw the desktop.
    [[nodiscard]] virtual std::optional<std::string> defaultFileManagerIdentifier() { return std::nullopt; }

    [[nodiscard]] virtual Subscription onApplicationActivated(ApplicationCallback callback) = 0;
    [[nodiscard]] virtual Subscription onApplicationLaunched(ApplicationCallback callback) = 0;
    [[nodiscard]] virtual Subscription onApplicationTerminated(ApplicationCallback callback) = 0;
    // The command that lets the workspace see every window, where the desktop hides them until
    // the user turns something on (GNOME Shell without Corvane's extension); none otherwise.
    [[nodiscard]] virtual std::optional<std::string> windowListSetupCommand() { return std::nullopt; }
    // An application started or stopped answering (isNotResponding); none where the session
    // offers no way to tell.
    [[nodiscard]] virtual Subscription onApplicationResponsivenessChanged(ApplicationCallback /*callback*/)
    {
        return {};
    }
};

// The macOS file manager's bundle identifier, kept so that settings and catalogues written for it
// still apply.
inline constexpr const char* finderBundleIdentifier = "com.apple.finder";

// The Finder, by its own identifier or as the desktop's default file manager.
inline bool isFileManager(const std::string& bundleIdentifier, const std::optional<std::string>& defaultFileManager)
{
    return bundleIdentifier == finderBundleIdentifier || bundleIdentifier == defaultFileManager;
}

// Corvane's application id: its desktop entry, icon, session-bus name, autostart file and the
// desktop-entry hint of its notifications. Reverse-DNS, because a bus name needs the dots.
inline constexpr const char* corvaneBundleIdentifier = CORVANE_APP_ID;

} // namespace corvane
