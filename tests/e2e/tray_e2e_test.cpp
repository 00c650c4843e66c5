#include "e2e/rig/desktop_session.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace corvane::e2e {
namespace {

using namespace std::chrono_literals;

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    [[nodiscard]] int right() const { return x + width; }
    [[nodiscard]] int bottom() const { return y + height; }
    [[nodiscard]] int centreX() const { return x + width / 2; }
    [[nodiscard]] int centreY() const { return y + height / 2; }
};

struct ShownWindow {
    WindowId id = 0;
    std::string name;
    Rect geometry;
    bool isDialog = false;
};

constexpr int screenWidth = 1280;
constexpr int screenHeight = 800;

// The tray program as a user meets it: on a private desktop with icewm's tray at the bottom,
// driven by clicks and keys through xdotool, with a screenshot of every step.
class TrayEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        DesktopSessionOptions options;
        options.outputDir = DesktopSession::outputRoot() / "TrayEndToEnd"
            / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        session_ = std::make_unique<DesktopSession>(options);
        session_->writeDesktopEntry("org.corvane.FixtureWindow",
            DesktopSession::desktopEntry(
                "Fixture Window", DesktopSession::fixturePath("fixture_window_app"), "CorvaneFixtureWindow"));
        session_->writeDesktopEntry("org.corvane.FixtureStubborn",
            DesktopSession::desktopEntry(
                "Fixture Stubborn", DesktopSession::fixturePath("fixture_stubborn_app"), "CorvaneFixtureStubborn"));
    }
    void TearDown() override { session_.reset(); }

    StartedProcess startCorvane() { return session_->start({ CORVANE_BINARY }, false); }

    CommandResult corvane(const std::vector<std::string>& arguments)
    {
        std::vector<std::string> argv { CORVANE_BINARY };
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return session_->run(argv, 20s);
    }

    // The program answers a second start once it owns its name on the bus; a second start
    // any earlier may take the name itself and become the tray program.
    bool waitForInstance()
    {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < deadline) {
            const auto owned = session_->run({ "dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:io.github.corvane.Corvane" });
            if (owned.standardOutput.find("boolean true") != std::string::npos) {
                return true;
            }
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    CommandResult xdotool(const std::vector<std::string>& arguments)
    {
        std::vector<std::string> argv { "xdotool" };
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return session_->run(argv);
    }

    // Corvane's mapped windows: the tray icon, the popup ("Corvane"), the menu, dialogs.
    std::vector<ShownWindow> shownWindows()
    {
        std::vector<ShownWindow> out;
        std::istringstream ids(xdotool({ "search", "--onlyvisible", "--classname", "^corvane$" }).standardOutput);
        for (WindowId id = 0; ids >> id;) {
            ShownWindow window { id, {}, {} };
            std::istringstream shell(xdotool({ "getwindowgeometry", "--shell", std::to_string(id) }).standardOutput);
            for (std::string line; std::getline(shell, line);) {
                const auto equals = line.find('=');
                if (equals == std::string::npos) {
                    continue;
                }
                const std::string key = line.substr(0, equals);
                const int value = std::atoi(line.c_str() + equals + 1);
                if (key == "X") {
                    window.geometry.x = value;
                } else if (key == "Y") {
                    window.geometry.y = value;
                } else if (key == "WIDTH") {
                    window.geometry.width = value;
                } else if (key == "HEIGHT") {
                    window.geometry.height = value;
                }
            }
            window.name = xdotool({ "getwindowname", std::to_string(id) }).standardOutput;
            while (!window.name.empty() && window.name.back() == '\n') {
                window.name.pop_back();
            }
            window.isDialog = session_->run({ "xprop", "-id", std::to_string(id), "_NET_WM_WINDOW_TYPE" })
                                  .standardOutput.find("_NET_WM_WINDOW_TYPE_DIALOG")
                != std::string::npos;
            out.push_back(window);
        }
        return out;
    }

    // Waits for a window to be shown (or gone: with expectShown false); the last seen one.
    std::optional<ShownWindow> waitFor(
        const std::function<bool(const ShownWindow&)>& match, bool expectShown = true, std::chrono::seconds limit = 10s)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (true) {
            const auto windows = shownWindows();
            const auto found = std::find_if(windows.begin(), windows.end(), match);
            if ((found != windows.end()) == expectShown) {
                return found != windows.end() ? std::optional(*found) : std::nullopt;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << (expectShown ? "no such window was shown" : "the window stayed");
                return found != windows.end() ? std::optional(*found) : std::nullopt;
            }
            std::this_thread::sleep_for(100ms);
        }
    }

    // Every window of Corvane is called "Corvane"; the popup is the one that is neither the
    // icon nor a dialog, the menu says what it is.
    std::function<bool(const ShownWindow&)> isPopup() const
    {
        return [this](const ShownWindow& window) {
            return window.name == "Corvane" && window.id != icon_.id && !window.isDialog;
        };
    }
    std::function<bool(const ShownWindow&)> isMenu() const
    {
        return [](const ShownWindow& window) { return window.name.rfind("Corvane Menu", 0) == 0; };
    }
    std::function<bool(const ShownWindow&)> isDialog() const
    {
        return [](const ShownWindow& window) { return window.isDialog; };
    }

    // The quit button of the first row under the search field (the popup's own layout).
    void clickFirstRowQuit(bool force)
    {
        // The list follows the search text with an animation, the popup's top edge with it:
        // wait until it stands still.
        auto popup = waitFor(isPopup());
        ASSERT_TRUE(popup);
        for (int i = 0; i < 20; ++i) {
            std::this_thread::sleep_for(250ms);
            const auto now = waitFor(isPopup());
            ASSERT_TRUE(now);
            const bool still = now->geometry.y == popup->geometry.y && now->geometry.height == popup->geometry.height;
            popup = now;
            if (still) {
                break;
            }
        }
        const int x = popup->geometry.right() - 27;
        const int y = popup->geometry.y + 114;
        if (force) {
            xdotool(
                { "mousemove", std::to_string(x), std::to_string(y), "keydown", "alt", "click", "1", "keyup", "alt" });
        } else {
            click(x, y);
        }
    }

    void click(int x, int y, int button = 1)
    {
        xdotool({ "mousemove", std::to_string(x), std::to_string(y), "click", std::to_string(button) });
    }
    void clickIcon(int button = 1) { click(icon_.geometry.centreX(), icon_.geometry.centreY(), button); }

    // The icon shows up in icewm's tray, in the panel at the bottom of the screen.
    void waitForIcon()
    {
        const auto icon = waitFor([](const ShownWindow&) { return true; }, true, 20s);
        ASSERT_TRUE(icon);
        icon_ = *icon;
        EXPECT_GT(icon_.geometry.y, screenHeight - 60) << "not in the bottom panel";
        EXPECT_LE(icon_.geometry.bottom(), screenHeight);
        EXPECT_GE(icon_.geometry.width, 16);
    }

    // Mapped next to the icon: above the bottom panel, over the icon or pushed in from the
    // screen's edge, and wholly on screen.
    void expectNextToIcon(const ShownWindow& popup)
    {
        const Rect& p = popup.geometry;
        EXPECT_GE(p.x, 0);
        EXPECT_GE(p.y, 0);
        EXPECT_LE(p.right(), screenWidth);
        EXPECT_LE(p.bottom(), icon_.geometry.y) << "over the panel";
        EXPECT_LT(icon_.geometry.y - p.bottom(), 40) << "far above the panel";
        const bool overIcon = p.x <= icon_.geometry.centreX() && icon_.geometry.centreX() <= p.right();
        EXPECT_TRUE(overIcon || p.right() == screenWidth) << "popup at x " << p.x << ".." << p.right();
        EXPECT_GE(p.width, 300);
    }

    std::unique_ptr<DesktopSession> session_;
    ShownWindow icon_;
};

