#include "fakes/fake_shortcut_backend.h"
#include "fakes/memory_defaults_database.h"
#include "shortcuts/defaults_global_shortcuts.h"
#include "shortcuts/stored_shortcut.h"
#include "shortcuts/unavailable_shortcut_backend.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace corvane {
namespace {

using ::testing::ElementsAre;
using State = ShortcutStatus::State;

constexpr KeyCombination ctrlAltQ { 12, carbon_modifiers::control | carbon_modifiers::option };
constexpr KeyCombination superSpace { 49, carbon_modifiers::command };

class DefaultsGlobalShortcutsTest : public ::testing::Test {
protected:
    std::unique_ptr<DefaultsGlobalShortcuts> make()
    {
        return std::make_unique<DefaultsGlobalShortcuts>(defaults, std::make_unique<FakeShortcutBackend>(desktop));
    }

    MemoryDefaultsDatabase defaults;
    std::shared_ptr<FakeShortcutBackend::State> desktop = std::make_shared<FakeShortcutBackend::State>();
};

TEST_F(DefaultsGlobalShortcutsTest, AStoredCombinationIsBoundOnFirstUseAndFiresItsHandlers)
{
    defaults.store("shortcut.quitAll", encodeStoredShortcut(ctrlAltQ));
    auto shortcuts = make();
    int presses = 0;
    auto subscription = shortcuts->onKeyDown("quitAll", [&] { ++presses; });
    EXPECT_EQ(shortcuts->status("quitAll"), (ShortcutStatus { State::active, {} }));
    EXPECT_TRUE(desktop->press(ctrlAltQ));
    EXPECT_EQ(presses, 1);
    subscription.reset();
    EXPECT_TRUE(desktop->press(ctrlAltQ));
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(defaults.totalWriteCount(), 0U);
}

TEST_F(DefaultsGlobalShortcutsTest, AnEntryThatDoesNotDecodeIsNoShortcutAndStaysAsItIs)
{
    for (const DefaultsValue& stored : { DefaultsValue(std::string("{\"carbonKeyCode\":\"12\"}")),
             DefaultsValue(std::int64_t { 12 }), DefaultsValue(std::string()) }) {
        MemoryDefaultsDatabase db({ { "shortcut.activateMenu", stored } });
        DefaultsGlobalShortcuts shortcuts(db, std::make_unique<FakeShortcutBackend>(desktop));
        EXPECT_EQ(shortcuts.combination("activateMenu"), std::nullopt);
        EXPECT_EQ(shortcuts.status("activateMenu").state, State::unset);
        EXPECT_EQ(db.totalWriteCount(), 0U);
        EXPECT_EQ(db.writtenValue("shortcut.activateMenu"), stored);
    }
}

TEST_F(DefaultsGlobalShortcutsTest, SettingStoresAndRebindsAtOnceAndClearingReleases)
{
    auto shortcuts = make();
    std::vector<std::string> changes;
    auto observation = shortcuts->observe([&](const std::string& name) { changes.push_back(name); });

    shortcuts->setCombination("activateMenu", ctrlAltQ);
    EXPECT_EQ(defaults.stringForKey("shortcut.activateMenu"), encodeStoredShortcut(ctrlAltQ));
    EXPECT_EQ(shortcuts->combination("activateMenu"), ctrlAltQ);
    shortcuts->setCombination("activateMenu", superSpace);
    EXPECT_FALSE(desktop->press(ctrlAltQ));
    EXPECT_TRUE(desktop->press(superSpace));
    // Setting the same combination again changes nothing.
    shortcuts->setCombination("activateMenu", superSpace);
    shortcuts->setCombination("activateMenu", std::nullopt);
    EXPECT_FALSE(desktop->press(superSpace));
    EXPECT_EQ(shortcuts->combination("activateMenu"), std::nullopt);
    EXPECT_EQ(shortcuts->status("activateMenu").state, State::unset);
    EXPECT_EQ(defaults.writeCount("shortcut.activateMenu"), 3U);
    EXPECT_THAT(changes, ElementsAre("activateMenu", "activateMenu", "activateMenu"));
    EXPECT_THAT(desktop->bindLog,
        ElementsAre("activateMenu=none", "activateMenu=12/6144", "activateMenu=49/256", "activateMenu=none"));

    // A new run reads what was stored.
    shortcuts->setCombination("quitAll", ctrlAltQ);
    shortcuts.reset();
    EXPECT_TRUE(desktop->held.empty()) << "released with the package";
    EXPECT_EQ(make()->combination("quitAll"), ctrlAltQ);
}

TEST_F(DefaultsGlobalShortcutsTest, AKeyWithNoLinuxKeyIsUnavailableAndKeptAsStored)
{
    const std::string stored = R"({"carbonKeyCode":10,"carbonModifiers":4096})"; // the ISO section key
    defaults.store("shortcut.quitAll", stored);
    auto shortcuts = make();
    EXPECT_EQ(shortcuts->combination("quitAll"), (KeyCombination { 10, 4096 }));
    EXPECT_EQ(shortcuts->status("quitAll").state, State::unavailable);
    EXPECT_FALSE(shortcuts->status("quitAll").detail.empty());
    EXPECT_TRUE(desktop->held.empty());
    EXPECT_EQ(defaults.stringForKey("shortcut.quitAll"), stored);
    EXPECT_EQ(defaults.totalWriteCount(), 0U);
}

TEST_F(DefaultsGlobalShortcutsTest, AConflictIsReportedAndNeverFiresFromTheProgramsOwnWindows)
{
    desktop->takenByOthers.insert({ ctrlAltQ.carbonKeyCode, ctrlAltQ.carbonModifiers });
    auto shortcuts = make();
    int presses = 0;
    auto subscription = shortcuts->onKeyDown("quitAll", [&] { ++presses; });
    shortcuts->setCombination("quitAll", ctrlAltQ);
    EXPECT_EQ(shortcuts->status("quitAll"), (ShortcutStatus { State::conflict, "Ctrl+Alt+Q" }));
    EXPECT_FALSE(shortcuts->dispatchKeyPress(ctrlAltQ));

    shortcuts->setCombination("quitAll", superSpace);
    EXPECT_TRUE(shortcuts->dispatchKeyPress(superSpace));
    EXPECT_FALSE(shortcuts->dispatchKeyPress({ 49, 0 }));
    EXPECT_EQ(presses, 1);
}

TEST_F(DefaultsGlobalShortcutsTest, TwoNamesWithOneCombinationLeaveItToTheFirstUntilItLetsGo)
{
    auto shortcuts = make();
    int menu = 0;
    int quit = 0;
    auto menuHandler = shortcuts->onKeyDown("activateMenu", [&] { ++menu; });
    auto quitHandler = shortcuts->onKeyDown("quitAll", [&] { ++quit; });
    shortcuts->setCombination("activateMenu", ctrlAltQ);
    std::vector<std::string> changes;
    auto observation = shortcuts->observe([&](const std::string& name) { changes.push_back(name); });
    shortcuts->setCombination("quitAll", ctrlAltQ);
    EXPECT_EQ(shortcuts->status("quitAll"), (ShortcutStatus { State::conflict, "Ctrl+Alt+Q" }));
    EXPECT_TRUE(desktop->press(ctrlAltQ));
    EXPECT_EQ(menu, 1);
    EXPECT_EQ(quit, 0);

    shortcuts->setCombination("activateMenu", superSpace);
    EXPECT_EQ(shortcuts->status("quitAll").state, State::active);
    EXPECT_TRUE(desktop->press(ctrlAltQ));
    EXPECT_EQ(quit, 1);
    EXPECT_THAT(changes, ElementsAre("quitAll", "activateMenu", "quitAll"));
}

// A hand edit of the settings file: the combinations stored now are grabbed, without a write,
// and two names that swapped keys each get the other's.
TEST_F(DefaultsGlobalShortcutsTest, CombinationsEditedInTheFileAreAdoptedWithoutAWrite)
{
    defaults.store("shortcut.activateMenu", encodeStoredShortcut(ctrlAltQ));
    defaults.store("shortcut.quitAll", encodeStoredShortcut(superSpace));
    auto shortcuts = make();
    int menu = 0;
    int quit = 0;
    auto menuHandler = shortcuts->onKeyDown("activateMenu", [&] { ++menu; });
    auto quitHandler = shortcuts->onKeyDown("quitAll", [&] { ++quit; });
    std::vector<std::string> changes;
    auto observation = shortcuts->observe([&](const std::string& name) { changes.push_back(name); });

    defaults.store("shortcut.activateMenu", encodeStoredShortcut(superSpace));
    defaults.store("shortcut.quitAll", encodeStoredShortcut(ctrlAltQ));
    shortcuts->adoptStoredCombinations();
    EXPECT_EQ(shortcuts->status("activateMenu").state, State::active);
    EXPECT_EQ(shortcuts->status("quitAll").state, State::active);
    EXPECT_TRUE(desktop->press(superSpace));
    EXPECT_TRUE(desktop->press(ctrlAltQ));
    EXPECT_EQ(menu, 1);
    EXPECT_EQ(quit, 1);
    EXPECT_THAT(changes, ElementsAre("activateMenu", "quitAll"));

    // Nothing changed: nothing is grabbed again or announced. An entry emptied: released.
    const auto binds = desktop->bindLog.size();
    shortcuts->adoptStoredCombinations();
    EXPECT_EQ(desktop->bindLog.size(), binds);
    defaults.store("shortcut.quitAll", std::string());
    shortcuts->adoptStoredCombinations();
    EXPECT_FALSE(desktop->press(ctrlAltQ));
    EXPECT_EQ(shortcuts->status("quitAll").state, State::unset);
    EXPECT_THAT(changes, ElementsAre("activateMenu", "quitAll", "quitAll"));
    EXPECT_EQ(defaults.totalWriteCount(), 0U);
}

TEST_F(DefaultsGlobalShortcutsTest, ALateStatusFromTheDesktopReachesObservers)
{
    auto shortcuts = make();
    shortcuts->setCombination("forceQuitAll", ctrlAltQ);
    std::vector<std::string> changes;
    auto observation = shortcuts->observe([&](const std::string& name) { changes.push_back(name); });
    desktop->events.statusChanged("forceQuitAll", { State::conflict, "Ctrl+Alt+Q" });
    desktop->events.statusChanged("forceQuitAll", { State::conflict, "Ctrl+Alt+Q" });
    EXPECT_EQ(shortcuts->status("forceQuitAll").state, State::conflict);
    EXPECT_THAT(changes, ElementsAre("forceQuitAll"));
}

TEST_F(DefaultsGlobalShortcutsTest, AnUnavailableDesktopSaysWhyEvenBeforeARecording)
{
    desktop->unavailableReason = "Bind corvane --toggle instead.";
    auto shortcuts = make();
    EXPECT_EQ(
        shortcuts->status("activateMenu"), (ShortcutStatus { State::unavailable, "Bind corvane --toggle instead." }));
    shortcuts->setCombination("activateMenu", ctrlAltQ);
    EXPECT_EQ(shortcuts->combination("activateMenu"), ctrlAltQ) << "kept for a desktop that can bind it";
    EXPECT_EQ(shortcuts->status("activateMenu").state, State::unavailable);
}

TEST_F(DefaultsGlobalShortcutsTest, ADesktopWithoutShortcutsPointsEachNameToItsCommand)
{
    DefaultsGlobalShortcuts shortcuts(defaults, std::make_unique<UnavailableShortcutBackend>());
    const std::pair<const char*, const char*> commands[] = {
        { "activateMenu", "\u201ccorvane --toggle\u201d" },
        { "quitAll", "\u201ccorvane --quit-selected\u201d" },
        { "forceQuitAll", "\u201ccorvane --force-quit-selected\u201d" },
    };
    for (const auto& [name, command] : commands) {
        const ShortcutStatus status = shortcuts.status(name);
        EXPECT_EQ(status.state, State::unavailable);
        EXPECT_NE(status.detail.find(command), std::string::npos) << status.detail;
    }
    DefaultsGlobalShortcuts headless(defaults, std::make_unique<UnavailableShortcutBackend>("No display."));
    EXPECT_EQ(headless.status("quitAll"), (ShortcutStatus { State::unavailable, "No display." }));
}

// The guidance names the place where the desktop at hand binds keys.
TEST(NoGlobalShortcutsReasonTest, PointsToWhereTheDesktopBindsKeys)
{
    const struct {
        const char* currentDesktop;
        const char* where;
    } cases[] = {
        { "sway", "sway config: \u201cbindsym <keys> exec corvane --toggle\u201d" },
        { "GNOME",
            "Settings \u2192 Keyboard \u2192 Keyboard Shortcuts \u2192 Custom Shortcuts as \u201ccorvane --toggle" },
        { "ubuntu:GNOME", "Settings \u2192 Keyboard" }, { "GNOME-Flashback:GNOME", "Settings \u2192 Keyboard" },
        { "XFCE", "system's keyboard settings that runs \u201ccorvane --toggle\u201d" },
        { "", "system's keyboard settings" }, { "swayfx", "system's keyboard settings" }, // a name is matched whole
    };
    for (const auto& c : cases) {
        const std::string reason = noGlobalShortcutsReason("activateMenu", c.currentDesktop);
        EXPECT_NE(reason.find(c.where), std::string::npos) << c.currentDesktop << ": " << reason;
    }
}

} // namespace
} // namespace corvane
