#include "shortcuts/carbon_keys.h"

#include <algorithm>
#include <array>

namespace corvane {
namespace {

// Position codes of the ANSI keyboard (the virtual key codes of the stored form) with the
// keysym each position carries on a US layout.
constexpr std::array keys = {
    CarbonKey { 0x00, 0x0061, "A", "a" },
    CarbonKey { 0x01, 0x0073, "S", "s" },
    CarbonKey { 0x02, 0x0064, "D", "d" },
    CarbonKey { 0x03, 0x0066, "F", "f" },
    CarbonKey { 0x04, 0x0068, "H", "h" },
    CarbonKey { 0x05, 0x0067, "G", "g" },
    CarbonKey { 0x06, 0x007a, "Z", "z" },
    CarbonKey { 0x07, 0x0078, "X", "x" },
    CarbonKey { 0x08, 0x0063, "C", "c" },
    CarbonKey { 0x09, 0x0076, "V", "v" },
    CarbonKey { 0x0B, 0x0062, "B", "b" },
    CarbonKey { 0x0C, 0x0071, "Q", "q" },
    CarbonKey { 0x0D, 0x0077, "W", "w" },
    CarbonKey { 0x0E, 0x0065, "E", "e" },
    CarbonKey { 0x0F, 0x0072, "R", "r" },
    CarbonKey { 0x10, 0x0079, "Y", "y" },
    CarbonKey { 0x11, 0x0074, "T", "t" },
    CarbonKey { 0x12, 0x0031, "1", "1" },
    CarbonKey { 0x13, 0x0032, "2", "2" },
    CarbonKey { 0x14, 0x0033, "3", "3" },
    CarbonKey { 0x15, 0x0034, "4", "4" },
    CarbonKey { 0x16, 0x0036, "6", "6" },
    CarbonKey { 0x17, 0x0035, "5", "5" },
    CarbonKey { 0x18, 0x003d, "=", "equal" },
    CarbonKey { 0x19, 0x0039, "9", "9" },
    CarbonKey { 0x1A, 0x0037, "7", "7" },
    CarbonKey { 0x1B, 0x002d, "-", "minus" },
    CarbonKey { 0x1C, 0x0038, "8", "8" },
    CarbonKey { 0x1D, 0x0030, "0", "0" },
    CarbonKey { 0x1E, 0x005d, "]", "bracketright" },
    CarbonKey { 0x1F, 0x006f, "O", "o" },
    CarbonKey { 0x20, 0x0075, "U", "u" },
    CarbonKey { 0x21, 0x005b, "[", "bracketleft" },
    CarbonKey { 0x22, 0x0069, "I", "i" },
    CarbonKey { 0x23, 0x0070, "P", "p" },
    CarbonKey { 0x24, 0xff0d, "Return", "Return" },
    CarbonKey { 0x25, 0x006c, "L", "l" },
    CarbonKey { 0x26, 0x006a, "J", "j" },
    CarbonKey { 0x27, 0x0027, "'", "apostrophe" },
    CarbonKey { 0x28, 0x006b, "K", "k" },
    CarbonKey { 0x29, 0x003b, ";", "semicolon" },
    CarbonKey { 0x2A, 0x005c, "\\", "backslash" },
    CarbonKey { 0x2B, 0x002c, ",", "comma" },
    CarbonKey { 0x2C, 0x002f, "/", "slash" },
    CarbonKey { 0x2D, 0x006e, "N", "n" },
    CarbonKey { 0x2E, 0x006d, "M", "m" },
    CarbonKey { 0x2F, 0x002e, ".", "period" },
    CarbonKey { 0x30, 0xff09, "Tab", "Tab" },
    CarbonKey { 0x31, 0x0020, "Space", "space" },
    CarbonKey { 0x32, 0x0060, "`", "grave" },
    CarbonKey { 0x33, 0xff08, "Backspace", "BackSpace" },
    CarbonKey { 0x35, 0xff1b, "Esc", "Escape" },
    CarbonKey { 0x40, 0xffce, "F17", "F17" },
    CarbonKey { 0x41, 0xffae, "Num+.", "KP_Decimal" },
    CarbonKey { 0x43, 0xffaa, "Num+*", "KP_Multiply" },
    CarbonKey { 0x45, 0xffab, "Num++", "KP_Add" },
    CarbonKey { 0x48, 0x1008ff13, "Volume Up", "XF86AudioRaiseVolume" },
    CarbonKey { 0x49, 0x1008ff11, "Volume Down", "XF86AudioLowerVolume" },
    CarbonKey { 0x4A, 0x1008ff12, "Volume Mute", "XF86AudioMute" },
    CarbonKey { 0x4B, 0xffaf, "Num+/", "KP_Divide" },
    CarbonKey { 0x4C, 0xff8d, "Num+Enter", "KP_Enter" },
    CarbonKey { 0x4E, 0xffad, "Num+-", "KP_Subtract" },
    CarbonKey { 0x4F, 0xffcf, "F18", "F18" },
    CarbonKey { 0x50, 0xffd0, "F19", "F19" },
    CarbonKey { 0x51, 0xffbd, "Num+=", "KP_Equal" },
    CarbonKey { 0x52, 0xffb0, "Num+0", "KP_0" },
    CarbonKey { 0x53, 0xffb1, "Num+1", "KP_1" },
    CarbonKey { 0x54, 0xffb2, "Num+2", "KP_2" },
    CarbonKey { 0x55, 0xffb3, "Num+3", "KP_3" },
    CarbonKey { 0x56, 0xffb4, "Num+4", "KP_4" },
    CarbonKey { 0x57, 0xffb5, "Num+5", "KP_5" },
    CarbonKey { 0x58, 0xffb6, "Num+6", "KP_6" },
    CarbonKey { 0x59, 0xffb7, "Num+7", "KP_7" },
    CarbonKey { 0x5A, 0xffd1, "F20", "F20" },
    CarbonKey { 0x5B, 0xffb8, "Num+8", "KP_8" },
    CarbonKey { 0x5C, 0xffb9, "Num+9", "KP_9" },
    CarbonKey { 0x60, 0xffc2, "F5", "F5" },
    CarbonKey { 0x61, 0xffc3, "F6", "F6" },
    CarbonKey { 0x62, 0xffc4, "F7", "F7" },
    CarbonKey { 0x63, 0xffc0, "F3", "F3" },
    CarbonKey { 0x64, 0xffc5, "F8", "F8" },
    CarbonKey { 0x65, 0xffc6, "F9", "F9" },
    CarbonKey { 0x67, 0xffc8, "F11", "F11" },
    CarbonKey { 0x69, 0xffca, "F13", "F13" },
    CarbonKey { 0x6A, 0xffcd, "F16", "F16" },
    CarbonKey { 0x6B, 0xffcb, "F14", "F14" },
    CarbonKey { 0x6D, 0xffc7, "F10", "F10" },
    CarbonKey { 0x6F, 0xffc9, "F12", "F12" },
    CarbonKey { 0x71, 0xffcc, "F15", "F15" },
    // The Help key sits where a PC keyboard has Insert, and a PC keyboard's Insert sends it.
    CarbonKey { 0x72, 0xff63, "Ins", "Insert" },
    CarbonKey { 0x73, 0xff50, "Home", "Home" },
    CarbonKey { 0x74, 0xff55, "PgUp", "Prior" },
    CarbonKey { 0x75, 0xffff, "Del", "Delete" },
    CarbonKey { 0x76, 0xffc1, "F4", "F4" },
    CarbonKey { 0x77, 0xff57, "End", "End" },
    CarbonKey { 0x78, 0xffbf, "F2", "F2" },
    CarbonKey { 0x79, 0xff56, "PgDown", "Next" },
    CarbonKey { 0x7A, 0xffbe, "F1", "F1" },
    CarbonKey { 0x7B, 0xff51, "Left", "Left" },
    CarbonKey { 0x7C, 0xff53, "Right", "Right" },
    CarbonKey { 0x7D, 0xff54, "Down", "Down" },
    CarbonKey { 0x7E, 0xff52, "Up", "Up" },
};

constexpr std::uint32_t keysymF1 = 0xffbe;
constexpr std::uint32_t keysymF20 = 0xffd1;

} // namespace

std::span<const CarbonKey> carbonKeys()
{
    return keys;
}

const CarbonKey* carbonKeyForCode(std::int64_t carbonKeyCode)
{
    const auto* found = std::find_if(
        keys.begin(), keys.end(), [&](const CarbonKey& key) { return key.carbonKeyCode == carbonKeyCode; });
    return found == keys.end() ? nullptr : &*found;
}

const CarbonKey* carbonKeyForKeysym(std::uint32_t keysym)
{
    if (keysym >= 'A' && keysym <= 'Z') {
        keysym += 'a' - 'A';
    }
    const auto* found
        = std::find_if(keys.begin(), keys.end(), [&](const CarbonKey& key) { return key.keysym == keysym; });
    return found == keys.end() ? nullptr : &*found;
}

bool isFunctionKey(std::int64_t carbonKeyCode)
{
    const CarbonKey* key = carbonKeyForCode(carbonKeyCode);
    return key && key->keysym >= keysymF1 && key->keysym <= keysymF20;
}

std::string shortcutText(const KeyCombination& combination)
{
    std::string text;
    const auto add = [&](std::int64_t bit, std::string_view name) {
        if (combination.carbonModifiers & bit) {
            text.append(name).append("+");
        }
    };
    add(carbon_modifiers::control, "Ctrl");
    add(carbon_modifiers::option, "Alt");
    add(carbon_modifiers::shift, "Shift");
    add(carbon_modifiers::command, "Super");
    if (const CarbonKey* key = carbonKeyForCode(combination.carbonKeyCode)) {
        text.append(key->name);
    } else {
        text.append("Key ").append(std::to_string(combination.carbonKeyCode));
    }
    return text;
}

} // namespace corvane
