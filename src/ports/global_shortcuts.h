#pragma once

#include "core/subscription.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// The program's shortcut names, in the order they are registered and shown.
namespace shortcut_names {
inline constexpr std::string_view activateMenu = "activateMenu";
inline constexpr std::string_view quitAll = "quitAll";
inline constexpr std::string_view forceQuitAll = "forceQuitAll";
inline constexpr std::array<std::string_view, 3> all = { activateMenu, quitAll, forceQuitAll };
} // namespace shortcut_names

// The modifier bits of the stored form; each maps to one Linux modifier.
namespace carbon_modifiers {
inline constexpr std::int64_t command = 256; // Super
inline constexpr std::int64_t shift = 512; // Shift
inline constexpr std::int64_t option = 2048; // Alt
inline constexpr std::int64_t control = 4096; // Ctrl
inline constexpr std::int64_t all = command | shift | option | control;
} // namespace carbon_modifiers

// A key combination in its stored form: the ANSI-layout virtual key code (a key position:
// A = 0, Q = 12, Space = 49, F1 = 122) and the modifier mask of that format (carbon_modifiers).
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

// System-wide keyboard shortcuts, each under a name (shortcut_names). A combination is stored
// in the defaults database under "shortcut.<name>"; setting or clearing it takes effect at
// once. Handlers run on the GUI thread on key-down only, once per press.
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

    // The settings file changed behind the program (a hand edit, a sync tool): takes in the
    // combinations now stored, grabbing and releasing as they differ. The database has been
    // reloaded by then; this only reads it.
    virtual void adoptStoredCombinations() = 0;

    [[nodiscard]] virtual ShortcutStatus status(const std::string& name) const = 0;
    // Called with the name after each change of its combination or status.
    virtual Subscription observe(std::function<void(const std::string& name)> observer) = 0;

    // A key press that reached one of the program's own windows. While the program itself
    // holds the keyboard (its popup, a recorder), the system delivers a shortcut's keys there
    // instead of firing it; the window hands them on here. Runs the handlers of the active name
    // with this combination as a system-wide press would, and says whether one matched.
    virtual bool dispatchKeyPress(const KeyCombination& pressed) = 0;
};

} // namespace corvane