TEST_F(TrayEndToEnd, ClicksMenuSecondInstanceToggleAndQuit)
{
    const auto window = session_->startFixture("fixture_window_app");
    const auto stubborn = session_->startFixture("fixture_stubborn_app");
    const auto tray = startCorvane();
    waitForIcon();
    session_->screenshot("01-icon-in-tray");

    // A left click opens the popup at the icon, with the keyboard in its search field.
    clickIcon();
    auto popup = waitFor(isPopup());
    ASSERT_TRUE(popup);
    expectNextToIcon(*popup);
    session_->screenshot("02-popup-open");

    // Typing filters the list; the row's quit button asks the app to quit, and it does.
    xdotool({ "type", "Fixture W" });
    clickFirstRowQuit(false);
    EXPECT_EQ(session_->waitForExit(window.pid, 10s), std::optional(0)) << "the window fixture did not quit";
    session_->screenshot("03-window-fixture-quit");

    // With Alt held the same button force-quits, after the confirmation's "Force Quit".
    xdotool({ "key", "ctrl+a" });
    xdotool({ "type", "Stubborn" });
    session_->screenshot("04-stubborn-filtered");
    clickFirstRowQuit(true);
    ASSERT_TRUE(waitFor(isDialog()));
    session_->screenshot("05-force-quit-confirmation");
    xdotool({ "key", "shift+Tab", "space" }); // from Cancel, the default, to "Force Quit"
    EXPECT_EQ(session_->waitForExit(stubborn.pid, 10s), std::optional(128 + 9)) << "the stubborn fixture stayed";
    waitFor(isDialog(), false);
    // The alert took the grab and closed the popup; answered, the popup is back where it was.
    const auto afterConfirmation = waitFor(isPopup());
    ASSERT_TRUE(afterConfirmation);
    expectNextToIcon(*afterConfirmation);
    session_->screenshot("05b-popup-back-after-confirmation");

    // A click outside closes the popup.
    click(300, 200);
    waitFor(isPopup(), false);
    session_->screenshot("06-closed-by-outside-click");

    // A second click on the icon closes what the first opened.
    clickIcon();
    ASSERT_TRUE(waitFor(isPopup()));
    clickIcon();
    waitFor(isPopup(), false);

    // A right click shows the menu and never the popup.
    clickIcon(3);
    const auto menu = waitFor(isMenu());
    ASSERT_TRUE(menu);
    EXPECT_LE(menu->geometry.bottom(), screenHeight);
    std::this_thread::sleep_for(300ms);
    const auto withMenu = shownWindows();
    EXPECT_FALSE(std::any_of(withMenu.begin(), withMenu.end(), isPopup()));
    session_->screenshot("07-menu");
    xdotool({ "key", "Escape" });
    waitFor(isMenu(), false);

    // `corvane` again opens the running one's popup and ends at once; --toggle closes it.
    const auto second = corvane({});
    EXPECT_EQ(second.exitCode, 0) << second.standardError;
    popup = waitFor(isPopup());
    ASSERT_TRUE(popup);
    expectNextToIcon(*popup);
    session_->screenshot("08-opened-by-second-corvane");
    const auto toggle = corvane({ "--toggle" });
    EXPECT_EQ(toggle.exitCode, 0) << toggle.standardError;
    waitFor(isPopup(), false);
    session_->screenshot("09-closed-by-toggle");

    // The popup's gear (bottom right, in the footer) opens the settings window and closes the
    // popup; closing the window from its frame only hides it, and the gear brings it back.
    // The desktop writes the program's name after the window's own title.
    const auto isSettings = [](const ShownWindow& shown) { return shown.name == "Settings — Corvane"; };
    clickIcon();
    popup = waitFor(isPopup());
    ASSERT_TRUE(popup);
    click(popup->geometry.right() - 25, popup->geometry.bottom() - 19);
    const auto settings = waitFor(isSettings);
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->geometry.width, 450);
    EXPECT_EQ(settings->geometry.height, 560);
    waitFor(isPopup(), false);
    session_->screenshot("10-settings-window");
    xdotool({ "windowactivate", "--sync", std::to_string(settings->id), "key", "alt+F4" });
    waitFor(isSettings, false);
    clickIcon();
    popup = waitFor(isPopup());
    ASSERT_TRUE(popup);
    click(popup->geometry.right() - 25, popup->geometry.bottom() - 19);
    const auto again = waitFor(isSettings);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->id, settings->id) << "a second settings window";
    xdotool({ "windowactivate", "--sync", std::to_string(again->id), "key", "ctrl+w" });
    waitFor(isSettings, false);

    // "Quit Corvane", the menu's last item, ends the program with status 0.
    clickIcon(3);
    ASSERT_TRUE(waitFor(isMenu()));
    xdotool({ "key", "Up", "Return" });
    EXPECT_EQ(session_->waitForExit(tray.pid, 10s), std::optional(0));
    const auto gone = corvane({ "--toggle" });
    EXPECT_EQ(gone.exitCode, 1);
    EXPECT_NE(gone.standardError.find("not running"), std::string::npos) << gone.standardError;
}

