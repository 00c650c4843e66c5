#include "shortcuts/stored_shortcut.h"

#include <gtest/gtest.h>
#include <string>

namespace corvane {
namespace {

TEST(StoredShortcutTest, KeyIsTheNameBehindThePrefix)
{
    EXPECT_EQ(storedShortcutKey("activateMenu"), "shortcut.activateMenu");
}

TEST(StoredShortcutTest, RoundTripsEveryModifierSetAndTheCodeRange)
{
    for (const std::int64_t code : { 0, 12, 49, 122, 0xFFFF }) {
        for (std::int64_t mods = 0; mods <= carbon_modifiers::all; mods += 256) {
            const KeyCombination combination { code, mods & carbon_modifiers::all };
            EXPECT_EQ(decodeStoredShortcut(encodeStoredShortcut(combination)), combination)
                << encodeStoredShortcut(combination);
        }
    }
    EXPECT_EQ(encodeStoredShortcut({ 12, 6144 }), R"({"carbonKeyCode":12,"carbonModifiers":6144})");
}

struct DecodeCase {
    const char* text;
    std::optional<KeyCombination> expected;
};

TEST(StoredShortcutTest, DecodesOnlyAnObjectWithTwoIntegerMembersInRange)
{
    const DecodeCase cases[] = {
        { R"({"carbonKeyCode":12,"carbonModifiers":6144})", KeyCombination { 12, 6144 } },
        { " {\n \"carbonModifiers\" : 256 , \"carbonKeyCode\" : 0 } \n", KeyCombination { 0, 256 } },
        // Other members (any JSON) are ignored; escapes in names are names.
        { R"({"x":[1,{"y":null}],"carbonKeyCode":1,"z":"a\"b","carbonModifiers":0,"w":-1.5e3})",
            KeyCombination { 1, 0 } },
        { R"({"carbon\u004beyCode":3,"carbonModifiers":512})", KeyCombination { 3, 512 } },
        // Caps Lock (1024) and the right-hand modifier bits are not part of a shortcut.
        { R"({"carbonKeyCode":12,"carbonModifiers":1024})", KeyCombination { 12, 0 } },
        { R"({"carbonKeyCode":12,"carbonModifiers":4294967295})", KeyCombination { 12, carbon_modifiers::all } },
        // The last of repeated members counts.
        { R"({"carbonKeyCode":1,"carbonKeyCode":2,"carbonModifiers":0})", KeyCombination { 2, 0 } },
        { R"({"carbonKeyCode":1,"carbonKeyCode":"2","carbonModifiers":0})", std::nullopt },
        // Missing, wrong-typed, out of range.
        { "", std::nullopt },
        { "{}", std::nullopt },
        { R"({"carbonKeyCode":12})", std::nullopt },
        { R"({"carbonModifiers":256})", std::nullopt },
        { R"({"carbonKeyCode":"12","carbonModifiers":256})", std::nullopt },
        { R"({"carbonKeyCode":12.0,"carbonModifiers":256})", std::nullopt },
        { R"({"carbonKeyCode":1e1,"carbonModifiers":256})", std::nullopt },
        { R"({"carbonKeyCode":true,"carbonModifiers":256})", std::nullopt },
        { R"({"carbonKeyCode":null,"carbonModifiers":256})", std::nullopt },
        { R"({"carbonKeyCode":[12],"carbonModifiers":256})", std::nullopt },
        { R"({"carbonKeyCode":-1,"carbonModifiers":256})", std::nullopt },
        { R"({"carbonKeyCode":65536,"carbonModifiers":256})", std::nullopt },
        { R"({"carbonKeyCode":12,"carbonModifiers":-256})", std::nullopt },
        { R"({"carbonKeyCode":12,"carbonModifiers":4294967296})", std::nullopt },
        { R"({"carbonKeyCode":99999999999999999999999,"carbonModifiers":0})", std::nullopt },
        { R"({"carbonKeyCode":-9223372036854775808,"carbonModifiers":0})", std::nullopt },
        // Not JSON, or not one object.
        { R"([{"carbonKeyCode":12,"carbonModifiers":256}])", std::nullopt },
        { R"({"carbonKeyCode":12,"carbonModifiers":256}x)", std::nullopt },
        { R"({"carbonKeyCode":12,"carbonModifiers":256,})", std::nullopt },
        { R"({"carbonKeyCode":012,"carbonModifiers":256})", std::nullopt },
        { R"({"carbonKeyCode":+12,"carbonModifiers":256})", std::nullopt },
        { R"({'carbonKeyCode':12,"carbonModifiers":256})", std::nullopt },
        { R"({"carbonKeyCode":12,"carbonModifiers":256)", std::nullopt },
        { R"({"carbonKeyCode":12,"carbonModifiers")", std::nullopt },
        { R"({"a":"\x"})", std::nullopt },
        { R"({"a":"\u12"})", std::nullopt },
        { "{\"a\":\"tab\there\",\"carbonKeyCode\":1,\"carbonModifiers\":0}", std::nullopt },
        { "{\"carbonKeyCode\":1,\"carbonModifiers\":0,\"a\":\"\xff\xfe\"}", KeyCombination { 1, 0 } },
        { R"({"carbonKeyCode":12,"carbonModifiers":256,"a":tru})", std::nullopt },
    };
    for (const DecodeCase& c : cases) {
        EXPECT_EQ(decodeStoredShortcut(c.text), c.expected) << c.text;
    }
}

TEST(StoredShortcutTest, DeepNestingIsRefusedWithoutExhaustingTheStack)
{
    const std::string deep = R"({"a":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
    EXPECT_EQ(decodeStoredShortcut(deep), std::nullopt);
    const std::string shallow
        = R"({"a":)" + std::string(20, '[') + std::string(20, ']') + R"(,"carbonKeyCode":1,"carbonModifiers":0})";
    EXPECT_EQ(decodeStoredShortcut(shallow), (KeyCombination { 1, 0 }));
}

} // namespace
} // namespace corvane
