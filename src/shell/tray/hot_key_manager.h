#pragma once

#include "core/subscription.h"
#include "ports/global_shortcuts.h"

#include <functional>
#include <memory>
#include <vector>

namespace corvane {

// Connects the three global shortcuts to the shell's actions. The callbacks may be set or
// replaced at any time; a press runs whichever is set at that moment.
class HotKeyManager final : public std::enable_shared_from_this<HotKeyManager> {
public:
    // Shared so that the shortcut handlers can hold it weakly. The shortcuts must outlive it.
    static std::shared_ptr<HotKeyManager> create(GlobalShortcuts& shortcuts);

    HotKeyManager(const HotKeyManager&) = delete;
    HotKeyManager& operator=(const HotKeyManager&) = delete;

    std::function<void()> onActivateMenu;
    std::function<void()> onQuitAll;
    std::function<void()> onForceQuitAll;

    // Registers one key-down handler per name, in the order activateMenu, quitAll,
    // forceQuitAll. Called once; a second call replaces the registrations.
    void registerShortcuts();

private:
    explicit HotKeyManager(GlobalShortcuts& shortcuts);

    GlobalShortcuts& shortcuts_;
    std::vector<Subscription> registrations_;
};

} // namespace corvane