// A Quit All over apps of which some stay: the popup goes on answering keys while it runs, and
// afterwards the row of each app that stayed says so (the screenshot "03-still-running"; the
// rows' texts and accessible names are checked by the popup's widget tests, since a reader
// over AT-SPI is not shown popup windows).
TEST_F(TrayEndToEnd, QuitAllLeavesThePopupAnsweringAndTellsWhatStayed)
{
    std::vector<StartedProcess> windows;
    for (int i = 0; i < 4; ++i) {
        windows.push_back(session_->startFixture("fixture_window_app"));
    }
    const auto stubborn = session_->startFixture("fixture_stubborn_app");
    const auto stubbornToo = session_->startFixture("fixture_stubborn_app");
    const auto tray = startCorvane();
    waitForIcon();
    clickIcon();
    auto popup = waitFor(isPopup());
    ASSERT_TRUE(popup);
    std::this_thread::sleep_for(500ms); // the list settles
    session_->screenshot("01-before-quit-all");

    // Quit All, then at once a key: the popup takes it while the quits still run (each stays
    // asked for 1.5 s), where a quit on the event loop would have held it for 3 s.
    const auto clicked = std::chrono::steady_clock::now();
    xdotool({ "mousemove", std::to_string(popup->geometry.centreX()), std::to_string(popup->geometry.y + 28), "click",
        "1" });
    session_->screenshot("02-quitting");
    xdotool({ "key", "Escape" });
    waitFor(isPopup(), false);
    const auto answered = std::chrono::steady_clock::now() - clicked;
    EXPECT_LT(answered, 1400ms) << "the popup answered Escape only after "
                                << std::chrono::duration_cast<std::chrono::milliseconds>(answered).count() << " ms";
    for (const auto& window : windows) {
        EXPECT_EQ(session_->waitForExit(window.pid, 10s), std::optional(0)) << "a window fixture did not quit";
    }
    EXPECT_TRUE(session_->isRunning(stubborn.pid));

    // Opened again once the quits are over: the stubborn rows say they still run.
    std::this_thread::sleep_for(1500ms);
    clickIcon();
    const auto reopened = waitFor(isPopup());
    ASSERT_TRUE(reopened);
    std::this_thread::sleep_for(500ms);
    session_->screenshot("03-still-running");

    // The first row's "Force Quit", beside its "Still running", ends the app after the usual
    // confirmation: as every force quit, all of its instances.
    click(reopened->geometry.right() - 83, reopened->geometry.y + 114);
    ASSERT_TRUE(waitFor(isDialog()));
    session_->screenshot("04-force-quit-confirmation");
    xdotool({ "key", "shift+Tab", "space" }); // from Cancel, the default, to "Force Quit"
    EXPECT_EQ(session_->waitForExit(stubborn.pid, 10s), std::optional(128 + 9));
    EXPECT_EQ(session_->waitForExit(stubbornToo.pid, 10s), std::optional(128 + 9));
    std::this_thread::sleep_for(500ms);
    session_->screenshot("05-one-force-quit");
    session_->stop(tray.pid);
}

