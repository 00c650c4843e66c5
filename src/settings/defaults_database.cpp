#include "ports/defaults_database.h"

namespace corvane {

std::optional<bool> boolFromDefaultsValue(const DefaultsValue& value)
{
    if (const auto* flag = std::get_if<bool>(&value)) {
        return *flag;
    }
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
        return *number != 0;
    }
    return std::nullopt;
}

std::optional<std::int64_t> integerFromDefaultsValue(const DefaultsValue& value)
{
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
        return *number;
    }
    if (const auto* flag = std::get_if<bool>(&value)) {
        return *flag ? 1 : 0;
    }
    return std::nullopt;
}

} // namespace corvane
