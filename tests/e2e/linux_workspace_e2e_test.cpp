#include "e2e/rig/desktop_session.h"
#include "linux/workspace/default_app_quitter.h"
#include "linux/workspace/linux_workspace.h"
#include "quit/signal_guard.h"

#include <QGuiApplication>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <poll.h>
#include <stdexcept>
#include <sys/syscall.h>
#include <unistd.h>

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

// A tray-only program that no desktop entry describes (yad --notification) is listed under its
// docked icon's class rather than not at all: the tray fixture under another name.
TEST_F(LinuxWorkspaceEndToEnd, ATrayOnlyAppWithoutADesktopEntryIsListedUnderItsIconsClass)
{
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "corvane-notifier-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path copy = fs::path(pattern) / "notifier";
    fs::copy_file(DesktopSession::fixturePath("fixture_tray_app"), copy);
    auto process = session_->start({ copy.string() });
    started_.push_back(process.pid);
    ASSERT_TRUE(waitUntilListed({ process.pid }));
    const auto app = listed(process.pid);
    EXPECT_STREQ(policyName(app->activationPolicy()), policyName(ActivationPolicy::accessory));
    EXPECT_EQ(app->bundleIdentifier(), "CorvaneFixtureTray");
    EXPECT_EQ(workspace_->applicationsWithBundleIdentifier("CorvaneFixtureTray"),
        std::vector<PlatformApplicationPtr> { app });
    session_->stop(process.pid);
    fs::remove_all(pattern);
}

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
        // An ended app takes no more requests (for a newcomer under its pid, see
        // AStaleAppNeverSignalsTheProcessThatTookItsPid).
        EXPECT_FALSE(app->terminate());
        EXPECT_NE(signalProcess(app->mainProcessHandle(), SIGKILL), 0);
    }
}

TEST_F(LinuxWorkspaceEndToEnd, TerminateLeavesTheAppThatIgnoresItAndItsHandleEndsIt)
{
    const auto stubborn = start("fixture_stubborn_app");
    ASSERT_TRUE(waitUntilListed({ stubborn.pid }));
    const auto app = listed(stubborn.pid);

    EXPECT_TRUE(app->terminate()) << "the close request is delivered even though the app ignores it";
    EXPECT_FALSE(session_->waitForExit(stubborn.pid, 1s).has_value());
    EXPECT_FALSE(app->isTerminated());
    session_->screenshot(screenshotName());

    EXPECT_EQ(signalProcess(app->mainProcessHandle(), SIGKILL), 0);
    EXPECT_EQ(session_->waitForExit(stubborn.pid, 10s), 128 + SIGKILL);
    EXPECT_TRUE(QTest::qWaitFor([&] { return app->isTerminated(); }, waitMs));
}

// A stopped app leaves its window's pings unanswered: five seconds on it is not responding,
// and the watcher hears of it; running again, it answers and is responsive. Nothing is pinged
// while pinging is off.
TEST_F(LinuxWorkspaceEndToEnd, AStoppedAppIsNotRespondingWhilePinged)
{
    const auto window = start("fixture_window_app");
    ASSERT_TRUE(waitUntilListed({ window.pid }));
    const auto app = listed(window.pid);
    std::vector<pid_t> told;
    const auto subscription = workspace_->onApplicationResponsivenessChanged(
        [&](const PlatformApplicationPtr& changed) { told.push_back(changed->processIdentifier()); });

    ::kill(window.pid, SIGSTOP);
    QTest::qWait(6500);
    EXPECT_FALSE(app->isNotResponding()) << "pinged while pinging was off";

    workspace_->setPingingEnabled(true);
    QTest::qWait(3000);
    EXPECT_FALSE(app->isNotResponding()) << "judged before five seconds";
    EXPECT_TRUE(QTest::qWaitFor([&] { return app->isNotResponding(); }, 5000));
    EXPECT_EQ(told, (std::vector<pid_t> { window.pid }));
    session_->screenshot(screenshotName());

    ::kill(window.pid, SIGCONT);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !app->isNotResponding(); }, 3000));
    EXPECT_EQ(told.size(), 2u);
    workspace_->setPingingEnabled(false);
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

