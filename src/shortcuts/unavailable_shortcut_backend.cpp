#include "shortcuts/unavailable_shortcut_backend.h"

#include "ports/global_shortcuts.h"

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

namespace {

bool namesDesktop(std::string_view currentDesktop, std::string_view desktop)
{
    while (!currentDesktop.empty()) {
        const std::size_t colon = currentDesktop.find(':');
        if (currentDesktop.substr(0, colon) == desktop) {
            return true;
        }
        currentDesktop = colon == std::string_view::npos ? std::string_view {} : currentDesktop.substr(colon + 1);
    }
    return false;
}

} // namespace

std::string noGlobalShortcutsReason(std::string_view name, std::string_view currentDesktop)
{
    std::string reason = "This desktop does not let programs set global shortcuts.";
    const std::string command = shortcutCommand(name);
    if (command.empty()) {
        return reason;
    }
    if (namesDesktop(currentDesktop, "sway")) {
        reason += " Bind it in the sway config: \u201cbindsym <keys> exec " + command + "\u201d.";
    } else if (namesDesktop(currentDesktop, "GNOME")) {
        reason += " Add it in Settings \u2192 Keyboard \u2192 Keyboard Shortcuts \u2192 Custom Shortcuts as \u201c"
            + command + "\u201d.";
    } else {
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
