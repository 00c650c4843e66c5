#include "core/process_services.h"
#include "linux/app_unit_child.h"
#include "linux/workspace/linux_application.h"
#include "linux/x11/ping_tracker.h"
#include "linux/x11/window_process.h"

#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <tuple>
#include <vector>

namespace corvane {
namespace {

using Clock = std::chrono::steady_clock;

// One live child per test, described as the workspace would describe it.
class LinuxApplicationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        child_ = spawnSleeper();
        ASSERT_GT(child_, 0);
        description_.pid = child_;
        description_.startTime = processStartTime(child_).value();
        description_.processes = { child_ };
    }
    void TearDown() override
    {
        if (child_ > 0) {
            ::kill(child_, SIGKILL);
            ::waitpid(child_, nullptr, 0);
        }
    }

    // Channels that record what was asked, in order, and answer as the test says.
    std::shared_ptr<QuitChannels> recordingChannels()
    {
        auto channels = std::make_shared<QuitChannels>();
        channels->gtkQuitAction = [this](const AppDescription&, Clock::time_point deadline) {
            calls_.push_back("gtk");
            deadlines_.push_back(deadline);
            return gtk_;
        };
        channels->kdeQuitAction = [this](const AppDescription&, Clock::time_point deadline) {
            calls_.push_back("kde");
            deadlines_.push_back(deadline);
            return kde_;
        };
        channels->closeWindows = [this](const AppDescription&) {
            calls_.push_back("close");
            return true;
        };
        channels->signalProcess = [this](const ProcessHandle& process, int signal) {
            calls_.push_back("signal " + std::to_string(signal));
            signals_.emplace_back(process.pid, process.startTime.value_or(0), signal, process.pidfd >= 0);
            return 0;
        };
        return channels;
    }

    pid_t child_ = 0;
    AppDescription description_;
    BusQuitResult gtk_ = BusQuitResult::unavailable;
    BusQuitResult kde_ = BusQuitResult::unavailable;
    std::vector<std::string> calls_;
    std::vector<Clock::time_point> deadlines_;
    std::vector<std::tuple<pid_t, std::uint64_t, int, bool>> signals_;
};