// Nobody observing (the popup closed, auto-quit off): windows coming and going cost no read,
// yet whoever asks (a shortcut's quit) finds the app opened meanwhile, in front once its window
// is active. A first observer finds the list caught up and is told only what comes after.
TEST_F(LinuxWorkspaceEndToEnd, WindowsNobodyObservesAreReadOnlyWhenAskedFor)
{
    LinuxWorkspaceOptions options;
    options.maxListAge = std::chrono::hours(1); // only the events can make it out of date
    LinuxWorkspace workspace(options);
    workspace.setBackstopRescanEnabled(false);
    const auto listedPids = [&] {
        std::vector<pid_t> pids;
        for (const auto& app : workspace.runningApplications()) {
            pids.push_back(app->processIdentifier());
        }
        return pids;
    };
    const auto contains = [](const std::vector<pid_t>& pids, pid_t pid) {
        return std::find(pids.begin(), pids.end(), pid) != pids.end();
    };
    static_cast<void>(listedPids());
    const std::uint64_t before = workspace.listReads();

    const auto first = start("fixture_window_app");
    session_->activateWindow(first.window);
    QTest::qWait(500);
    EXPECT_EQ(workspace.listReads(), before) << "a window nobody observes was read";
    const auto app = workspace.applicationWithProcessIdentifier(first.pid);
    ASSERT_NE(app, nullptr) << "the window opened while unobserved is not listed";
    EXPECT_EQ(workspace.listReads(), before + 1);
    const auto frontmost = workspace.frontmostApplication();
    ASSERT_NE(frontmost, nullptr);
    EXPECT_EQ(frontmost->processIdentifier(), first.pid);
    EXPECT_EQ(workspace.listReads(), before + 1) << "the frontmost app rebuilt a list nothing changed";

    const auto second = start("fixture_stubborn_app");
    QTest::qWait(500);
    std::vector<pid_t> launched;
    const auto subscription = workspace.onApplicationLaunched(
        [&](const PlatformApplicationPtr& launchedApp) { launched.push_back(launchedApp->processIdentifier()); });
    EXPECT_EQ(workspace.listReads(), before + 2) << "subscribing did not catch up";
    QTest::qWait(500);
    EXPECT_FALSE(contains(launched, second.pid)) << "a launch before the subscription was told";
    EXPECT_TRUE(contains(listedPids(), second.pid));
    EXPECT_EQ(workspace.applicationWithProcessIdentifier(first.pid), app) << "once listed, the same object";

    const auto third = start("fixture_window_app");
    EXPECT_TRUE(QTest::qWaitFor([&] { return contains(launched, third.pid); }, waitMs));
    EXPECT_FALSE(contains(launched, second.pid));
}

