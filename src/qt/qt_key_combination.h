#pragma once

#include "ports/global_shortcuts.h"

#include <QKeyCombination>
#include <QKeyEvent>
#include <QString>
#include <optional>
#include <string>

namespace corvane {

// The stored-form combination of a key press: the key's position (a US layout's shifted
// punctuation counts as its unshifted key, "!" as 1) and Ctrl, Alt, Shift and Super. Absent for
// a modifier key alone and for keys the stored form has no position for.
std::optional<KeyCombination> keyCombinationFromKeyEvent(const QKeyEvent& event);
std::optional<KeyCombination> keyCombinationFromQt(QKeyCombination key);

// The same combination as Qt writes it (Meta for Super, KeypadModifier for the keypad), for
// desktops that take Qt's key codes. Absent for a code with no Linux key.
std::optional<QKeyCombination> qtKeyCombination(const KeyCombination& combination);

// For a window of the program that holds the keyboard (the popup): hands a key press on to
// the shortcuts, which fire it when it is one of theirs. True when the press is a shortcut's; the caller then
// accepts the event and does nothing else with it. An autorepeat of a shortcut fires
// nothing but is still claimed.
bool dispatchShortcutKeyPress(GlobalShortcuts& shortcuts, const QKeyEvent& event);

// What a shortcut name does, in words, for desktops that list our shortcuts in their own
// settings (Plasma, the portal's dialog).
QString shortcutDescription(const std::string& name);

} // namespace corvane