TEST_F(LinuxApplicationTest, TheLadderStopsAskingOverTheBusOnceTheAppLeavesAQuestionOpen)
{
    using R = BusQuitResult;
    const struct {
        const char* what;
        R gtk;
        R kde;
        bool windows;
        std::vector<std::string> calls;
    } cases[] = {
        { "GTK action", R::delivered, R::unavailable, true, { "gtk" } },
        { "KDE action", R::unavailable, R::delivered, true, { "gtk", "kde" } },
        { "hung over GTK: straight to its windows", R::unresponsive, R::delivered, true, { "gtk", "close" } },
        { "hung over KDE", R::unavailable, R::unresponsive, true, { "gtk", "kde", "close" } },
        { "no action, no window", R::unavailable, R::unavailable, false, { "gtk", "kde", "signal 15" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gtk_ = c.gtk;
        kde_ = c.kde;
        calls_.clear();
        deadlines_.clear();
        AppDescription description = description_;
        if (c.windows) {
            description.windows = { WindowRecord {} };
        }
        auto channels = recordingChannels();
        LinuxApplication app(description, channels, false);
        const auto before = Clock::now();
        EXPECT_TRUE(app.terminate());
        EXPECT_EQ(calls_, c.calls);
        // One budget for every bus question of the request.
        for (const auto deadline : deadlines_) {
            EXPECT_EQ(deadline, deadlines_.front());
            EXPECT_LE(deadline, Clock::now() + channels->busBudget);
            EXPECT_GE(deadline, before + channels->busBudget);
        }
    }
}

// The app gives the quit engine its main process as identified (pid, start time, a pidfd);
// its own SIGTERM goes out the same way, and nothing once it has ended.
TEST_F(LinuxApplicationTest, TheAppSignalsOnlyAsTheProcessItWasIdentifiedAs)
{
    LinuxApplication app(description_, recordingChannels(), false);
    const ProcessHandle handle = app.mainProcessHandle();
    EXPECT_EQ(handle.pid, child_);
    EXPECT_EQ(handle.startTime, description_.startTime);
    EXPECT_GE(handle.pidfd, 0);
    EXPECT_TRUE(app.terminate());
    using Signal = std::tuple<pid_t, std::uint64_t, int, bool>;
    EXPECT_EQ(signals_, (std::vector<Signal> { { child_, description_.startTime, SIGTERM, true } }));

    // Once the app has ended, nothing is signalled: its pid may be someone else's by now.
    signals_.clear();
    ::kill(child_, SIGKILL);
    ::waitpid(child_, nullptr, 0);
    child_ = 0;
    EXPECT_FALSE(app.terminate());
    EXPECT_TRUE(signals_.empty());
}

// A window is pinged again only once it answered, and hangs once its open ping is five
// seconds old; a window no longer given is forgotten.
TEST(PingTrackerTest, AWindowHangsOnceItsOpenPingIsFiveSecondsOld)
{
    using namespace std::chrono_literals;
    PingTracker tracker;
    const PingTracker::Clock::time_point start {};
    auto sorted = [](std::vector<std::uint32_t> windows) {
        std::sort(windows.begin(), windows.end());
        return windows;
    };
    EXPECT_EQ(sorted(tracker.due({ 1, 2 }, start)), (std::vector<std::uint32_t> { 1, 2 }));
    EXPECT_TRUE(tracker.due({ 1, 2 }, start + 1s).empty()) << "pinged again before it answered";
    tracker.answered(1);
    EXPECT_EQ(tracker.due({ 1, 2 }, start + 1s), (std::vector<std::uint32_t> { 1 }));
    EXPECT_FALSE(tracker.isHung(2, start + 4900ms));
    EXPECT_TRUE(tracker.isHung(2, start + 5s));
    EXPECT_FALSE(tracker.isHung(1, start + 5500ms)); // its open ping is 4.5 s old
    tracker.answered(2);
    EXPECT_FALSE(tracker.isHung(2, start + 10s));
    tracker.due({ 1 }, start + 11s);
    EXPECT_FALSE(tracker.isHung(2, start + 20s));
    EXPECT_TRUE(tracker.isHung(1, start + 20s));
    tracker.reset();
    EXPECT_FALSE(tracker.isHung(1, start + 20s));
}

// What tells instances apart: the title of the window in the taskbar, before a skip-taskbar
// splash or an untitled one; none without a titled window.
TEST_F(LinuxApplicationTest, TheWindowTitleIsTheTaskbarWindowsFirst)
{
    WindowRecord splash;
    splash.title = "Loading…";
    splash.skipTaskbar = true;
    WindowRecord untitled;
    WindowRecord main;
    main.title = "~/src — Terminal";
    AppDescription description = description_;
    description.windows = { splash, untitled, main };
    EXPECT_EQ(LinuxApplication(description, recordingChannels(), false).windowTitle(), "~/src — Terminal");
    description.windows = { splash, untitled };
    EXPECT_EQ(LinuxApplication(description, recordingChannels(), false).windowTitle(), "Loading…");
    description.windows = { untitled };
    EXPECT_EQ(LinuxApplication(description, recordingChannels(), false).windowTitle(), std::nullopt);
}

TEST(WindowProcessTest, NetWmPidOnlyFromAClientOnThisHost)
{
    const struct {
        const char* what;
        pid_t resourcePid;
        std::optional<std::uint32_t> netWmPid;
        const char* machine;
        pid_t expected;
    } cases[] = {
        { "X-Resource knows the client", 300, 400, "elsewhere", 300 },
        { "local client, no X-Resource pid", 0, 400, "box", 400 },
        { "fully qualified local name", 0, 400, "BOX.example.org", 400 },
        { "remote client over TCP", 0, 400, "server", 0 },
        { "same first label, other domain", 0, 400, "box.other", 400 },
        { "no WM_CLIENT_MACHINE", 0, 400, "", 0 },
        { "no _NET_WM_PID", 0, std::nullopt, "box", 0 },
        { "a pid no kernel gives", 0, 0xFFFFFFFFU, "box", 0 },
        { "pid 0", 0, 0, "box", 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(windowProcess(c.resourcePid, c.netWmPid, c.machine, "box"), c.expected);
    }
    EXPECT_TRUE(isLocalMachine("box", "box.example.org"));
    EXPECT_FALSE(isLocalMachine("box.a.org", "box.b.org"));
    EXPECT_FALSE(isLocalMachine("boxer", "box"));
}

} // namespace
} // namespace corvane
