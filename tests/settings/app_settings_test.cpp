#include "fakes/memory_defaults_database.h"
#include "settings/app_settings.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace corvane {
namespace {

using Strings = std::vector<std::string>;
using Set = std::unordered_set<std::string>;
using Event = std::pair<SettingKey, ChangePhase>;

std::string key(SettingKey setting)
{
    return std::string(keyName(setting));
}

struct Recorder {
    std::vector<Event> events;
    Subscription subscription;

    explicit Recorder(AppSettings& settings)
        : subscription(settings.observe([this](SettingKey k, ChangePhase p) { events.emplace_back(k, p); }))
    {
    }
};

std::vector<Event> oneChange(SettingKey setting)
{
    return { { setting, ChangePhase::willChange }, { setting, ChangePhase::didChange } };
}

TEST(AppSettingsTest, FreshDatabaseGivesTheDefaultsAndStaysUnwritten)
{
    auto db = std::make_shared<MemoryDefaultsDatabase>();
    const AppSettings settings(db);

    EXPECT_FALSE(settings.openAtLogin());
    EXPECT_TRUE(settings.neverQuitMusicApps());
    EXPECT_FALSE(settings.deselectAppsByDefault());
    EXPECT_FALSE(settings.includeFinderWindows());
    EXPECT_EQ(settings.sortOrder(), SortOrder::alphabetical);
    EXPECT_EQ(settings.resourceDisplay(), ResourceDisplay::cpuOnly);
    EXPECT_EQ(settings.defaultQuitMode(), QuitMode::normal);
    EXPECT_FALSE(settings.viewBackgroundApps());
    EXPECT_TRUE(settings.groupBackgroundInstances());
    EXPECT_FALSE(settings.autoQuitEnabled());
    EXPECT_EQ(settings.autoQuitMinutes(), 30);
    EXPECT_FALSE(settings.playSounds());
    EXPECT_TRUE(settings.neverQuitApps().empty());

    EXPECT_EQ(db->totalWriteCount(), 0U);
    EXPECT_EQ(db->registrationCount(), 1U);
    for (std::size_t i = 0; i < settingKeyCount; ++i) {
        const std::string name = key(static_cast<SettingKey>(i));
        EXPECT_FALSE(db->hasWrittenValue(name)) << name;
        EXPECT_TRUE(db->registeredDefault(name).has_value()) << name;
    }
    EXPECT_EQ(db->registeredDefault("neverQuitApps"), DefaultsValue(Strings {}));
    EXPECT_EQ(db->registeredDefault("sortOrder"), DefaultsValue(std::string("alphabetical")));
    EXPECT_EQ(db->registeredDefault("autoQuitMinutes"), DefaultsValue(std::int64_t { 30 }));
}

TEST(AppSettingsTest, EnumerationsMatchTheirRawValuesExactly)
{
    for (const SortOrder order : allSortOrders) {
        EXPECT_EQ(sortOrderFromRawValue(rawValue(order)), order);
    }
    for (const ResourceDisplay display : allResourceDisplays) {
        EXPECT_EQ(resourceDisplayFromRawValue(rawValue(display)), display);
    }
    for (const QuitMode mode : allQuitModes) {
        EXPECT_EQ(quitModeFromRawValue(rawValue(mode)), mode);
    }
    EXPECT_EQ(rawValue(SortOrder::memoryUsage), "memoryUsage");
    EXPECT_EQ(rawValue(ResourceDisplay::none), "none");
    EXPECT_FALSE(sortOrderFromRawValue("CPUUsage"));
    EXPECT_FALSE(resourceDisplayFromRawValue("None"));
    EXPECT_FALSE(quitModeFromRawValue("force "));
    EXPECT_FALSE(quitModeFromRawValue(""));
}

struct StoredCase {
    const char* name;
    std::map<std::string, DefaultsValue> stored;
    std::function<bool(const AppSettings&)> holds;
};

void PrintTo(const StoredCase& c, std::ostream* os)
{
    *os << c.name;
}

class StoredValueTest : public testing::TestWithParam<StoredCase> { };

TEST_P(StoredValueTest, LoadsAsExpectedWithoutWritingBack)
{
    auto db = std::make_shared<MemoryDefaultsDatabase>(GetParam().stored);
    const AppSettings settings(db);
    EXPECT_TRUE(GetParam().holds(settings));
    EXPECT_EQ(db->totalWriteCount(), 0U);
}

INSTANTIATE_TEST_SUITE_P(AppSettings, StoredValueTest,
    testing::Values(StoredCase { "sortOrderOtherCase", { { "sortOrder", std::string("CPUUsage") } },
                        [](const AppSettings& s) { return s.sortOrder() == SortOrder::alphabetical; } },
        StoredCase { "sortOrderMemory", { { "sortOrder", std::string("memoryUsage") } },
            [](const AppSettings& s) { return s.sortOrder() == SortOrder::memoryUsage; } },
        StoredCase { "sortOrderNotString", { { "sortOrder", std::int64_t { 2 } } },
            [](const AppSettings& s) { return s.sortOrder() == SortOrder::alphabetical; } },
        StoredCase { "resourceDisplayNone", { { "resourceDisplay", std::string("none") } },
            [](const AppSettings& s) { return s.resourceDisplay() == ResourceDisplay::none; } },
        StoredCase { "resourceDisplayUnknown", { { "resourceDisplay", std::string("memory") } },
            [](const AppSettings& s) { return s.resourceDisplay() == ResourceDisplay::cpuOnly; } },
        StoredCase { "quitModeForce", { { "defaultQuitMode", std::string("force") } },
            [](const AppSettings& s) { return s.defaultQuitMode() == QuitMode::force; } },
        StoredCase { "quitModeEmpty", { { "defaultQuitMode", std::string() } },
            [](const AppSettings& s) { return s.defaultQuitMode() == QuitMode::normal; } },
        StoredCase { "neverQuitDuplicates", { { "neverQuitApps", Strings { "com.a", "com.b", "com.a", "com.A" } } },
            [](const AppSettings& s) {
                return s.neverQuitApps() == Set { "com.a", "com.A", "com.b" };
            } },
        StoredCase { "neverQuitNotList", { { "neverQuitApps", std::string("com.a") } },
            [](const AppSettings& s) { return s.neverQuitApps().empty(); } },
        StoredCase { "boolFromNumber",
            { { "openAtLogin", std::int64_t { 7 } }, { "groupBackgroundInstances", std::int64_t { 0 } } },
            [](const AppSettings& s) { return s.openAtLogin() && !s.groupBackgroundInstances(); } },
        StoredCase { "boolFromString", { { "neverQuitMusicApps", std::string("no") } },
            [](const AppSettings& s) { return s.neverQuitMusicApps(); } },
        StoredCase { "integerFromBool", { { "autoQuitMinutes", true } },
            [](const AppSettings& s) { return s.autoQuitMinutes() == 1; } },
        StoredCase { "integerFromList", { { "autoQuitMinutes", Strings { "5" } } },
            [](const AppSettings& s) { return s.autoQuitMinutes() == 30; } },
        StoredCase { "integerUnbounded", { { "autoQuitMinutes", std::int64_t { -9'000'000'000'000 } } },
            [](const AppSettings& s) { return s.autoQuitMinutes() == -9'000'000'000'000; } }),
    [](const testing::TestParamInfo<StoredCase>& info) { return std::string(info.param.name); });

TEST(AppSettingsTest, AssigningTheSameValueWritesButDoesNotNotify)
{
    auto db = std::make_shared<MemoryDefaultsDatabase>();
    AppSettings settings(db);
    Recorder recorder(settings);

    settings.setPlaySounds(true);
    settings.setPlaySounds(true);

    EXPECT_EQ(recorder.events, oneChange(SettingKey::playSounds));
    EXPECT_EQ(db->writeCount("playSounds"), 2U);
    EXPECT_EQ(db->writtenValue("playSounds"), DefaultsValue(true));
    EXPECT_EQ(db->totalWriteCount(), 2U);
}

TEST(AppSettingsTest, ObserversSeeTheOldValueBeforeAndTheStoredNewValueAfter)
{
    auto db = std::make_shared<MemoryDefaultsDatabase>();
    AppSettings settings(db);
    std::vector<std::string> seen;
    const auto subscription = settings.observe([&](SettingKey, ChangePhase) {
        const auto stored = db->stringForKey("sortOrder").value_or("");
        seen.push_back(std::string(rawValue(settings.sortOrder())) + "/" + stored);
    });

    settings.setSortOrder(SortOrder::memoryUsage);

    EXPECT_EQ(seen, (std::vector<std::string> { "alphabetical/alphabetical", "memoryUsage/memoryUsage" }));
}

TEST(AppSettingsTest, NeverQuitEqualityIsSetEquality)
{
    auto db = std::make_shared<MemoryDefaultsDatabase>(
        std::map<std::string, DefaultsValue> { { "neverQuitApps", Strings { "com.b", "com.a" } } });
    AppSettings settings(db);
    Recorder recorder(settings);

    settings.setNeverQuitApps({ "com.a", "com.b" });
    EXPECT_TRUE(recorder.events.empty());
    settings.setNeverQuitApps({ "com.a" });
    EXPECT_EQ(recorder.events, oneChange(SettingKey::neverQuitApps));
    EXPECT_EQ(db->writeCount("neverQuitApps"), 2U);
    EXPECT_EQ(db->writtenValue("neverQuitApps"), DefaultsValue(Strings { "com.a" }));
}

struct ListEditCase {
    const char* name;
    bool add;
    std::string bundleID;
    Set expected;
};

void PrintTo(const ListEditCase& c, std::ostream* os)
{
    *os << c.name;
}

class NeverQuitEditTest : public testing::TestWithParam<ListEditCase> { };

TEST_P(NeverQuitEditTest, AlwaysNotifiesAndRewritesTheWholeSet)
{
    const auto& param = GetParam();
    auto db = std::make_shared<MemoryDefaultsDatabase>(
        std::map<std::string, DefaultsValue> { { "neverQuitApps", Strings { "com.a", "com.b" } } });
    AppSettings settings(db);
    Recorder recorder(settings);

    if (param.add) {
        settings.addToNeverQuitList(param.bundleID);
    } else {
        settings.removeFromNeverQuitList(param.bundleID);
    }

    EXPECT_EQ(settings.neverQuitApps(), param.expected);
    EXPECT_EQ(recorder.events, oneChange(SettingKey::neverQuitApps));
    EXPECT_EQ(db->writeCount("neverQuitApps"), 1U);
    const auto stored = db->stringArrayForKey("neverQuitApps").value_or(Strings {});
    EXPECT_EQ(Set(stored.begin(), stored.end()), param.expected);
    EXPECT_EQ(stored.size(), param.expected.size());
}

INSTANTIATE_TEST_SUITE_P(AppSettings, NeverQuitEditTest,
    testing::Values(ListEditCase { "addNew", true, "com.c", { "com.a", "com.b", "com.c" } },
        ListEditCase { "addPresent", true, "com.a", { "com.a", "com.b" } },
        ListEditCase { "addOtherCase", true, "com.A", { "com.a", "com.A", "com.b" } },
        ListEditCase { "removePresent", false, "com.b", { "com.a" } },
        ListEditCase { "removeAbsent", false, "com.z", { "com.a", "com.b" } }),
    [](const testing::TestParamInfo<ListEditCase>& info) { return std::string(info.param.name); });

TEST(AppSettingsTest, ResetWritesEveryKeyInOrderAndNotifiesOnlyRealChanges)
{
    auto db = std::make_shared<MemoryDefaultsDatabase>(std::map<std::string, DefaultsValue> {
        { "openAtLogin", true },
        { "resourceDisplay", std::string("both") },
        { "autoQuitMinutes", std::int64_t { 120 } },
        { "neverQuitApps", Strings { "com.a" } },
        { "unrelated", std::string("kept") },
    });
    AppSettings settings(db);
    std::vector<Event> events;
    std::vector<std::size_t> writesSeenAtDidChange;
    const auto subscription = settings.observe([&](SettingKey k, ChangePhase p) {
        events.emplace_back(k, p);
        if (p == ChangePhase::didChange) {
            writesSeenAtDidChange.push_back(db->totalWriteCount());
        }
    });

    settings.resetToDefaults();

    std::vector<Event> expected;
    for (const SettingKey k : { SettingKey::openAtLogin, SettingKey::resourceDisplay, SettingKey::autoQuitMinutes,
             SettingKey::neverQuitApps }) {
        const auto change = oneChange(k);
        expected.insert(expected.end(), change.begin(), change.end());
    }
    EXPECT_EQ(events, expected);
    // Keys are written in table order: openAtLogin is the 1st, resourceDisplay the 6th...
    EXPECT_EQ(writesSeenAtDidChange, (std::vector<std::size_t> { 1, 6, 11, 13 }));

    const std::map<std::string, DefaultsValue> defaults { { "openAtLogin", false }, { "neverQuitMusicApps", true },
        { "deselectAppsByDefault", false }, { "includeFinderWindows", false },
        { "sortOrder", std::string("alphabetical") }, { "resourceDisplay", std::string("cpuOnly") },
        { "defaultQuitMode", std::string("normal") }, { "viewBackgroundApps", false },
        { "groupBackgroundInstances", true }, { "autoQuitEnabled", false }, { "autoQuitMinutes", std::int64_t { 30 } },
        { "playSounds", false }, { "neverQuitApps", Strings {} } };
    ASSERT_EQ(defaults.size(), settingKeyCount);
    for (const auto& [name, value] : defaults) {
        EXPECT_EQ(db->writtenValue(name), value) << name;
        EXPECT_EQ(db->writeCount(name), 1U) << name;
        EXPECT_EQ(db->registeredDefault(name), value) << name;
    }
    EXPECT_EQ(db->writtenValue("unrelated"), DefaultsValue(std::string("kept")));
}

TEST(AppSettingsTest, AValueWrittenInOneRunIsLoadedByTheNext)
{
    auto db = std::make_shared<MemoryDefaultsDatabase>();
    {
        AppSettings first(db);
        first.setSortOrder(SortOrder::memoryUsage);
        first.setAutoQuitMinutes(480);
        first.addToNeverQuitList("org.example.Player");
        first.setGroupBackgroundInstances(false);
    }
    const AppSettings second(db);
    EXPECT_EQ(second.sortOrder(), SortOrder::memoryUsage);
    EXPECT_EQ(second.autoQuitMinutes(), 480);
    EXPECT_EQ(second.neverQuitApps(), Set { "org.example.Player" });
    EXPECT_FALSE(second.groupBackgroundInstances());
}

// A change that could not be saved is not shown as made: the value goes back, observers redraw,
// and the reason is told once per change.
TEST(AppSettingsTest, AFailedWriteGoesBackAndIsReportedOnce)
{
    auto db = std::make_shared<MemoryDefaultsDatabase>();
    AppSettings settings(db);
    db->setFailWrites(true, "no space left on device");
    Recorder recorder(settings);
    std::vector<std::pair<SettingKey, std::string>> failures;
    const auto subscription = settings.observeWriteFailures(
        [&](SettingKey key, const std::string& reason) { failures.emplace_back(key, reason); });

    settings.setDefaultQuitMode(QuitMode::force);
    settings.addToNeverQuitList("org.example.Vault");
    settings.setPlaySounds(false); // unchanged: nothing is lost, nothing to tell

    EXPECT_EQ(settings.defaultQuitMode(), QuitMode::normal);
    EXPECT_TRUE(settings.neverQuitApps().empty());
    EXPECT_FALSE(db->writtenValue("neverQuitApps").has_value());
    const std::vector<std::pair<SettingKey, std::string>> expected { { SettingKey::defaultQuitMode,
                                                                         "no space left on device" },
        { SettingKey::neverQuitApps, "no space left on device" } };
    EXPECT_EQ(failures, expected);
    // Observers heard of the attempt and its undoing, so a control shows the stored value again.
    EXPECT_EQ(recorder.events.front(), std::make_pair(SettingKey::defaultQuitMode, ChangePhase::willChange));

    db->setFailWrites(false);
    settings.setDefaultQuitMode(QuitMode::force);
    EXPECT_EQ(settings.defaultQuitMode(), QuitMode::force);
    EXPECT_EQ(failures.size(), 2U);
}

TEST(AppSettingsTest, DroppingTheSubscriptionEndsObservation)
{
    auto db = std::make_shared<MemoryDefaultsDatabase>();
    AppSettings settings(db);
    int calls = 0;
    auto subscription = settings.observe([&](SettingKey, ChangePhase) { ++calls; });
    settings.setAutoQuitEnabled(true);
    subscription.reset();
    settings.setAutoQuitEnabled(false);
    EXPECT_EQ(calls, 2);
}

} // namespace
} // namespace corvane
