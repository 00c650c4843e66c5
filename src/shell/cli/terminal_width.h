#pragma once

#include <cstddef>
#include <string_view>

namespace corvane {

// How many terminal columns UTF-8 text takes: East Asian wide and fullwidth characters take two,
// combining marks and zero-width characters none, everything else one. Bytes that are not
// valid UTF-8 count one column each.
[[nodiscard]] std::size_t terminalWidth(std::string_view utf8);

// The columns of one code point (0, 1 or 2).
[[nodiscard]] int codePointWidth(char32_t codePoint);

} // namespace corvane
