#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace corvane {

using DefaultsValue = std::variant<bool, std::int64_t, std::string, std::vector<std::string>>;

// The conversions every typed read allows: a number reads as a bool (non-zero is true), a bool
// as an integer (0 or 1); strings and lists read only as themselves. Absent when not convertible.
std::optional<bool> boolFromDefaultsValue(const DefaultsValue& value);
std::optional<std::int64_t> integerFromDefaultsValue(const DefaultsValue& value);

// The user's preference store. Registered defaults live in memory only: a read returns them
// while the key has never been written. Typed reads of a value of another type convert where
// the conversion is obvious (a number as a bool, a bool as an integer) and otherwise give the
// registered default (or false / 0 / absent when none is registered).
class DefaultsDatabase {
public:
    virtual ~DefaultsDatabase() = default;

    virtual void registerDefaults(const std::vector<std::pair<std::string, DefaultsValue>>& defaults) = 0;

    [[nodiscard]] virtual bool boolForKey(const std::string& key) const = 0;
    [[nodiscard]] virtual std::int64_t integerForKey(const std::string& key) const = 0;
    // Absent when the value (written or registered) is not a string.
    [[nodiscard]] virtual std::optional<std::string> stringForKey(const std::string& key) const = 0;
    // Absent when the value (written or registered) is not a list of strings.
    [[nodiscard]] virtual std::optional<std::vector<std::string>> stringArrayForKey(const std::string& key) const = 0;
    // True once the key holds a written value (in this run or a stored one), not merely a default.
    [[nodiscard]] virtual bool hasWrittenValue(const std::string& key) const = 0;

    // Each write persists at once, over what another program stored meanwhile under other keys;
    // false when it could not be persisted, and then the stored value stays the one read back.
    virtual bool setBool(const std::string& key, bool value) = 0;
    virtual bool setInteger(const std::string& key, std::int64_t value) = 0;
    virtual bool setString(const std::string& key, const std::string& value) = 0;
    virtual bool setStringArray(const std::string& key, const std::vector<std::string>& value) = 0;

    // Why the last write that returned false failed, in words for the user ("no space left on
    // device"); empty when not known.
    [[nodiscard]] virtual std::string lastWriteFailure() const { return {}; }

    // Takes in what another program stored since the values were last read or written here.
    // True when the values may have changed; cheap when nothing did.
    virtual bool reload() { return false; }
};

} // namespace corvane
