#include "core/process_services.h"
#include "platform/linux/app_unit_child.h"
#include "platform/linux/workspace/default_app_quitter.h"
#include "platform/linux/workspace/linux_application.h"
#include "quit/process_identity.h"
#include "quit/signal_guard.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace corvane {
namespace {

// A workspace with no desktop around its list: no frontmost app, entries or notifications.
class ListOnlyWorkspace : public Workspace {
public:
    [[nodiscard]] PlatformApplicationPtr frontmostApplication() override { return nullptr; }
    [[nodiscard]] std::optional<std::filesystem::path> urlForApplication(const std::string&) override { return {}; }
    [[nodiscard]] ImageHandle iconForApplication(const std::string&) override { return {}; }
    [[nodiscard]] std::optional<std::string> nameForApplication(const std::string&) override { return {}; }
    [[nodiscard]] Subscription onApplicationActivated(ApplicationCallback) override { return {}; }
    [[nodiscard]] Subscription onApplicationLaunched(ApplicationCallback) override { return {}; }
    [[nodiscard]] Subscription onApplicationTerminated(ApplicationCallback) override { return {}; }
};

// Lists one application; each listing records the process now at its pid, as the real
// workspace does for a newcomer that took a freed pid.
class OneAppWorkspace final : public ListOnlyWorkspace {
public:
    explicit OneAppWorkspace(std::shared_ptr<LinuxApplication> app)
        : app_(std::move(app))
    {
    }

    [[nodiscard]] std::vector<PlatformApplicationPtr> runningApplications() override
    {
        if (const auto current = processStartTime(app_->processIdentifier())) {
            recordProcessIdentity(app_->processIdentifier(), *current);
        }
        return { app_ };
    }

private:
    std::shared_ptr<LinuxApplication> app_;
};

// Wraps every app, as a caller that observes the quit requests does (the command line records
// what each request answered): the identity must reach the quitter through the interface.
class ForwardingApplication final : public PlatformApplication {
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
    bool forceTerminate() override { return inner_->forceTerminate(); }
    [[nodiscard]] ActivationPolicy activationPolicy() const override { return inner_->activationPolicy(); }
    [[nodiscard]] std::optional<std::string> localizedName() const override { return inner_->localizedName(); }
    [[nodiscard]] ImageHandle icon() const override { return inner_->icon(); }
    [[nodiscard]] std::optional<std::uint64_t> mainProcessStartTime() const override
    {
        return inner_->mainProcessStartTime();
    }
    [[nodiscard]] std::vector<pid_t> processIdentifiers() const override { return inner_->processIdentifiers(); }
    [[nodiscard]] std::string ownUnitCgroup() const override { return inner_->ownUnitCgroup(); }
    [[nodiscard]] bool isAloneInOwnUnit() const override { return inner_->isAloneInOwnUnit(); }

private:
    PlatformApplicationPtr inner_;
};

class ForwardingWorkspace final : public ListOnlyWorkspace {
public:
    explicit ForwardingWorkspace(std::shared_ptr<Workspace> inner)
        : inner_(std::move(inner))
    {
    }
    [[nodiscard]] std::vector<PlatformApplicationPtr> runningApplications() override
    {
        auto apps = inner_->runningApplications();
        for (auto& app : apps) {
            app = std::make_shared<ForwardingApplication>(app);
        }
        return apps;
    }
    [[nodiscard]] PlatformApplicationPtr applicationWithProcessIdentifier(pid_t pid) override
    {
        auto app = inner_->applicationWithProcessIdentifier(pid);
        return app ? std::make_shared<ForwardingApplication>(std::move(app)) : nullptr;
    }

private:
    std::shared_ptr<Workspace> inner_;
};

class DefaultAppQuitterIdentityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        child_ = spawnSleeper();
        ASSERT_GT(child_, 0);
        char dir[] = "/tmp/corvane-quitter-XXXXXX";
        ASSERT_NE(::mkdtemp(dir), nullptr);
        bundle_ = dir;
    }
    void TearDown() override
    {
        if (child_ > 0) {
            ::kill(child_, SIGKILL);
            ::waitpid(child_, nullptr, 0);
        }
        std::filesystem::remove_all(bundle_);
    }

    // The child as an app with a bundle and an identifier, so that the force quit lists the
    // workspace again (by identifier, for the helper scan) between collecting and killing.
    std::shared_ptr<LinuxApplication> app(std::uint64_t startTime, bool withSignalChannel)
    {
        AppDescription description;
        description.pid = child_;
        description.startTime = startTime;
        description.desktopId = "org.example.Child";
        description.bundlePath = bundle_.string();
        description.processes = { child_ };
        auto channels = std::make_shared<QuitChannels>();
        if (withSignalChannel) {
            channels->signalProcess = [](pid_t pid, std::uint64_t start, int signal, int pidfd) {
                return sendSignalToProcess(pid, start, signal, pidfd);
            };
        }
        return std::make_shared<LinuxApplication>(std::move(description), channels, false);
    }

    bool childRuns() const { return ::waitpid(child_, nullptr, WNOHANG) == 0; }

    pid_t child_ = -1;
    std::filesystem::path bundle_;
};

TEST_F(DefaultAppQuitterIdentityTest, ForceQuitOfAnEndedAppSparesTheProcessThatTookItsPid)
{
    for (const bool wrapped : { false, true }) {
        SCOPED_TRACE(wrapped ? "through a wrapping workspace" : "directly");
        // The app object describes a process that has ended; the child has its pid now.
        const auto stale = app(processStartTime(child_).value() + 1, true);
        std::shared_ptr<Workspace> workspace = std::make_shared<OneAppWorkspace>(stale);
        if (wrapped) {
            workspace = std::make_shared<ForwardingWorkspace>(workspace);
        }
        const auto quitter = makeDefaultAppQuitter(workspace);
        quitter.quitApplication(child_, true);
        EXPECT_TRUE(childRuns());
    }
}

TEST_F(DefaultAppQuitterIdentityTest, ForceQuitKillsTheCollectedProcessByItsIdentity)
{
    // No quit channel of the app's own: only the engine's SIGKILL can end it.
    const auto live = app(processStartTime(child_).value(), false);
    const auto quitter = makeDefaultAppQuitter(std::make_shared<OneAppWorkspace>(live));
    EXPECT_TRUE(quitter.quitApplication(child_, true));
    int status = 0;
    ASSERT_EQ(::waitpid(child_, &status, 0), child_);
    child_ = -1;
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

} // namespace
} // namespace corvane
