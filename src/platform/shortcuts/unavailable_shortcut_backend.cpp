#include "platform/shortcuts/unavailable_shortcut_backend.h"

#include "platform/global_shortcuts.h"

namespace corvane {

std::string shortcutCommand(std::string_view name)
{
    if (name == shortcut_names::activateMenu) {
        return "corvane --toggle";
    }
    if (name == shortcut_names::quitAll) {
        return "corvane --quit-selected";
    }
    if (name == shortcut_names::forceQuitAll) {
        return "corvane --force-quit-selected";
    }
    return {};
}

std::string noGlobalShortcutsReason(std::string_view name)
{
    std::string reason = "This desktop does not let programs set global shortcuts.";
    const std::string command = shortcutCommand(name);
    if (!command.empty()) {
        reason += " Add a custom shortcut in the system's keyboard settings that runs \u201c" + command + "\u201d.";
    }
    return reason;
}

UnavailableShortcutBackend::UnavailableShortcutBackend(std::string reason)
    : reason_(std::move(reason))
{
}

ShortcutStatus UnavailableShortcutBackend::bind(const std::string& name, const std::optional<KeyCombination>&)
{
    return { ShortcutStatus::State::unavailable, reason_.empty() ? noGlobalShortcutsReason(name) : reason_ };
}

} // namespace corvane