// An app that hangs (a stopped fixture, which leaves its pings unanswered) is named "Not
// responding" five seconds after the popup opens and leads the list; its Force Quit, one click
// and the confirmation away, ends it.
TEST_F(TrayEndToEnd, AHungAppIsNamedAndLeadsTheList)
{
    const auto other = session_->startFixture("fixture_stubborn_app"); // "Fixture Stubborn"
    const auto hung = session_->startFixture("fixture_window_app"); // "Fixture Window": second by name
    ASSERT_EQ(::kill(hung.pid, SIGSTOP), 0);
    const auto tray = startCorvane();
    waitForIcon();
    clickIcon();
    const auto popup = waitFor(isPopup());
    ASSERT_TRUE(popup);
    session_->screenshot("01-just-opened");
    std::this_thread::sleep_for(7s);
    session_->screenshot("02-not-responding-first");

    click(popup->geometry.right() - 83, popup->geometry.y + 114);
    ASSERT_TRUE(waitFor(isDialog()));
    session_->screenshot("03-force-quit-confirmation");
    xdotool({ "key", "shift+Tab", "space" }); // from Cancel, the default, to "Force Quit"
    EXPECT_EQ(session_->waitForExit(hung.pid, 10s), std::optional(128 + 9)) << "the hung fixture stayed";
    EXPECT_TRUE(session_->isRunning(other.pid)) << "the first row was not the hung app";
    session_->stop(tray.pid);
}

