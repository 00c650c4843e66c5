#pragma once

#include "ports/defaults_database.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QJsonValue>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>

namespace corvane {

// The user's preferences as one JSON object in a file. Keys this program does not know are kept
// and written back. The file is the truth: reload() takes in what another program wrote, and a
// write re-reads the file and changes only its own key, so an edit made meanwhile to another key
// survives. A file that cannot be trusted is never overwritten: one that does not parse is first
// copied aside, and one that cannot be read, is over the size limit or cannot be copied aside
// makes the store read-only until the file changes.
class JsonFileDefaultsDatabase final : public DefaultsDatabase {
public:
    // Holds a never-quit list of 100,000 long ids with room to spare, while a file that is
    // plainly not ours (a disk image saved under the name) is still refused before it is read.
    static constexpr qsizetype maximumFileSize = 16 * 1024 * 1024;

    enum class Access {
        readWrite,
        // For commands that only read: nothing on disk is created, copied, moved or written.
        readOnly,
    };

    // How the file was found when the store was last read.
    enum class LoadResult {
        missing, // no file yet: defaults, written on first change
        loaded, // parsed
        corrupt, // did not parse: copied aside, defaults used
        corruptLeftInPlace, // did not parse and was not put aside: defaults, read-only
        tooLarge, // over maximumFileSize: left in place, defaults, read-only
        unreadable, // could not be read: defaults, read-only
        noFile, // opened without a path: defaults, nothing is ever written
    };

    // An empty path means there is no file to use (no home directory could be found): the store
    // then lives in memory only, reads give the defaults and every write returns false.
    explicit JsonFileDefaultsDatabase(std::filesystem::path file, Access access = Access::readWrite);

    JsonFileDefaultsDatabase(const JsonFileDefaultsDatabase&) = delete;
    JsonFileDefaultsDatabase& operator=(const JsonFileDefaultsDatabase&) = delete;

    // $XDG_CONFIG_HOME/corvane/settings.json, with ~/.config when XDG_CONFIG_HOME is unset or
    // not absolute; the home is $HOME, else the passwd entry's. Empty when none of them is an
    // absolute path: a relative one would put the file wherever the program was started. The
    // overload takes the variables' values and the passwd home (null when unset).
    static std::filesystem::path standardPath();
    static std::filesystem::path standardPath(
        const char* xdgConfigHome, const char* home, const char* passwdHome = nullptr);

    // Strict parse of a whole file: valid UTF-8 JSON whose top level is an object, at most
    // maximumFileSize bytes. Absent otherwise.
    static std::optional<QJsonObject> parse(QByteArrayView bytes);
    static QByteArray serialize(const QJsonObject& values);

    // The typed read rules for a stored value; absent means the value is of another kind and the
    // read falls back to the registered default. Whole numbers within 64 bits are integers.
    static std::optional<bool> boolFromJson(const QJsonValue& value);
    static std::optional<std::int64_t> integerFromJson(const QJsonValue& value);
    static std::optional<std::string> stringFromJson(const QJsonValue& value);
    static std::optional<std::vector<std::string>> stringListFromJson(const QJsonValue& value);

    [[nodiscard]] LoadResult loadResult() const { return loadResult_; }
    [[nodiscard]] bool isReadOnly() const { return readOnly_; }
    // Where a corrupt file was copied or moved (or an earlier copy of the same bytes lies); empty when none was.
    [[nodiscard]] const std::filesystem::path& corruptCopyPath() const { return corruptCopy_; }
    [[nodiscard]] const std::filesystem::path& filePath() const { return file_; }
    // The size of the file when it was last read (what made it tooLarge).
    [[nodiscard]] std::int64_t fileSize() const { return fileSize_; }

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

    [[nodiscard]] std::string lastWriteFailure() const override { return lastWriteFailure_; }
    bool reload() override;

    // What identifies one version of the file: a replaced file has another inode, one written
    // in place another size or time.
    struct FileStamp {
        bool exists = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        std::int64_t modifiedNs = 0;
        bool operator==(const FileStamp&) const = default;
    };

private:
    void load(bool keepValuesOnFailure);
    bool takeInChanges();
    bool write(const std::string& key, const QJsonValue& value);
    [[nodiscard]] bool save(const QJsonObject& values);
    [[nodiscard]] std::string readOnlyReason() const;
    [[nodiscard]] std::optional<QJsonValue> stored(const std::string& key) const;
    [[nodiscard]] const DefaultsValue* registered(const std::string& key) const;

    std::filesystem::path file_;
    QJsonObject values_;
    std::map<std::string, DefaultsValue> registered_;
    Access access_ = Access::readWrite;
    LoadResult loadResult_ = LoadResult::missing;
    bool readOnly_ = false;
    FileStamp stamp_;
    std::int64_t fileSize_ = 0;
    std::string lastWriteFailure_;
    // Changes on disk taken in by a write, not yet reported by reload().
    bool untoldChange_ = false;
    std::filesystem::path corruptCopy_;
};

} // namespace corvane
