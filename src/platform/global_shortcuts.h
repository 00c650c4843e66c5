#pragma once

#include "core/subscription.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace corvane {

// A key combination in its stored form: the ANSI-layout virtual key code and the modifier
// mask of that format (command 256, shift 512, option 2048, control 4096).
struct KeyCombination {
    std::int64_t carbonKeyCode = 0;
    std::int64_t carbonModifiers = 0;

    bool operator==(const KeyCombination&) const = default;
};

// Where a shortcut name stands on this desktop.
struct ShortcutStatus {
    enum class State { active, unset, conflict, unavailable };

    State state = State::unset;
    // conflict: the combination another program holds, as the desktop writes it
    // ("Ctrl+Alt+Q"); unavailable: why, in words for the user; otherwise empty.
    std::string detail;

    bool operator==(const ShortcutStatus&) const = default;
};

// System-wide keyboard shortcuts, each under a name ("activateMenu", "quitAll",
// "forceQuitAll"). A combination is stored in the defaults database under "shortcut.<name>";
// setting or clearing it takes effect at once. Handlers run on the GUI thread on key-down
// only, once per press.
class GlobalShortcuts {
public:
    virtual ~GlobalShortcuts() = default;

    // Runs handler each time the name's combination goes down, for as long as the
    // subscription is held.
    virtual Subscription onKeyDown(const std::string& name, std::function<void()> handler) = 0;

    // Absent: no shortcut (no entry, or one that does not decode).
    [[nodiscard]] virtual std::optional<KeyCombination> combination(const std::string& name) const = 0;
    // Absent clears the shortcut. Stores it and grabs it at once.
    virtual void setCombination(const std::string& name, std::optional<KeyCombination> combination) = 0;

    [[nodiscard]] virtual ShortcutStatus status(const std::string& name) const = 0;
    // Called with the name after each change of its combination or status.
    virtual Subscription observe(std::function<void(const std::string& name)> observer) = 0;
};

} // namespace corvane
