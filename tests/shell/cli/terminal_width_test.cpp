#include "shell/cli/terminal_width.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace corvane {
namespace {

TEST(TerminalWidthTest, CountsColumnsNotCodePoints)
{
    const std::vector<std::pair<std::string, std::size_t>> cases {
        { "", 0 }, { "Editor", 6 }, { "Grüße", 5 }, { "—", 1 }, { "日本語", 6 }, { "한국어 편집기", 13 },
        { "ひらがなカタカナ", 16 }, { "ｶﾀｶﾅ", 4 }, // halfwidth katakana
        { "ＡＢ", 4 }, // fullwidth Latin
        { "　", 2 }, // ideographic space
        { "〿", 1 }, // U+303F, the one narrow sign among the CJK symbols
        { "\xf0\xa0\x80\x80", 2 }, // U+20000, CJK extension B
        { "🎵", 2 }, { "e\xcc\x81", 1 }, // e + combining acute
        { "a\xe2\x80\x8b"
          "b",
            2 }, // zero-width space
        { "\xff\xfe", 2 }, // not UTF-8: a column per byte
        { "\xe6\x97", 2 }, // cut short
        { "\xc0\xaf", 2 }, // overlong
        { "\xed\xa0\x80", 3 }, // a surrogate
    };
    for (const auto& [text, columns] : cases) {
        EXPECT_EQ(terminalWidth(text), columns) << text;
    }
}

TEST(TerminalWidthTest, RangeEdges)
{
    const std::vector<std::pair<char32_t, int>> cases {
        { 0x10FF, 1 },
        { 0x1100, 2 },
        { 0x115F, 2 },
        { 0x1160, 1 },
        { 0x2E7F, 1 },
        { 0x2E80, 2 },
        { 0x303E, 2 },
        { 0x3040, 1 },
        { 0x3041, 2 },
        { 0x4E00, 2 },
        { 0x9FFF, 2 },
        { 0xA4CF, 2 },
        { 0xA4D0, 1 },
        { 0xAC00, 2 },
        { 0xD7A3, 2 },
        { 0xD7A4, 1 },
        { 0xFF00, 2 },
        { 0xFF60, 2 },
        { 0xFF61, 1 },
        { 0xFFE6, 2 },
        { 0xFFE7, 1 },
        { 0x3FFFD, 2 },
        { 0x3FFFE, 1 },
        { 0x0300, 0 },
        { 0x036F, 0 },
        { 0x0370, 1 },
        { 0x3099, 0 },
        { 0xE01EF, 0 },
    };
    for (const auto& [codePoint, columns] : cases) {
        EXPECT_EQ(codePointWidth(codePoint), columns) << std::hex << static_cast<unsigned>(codePoint);
    }
}

} // namespace
} // namespace corvane
