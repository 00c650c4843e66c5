#include "e2e/desktop_session.h"
#include "platform/linux/linux_workspace.h"

#include <QGuiApplication>
#include <QTest>
#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>

namespace corvane::e2e {
namespace {

constexpr int waitMs = 15000;

const char* policyName(ActivationPolicy policy)
{
    switch (policy) {
    case ActivationPolicy::regular: return "regular";
    case ActivationPolicy::accessory: return "accessory";
    case ActivationPolicy::prohibited: return "prohibited";
    }
    return "?";
}

// One desktop per test process (ctest runs each case on its own): the Qt application and its
// session bus connection are process-wide, so the session lives as long as they do.
class LinuxWorkspaceEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        DesktopSessionOptions options;
        options.outputDir = DesktopSession::outputRoot() / "LinuxWorkspaceEndToEnd";
        session_ = new DesktopSession(options);
        session_->writeDesktopEntry("org.corvane.FixtureWindow",
            DesktopSession::desktopEntry(
                "Fixture Window", DesktopSession::fixturePath("fixture_window_app"), "CorvaneFixtureWindow"));
        session_->writeDesktopEntry("org.corvane.FixtureSkipTaskbar",
            DesktopSession::desktopEntry("Fixture Skip Taskbar",
                DesktopSession::fixturePath("fixture_skip_taskbar_app"), "CorvaneFixtureSkipTaskbar"));
        session_->writeDesktopEntry("org.corvane.FixtureTray",
            DesktopSession::desktopEntry(
                "Fixture Tray", DesktopSession::fixturePath("fixture_tray_app"), "CorvaneFixtureTray"));
        session_->applyToProcessEnvironment();
        static int argc = 1;
        static char name[] = "linux_workspace_e2e_test";
        static char* argv[] = { name, nullptr };
        application_ = new QGuiApplication(argc, argv);
    }

    static void TearDownTestSuite()
    {
        delete application_;
        application_ = nullptr;
        delete session_;
        session_ = nullptr;
    }

    void SetUp() override { workspace_ = std::make_unique<LinuxWorkspace>(); }

    void TearDown() override
    {
        workspace_.reset();
        for (const pid_t pid : started_) {
            session_->stop(pid);
        }
    }

    StartedProcess start(const std::string& fixture)
    {
        auto process = session_->startFixture(fixture);
        started_.push_back(process.pid);
        return process;
    }

    PlatformApplicationPtr listed(pid_t pid)
    {
        for (const auto& app : workspace_->runningApplications()) {
            if (app->processIdentifier() == pid) {
                return app;
            }
        }
        return nullptr;
    }

    // Rebuilds the list until every pid is an application's main process; false at the time-out.
    bool waitUntilListed(const std::vector<pid_t>& pids)
    {
        return QTest::qWaitFor(
            [&] {
                workspace_->refresh();
                return std::all_of(pids.begin(), pids.end(), [&](pid_t pid) { return listed(pid) != nullptr; });
            },
            waitMs);
    }

    static std::string screenshotName() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

    static inline DesktopSession* session_ = nullptr;
    static inline QGuiApplication* application_ = nullptr;
    std::unique_ptr<LinuxWorkspace> workspace_;
    std::vector<pid_t> started_;
};

TEST_F(LinuxWorkspaceEndToEnd, ListsEachFixtureAsItShowsItselfAndNeverTheSessionItself)
{
    const auto window = start("fixture_window_app");
    const auto skip = start("fixture_skip_taskbar_app");
    const auto tray = start("fixture_tray_app");
    const auto stubborn = start("fixture_stubborn_app");
    const auto plain = start("fixture_plain_process");
    session_->screenshot(screenshotName());
    EXPECT_TRUE(waitUntilListed({ window.pid, skip.pid, tray.pid, stubborn.pid }));

    struct Expected {
        const char* fixture;
        pid_t pid;
        ActivationPolicy policy;
        std::optional<std::string> bundleIdentifier;
        std::optional<std::string> name; // nothing: any non-empty name
    };
    const Expected table[] = {
        { "fixture_window_app", window.pid, ActivationPolicy::regular, "org.corvane.FixtureWindow", "Fixture Window" },
        { "fixture_skip_taskbar_app", skip.pid, ActivationPolicy::accessory, "org.corvane.FixtureSkipTaskbar",
            "Fixture Skip Taskbar" },
        { "fixture_tray_app", tray.pid, ActivationPolicy::accessory, "org.corvane.FixtureTray", "Fixture Tray" },
        { "fixture_stubborn_app", stubborn.pid, ActivationPolicy::regular, std::nullopt, std::nullopt },
    };
    for (const auto& expected : table) {
        SCOPED_TRACE(expected.fixture);
        const auto app = listed(expected.pid);
        if (app == nullptr) {
            ADD_FAILURE() << "not listed with its own pid as main process";
            continue;
        }
        EXPECT_STREQ(policyName(app->activationPolicy()), policyName(expected.policy));
        EXPECT_EQ(app->bundleIdentifier(), expected.bundleIdentifier);
        const auto name = app->localizedName();
        ASSERT_TRUE(name.has_value());
        if (expected.name) {
            EXPECT_EQ(*name, *expected.name);
        } else {
            EXPECT_FALSE(name->empty());
        }
        EXPECT_EQ(app->executableURL(), DesktopSession::fixturePath(expected.fixture));
        EXPECT_FALSE(app->isTerminated());
        if (expected.bundleIdentifier) {
            EXPECT_EQ(workspace_->applicationsWithBundleIdentifier(*expected.bundleIdentifier),
                std::vector<PlatformApplicationPtr> { app })
                << "one instance, with its helpers folded in";
        }
    }

    // A process with no window, tray icon or unit of its own is no application; the desktop
    // session (X server, window manager with the tray, bus) is never one either.
    const std::pair<const char*, pid_t> neverListed[]
        = { { "plain process", plain.pid }, { "Xvfb", session_->displayServerPid() },
              { "icewm", session_->windowManagerPid() }, { "dbus-daemon", session_->busPid() } };
    for (const auto& [what, pid] : neverListed) {
        EXPECT_EQ(listed(pid), nullptr) << what << " is listed";
        EXPECT_EQ(workspace_->applicationWithProcessIdentifier(pid), nullptr) << what;
    }
    for (const auto& app : workspace_->runningApplications()) {
        const auto exe = app->executableURL().value_or("").filename().string();
        EXPECT_TRUE(exe != "Xvfb" && exe != "icewm" && exe != "dbus-daemon")
            << exe << " listed as pid " << app->processIdentifier();
    }
}

