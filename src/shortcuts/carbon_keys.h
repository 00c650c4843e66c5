#pragma once

#include "ports/global_shortcuts.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace corvane {

// One key of the stored form's ANSI layout: its position code, the X/xkb keysym of that
// position on a US layout (keysyms are shared by X11 and Wayland), its name as desktops
// write it in a shortcut ("Q", "F1", "Space"), and the keysym's own name ("q", "F1", "space").
struct CarbonKey {
    std::int64_t carbonKeyCode = 0;
    std::uint32_t keysym = 0;
    std::string_view name;
    std::string_view keysymName;
};

// Every position code that has a key on a Linux keyboard. Codes left out (modifier keys,
// the ISO and JIS extra keys, the keypad's Clear) have none.
std::span<const CarbonKey> carbonKeys();

// Absent (nullptr) when the code has no Linux key.
const CarbonKey* carbonKeyForCode(std::int64_t carbonKeyCode);
// The key whose unshifted keysym this is; an upper-case letter finds its letter key.
const CarbonKey* carbonKeyForKeysym(std::uint32_t keysym);

// F1 to F20: the only keys that make a shortcut without Ctrl, Alt or Super.
bool isFunctionKey(std::int64_t carbonKeyCode);

// "Ctrl+Alt+Shift+Super+Q": the modifiers in the order Linux desktops write them. A key with
// no Linux equivalent is named by its code ("Key 10").
std::string shortcutText(const KeyCombination& combination);

} // namespace corvane
