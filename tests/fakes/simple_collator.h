#pragma once

#include "ports/collator.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace corvane::testing {

// ASCII case-insensitive ordering and containment; enough for tests on English names.
class SimpleCollator final : public Collator {
public:
    [[nodiscard]] int compare(std::string_view a, std::string_view b) const override
    {
        const std::string la = lower(a);
        const std::string lb = lower(b);
        return la < lb ? -1 : (la == lb ? 0 : 1);
    }
    [[nodiscard]] bool contains(std::string_view text, std::string_view needle) const override
    {
        return lower(text).find(lower(needle)) != std::string::npos;
    }

private:
    static std::string lower(std::string_view text)
    {
        std::string out(text);
        std::transform(
            out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return out;
    }
};

} // namespace corvane::testing