// The window apps close their windows (exit 0); the tray app has no window and gets SIGTERM.
TEST_F(LinuxWorkspaceEndToEnd, TerminateAsksEachAppTheWayItsDesktopWould)
{
    const struct {
        const char* fixture;
        int exitCode;
    } table[]
        = { { "fixture_window_app", 0 }, { "fixture_skip_taskbar_app", 0 }, { "fixture_tray_app", 128 + SIGTERM } };
    for (const auto& row : table) {
        SCOPED_TRACE(row.fixture);
        const auto process = start(row.fixture);
        if (!waitUntilListed({ process.pid })) {
            ADD_FAILURE() << "not listed";
            continue;
        }
        const auto app = listed(process.pid);
        EXPECT_TRUE(app->terminate());
        EXPECT_EQ(session_->waitForExit(process.pid, 10s), row.exitCode);
        EXPECT_TRUE(QTest::qWaitFor([&] { return app->isTerminated(); }, waitMs));
        // An ended app takes no more requests, whoever has its pid now.
        EXPECT_FALSE(app->terminate());
        EXPECT_FALSE(app->forceTerminate());
    }
}

TEST_F(LinuxWorkspaceEndToEnd, TerminateLeavesTheAppThatIgnoresItAndForceTerminateEndsIt)
{
    const auto stubborn = start("fixture_stubborn_app");
    ASSERT_TRUE(waitUntilListed({ stubborn.pid }));
    const auto app = listed(stubborn.pid);

    EXPECT_TRUE(app->terminate()) << "the close request is delivered even though the app ignores it";
    EXPECT_FALSE(session_->waitForExit(stubborn.pid, 1s).has_value());
    EXPECT_FALSE(app->isTerminated());
    session_->screenshot(screenshotName());

    EXPECT_TRUE(app->forceTerminate());
    EXPECT_EQ(session_->waitForExit(stubborn.pid, 10s), 128 + SIGKILL);
    EXPECT_TRUE(QTest::qWaitFor([&] { return app->isTerminated(); }, waitMs));
}

// Nothing here calls refresh(): the notifications must come from the workspace's own watch.
TEST_F(LinuxWorkspaceEndToEnd, LaunchAndTerminationNotificationsArrive)
{
    std::vector<pid_t> launched;
    std::vector<pid_t> terminated;
    const auto launchSubscription = workspace_->onApplicationLaunched(
        [&](const PlatformApplicationPtr& app) { launched.push_back(app->processIdentifier()); });
    const auto terminationSubscription = workspace_->onApplicationTerminated(
        [&](const PlatformApplicationPtr& app) { terminated.push_back(app->processIdentifier()); });
    static_cast<void>(workspace_->runningApplications());

    const auto contains = [](const std::vector<pid_t>& pids, pid_t pid) {
        return std::find(pids.begin(), pids.end(), pid) != pids.end();
    };
    const auto window = start("fixture_window_app");
    EXPECT_TRUE(QTest::qWaitFor([&] { return contains(launched, window.pid); }, waitMs));

    // Closed from outside, as the user closing its window.
    session_->closeWindow(window.window);
    ASSERT_EQ(session_->waitForExit(window.pid, 10s), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return contains(terminated, window.pid); }, waitMs));
    EXPECT_EQ(std::count(launched.begin(), launched.end(), window.pid), 1);
    EXPECT_EQ(std::count(terminated.begin(), terminated.end(), window.pid), 1);
}

TEST_F(LinuxWorkspaceEndToEnd, ActivationNotificationsFollowTheActiveWindow)
{
    const auto first = start("fixture_window_app");
    const auto second = start("fixture_stubborn_app");
    ASSERT_TRUE(waitUntilListed({ first.pid, second.pid }));
    std::vector<pid_t> activated;
    const auto subscription = workspace_->onApplicationActivated(
        [&](const PlatformApplicationPtr& app) { activated.push_back(app->processIdentifier()); });

    // Each step activates the window that is not active, so that each one is a change.
    const bool secondActive = session_->activeWindow() == second.window;
    const auto& other = secondActive ? first : second;
    const auto& current = secondActive ? second : first;
    for (const auto& process : { other, current, other }) {
        activated.clear();
        session_->activateWindow(process.window);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !activated.empty() && activated.back() == process.pid; }, waitMs))
            << "activating pid " << process.pid;
        const auto frontmost = workspace_->frontmostApplication();
        ASSERT_NE(frontmost, nullptr);
        EXPECT_EQ(frontmost->processIdentifier(), process.pid);
    }
    session_->screenshot(screenshotName());
}

} // namespace
} // namespace corvane::e2e
