#pragma once

#include "ports/global_shortcuts.h"

#include <optional>
#include <string>
#include <string_view>

namespace corvane {

// The defaults key of a shortcut name: "shortcut.<name>".
std::string storedShortcutKey(std::string_view name);

// The stored text: a JSON object with the integers "carbonKeyCode" and "carbonModifiers".
std::string encodeStoredShortcut(const KeyCombination& combination);

// Absent when the text is not such an object: not JSON, a member missing or not an integer,
// a key code outside 0...65535 or a mask outside 0...2^32-1. Other members are ignored, and
// so are mask bits other than the four modifiers (Caps Lock, the right-hand sides).
std::optional<KeyCombination> decodeStoredShortcut(std::string_view text);

} // namespace corvane
