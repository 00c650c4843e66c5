#pragma once

#include "ports/global_shortcuts.h"

#include <functional>
#include <optional>
#include <string>

namespace corvane {

// What a desktop offers for system-wide shortcuts: it takes one combination per name and
// reports presses. DefaultsGlobalShortcuts keeps the stored form and the handlers on top.
class ShortcutBackend {
public:
    struct Events {
        // The name's combination went down (once per press, on the GUI thread).
        std::function<void(const std::string& name)> pressed;
        // The desktop changed its answer about a name after bind returned (a late reply, a
        // mapping change, the service restarting).
        std::function<void(const std::string& name, const ShortcutStatus& status)> statusChanged;
        // The user gave the name another combination (or none) in the desktop's own shortcut
        // settings; it is stored as if recorded here.
        std::function<void(const std::string& name, const std::optional<KeyCombination>& combination)>
            combinationChanged;
    };

    virtual ~ShortcutBackend() = default;

    // Called once, before the first bind.
    virtual void setEvents(Events events) = 0;
    // Holds the combination for the name from now on, replacing the one it held; absent
    // releases it. The combination's key has a Linux key (carbonKeyForCode). Returns the
    // status as far as known now.
    virtual ShortcutStatus bind(const std::string& name, const std::optional<KeyCombination>& combination) = 0;
};

} // namespace corvane
