#pragma once

#include "shortcuts/shortcut_backend.h"

#include <string>
#include <string_view>

namespace corvane {

// The command a user can bind in the system's own keyboard settings instead of a name's
// shortcut ("corvane --toggle"); empty for an unknown name.
std::string shortcutCommand(std::string_view name);

// Why a desktop that lets no program set global shortcuts has none, and what to do instead:
// bind the name's command where that desktop binds keys (currentDesktop as in
// XDG_CURRENT_DESKTOP: sway's config, GNOME's Settings, else the system's keyboard settings).
std::string noGlobalShortcutsReason(std::string_view name, std::string_view currentDesktop = {});

// A desktop without global shortcuts for programs: every name is unavailable, with a reason
// per name (by default noGlobalShortcutsReason).
class UnavailableShortcutBackend final : public ShortcutBackend {
public:
    UnavailableShortcutBackend() = default;
    // One reason for every name (no display at all, say).
    explicit UnavailableShortcutBackend(std::string reason);

    void setEvents(Events) override { }
    ShortcutStatus bind(const std::string& name, const std::optional<KeyCombination>& combination) override;

private:
    std::string reason_;
};

} // namespace corvane
