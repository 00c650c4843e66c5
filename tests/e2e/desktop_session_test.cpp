#include "e2e/rig/desktop_session.h"

#include <algorithm>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace corvane::e2e {
namespace {

// A pidfd of the test's own: it tells whether that very process has ended, even after the
// harness reaped it and the pid could have been reused.
class ProcessWatch {
public:
    explicit ProcessWatch(pid_t pid)
        : fd_(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)))
    {
    }
    ~ProcessWatch()
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    ProcessWatch(const ProcessWatch&) = delete;
    ProcessWatch& operator=(const ProcessWatch&) = delete;
    [[nodiscard]] bool valid() const { return fd_ >= 0; }
    [[nodiscard]] bool ended() const
    {
        pollfd entry { fd_, POLLIN, 0 };
        return ::poll(&entry, 1, 0) == 1;
    }

private:
    int fd_;
};

bool contains(const std::vector<WindowId>& windows, WindowId window)
{
    return std::find(windows.begin(), windows.end(), window) != windows.end();
}

TEST(DesktopSession, ComesUpShowsAFixtureWindowTakesAScreenshotAndStopsEverything)
{
    std::vector<std::unique_ptr<ProcessWatch>> watches;
    std::filesystem::path root;
    {
        DesktopSession session;
        root = session.root();
        EXPECT_FALSE(session.display().empty());
        EXPECT_FALSE(session.busAddress().empty());
        EXPECT_NE(session.trayOwnerWindow(), 0U);
        const auto runtimeMode = std::filesystem::status(session.runtimeDir()).permissions();
        EXPECT_EQ(runtimeMode, std::filesystem::perms::owner_all);

        const auto app = session.startFixture("fixture_window_app");
        ASSERT_NE(app.window, 0U);
        EXPECT_TRUE(contains(session.searchWindowsByPid(app.pid), app.window));
        EXPECT_TRUE(contains(session.searchWindowsByName("^Corvane Fixture Window$"), app.window));
        session.activateWindow(app.window);
        EXPECT_EQ(session.activeWindow(), app.window);

        const auto shot = session.screenshot("session");
        std::ifstream png(shot, std::ios::binary);
        std::string magic(8, '\0');
        png.read(magic.data(), 8);
        EXPECT_EQ(magic, "\x89PNG\r\n\x1a\n");

        for (const pid_t pid : { session.busPid(), session.displayServerPid(), session.windowManagerPid(), app.pid }) {
            watches.push_back(std::make_unique<ProcessWatch>(pid));
            ASSERT_TRUE(watches.back()->valid());
            EXPECT_FALSE(watches.back()->ended());
        }
    }
    for (const auto& watch : watches) {
        EXPECT_TRUE(watch->ended());
    }
    EXPECT_FALSE(std::filesystem::exists(root));
}

// The workspace tests lean on what each fixture shows the desktop; check it with the
// desktop's own tools so that a failure there points at the rig, not at the workspace.
TEST(DesktopSession, FixturesShowThemselvesAsTheirKindSays)
{
    DesktopSession session;

    const auto skip = session.startFixture("fixture_skip_taskbar_app");
    const auto state = session.run({ "xprop", "-id", std::to_string(skip.window), "_NET_WM_STATE" });
    EXPECT_NE(state.standardOutput.find("_NET_WM_STATE_SKIP_TASKBAR"), std::string::npos) << state.standardOutput;

    // Docked: the icon's parent is no longer the root window.
    const auto tray = session.startFixture("fixture_tray_app");
    const auto tree = session.run({ "xwininfo", "-children", "-id", std::to_string(tray.window) }).standardOutput;
    const auto parentLine = tree.substr(tree.find("Parent window id:"));
    EXPECT_EQ(parentLine.substr(0, parentLine.find('\n')).find("(the root window)"), std::string::npos) << tree;
    EXPECT_EQ(session.searchWindowsByPid(tray.pid), std::vector<WindowId> { tray.window });

    const auto plain = session.startFixture("fixture_plain_process");
    EXPECT_TRUE(plain.readyDetail.empty());
    EXPECT_TRUE(session.searchWindowsByPid(plain.pid).empty());

    // A close request ends the window app; neither it nor SIGTERM ends the stubborn one.
    const auto app = session.startFixture("fixture_window_app");
    const auto stubborn = session.startFixture("fixture_stubborn_app");
    session.closeWindow(stubborn.window);
    EXPECT_EQ(::kill(stubborn.pid, SIGTERM), 0);
    session.closeWindow(app.window);
    EXPECT_EQ(session.waitForExit(app.pid, 10s), 0);
    EXPECT_FALSE(session.waitForExit(stubborn.pid, 500ms).has_value());
    session.stop(stubborn.pid, 100ms);
    EXPECT_FALSE(session.isRunning(stubborn.pid));
    EXPECT_EQ(session.waitForExit(stubborn.pid, 0ms), 128 + SIGKILL);

    session.screenshot("fixtures");
}

TEST(DesktopSession, RunCollectsOutputAndExitStatusAndEndsCommandsThatOverrunTheirTime)
{
    DesktopSessionOptions options;
    options.startBus = false;
    options.startWindowManager = false;
    DesktopSession session(options);
    const auto result = session.run({ "sh", "-c", "echo \"$DISPLAY $HOME\"; echo oops >&2; exit 3" });
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.standardOutput, session.display() + " " + session.home().string() + "\n");
    EXPECT_EQ(result.standardError, "oops\n");

    EXPECT_EQ(session.run({ "sleep", "30" }, 100ms).exitCode, -1);
}

} // namespace
} // namespace corvane::e2e
