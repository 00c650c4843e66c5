#include "e2e/rig/desktop_session.h"
#include "fakes/memory_defaults_database.h"
#include "linux/x11/x11_shortcut_backend.h"
#include "qt/qt_key_combination.h"
#include "shell/tray/hot_key_manager.h"
#include "shortcuts/defaults_global_shortcuts.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWidget>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace corvane::e2e {
namespace {

using State = ShortcutStatus::State;
using namespace carbon_modifiers;

// Ctrl+Alt with letters nothing else on the bare display uses.
constexpr KeyCombination ctrlAltK { 0x28, control | option };
constexpr KeyCombination ctrlAltJ { 0x26, control | option };
constexpr KeyCombination ctrlAltZ { 0x06, control | option };
constexpr KeyCombination sentinelKey { 0x6F, control | option | shift }; // Ctrl+Alt+Shift+F12

// One display per test process (ctest runs each case on its own): the Qt application is
// process-wide, so the session lives as long as it does. No window manager: nothing else
// grabs keys.
class GlobalShortcutsEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        DesktopSessionOptions options;
        options.outputDir = DesktopSession::outputRoot() / "GlobalShortcutsEndToEnd";
        options.startWindowManager = false;
        options.startBus = false;
        session_ = new DesktopSession(options);
        session_->applyToProcessEnvironment();
        // A real popup grabs the keyboard through Qt's own X connection.
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        static int argc = 1;
        static char name[] = "global_shortcuts_e2e_test";
        static char* argv[] = { name, nullptr };
        application_ = new QApplication(argc, argv);
    }

    static void TearDownTestSuite()
    {
        delete application_;
        application_ = nullptr;
        delete session_;
        session_ = nullptr;
    }

    void SetUp() override
    {
        auto backend = X11ShortcutBackend::connectToDisplay();
        ASSERT_TRUE(backend);
        shortcuts_ = std::make_unique<DefaultsGlobalShortcuts>(defaults_, std::move(backend));
        shortcuts_->setCombination("sentinel", sentinelKey);
        ASSERT_EQ(shortcuts_->status("sentinel").state, State::active);
        sentinel_ = shortcuts_->onKeyDown("sentinel", [this] { ++sentinelPresses_; });
    }

    void xdotool(const std::vector<std::string>& arguments)
    {
        std::vector<std::string> argv = { "xdotool" };
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const CommandResult result = session_->run(argv);
        ASSERT_EQ(result.exitCode, 0) << result.standardError;
    }

    // Presses the sentinel and waits for it: the server delivers in order, so every key event
    // sent before it has been handled by then.
    void settle()
    {
        const int before = sentinelPresses_;
        xdotool({ "key", "ctrl+alt+shift+F12" });
        ASSERT_TRUE(QTest::qWaitFor([&] { return sentinelPresses_ > before; }, 5000)) << "sentinel never fired";
    }

    Subscription count(const std::string& name, int& presses)
    {
        return shortcuts_->onKeyDown(name, [&presses] {
            EXPECT_EQ(std::this_thread::get_id(), mainThread_) << "handlers run on the GUI thread";
            ++presses;
        });
    }

    // A second client of the display, as another program that grabs keys.
    struct OtherClient {
        OtherClient()
            : connection(xcb_connect(nullptr, nullptr))
            , symbols(xcb_key_symbols_alloc(connection))
        {
            root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        }
        ~OtherClient()
        {
            xcb_key_symbols_free(symbols);
            xcb_disconnect(connection);
        }
        // True when the server granted the grab.
        bool grab(xcb_keysym_t keysym, std::uint16_t modifiers)
        {
            xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
            const xcb_keycode_t code = codes ? codes[0] : 0;
            std::free(codes);
            xcb_generic_error_t* error = xcb_request_check(connection,
                xcb_grab_key_checked(connection, 1, root, modifiers, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
            std::free(error);
            return error == nullptr;
        }
        // True while another client holds the combination; probes with a grab it undoes.
        bool heldElsewhere(xcb_keysym_t keysym, std::uint16_t modifiers)
        {
            if (!grab(keysym, modifiers)) {
                return true;
            }
            xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
            xcb_ungrab_key(connection, codes ? codes[0] : 0, root, modifiers);
            std::free(codes);
            xcb_flush(connection);
            return false;
        }
        // Forgets the keyboard mapping, so the next lookup reads the server's current one.
        void reloadMapping()
        {
            xcb_key_symbols_free(symbols);
            symbols = xcb_key_symbols_alloc(connection);
        }
        xcb_connection_t* connection;
        xcb_key_symbols_t* symbols;
        xcb_window_t root = 0;
    };
    static constexpr std::uint16_t ctrlAltMask = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;

    static inline DesktopSession* session_ = nullptr;
    static inline QApplication* application_ = nullptr;
    static inline const std::thread::id mainThread_ = std::this_thread::get_id();
    MemoryDefaultsDatabase defaults_;
    std::unique_ptr<DefaultsGlobalShortcuts> shortcuts_;
    Subscription sentinel_;
    int sentinelPresses_ = 0;
};

TEST_F(GlobalShortcutsEndToEnd, FiresOncePerPressNeverOnReleaseAndOnceWhileHeld)
{
    int presses = 0;
    auto subscription = count("activateMenu", presses);
    shortcuts_->setCombination("activateMenu", ctrlAltK);
    ASSERT_EQ(shortcuts_->status("activateMenu").state, State::active);

    xdotool({ "key", "ctrl+alt+k" });
    xdotool({ "key", "ctrl+alt+k" });
    settle();
    EXPECT_EQ(presses, 2);

    // The key pressed again while down is what a repeat is; held past the repeat delay too.
    xdotool({ "keydown", "ctrl+alt+k" });
    xdotool({ "keydown", "k" });
    xdotool({ "keydown", "k" });
    QTest::qWait(900);
    xdotool({ "keyup", "k" });
    xdotool({ "keyup", "ctrl+alt" });
    settle();
    EXPECT_EQ(presses, 3);

    // The other modifiers do not match.
    xdotool({ "key", "ctrl+k" });
    xdotool({ "key", "ctrl+alt+shift+k" });
    settle();
    EXPECT_EQ(presses, 3);
}

TEST_F(GlobalShortcutsEndToEnd, StillFiresWithNumLockAndWithCapsLockOn)
{
    int presses = 0;
    auto subscription = count("quitAll", presses);
    shortcuts_->setCombination("quitAll", ctrlAltK);
    for (const char* lock : { "Num_Lock", "Caps_Lock", "Num_Lock" }) {
        xdotool({ "key", lock }); // Num Lock on; then both; then Caps Lock alone
        xdotool({ "key", "ctrl+alt+k" });
        settle();
    }
    xdotool({ "key", "Caps_Lock" });
    EXPECT_EQ(presses, 3);
}

TEST_F(GlobalShortcutsEndToEnd, AComboAnotherClientGrabbedFirstIsAConflictAndGrabsNothing)
{
    OtherClient other;
    // Only the Caps Lock state: our grab of the plain state is granted before the refusal.
    ASSERT_TRUE(other.grab('j', ctrlAltMask | XCB_MOD_MASK_LOCK));
    int presses = 0;
    auto subscription = count("forceQuitAll", presses);
    shortcuts_->setCombination("forceQuitAll", ctrlAltJ);
    EXPECT_EQ(shortcuts_->status("forceQuitAll"), (ShortcutStatus { State::conflict, "Ctrl+Alt+J" }));

    xdotool({ "key", "ctrl+alt+j" });
    settle();
    EXPECT_EQ(presses, 0);
    OtherClient third;
    EXPECT_TRUE(third.grab('j', ctrlAltMask)) << "the plain state was left grabbed";
    EXPECT_EQ(shortcuts_->combination("forceQuitAll"), ctrlAltJ) << "the user's choice is kept";
}

TEST_F(GlobalShortcutsEndToEnd, AChangeMovesTheGrabAtOnceAndClearingStopsIt)
{
    int presses = 0;
    auto subscription = count("activateMenu", presses);
    shortcuts_->setCombination("activateMenu", ctrlAltK);
    xdotool({ "key", "ctrl+alt+k" });
    settle();
    ASSERT_EQ(presses, 1);

    shortcuts_->setCombination("activateMenu", ctrlAltJ);
    xdotool({ "key", "ctrl+alt+k" });
    xdotool({ "key", "ctrl+alt+j" });
    settle();
    EXPECT_EQ(presses, 2);
    OtherClient other;
    EXPECT_TRUE(other.grab('k', ctrlAltMask)) << "the old combination is free again";

    shortcuts_->setCombination("activateMenu", std::nullopt);
    xdotool({ "key", "ctrl+alt+j" });
    settle();
    EXPECT_EQ(presses, 2);
    EXPECT_TRUE(other.grab('j', ctrlAltMask | XCB_MOD_MASK_LOCK));
}

TEST_F(GlobalShortcutsEndToEnd, GrabsFollowAKeyboardLayoutChange)
{
    int presses = 0;
    auto subscription = count("quitAll", presses);
    shortcuts_->setCombination("quitAll", ctrlAltZ);
    OtherClient probe;
    for (const char* layout : { "de", "us" }) {
        // Z moves to another keycode and back; xdotool types it where the layout has it.
        ASSERT_EQ(session_->run({ "setxkbmap", layout }).exitCode, 0);
        probe.reloadMapping();
        ASSERT_TRUE(QTest::qWaitFor([&] { return probe.heldElsewhere('z', ctrlAltMask); }, 5000))
            << "not grabbed again under " << layout;
        xdotool({ "key", "ctrl+alt+z" });
        settle();
    }
    EXPECT_EQ(presses, 2);
    EXPECT_EQ(shortcuts_->status("quitAll").state, State::active);
}

TEST_F(GlobalShortcutsEndToEnd, TheManagerRunsTheCallbackSetAtThePressAndNothingOnceReleased)
{
    shortcuts_->setCombination("quitAll", ctrlAltK);
    auto manager = HotKeyManager::create(*shortcuts_);
    std::vector<std::string> calls;
    manager->onQuitAll = [&] { calls.push_back("first"); };
    manager->registerShortcuts();
    manager->onQuitAll = [&] { calls.push_back("replaced"); };
    xdotool({ "key", "ctrl+alt+k" });
    settle();
    EXPECT_EQ(calls, std::vector<std::string> { "replaced" });

    manager.reset();
    xdotool({ "key", "ctrl+alt+k" });
    settle();
    EXPECT_EQ(calls, std::vector<std::string> { "replaced" });
}

// The program's popup: it holds the keyboard while open, so the passive grab cannot fire and
// the combination arrives as its own key event, which it hands on to the shortcuts.
class Popup final : public QWidget {
public:
    explicit Popup(GlobalShortcuts& shortcuts)
        : QWidget(nullptr, Qt::Popup)
        , shortcuts_(shortcuts)
    {
        resize(200, 120);
    }
    int typed = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (dispatchShortcutKeyPress(shortcuts_, *event)) {
            event->accept();
            return;
        }
        typed += event->key() == Qt::Key_X ? 1 : 0;
    }

private:
    GlobalShortcuts& shortcuts_;
};

