#pragma once

#include "ports/defaults_database.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvane {

// A defaults database that lives in memory, for tests and for runs without a writable store.
// Besides the database operations it lets a test seed stored values and inspect every write.
class MemoryDefaultsDatabase final : public DefaultsDatabase {
public:
    MemoryDefaultsDatabase() = default;
    // Starts as if these values had been stored by an earlier run (not counted as writes).
    explicit MemoryDefaultsDatabase(std::map<std::string, DefaultsValue> stored);

    void registerDefaults(const std::vector<std::pair<std::string, DefaultsValue>>& defaults) override;

    [[nodiscard]] bool boolForKey(const std::string& key) const override;
    [[nodiscard]] std::int64_t integerForKey(const std::string& key) const override;
    [[nodiscard]] std::optional<std::string> stringForKey(const std::string& key) const override;
    [[nodiscard]] std::optional<std::vector<std::string>> stringArrayForKey(const std::string& key) const override;
    [[nodiscard]] bool hasWrittenValue(const std::string& key) const override;

    bool setBool(const std::string& key, bool value) override;
    bool setInteger(const std::string& key, std::int64_t value) override;
    bool setString(const std::string& key, const std::string& value) override;
    bool setStringArray(const std::string& key, const std::vector<std::string>& value) override;

    std::string lastWriteFailure() const override { return failWrites_ ? failure_ : std::string(); }
    // True once after store() or forget() changed the values, as a file edited by another
    // program would.
    bool reload() override { return std::exchange(changedOutside_, false); }

    // Seeds a stored value without counting it as a write; the next reload() reports it.
    void store(const std::string& key, DefaultsValue value);
    // Drops a stored value as another program would; the next reload() reports it.
    void forget(const std::string& key);
    // The value held for the key (stored or written), never a registered default.
    [[nodiscard]] std::optional<DefaultsValue> writtenValue(const std::string& key) const;
    [[nodiscard]] std::optional<DefaultsValue> registeredDefault(const std::string& key) const;
    // Writes made through the setters, per key and in total; seeding is not counted.
    [[nodiscard]] std::size_t writeCount(const std::string& key) const;
    [[nodiscard]] std::size_t totalWriteCount() const { return totalWrites_; }
    [[nodiscard]] std::size_t registrationCount() const { return registrations_; }
    // While set, writes are counted but keep nothing, and report the failure with this reason.
    void setFailWrites(bool fail, std::string reason = "no space left on device")
    {
        failWrites_ = fail;
        failure_ = std::move(reason);
    }

private:
    bool write(const std::string& key, DefaultsValue value);

    std::map<std::string, DefaultsValue> values_;
    std::map<std::string, DefaultsValue> registered_;
    std::map<std::string, std::size_t> writeCounts_;
    std::size_t totalWrites_ = 0;
    std::size_t registrations_ = 0;
    bool failWrites_ = false;
    std::string failure_;
    bool changedOutside_ = false;
};

} // namespace corvane
