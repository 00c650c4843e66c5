#include "fakes/fake_shortcut_backend.h"
#include "fakes/memory_defaults_database.h"
#include "shell/tray/hot_key_manager.h"
#include "shortcuts/defaults_global_shortcuts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace corvane {
namespace {

using ::testing::ElementsAre;

constexpr KeyCombination menuKey { 12, carbon_modifiers::control | carbon_modifiers::option };
constexpr KeyCombination quitKey { 13, carbon_modifiers::control | carbon_modifiers::option };
constexpr KeyCombination forceKey { 14, carbon_modifiers::control | carbon_modifiers::option };

class HotKeyManagerTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeShortcutBackend::State> desktop = std::make_shared<FakeShortcutBackend::State>();
    MemoryDefaultsDatabase defaults;
    DefaultsGlobalShortcuts shortcuts { defaults, std::make_unique<FakeShortcutBackend>(desktop) };
    std::vector<std::string> calls;
};

TEST_F(HotKeyManagerTest, RegistersTheThreeNamesInOrderAndRunsEachCallback)
{
    auto manager = HotKeyManager::create(shortcuts);
    EXPECT_FALSE(manager->onActivateMenu || manager->onQuitAll || manager->onForceQuitAll);
    manager->onActivateMenu = [&] { calls.push_back("menu"); };
    manager->onQuitAll = [&] { calls.push_back("quit"); };
    manager->onForceQuitAll = [&] { calls.push_back("force"); };
    manager->registerShortcuts();
    EXPECT_THAT(desktop->bindLog, ElementsAre("activateMenu=none", "quitAll=none", "forceQuitAll=none"));

    // With nothing recorded no key does anything.
    EXPECT_FALSE(desktop->press(menuKey));
    shortcuts.setCombination("activateMenu", menuKey);
    shortcuts.setCombination("quitAll", quitKey);
    shortcuts.setCombination("forceQuitAll", forceKey);
    desktop->press(forceKey);
    desktop->press(menuKey);
    desktop->press(quitKey);
    EXPECT_THAT(calls, ElementsAre("force", "menu", "quit"));
}

TEST_F(HotKeyManagerTest, ReadsTheCallbackAtThePressAndSkipsAnAbsentOne)
{
    shortcuts.setCombination("activateMenu", menuKey);
    shortcuts.setCombination("quitAll", quitKey);
    auto manager = HotKeyManager::create(shortcuts);
    manager->onActivateMenu = [&] { calls.push_back("old"); };
    manager->registerShortcuts();
    manager->onActivateMenu = [&] {
        calls.push_back("new");
        manager->onActivateMenu = nullptr; // replacing itself while it runs is safe
    };
    desktop->press(menuKey);
    desktop->press(menuKey);
    desktop->press(quitKey);
    EXPECT_THAT(calls, ElementsAre("new"));
}

TEST_F(HotKeyManagerTest, AReleasedManagerDoesNothing)
{
    shortcuts.setCombination("quitAll", quitKey);
    auto manager = HotKeyManager::create(shortcuts);
    manager->onQuitAll = [&] { calls.push_back("quit"); };
    manager->registerShortcuts();
    int others = 0;
    auto other = shortcuts.onKeyDown("quitAll", [&] { ++others; });
    manager.reset();
    EXPECT_TRUE(desktop->press(quitKey));
    EXPECT_EQ(others, 1);
    EXPECT_TRUE(calls.empty());
}

} // namespace
} // namespace corvane