// The activity tracker seeds itself from the frontmost app as it starts, before any listing.
TEST_F(LinuxWorkspaceEndToEnd, TheFrontmostAppIsKnownBeforeAnythingListsTheApps)
{
    const auto window = start("fixture_window_app");
    ASSERT_TRUE(waitUntilListed({ window.pid }));
    if (session_->activeWindow() != window.window) {
        session_->activateWindow(window.window);
    }
    LinuxWorkspace fresh;
    const auto frontmost = fresh.frontmostApplication();
    ASSERT_NE(frontmost, nullptr);
    EXPECT_EQ(frontmost->processIdentifier(), window.pid);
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

// With activations the only thing observed (auto-quit's history, the popup closed), a known
// window's activation is told at once and at no read; one of a window that just appeared waits
// for the settle delay, holds back those after it so that all are told in order, and is read
// together with whatever else came meanwhile. A window gone by then is not told.
TEST_F(LinuxWorkspaceEndToEnd, ActivationsAloneAreToldInOrderOnceTheirWindowsAreRead)
{
    LinuxWorkspaceOptions options;
    options.maxListAge = std::chrono::hours(1);
    // Long beside the fixtures' start-up, so that a loaded machine does not settle it early.
    options.activationSettleDelay = std::chrono::milliseconds(5000);
    LinuxWorkspace workspace(options);
    workspace.setBackstopRescanEnabled(false);
    const auto first = start("fixture_window_app");
    const auto second = start("fixture_stubborn_app");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            workspace.refresh();
            return workspace.applicationWithProcessIdentifier(first.pid)
                && workspace.applicationWithProcessIdentifier(second.pid);
        },
        waitMs));
    std::vector<pid_t> activated;
    const auto subscription = workspace.onApplicationActivated(
        [&](const PlatformApplicationPtr& app) { activated.push_back(app->processIdentifier()); });
    const auto& known = session_->activeWindow() == first.window ? second : first;
    const auto& other = &known == &first ? second : first;

    std::uint64_t reads = workspace.listReads();
    session_->activateWindow(known.window);
    EXPECT_TRUE(QTest::qWaitFor([&] { return activated == std::vector<pid_t> { known.pid }; }, 1500))
        << "a known window's activation waited";
    EXPECT_EQ(workspace.listReads(), reads);

    activated.clear();
    reads = workspace.listReads();
    // The event loop turns between the steps, as it would between the user's.
    const auto fresh = start("fixture_window_app");
    session_->activateWindow(fresh.window);
    QTest::qWait(100);
    const auto gone = start("fixture_window_app");
    session_->activateWindow(gone.window);
    QTest::qWait(100);
    session_->stop(gone.pid);
    QTest::qWait(100);
    session_->activateWindow(other.window);
    QTest::qWait(300);
    EXPECT_TRUE(activated.empty()) << "told before the new windows were read";
    EXPECT_EQ(workspace.listReads(), reads);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !activated.empty() && activated.back() == other.pid; }, waitMs));
    // Between them, whatever the window manager put in front as the gone window closed.
    ASSERT_FALSE(activated.empty());
    EXPECT_EQ(activated.front(), fresh.pid);
    EXPECT_EQ(std::count(activated.begin(), activated.end(), gone.pid), 0);
    EXPECT_EQ(workspace.listReads(), reads + 1);
    const auto frontmost = workspace.frontmostApplication();
    ASSERT_NE(frontmost, nullptr);
    EXPECT_EQ(frontmost->processIdentifier(), other.pid);
}

constexpr const char* pidNamespaceMarker = "CORVANE_E2E_PID_NAMESPACE_MARKER";

// A desktop of its own inside the pid namespace the next test sets up; nothing elsewhere.
class LinuxWorkspaceInPidNamespace : public LinuxWorkspaceEndToEnd {
protected:
    static void SetUpTestSuite()
    {
        if (std::getenv(pidNamespaceMarker) == nullptr) {
            return;
        }
        try {
            LinuxWorkspaceEndToEnd::SetUpTestSuite();
        } catch (const std::runtime_error& error) {
            std::ofstream(std::getenv(pidNamespaceMarker)) << "no desktop here: " << error.what();
        }
    }

    void SetUp() override
    {
        if (std::getenv(pidNamespaceMarker) == nullptr) {
            GTEST_SKIP() << "runs only inside the namespace set up by LinuxWorkspacePidReuse";
        }
        if (session_ == nullptr || application_ == nullptr) {
            GTEST_SKIP() << "no desktop in the namespace";
        }
        LinuxWorkspaceEndToEnd::SetUp();
    }

    // A fixture started on the pid that `freed` had; the test's own threads may take it
    // first, so this retries a few times. Check the returned pid.
    StartedProcess startOnFreedPid(pid_t freed)
    {
        StartedProcess newcomer;
        for (int attempt = 0; attempt < 8 && newcomer.pid != freed; ++attempt) {
            if (newcomer.pid > 0) {
                session_->stop(newcomer.pid);
            }
            std::ofstream("/proc/sys/kernel/ns_last_pid") << (freed - 1);
            newcomer = start("fixture_window_app");
        }
        return newcomer;
    }

    // A SIGKILL would have ended it by now: the kill is done before the exit is reported.
    static void expectAliveThenEnd(int pidfd)
    {
        pollfd exited { pidfd, POLLIN, 0 };
        EXPECT_EQ(::poll(&exited, 1, 500), 0) << "the newcomer was signalled";
        ::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
        ::close(pidfd);
    }
};

