// Feeds arbitrary bytes to the settings-file parser and checks that whatever it accepts is
// written back as a document that parses to the same values.
#include "qt/json_file_defaults_database.h"

#include <QJsonArray>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

void readEveryWay(const QJsonValue& value)
{
    using corvane::JsonFileDefaultsDatabase;
    const auto integer = JsonFileDefaultsDatabase::integerFromJson(value);
    const auto flag = JsonFileDefaultsDatabase::boolFromJson(value);
    const auto text = JsonFileDefaultsDatabase::stringFromJson(value);
    const auto list = JsonFileDefaultsDatabase::stringListFromJson(value);
    // A value is a number, a string or a list for the typed reads, never two of them.
    check(!(text && (integer || list)));
    check(!(list && (integer || flag)));
    check(!integer || flag.has_value());
    if (integer && value.isDouble()) {
        // The integer written back must be read back unchanged.
        check(JsonFileDefaultsDatabase::integerFromJson(QJsonValue(static_cast<qint64>(*integer))) == integer);
        check(flag == (*integer != 0));
    }
    if (list) {
        check(static_cast<qsizetype>(list->size()) == value.toArray().size());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using corvane::JsonFileDefaultsDatabase;
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto parsed = JsonFileDefaultsDatabase::parse(bytes);
    if (!parsed) {
        return 0;
    }
    for (auto it = parsed->constBegin(); it != parsed->constEnd(); ++it) {
        readEveryWay(it.value());
    }
    const QByteArray written = JsonFileDefaultsDatabase::serialize(*parsed);
    const auto reread = JsonFileDefaultsDatabase::parse(written);
    check(reread.has_value() || written.size() > JsonFileDefaultsDatabase::maximumFileSize);
    check(!reread || *reread == *parsed);
    return 0;
}