TEST_F(GlobalShortcutsEndToEnd, TheActivateMenuComboReachesTheHandlerWhileThePopupHoldsTheKeyboard)
{
    shortcuts_->setCombination("activateMenu", ctrlAltK);
    Popup popup(*shortcuts_);
    int presses = 0;
    auto toggle = shortcuts_->onKeyDown("activateMenu", [&] {
        ++presses;
        if (popup.isVisible()) {
            popup.close();
        } else {
            popup.show();
        }
    });
    popup.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&popup));
    // Qt takes the keyboard once the popup is mapped; the sentinel's own grab then stays silent.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            xcb_connection_t* probe = xcb_connect(nullptr, nullptr);
            auto* reply = xcb_grab_keyboard_reply(probe,
                xcb_grab_keyboard(probe, 0, xcb_setup_roots_iterator(xcb_get_setup(probe)).data->root, XCB_CURRENT_TIME,
                    XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                nullptr);
            const bool heldByPopup = reply && reply->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
            std::free(reply);
            xcb_disconnect(probe);
            return heldByPopup;
        },
        5000));

    xdotool({ "key", "x" });
    xdotool({ "key", "ctrl+alt+k" });
    ASSERT_TRUE(QTest::qWaitFor([&] { return presses == 1; }, 5000));
    EXPECT_FALSE(popup.isVisible()) << "the second press closed it";
    EXPECT_EQ(popup.typed, 1) << "ordinary keys still reach the popup";

    // Closed, the passive grab works again; once, not also through the popup.
    xdotool({ "key", "ctrl+alt+k" });
    ASSERT_TRUE(QTest::qWaitFor([&] { return presses == 2; }, 5000));
    settle();
    EXPECT_EQ(presses, 2);
}

} // namespace
} // namespace corvane::e2e
