#include "shortcuts/carbon_keys.h"

#include <gtest/gtest.h>
#include <set>

namespace corvane {
namespace {

struct KeyCase {
    std::int64_t code;
    std::uint32_t keysym;
    const char* name;
};

TEST(CarbonKeysTest, PositionCodesMatchTheirKeysyms)
{
    const KeyCase cases[] = {
        { 0, 'a', "A" },
        { 1, 's', "S" },
        { 2, 'd', "D" },
        { 12, 'q', "Q" },
        { 13, 'w', "W" },
        { 6, 'z', "Z" },
        { 46, 'm', "M" },
        { 29, '0', "0" },
        { 18, '1', "1" },
        { 23, '5', "5" },
        { 22, '6', "6" },
        { 25, '9', "9" },
        { 36, 0xff0d, "Return" },
        { 48, 0xff09, "Tab" },
        { 49, ' ', "Space" },
        { 53, 0xff1b, "Esc" },
        { 51, 0xff08, "Backspace" },
        { 117, 0xffff, "Del" },
        { 122, 0xffbe, "F1" },
        { 120, 0xffbf, "F2" },
        { 99, 0xffc0, "F3" },
        { 118, 0xffc1, "F4" },
        { 96, 0xffc2, "F5" },
        { 111, 0xffc9, "F12" },
        { 90, 0xffd1, "F20" },
        { 123, 0xff51, "Left" },
        { 124, 0xff53, "Right" },
        { 125, 0xff54, "Down" },
        { 126, 0xff52, "Up" },
        { 115, 0xff50, "Home" },
        { 119, 0xff57, "End" },
        { 116, 0xff55, "PgUp" },
        { 121, 0xff56, "PgDown" },
        { 50, '`', "`" },
        { 42, '\\', "\\" },
        { 82, 0xffb0, "Num+0" },
    };
    for (const KeyCase& c : cases) {
        const CarbonKey* key = carbonKeyForCode(c.code);
        ASSERT_NE(key, nullptr) << c.code;
        EXPECT_EQ(key->keysym, c.keysym) << c.code;
        EXPECT_EQ(key->name, c.name) << c.code;
        EXPECT_EQ(carbonKeyForKeysym(c.keysym), key) << c.code;
    }
    EXPECT_EQ(carbonKeyForKeysym('Q'), carbonKeyForCode(12));
}

TEST(CarbonKeysTest, TheTableIsAOneToOneMapWithNoKeyForModifiersAndExtraKeys)
{
    std::set<std::int64_t> codes;
    std::set<std::uint32_t> keysyms;
    for (const CarbonKey& key : carbonKeys()) {
        EXPECT_TRUE(codes.insert(key.carbonKeyCode).second) << key.carbonKeyCode;
        EXPECT_TRUE(keysyms.insert(key.keysym).second) << key.keysym;
    }
    // Letters, digits, punctuation, Return to Esc, F1-F20, the keypad, volume, the editing keys, arrows.
    EXPECT_EQ(codes.size(), 26U + 10 + 11 + 5 + 20 + 17 + 3 + 6 + 4);
    for (const std::int64_t none : { 0x0A, 0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3F, 0x47, 0x5D, 0x66, 0x7F, 200 }) {
        EXPECT_EQ(carbonKeyForCode(none), nullptr) << none;
    }
}

TEST(CarbonKeysTest, TextNamesModifiersInTheDesktopsOrder)
{
    using namespace carbon_modifiers;
    EXPECT_EQ(shortcutText({ 12, control | option }), "Ctrl+Alt+Q");
    EXPECT_EQ(shortcutText({ 12, command | shift | option | control }), "Ctrl+Alt+Shift+Super+Q");
    EXPECT_EQ(shortcutText({ 122, 0 }), "F1");
    EXPECT_EQ(shortcutText({ 49, command }), "Super+Space");
    EXPECT_EQ(shortcutText({ 10, control }), "Ctrl+Key 10");
    EXPECT_TRUE(isFunctionKey(122));
    EXPECT_TRUE(isFunctionKey(90));
    EXPECT_FALSE(isFunctionKey(12));
    EXPECT_FALSE(isFunctionKey(10));
}

} // namespace
} // namespace corvane
