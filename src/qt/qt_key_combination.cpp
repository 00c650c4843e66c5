#include "qt/qt_key_combination.h"

#include "shortcuts/carbon_keys.h"

#include <QCoreApplication>
#include <array>
#include <cstdint>
#include <string>
#include <utility>

namespace corvane {
namespace {

// Qt keys that are not Latin-1 characters, with their keysyms. The keypad's characters are
// Latin-1 keys carrying the keypad modifier and are handled apart.
constexpr std::array<std::pair<Qt::Key, std::uint32_t>, 18> specialKeys = { {
    { Qt::Key_Return, 0xff0d },
    { Qt::Key_Enter, 0xff8d },
    { Qt::Key_Tab, 0xff09 },
    { Qt::Key_Backtab, 0xff09 },
    { Qt::Key_Backspace, 0xff08 },
    { Qt::Key_Escape, 0xff1b },
    { Qt::Key_Insert, 0xff63 },
    { Qt::Key_Delete, 0xffff },
    { Qt::Key_Home, 0xff50 },
    { Qt::Key_End, 0xff57 },
    { Qt::Key_PageUp, 0xff55 },
    { Qt::Key_PageDown, 0xff56 },
    { Qt::Key_Left, 0xff51 },
    { Qt::Key_Up, 0xff52 },
    { Qt::Key_Right, 0xff53 },
    { Qt::Key_Down, 0xff54 },
    { Qt::Key_VolumeUp, 0x1008ff13 },
    { Qt::Key_VolumeDown, 0x1008ff11 },
} };
constexpr std::uint32_t keysymVolumeMute = 0x1008ff12;
constexpr std::uint32_t keysymF1 = 0xffbe;
constexpr int functionKeyCount = 20;

// The keypad's characters and their keysyms.
constexpr std::array<std::pair<char, std::uint32_t>, 17> keypadKeys = { {
    { '0', 0xffb0 },
    { '1', 0xffb1 },
    { '2', 0xffb2 },
    { '3', 0xffb3 },
    { '4', 0xffb4 },
    { '5', 0xffb5 },
    { '6', 0xffb6 },
    { '7', 0xffb7 },
    { '8', 0xffb8 },
    { '9', 0xffb9 },
    { '.', 0xffae },
    { '*', 0xffaa },
    { '+', 0xffab },
    { '/', 0xffaf },
    { '-', 0xffad },
    { '=', 0xffbd },
    { ',', 0xffac },
} };

// A US layout's shifted characters and the key that types them.
constexpr std::string_view shiftedCharacters = "!@#$%^&*()_+{}|:\"<>?~";
constexpr std::string_view unshiftedCharacters = "1234567890-=[]\\;',./`";

std::optional<std::uint32_t> keysymForQtKey(int key, bool keypad)
{
    if (keypad && key >= 0x20 && key < 0x7f) {
        for (const auto& [character, keysym] : keypadKeys) {
            if (character == key) {
                return keysym;
            }
        }
    }
    if (key >= 'A' && key <= 'Z') {
        return static_cast<std::uint32_t>(key - 'A' + 'a');
    }
    if (key >= 0x20 && key < 0x7f) {
        const auto shifted = shiftedCharacters.find(static_cast<char>(key));
        return static_cast<std::uint32_t>(shifted == std::string_view::npos ? key : unshiftedCharacters[shifted]);
    }
    if (key >= Qt::Key_F1 && key < Qt::Key_F1 + functionKeyCount) {
        return keysymF1 + static_cast<std::uint32_t>(key - Qt::Key_F1);
    }
    if (key == Qt::Key_VolumeMute) {
        return keysymVolumeMute;
    }
    for (const auto& [qtKey, keysym] : specialKeys) {
        if (qtKey == key) {
            return keysym;
        }
    }
    return std::nullopt;
}

std::optional<QKeyCombination> qtKeyForKeysym(std::uint32_t keysym)
{
    for (const auto& [character, keypadKeysym] : keypadKeys) {
        if (keypadKeysym == keysym) {
            return QKeyCombination(Qt::KeypadModifier, static_cast<Qt::Key>(character));
        }
    }
    if (keysym >= 'a' && keysym <= 'z') {
        return QKeyCombination(static_cast<Qt::Key>(keysym - 'a' + 'A'));
    }
    if (keysym >= 0x20 && keysym < 0x7f) {
        return QKeyCombination(static_cast<Qt::Key>(keysym));
    }
    if (keysym >= keysymF1 && keysym < keysymF1 + functionKeyCount) {
        return QKeyCombination(static_cast<Qt::Key>(Qt::Key_F1 + static_cast<int>(keysym - keysymF1)));
    }
    if (keysym == keysymVolumeMute) {
        return QKeyCombination(Qt::Key_VolumeMute);
    }
    for (const auto& [qtKey, special] : specialKeys) {
        if (special == keysym) {
            return QKeyCombination(qtKey);
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<KeyCombination> keyCombinationFromQt(QKeyCombination key)
{
    const Qt::KeyboardModifiers modifiers = key.keyboardModifiers();
    const auto keysym = keysymForQtKey(key.key(), modifiers.testFlag(Qt::KeypadModifier));
    const CarbonKey* carbon = keysym ? carbonKeyForKeysym(*keysym) : nullptr;
    if (!carbon) {
        return std::nullopt;
    }
    std::int64_t mask = 0;
    mask |= modifiers.testFlag(Qt::ControlModifier) ? carbon_modifiers::control : 0;
    mask |= modifiers.testFlag(Qt::AltModifier) ? carbon_modifiers::option : 0;
    mask |= modifiers.testFlag(Qt::ShiftModifier) ? carbon_modifiers::shift : 0;
    mask |= modifiers.testFlag(Qt::MetaModifier) ? carbon_modifiers::command : 0;
    return KeyCombination { carbon->carbonKeyCode, mask };
}

std::optional<KeyCombination> keyCombinationFromKeyEvent(const QKeyEvent& event)
{
    return keyCombinationFromQt(event.keyCombination());
}

std::optional<QKeyCombination> qtKeyCombination(const KeyCombination& combination)
{
    const CarbonKey* carbon = carbonKeyForCode(combination.carbonKeyCode);
    const auto key = carbon ? qtKeyForKeysym(carbon->keysym) : std::nullopt;
    if (!key) {
        return std::nullopt;
    }
    Qt::KeyboardModifiers modifiers = key->keyboardModifiers();
    modifiers.setFlag(Qt::ControlModifier, combination.carbonModifiers & carbon_modifiers::control);
    modifiers.setFlag(Qt::AltModifier, combination.carbonModifiers & carbon_modifiers::option);
    modifiers.setFlag(Qt::ShiftModifier, combination.carbonModifiers & carbon_modifiers::shift);
    modifiers.setFlag(Qt::MetaModifier, combination.carbonModifiers & carbon_modifiers::command);
    return QKeyCombination(modifiers, key->key());
}

bool dispatchShortcutKeyPress(GlobalShortcuts& shortcuts, const QKeyEvent& event)
{
    if (event.type() != QEvent::KeyPress) {
        return false;
    }
    const auto combination = keyCombinationFromKeyEvent(event);
    if (!combination) {
        return false;
    }
    if (!event.isAutoRepeat()) {
        return shortcuts.dispatchKeyPress(*combination);
    }
    // A held shortcut fired on its first press; its repeats are still its own, not typing.
    for (const auto name : shortcut_names::all) {
        const std::string key(name);
        if (shortcuts.combination(key) == combination && shortcuts.status(key).state == ShortcutStatus::State::active) {
            return true;
        }
    }
    return false;
}

QString shortcutDescription(const std::string& name)
{
    if (name == shortcut_names::activateMenu) {
        return QCoreApplication::translate("GlobalShortcuts", "Show/Hide Corvane");
    }
    if (name == shortcut_names::quitAll) {
        return QCoreApplication::translate("GlobalShortcuts", "Quit all selected apps");
    }
    if (name == shortcut_names::forceQuitAll) {
        return QCoreApplication::translate("GlobalShortcuts", "Force quit all selected apps");
    }
    return QString::fromStdString(name);
}

} // namespace corvane