// Opened by the global shortcut, pressed as people press keys (down, a moment, up) or held past
// the key repeat, the popup holds the keyboard and the pointer as after a click on the icon:
// typing filters it, Escape closes it, and so does a click outside; `corvane --toggle` too.
TEST_F(TrayEndToEnd, EveryOpeningTakesTheKeyboardAndThePointer)
{
    std::filesystem::create_directories(session_->configHome() / "corvane");
    // Ctrl+Alt+K, which icewm leaves free.
    std::ofstream(session_->configHome() / "corvane" / "settings.json")
        << R"({"shortcut.activateMenu": "{\"carbonKeyCode\":40,\"carbonModifiers\":6144}"})";
    const auto window = session_->startFixture("fixture_window_app");
    startCorvane();
    waitForIcon();
    // The keys go to this window whenever the popup does not hold the keyboard.
    session_->activateWindow(window.window);

    const std::vector<std::pair<std::string, std::string>> presses { { "0.1", "shortcut-tap" },
        { "0.1", "shortcut-tap-again" }, { "0.8", "shortcut-held" } };
    for (const auto& [hold, name] : presses) {
        SCOPED_TRACE(name);
        xdotool({ "keydown", "ctrl+alt+k", "sleep", hold, "keyup", "k", "keyup", "ctrl+alt" });
        ASSERT_TRUE(waitFor(isPopup()));
        xdotool({ "type", "zz" });
        session_->screenshot(name);
        // The first Escape empties the search, the second closes.
        xdotool({ "key", "Escape", "Escape" });
        waitFor(isPopup(), false);
    }

    xdotool({ "keydown", "ctrl+alt+k", "sleep", "0.1", "keyup", "k", "keyup", "ctrl+alt" });
    ASSERT_TRUE(waitFor(isPopup()));
    click(300, 200);
    waitFor(isPopup(), false);
    session_->screenshot("closed-by-outside-click-after-shortcut");

    const auto toggle = corvane({ "--toggle" });
    EXPECT_EQ(toggle.exitCode, 0) << toggle.standardError;
    ASSERT_TRUE(waitFor(isPopup()));
    xdotool({ "key", "Escape" });
    waitFor(isPopup(), false);
    EXPECT_TRUE(session_->isRunning(window.pid));
}

// No tray at all (no window manager, so nobody owns the tray selection): after its wait
// Corvane keeps running and the popup still opens from the command line, at the pointer.
TEST_F(TrayEndToEnd, WithoutATrayTheProgramKeepsServing)
{
    session_.reset();
    DesktopSessionOptions options;
    options.outputDir = DesktopSession::outputRoot() / "TrayEndToEnd" / "WithoutATrayTheProgramKeepsServing";
    options.startWindowManager = false;
    session_ = std::make_unique<DesktopSession>(options);
    const auto tray = startCorvane();
    ASSERT_TRUE(waitForInstance());
    xdotool({ "mousemove", "640", "10" });

    // Asked while it still waits for a tray, answered once it has given up (about 10 s).
    const auto asked = corvane({});
    EXPECT_EQ(asked.exitCode, 0) << asked.standardError;
    const auto popup = waitFor(isPopup(), true, 20s);
    ASSERT_TRUE(popup);
    EXPECT_GE(popup->geometry.y, 10) << "opens below the pointer at the top edge";
    EXPECT_LE(popup->geometry.bottom(), screenHeight);
    session_->screenshot("01-popup-without-tray");
    EXPECT_TRUE(session_->isRunning(tray.pid));
    session_->stop(tray.pid);
}

} // namespace
} // namespace corvane::e2e
