#include "fakes/memory_defaults_database.h"

namespace corvane {

namespace {

template <typename T> std::optional<T> asExactly(const DefaultsValue& value)
{
    if (const auto* held = std::get_if<T>(&value)) {
        return *held;
    }
    return std::nullopt;
}

// A written value of the wrong kind falls back to the registered default, then to nothing.
template <typename T, typename Convert>
std::optional<T> typedRead(const std::map<std::string, DefaultsValue>& values,
    const std::map<std::string, DefaultsValue>& registered, const std::string& key, Convert convert)
{
    if (const auto found = values.find(key); found != values.end()) {
        if (auto converted = convert(found->second)) {
            return converted;
        }
    }
    if (const auto found = registered.find(key); found != registered.end()) {
        return convert(found->second);
    }
    return std::nullopt;
}

} // namespace

MemoryDefaultsDatabase::MemoryDefaultsDatabase(std::map<std::string, DefaultsValue> stored)
    : values_(std::move(stored))
{
}

void MemoryDefaultsDatabase::registerDefaults(const std::vector<std::pair<std::string, DefaultsValue>>& defaults)
{
    ++registrations_;
    for (const auto& [key, value] : defaults) {
        registered_.insert_or_assign(key, value);
    }
}

bool MemoryDefaultsDatabase::boolForKey(const std::string& key) const
{
    return typedRead<bool>(values_, registered_, key, boolFromDefaultsValue).value_or(false);
}

std::int64_t MemoryDefaultsDatabase::integerForKey(const std::string& key) const
{
    return typedRead<std::int64_t>(values_, registered_, key, integerFromDefaultsValue).value_or(0);
}

std::optional<std::string> MemoryDefaultsDatabase::stringForKey(const std::string& key) const
{
    return typedRead<std::string>(values_, registered_, key, asExactly<std::string>);
}

std::optional<std::vector<std::string>> MemoryDefaultsDatabase::stringArrayForKey(const std::string& key) const
{
    return typedRead<std::vector<std::string>>(values_, registered_, key, asExactly<std::vector<std::string>>);
}

bool MemoryDefaultsDatabase::hasWrittenValue(const std::string& key) const
{
    return values_.contains(key);
}

bool MemoryDefaultsDatabase::setBool(const std::string& key, bool value)
{
    return write(key, value);
}

bool MemoryDefaultsDatabase::setInteger(const std::string& key, std::int64_t value)
{
    return write(key, value);
}

bool MemoryDefaultsDatabase::setString(const std::string& key, const std::string& value)
{
    return write(key, value);
}

bool MemoryDefaultsDatabase::setStringArray(const std::string& key, const std::vector<std::string>& value)
{
    return write(key, value);
}

void MemoryDefaultsDatabase::store(const std::string& key, DefaultsValue value)
{
    values_.insert_or_assign(key, std::move(value));
    changedOutside_ = true;
}

void MemoryDefaultsDatabase::forget(const std::string& key)
{
    values_.erase(key);
    changedOutside_ = true;
}

std::optional<DefaultsValue> MemoryDefaultsDatabase::writtenValue(const std::string& key) const
{
    if (const auto found = values_.find(key); found != values_.end()) {
        return found->second;
    }
    return std::nullopt;
}

std::optional<DefaultsValue> MemoryDefaultsDatabase::registeredDefault(const std::string& key) const
{
    if (const auto found = registered_.find(key); found != registered_.end()) {
        return found->second;
    }
    return std::nullopt;
}

std::size_t MemoryDefaultsDatabase::writeCount(const std::string& key) const
{
    const auto found = writeCounts_.find(key);
    return found == writeCounts_.end() ? 0 : found->second;
}

bool MemoryDefaultsDatabase::write(const std::string& key, DefaultsValue value)
{
    ++writeCounts_[key];
    ++totalWrites_;
    if (failWrites_) {
        return false;
    }
    values_.insert_or_assign(key, std::move(value));
    return true;
}

} // namespace corvane
