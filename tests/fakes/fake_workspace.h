#pragma once

#include "ports/workspace.h"

#include <algorithm>
#include <map>
#include <utility>

namespace corvane::testing {

// An application whose every value the test sets; terminate answers as told and
// call the hooks so that a test can make the "process" end.
class FakeApplication final : public PlatformApplication {
public:
    FakeApplication(pid_t pid, std::optional<std::string> bundleId, std::optional<std::string> name,
        ActivationPolicy policy = ActivationPolicy::regular)
        : pid_(pid)
        , bundleId_(std::move(bundleId))
        , name_(std::move(name))
        , policy_(policy)
    {
    }

    [[nodiscard]] std::optional<std::string> bundleIdentifier() const override { return bundleId_; }
    [[nodiscard]] std::optional<std::filesystem::path> bundleURL() const override { return bundleURL_; }
    [[nodiscard]] std::optional<std::filesystem::path> executableURL() const override { return executableURL_; }
    [[nodiscard]] pid_t processIdentifier() const override { return pid_; }
    [[nodiscard]] bool isTerminated() const override { return terminated_; }
    bool terminate() override
    {
        ++terminateCalls;
        if (onTerminate) {
            onTerminate();
        }
        return terminateResult;
    }
    [[nodiscard]] ActivationPolicy activationPolicy() const override { return policy_; }
    [[nodiscard]] std::optional<std::string> localizedName() const override { return name_; }
    [[nodiscard]] ImageHandle icon() const override { return icon_; }
    [[nodiscard]] bool isNotResponding() const override { return notResponding; }
    [[nodiscard]] std::optional<std::string> windowTitle() const override { return windowTitle_; }
    [[nodiscard]] std::optional<pid_t> parentProcessIdentifier() const override { return parent_; }

    void setBundleURL(std::optional<std::filesystem::path> url) { bundleURL_ = std::move(url); }
    void setExecutableURL(std::optional<std::filesystem::path> url) { executableURL_ = std::move(url); }
    void setTerminated(bool value) { terminated_ = value; }
    void setIcon(ImageHandle icon) { icon_ = std::move(icon); }
    void setWindowTitle(std::optional<std::string> title) { windowTitle_ = std::move(title); }
    void setName(std::optional<std::string> name) { name_ = std::move(name); }
    void setPolicy(ActivationPolicy policy) { policy_ = policy; }
    void setParent(std::optional<pid_t> parent) { parent_ = parent; }

    bool terminateResult = true;
    bool notResponding = false;
    std::function<void()> onTerminate;
    int terminateCalls = 0;

private:
    pid_t pid_;
    std::optional<std::string> bundleId_;
    std::optional<std::string> name_;
    ActivationPolicy policy_;
    std::optional<std::filesystem::path> bundleURL_;
    std::optional<std::filesystem::path> executableURL_;
    bool terminated_ = false;
    ImageHandle icon_;
    std::optional<std::string> windowTitle_;
    std::optional<pid_t> parent_;
};

using FakeApplicationPtr = std::shared_ptr<FakeApplication>;

inline FakeApplicationPtr makeFakeApp(pid_t pid, std::optional<std::string> bundleId, std::optional<std::string> name,
    ActivationPolicy policy = ActivationPolicy::regular)
{
    return std::make_shared<FakeApplication>(pid, std::move(bundleId), std::move(name), policy);
}

// A workspace whose list, frontmost app and notifications the test drives.
class FakeWorkspace final : public Workspace {
public:
    [[nodiscard]] std::vector<PlatformApplicationPtr> runningApplications() override
    {
        ++runningApplicationsCalls;
        return { apps.begin(), apps.end() };
    }
    [[nodiscard]] PlatformApplicationPtr frontmostApplication() override { return frontmost; }
    [[nodiscard]] std::optional<std::filesystem::path> urlForApplication(const std::string& bundleId) override
    {
        const auto found = urls.find(bundleId);
        return found == urls.end() ? std::nullopt : std::optional(found->second);
    }
    [[nodiscard]] ImageHandle iconForApplication(const std::string& bundleId) override
    {
        const auto found = icons.find(bundleId);
        return found == icons.end() ? ImageHandle {} : found->second;
    }
    [[nodiscard]] std::optional<std::string> nameForApplication(const std::string& bundleId) override
    {
        const auto found = names.find(bundleId);
        return found == names.end() ? std::nullopt : std::optional(found->second);
    }
    [[nodiscard]] std::optional<std::string> defaultFileManagerIdentifier() override { return defaultFileManager; }
    [[nodiscard]] std::optional<std::string> windowListSetupCommand() override { return setupCommand; }
    [[nodiscard]] Subscription onApplicationActivated(ApplicationCallback callback) override
    {
        return activated.subscribe(std::move(callback));
    }
    [[nodiscard]] Subscription onApplicationLaunched(ApplicationCallback callback) override
    {
        return launched.subscribe(std::move(callback));
    }
    [[nodiscard]] Subscription onApplicationTerminated(ApplicationCallback callback) override
    {
        return terminated.subscribe(std::move(callback));
    }

    // The app with this pid, or null: the lookup a quitter would use over this workspace.
    [[nodiscard]] FakeApplicationPtr find(pid_t pid) const
    {
        const auto found = std::find_if(
            apps.begin(), apps.end(), [pid](const FakeApplicationPtr& app) { return app->processIdentifier() == pid; });
        return found == apps.end() ? nullptr : *found;
    }
    void remove(pid_t pid)
    {
        std::erase_if(apps, [pid](const FakeApplicationPtr& app) { return app->processIdentifier() == pid; });
    }
    void activate(const FakeApplicationPtr& app)
    {
        frontmost = app;
        activated.notify(app);
    }

    std::vector<FakeApplicationPtr> apps;
    PlatformApplicationPtr frontmost;
    std::map<std::string, std::filesystem::path> urls;
    std::map<std::string, std::string> names;
    std::optional<std::string> defaultFileManager;
    std::optional<std::string> setupCommand;
    std::map<std::string, ImageHandle> icons;
    ObserverList<const PlatformApplicationPtr&> activated;
    ObserverList<const PlatformApplicationPtr&> launched;
    ObserverList<const PlatformApplicationPtr&> terminated;
    int runningApplicationsCalls = 0;
};

} // namespace corvane::testing