TEST_F(LinuxWorkspaceInPidNamespace, Inner)
{
    std::ofstream(std::getenv(pidNamespaceMarker)) << "ran";
    const auto first = start("fixture_stubborn_app");
    ASSERT_TRUE(waitUntilListed({ first.pid }));
    const auto stale = listed(first.pid);
    session_->stop(first.pid);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stale->isTerminated(); }, waitMs));

    const auto newcomer = startOnFreedPid(first.pid);
    ASSERT_EQ(newcomer.pid, first.pid) << "no newcomer got the freed pid";
    // Watched through a pidfd of its own: the rig keeps the ended first child's record under
    // the same pid.
    const int newcomerFd = static_cast<int>(::syscall(SYS_pidfd_open, newcomer.pid, 0));
    ASSERT_GE(newcomerFd, 0);
    // Listed, so the newcomer's identity is the latest recorded for the pid.
    ASSERT_TRUE(waitUntilListed({ newcomer.pid }));
    EXPECT_NE(listed(newcomer.pid), stale);

    EXPECT_NE(signalProcess(stale->mainProcessHandle(), SIGKILL), 0);
    EXPECT_FALSE(stale->terminate());
    expectAliveThenEnd(newcomerFd);
}

TEST_F(LinuxWorkspaceInPidNamespace, ForceQuitByPid)
{
    std::ofstream(std::getenv(pidNamespaceMarker)) << "ran";
    // Every call finds the list too old: a lookup that rebuilt would see the newcomer.
    LinuxWorkspaceOptions options;
    options.maxListAge = std::chrono::milliseconds(0);
    const auto quitting = std::make_shared<LinuxWorkspace>(options);
    const auto first = start("fixture_stubborn_app");
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return quitting->applicationWithProcessIdentifier(first.pid) != nullptr; }, waitMs));
    const auto confirmed = quitting->applicationWithProcessIdentifier(first.pid);
    session_->stop(first.pid);
    ASSERT_TRUE(QTest::qWaitFor([&] { return confirmed->isTerminated(); }, waitMs));

    const auto newcomer = startOnFreedPid(first.pid);
    ASSERT_EQ(newcomer.pid, first.pid) << "no newcomer got the freed pid";
    const int newcomerFd = static_cast<int>(::syscall(SYS_pidfd_open, newcomer.pid, 0));
    ASSERT_GE(newcomerFd, 0);
    // Another listing knows the newcomer by now.
    ASSERT_TRUE(waitUntilListed({ newcomer.pid }));

    EXPECT_EQ(quitting->applicationWithProcessIdentifier(first.pid), nullptr);
    EXPECT_FALSE(makeDefaultAppQuitter(quitting).quitApplication(first.pid, true));
    expectAliveThenEnd(newcomerFd);
}

TEST(LinuxWorkspacePidReuse, AStaleAppNeverSignalsTheProcessThatTookItsPid)
{
    const char* unshare = nullptr;
    for (const char* candidate : { "/usr/bin/unshare", "/bin/unshare" }) {
        if (::access(candidate, X_OK) == 0) {
            unshare = candidate;
        }
    }
    if (unshare == nullptr) {
        GTEST_SKIP() << "unshare(1) is not installed";
    }
    const auto marker = std::filesystem::temp_directory_path() / ("corvane-e2e-pidns-" + std::to_string(::getpid()));
    std::filesystem::remove(marker);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string command
        = std::string(unshare) + " -Urpf --mount-proc " + self + " --gtest_filter=LinuxWorkspaceInPidNamespace.* 2>&1";
    ::setenv(pidNamespaceMarker, marker.c_str(), 1);
    FILE* pipe = ::popen(command.c_str(), "r");
    ::unsetenv(pidNamespaceMarker);
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        output += buffer;
    }
    const int status = ::pclose(pipe);
    std::ifstream markerFile(marker);
    const std::string ran((std::istreambuf_iterator<char>(markerFile)), std::istreambuf_iterator<char>());
    std::filesystem::remove(marker);
    if (ran.empty()) {
        GTEST_SKIP() << "this kernel refuses a user and pid namespace here: " << output;
    }
    if (ran != "ran") {
        GTEST_SKIP() << ran;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
}

} // namespace
} // namespace corvane::e2e
