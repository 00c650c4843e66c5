#include "shell/tray/hot_key_manager.h"

#include <string>

namespace corvane {

std::shared_ptr<HotKeyManager> HotKeyManager::create(GlobalShortcuts& shortcuts)
{
    return std::shared_ptr<HotKeyManager>(new HotKeyManager(shortcuts));
}

HotKeyManager::HotKeyManager(GlobalShortcuts& shortcuts)
    : shortcuts_(shortcuts)
{
}

void HotKeyManager::registerShortcuts()
{
    using Field = std::function<void()> HotKeyManager::*;
    const std::pair<std::string_view, Field> bindings[] = {
        { shortcut_names::activateMenu, &HotKeyManager::onActivateMenu },
        { shortcut_names::quitAll, &HotKeyManager::onQuitAll },
        { shortcut_names::forceQuitAll, &HotKeyManager::onForceQuitAll },
    };
    registrations_.clear();
    const std::weak_ptr<HotKeyManager> weak = weak_from_this();
    for (const auto& [name, field] : bindings) {
        registrations_.push_back(shortcuts_.onKeyDown(std::string(name), [weak, field = field] {
            const auto manager = weak.lock();
            if (!manager) {
                return;
            }
            // Copied: the callback may replace itself while it runs.
            const std::function<void()> callback = (*manager).*field;
            if (callback) {
                callback();
            }
        }));
    }
}

} // namespace corvane
