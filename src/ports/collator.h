#pragma once

#include <string_view>

namespace corvane {

// Locale-aware, case-insensitive comparison and containment of display names (UTF-8).
class Collator {
public:
    virtual ~Collator() = default;
    // Negative when a orders before b, zero when they compare equal, positive otherwise.
    [[nodiscard]] virtual int compare(std::string_view a, std::string_view b) const = 0;
    [[nodiscard]] virtual bool contains(std::string_view text, std::string_view needle) const = 0;
};

} // namespace corvane
