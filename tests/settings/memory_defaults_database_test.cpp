#include "fakes/memory_defaults_database.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <ostream>
#include <string>

namespace corvane {
namespace {

using Strings = std::vector<std::string>;

struct ReadCase {
    const char* name;
    std::optional<DefaultsValue> registered;
    std::optional<DefaultsValue> written;
    bool asBool;
    std::int64_t asInteger;
    std::optional<std::string> asString;
    std::optional<Strings> asList;
};

void PrintTo(const ReadCase& c, std::ostream* os)
{
    *os << c.name;
}

class TypedReadTest : public testing::TestWithParam<ReadCase> { };

TEST_P(TypedReadTest, FollowsTheConversionRules)
{
    const auto& param = GetParam();
    MemoryDefaultsDatabase db;
    if (param.registered) {
        db.registerDefaults({ { "k", *param.registered } });
    }
    if (param.written) {
        db.store("k", *param.written);
    }
    EXPECT_EQ(db.boolForKey("k"), param.asBool);
    EXPECT_EQ(db.integerForKey("k"), param.asInteger);
    EXPECT_EQ(db.stringForKey("k"), param.asString);
    EXPECT_EQ(db.stringArrayForKey("k"), param.asList);
    EXPECT_EQ(db.hasWrittenValue("k"), param.written.has_value());
}

DefaultsValue text(const char* value)
{
    return std::string(value);
}

INSTANTIATE_TEST_SUITE_P(MemoryDefaultsDatabase, TypedReadTest,
    testing::Values(ReadCase { "nothing", {}, {}, false, 0, {}, {} },
        ReadCase { "registeredOnly", std::int64_t { 30 }, {}, true, 30, {}, {} },
        ReadCase { "writtenBeatsRegistered", std::int64_t { 30 }, std::int64_t { 5 }, true, 5, {}, {} },
        ReadCase { "boolAsInteger", {}, true, true, 1, {}, {} },
        ReadCase { "zeroAsBool", true, std::int64_t { 0 }, false, 0, {}, {} },
        ReadCase { "stringFallsBackToRegistered", std::int64_t { 30 }, text("12"), true, 30, "12", {} },
        ReadCase { "listFallsBackToRegisteredString", text("cpuOnly"), DefaultsValue(Strings { "x" }), false, 0,
            "cpuOnly", Strings { "x" } },
        ReadCase { "emptyList", DefaultsValue(Strings {}), {}, false, 0, {}, Strings {} },
        ReadCase { "stringNotABool", {}, text("true"), false, 0, "true", {} }),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST(MemoryDefaultsDatabaseTest, CountsWritesAndKeepsNoFailedOne)
{
    MemoryDefaultsDatabase db({ { "seeded", true } });
    db.registerDefaults({ { "a", false } });
    EXPECT_EQ(db.writeCount("seeded"), 0U);
    EXPECT_TRUE(db.setBool("a", true));
    EXPECT_TRUE(db.setBool("a", true));
    db.setFailWrites(true);
    EXPECT_FALSE(db.setStringArray("b", { "x", "y" }));
    EXPECT_EQ(db.writeCount("a"), 2U);
    EXPECT_EQ(db.writeCount("b"), 1U);
    EXPECT_EQ(db.totalWriteCount(), 3U);
    EXPECT_FALSE(db.writtenValue("b").has_value());
    EXPECT_EQ(db.lastWriteFailure(), "no space left on device");
    EXPECT_FALSE(db.writtenValue("missing").has_value());
}

} // namespace
} // namespace corvane
