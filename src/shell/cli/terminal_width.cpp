#include "shell/cli/terminal_width.h"

#include <algorithm>
#include <array>
#include <optional>

namespace corvane {

namespace {

struct Range {
    char32_t first;
    char32_t last;
};

// Sorted; the East Asian Width property's wide and fullwidth characters (Unicode 15), with the
// unassigned points inside a CJK block taken as wide and the emoji blocks taken whole, as
// terminals draw them two columns wide.
constexpr std::array wideRanges { Range { 0x1100, 0x115F }, Range { 0x231A, 0x231B }, Range { 0x2329, 0x232A },
    Range { 0x23E9, 0x23EC }, Range { 0x23F0, 0x23F0 }, Range { 0x23F3, 0x23F3 }, Range { 0x25FD, 0x25FE },
    Range { 0x2614, 0x2615 }, Range { 0x2648, 0x2653 }, Range { 0x267F, 0x267F }, Range { 0x2693, 0x2693 },
    Range { 0x26A1, 0x26A1 }, Range { 0x26AA, 0x26AB }, Range { 0x26BD, 0x26BE }, Range { 0x26C4, 0x26C5 },
    Range { 0x26CE, 0x26CE }, Range { 0x26D4, 0x26D4 }, Range { 0x26EA, 0x26EA }, Range { 0x26F2, 0x26F3 },
    Range { 0x26F5, 0x26F5 }, Range { 0x26FA, 0x26FA }, Range { 0x26FD, 0x26FD }, Range { 0x2705, 0x2705 },
    Range { 0x270A, 0x270B }, Range { 0x2728, 0x2728 }, Range { 0x274C, 0x274C }, Range { 0x274E, 0x274E },
    Range { 0x2753, 0x2755 }, Range { 0x2757, 0x2757 }, Range { 0x2795, 0x2797 }, Range { 0x27B0, 0x27B0 },
    Range { 0x27BF, 0x27BF }, Range { 0x2B1B, 0x2B1C }, Range { 0x2B50, 0x2B50 }, Range { 0x2B55, 0x2B55 },
    Range { 0x2E80, 0x303E }, // CJK radicals, Kangxi, ideographic description, CJK symbols and punctuation
    Range { 0x3041, 0x33FF }, // kana, Bopomofo, Hangul compatibility jamo, Kanbun, enclosed CJK, CJK compatibility
    Range { 0x3400, 0x4DBF }, // CJK extension A
    Range { 0x4E00, 0x9FFF }, // CJK unified ideographs
    Range { 0xA000, 0xA4CF }, // Yi
    Range { 0xA960, 0xA97F }, // Hangul jamo extended A
    Range { 0xAC00, 0xD7A3 }, // Hangul syllables
    Range { 0xF900, 0xFAFF }, // CJK compatibility ideographs
    Range { 0xFE10, 0xFE19 }, // vertical forms
    Range { 0xFE30, 0xFE6F }, // CJK compatibility forms, small form variants
    Range { 0xFF00, 0xFF60 }, // fullwidth forms
    Range { 0xFFE0, 0xFFE6 }, // fullwidth signs
    Range { 0x16FE0, 0x16FE4 }, Range { 0x17000, 0x18CFF }, Range { 0x1B000, 0x1B2FF }, Range { 0x1F004, 0x1F004 },
    Range { 0x1F0CF, 0x1F0CF }, Range { 0x1F18E, 0x1F18E }, Range { 0x1F191, 0x1F19A }, Range { 0x1F200, 0x1F202 },
    Range { 0x1F210, 0x1F23B }, Range { 0x1F240, 0x1F248 }, Range { 0x1F250, 0x1F251 }, Range { 0x1F260, 0x1F265 },
    Range { 0x1F300, 0x1F64F }, Range { 0x1F680, 0x1F6FF }, Range { 0x1F900, 0x1F9FF }, Range { 0x1FA70, 0x1FAFF },
    Range { 0x20000, 0x2FFFD }, Range { 0x30000, 0x3FFFD } };

// Sorted: combining marks, zero-width spaces and joiners, variation selectors.
constexpr std::array zeroWidthRanges { Range { 0x0300, 0x036F }, Range { 0x0483, 0x0489 }, Range { 0x0591, 0x05BD },
    Range { 0x0610, 0x061A }, Range { 0x064B, 0x065F }, Range { 0x1AB0, 0x1AFF }, Range { 0x1DC0, 0x1DFF },
    Range { 0x200B, 0x200F }, Range { 0x2060, 0x2064 }, Range { 0x20D0, 0x20FF }, Range { 0x302A, 0x302D },
    Range { 0x3099, 0x309A }, Range { 0xFE00, 0xFE0F }, Range { 0xFE20, 0xFE2F }, Range { 0xFEFF, 0xFEFF },
    Range { 0xE0100, 0xE01EF } };

template <std::size_t N> constexpr bool ascendingAndApart(const std::array<Range, N>& ranges)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (ranges[i].first > ranges[i].last || (i > 0 && ranges[i - 1].last >= ranges[i].first)) {
            return false;
        }
    }
    return true;
}
static_assert(ascendingAndApart(wideRanges) && ascendingAndApart(zeroWidthRanges), "the lookup needs sorted ranges");

template <std::size_t N> bool inRanges(const std::array<Range, N>& ranges, char32_t codePoint)
{
    const auto found = std::upper_bound(ranges.begin(), ranges.end(), codePoint,
        [](char32_t value, const Range& range) { return value < range.first; });
    return found != ranges.begin() && codePoint <= std::prev(found)->last;
}

// The code point starting at text[at] and its length in bytes; absent for an invalid sequence
// (overlong, surrogate, beyond U+10FFFF, or cut short).
std::optional<std::pair<char32_t, std::size_t>> decode(std::string_view text, std::size_t at)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        return std::pair<char32_t, std::size_t> { lead, 1 };
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        return std::nullopt;
    }
    if (at + length > text.size()) {
        return std::nullopt;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) {
            return std::nullopt;
        }
        value = (value << 6) | (next & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return std::nullopt;
    }
    return std::pair<char32_t, std::size_t> { value, length };
}

} // namespace

int codePointWidth(char32_t codePoint)
{
    if (inRanges(zeroWidthRanges, codePoint)) {
        return 0;
    }
    return inRanges(wideRanges, codePoint) ? 2 : 1;
}

std::size_t terminalWidth(std::string_view utf8)
{
    std::size_t columns = 0;
    for (std::size_t at = 0; at < utf8.size();) {
        if (const auto decoded = decode(utf8, at)) {
            columns += static_cast<std::size_t>(codePointWidth(decoded->first));
            at += decoded->second;
        } else {
            columns += 1;
            at += 1;
        }
    }
    return columns;
}

} // namespace corvane
