#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace corvane {

// The case whose raw value is exactly `raw` (case-sensitive), for any enumeration that has
// a rawValue() overload and a list of all its cases.
template <typename Enum, std::size_t N>
std::optional<Enum> caseFromRawValue(const std::array<Enum, N>& cases, std::string_view raw)
{
    for (const Enum value : cases) {
        if (rawValue(value) == raw) {
            return value;
        }
    }
    return std::nullopt;
}

} // namespace corvane
