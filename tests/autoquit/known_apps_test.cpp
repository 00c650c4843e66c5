#include "autoquit/known_apps.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <latch>
#include <map>
#include <thread>

namespace corvane {
namespace {

using enum AppCategory;
using enum IdleBehavior;

// First in the file so that, run alone or in order, it is the first use of the tables.
TEST(KnownAppsTest, ConcurrentFirstUseSeesCompleteTables)
{
    constexpr int threadCount = 8;
    std::latch start(threadCount);
    std::vector<int> found(threadCount, 0);
    std::vector<int> players(threadCount, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            found[t] += KnownAppInfo::lookup("com.jetbrains.goland").has_value();
            found[t] += KnownAppInfo::lookup("com.jetbrains.fleet").has_value();
            players[t] += static_cast<int>(musicAppBundleIdentifiers().count("tv.plex.plexamp"));
            found[t] += static_cast<int>(knownApps().size());
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < threadCount; ++t) {
        EXPECT_EQ(found[t], 2 + 147) << "thread " << t;
        EXPECT_EQ(players[t], 1) << "thread " << t;
    }
}

TEST(KnownAppsTest, CountsPerCategoryAndBehaviour)
{
    struct Counts {
        int safe;
        int cautious;
        int never;
    };
    const std::map<AppCategory, Counts> expected {
        { browser, { 11, 0, 0 } },
        { creative, { 9, 19, 0 } },
        { devTool, { 10, 16, 3 } },
        { communication, { 11, 2, 1 } },
        { media, { 5, 6, 0 } },
        { office, { 13, 2, 3 } },
        { cloudStorage, { 0, 0, 4 } },
        { systemUtility, { 3, 0, 13 } },
        { security, { 0, 0, 3 } },
        { menuBarApp, { 0, 0, 6 } },
        { utility, { 0, 3, 2 } },
        { gaming, { 0, 2, 0 } },
        { finance, { 0, 0, 0 } },
        { education, { 0, 0, 0 } },
        { reference, { 0, 0, 0 } },
    };
    const auto actual = [](AppCategory category, IdleBehavior behavior) {
        return std::count_if(knownAppRows().begin(), knownAppRows().end(),
            [&](const KnownAppInfo& row) { return row.category == category && row.idleBehavior == behavior; });
    };
    for (const AppCategory category : allAppCategories) {
        const Counts counts = expected.at(category);
        EXPECT_EQ(actual(category, safeToQuit), counts.safe) << rawValue(category);
        EXPECT_EQ(actual(category, cautious), counts.cautious) << rawValue(category);
        EXPECT_EQ(actual(category, neverQuit), counts.never) << rawValue(category);
    }
    ASSERT_EQ(knownAppRows().size(), 147U);
    EXPECT_EQ(knownApps().size(), 147U) << "duplicate bundle identifiers";
    EXPECT_EQ(std::count_if(knownAppRows().begin(), knownAppRows().end(),
                  [](const KnownAppInfo& row) { return row.idleBehavior == neverQuit; }),
        35);
}

TEST(KnownAppsTest, RowsStandInCategoryBlocksInOrder)
{
    const std::vector<AppCategory> blockOrder { browser, creative, devTool, communication, media, office, cloudStorage,
        systemUtility, security, menuBarApp, utility, gaming };
    std::vector<AppCategory> blocks;
    for (const KnownAppInfo& row : knownAppRows()) {
        if (blocks.empty() || blocks.back() != row.category) {
            blocks.push_back(row.category);
        }
    }
    EXPECT_EQ(blocks, blockOrder);
}

TEST(KnownAppsTest, RowsPlacedByPositionStandWhereTheyBelong)
{
    struct Case {
        const char* identifier;
        const char* previous;
        const char* next;
    };
    const Case cases[] = {
        { "com.colliderli.iina", "org.videolan.vlc", "tv.plex.desktop" },
        { "com.hegenberg.BetterTouchTool", "org.pqrs.Karabiner-Elements.Settings", "com.crowdcafe.windowmagnet" },
        { "com.sindresorhus.Dato", "at.obdev.LittleSnitchConfiguration", "com.if.Amphetamine" },
        { "com.app.menubarx", "com.nickvision.handmirror", "com.parallels.desktop.console" },
    };
    const auto& rows = knownAppRows();
    for (const Case& c : cases) {
        const auto row = std::find_if(
            rows.begin(), rows.end(), [&](const KnownAppInfo& info) { return info.bundleIdentifier == c.identifier; });
        ASSERT_NE(row, rows.end()) << c.identifier;
        ASSERT_NE(row, rows.begin()) << c.identifier;
        ASSERT_NE(row + 1, rows.end()) << c.identifier;
        EXPECT_EQ((row - 1)->bundleIdentifier, c.previous) << c.identifier;
        EXPECT_EQ((row + 1)->bundleIdentifier, c.next) << c.identifier;
    }
}

TEST(KnownAppsTest, EveryRowLooksUpToItself)
{
    for (const KnownAppInfo& row : knownAppRows()) {
        EXPECT_EQ(KnownAppInfo::lookup(row.bundleIdentifier), row) << row.bundleIdentifier;
    }
}

TEST(KnownAppsTest, LookupCases)
{
    struct Case {
        std::optional<std::string> identifier;
        std::optional<KnownAppInfo> expected;
    };
    const Case cases[] = {
        { std::nullopt, std::nullopt },
        { "", std::nullopt },
        { "com.apple.Safari", KnownAppInfo { "com.apple.Safari", "Safari", browser, safeToQuit } },
        { "com.apple.safari", std::nullopt },
        { "com.copilot.copilotapp", KnownAppInfo { "com.copilot.copilotapp", "Copilot (GitHub)", devTool, neverQuit } },
        { "com.colliderli.iina", KnownAppInfo { "com.colliderli.iina", "IINA", media, safeToQuit } },
        { "com.app.menubarx", KnownAppInfo { "com.app.menubarx", "MenubarX", menuBarApp, neverQuit } },
        // Explicit rows win over their family.
        { "com.jetbrains.datagrip", KnownAppInfo { "com.jetbrains.datagrip", "DataGrip", devTool, safeToQuit } },
        { "com.jetbrains.toolbox", KnownAppInfo { "com.jetbrains.toolbox", "JetBrains Toolbox", devTool, neverQuit } },
        { "com.adobe.xd", KnownAppInfo { "com.adobe.xd", "Adobe XD", creative, safeToQuit } },
        { "com.adobe.Reader", KnownAppInfo { "com.adobe.Reader", "Adobe Acrobat Reader", creative, safeToQuit } },
        { "com.adobe.Acrobat.Pro",
            KnownAppInfo { "com.adobe.Acrobat.Pro", "Adobe Acrobat Pro", creative, safeToQuit } },
        { "com.adobe.acc.AdobeCreativeCloud",
            KnownAppInfo { "com.adobe.acc.AdobeCreativeCloud", "Adobe Creative Cloud", utility, neverQuit } },
        // Family rules: the piece after the last dot names the app.
        { "com.jetbrains.fleet", KnownAppInfo { "com.jetbrains.fleet", "fleet", devTool, cautious } },
        { "com.adobe.Audition", KnownAppInfo { "com.adobe.Audition", "Audition", creative, cautious } },
        { "com.adobe.Acrobat.Std", KnownAppInfo { "com.adobe.Acrobat.Std", "Std", creative, cautious } },
        { "com.seriflabs.affinityphoto3",
            KnownAppInfo { "com.seriflabs.affinityphoto3", "affinityphoto3", creative, cautious } },
        { "com.adobe.", KnownAppInfo { "com.adobe.", "", creative, cautious } },
        { "com.jetbrains.idea.", KnownAppInfo { "com.jetbrains.idea.", "", devTool, cautious } },
        // No family without the dot, and prefixes compare case-sensitively.
        { "com.adobe", std::nullopt },
        { "com.adobeX.tool", std::nullopt },
        { "com.Adobe.Photoshop2", std::nullopt },
        { "org.jetbrains.fleet", std::nullopt },
        { "tv.plex.plexamp", std::nullopt },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KnownAppInfo::lookup(c.identifier), c.expected) << c.identifier.value_or("<none>");
    }
}

TEST(KnownAppsTest, MusicPlayersAreExactlyTheTen)
{
    const std::unordered_set<std::string> expected { "com.apple.Music", "com.spotify.client", "com.tidal.desktop",
        "com.amazon.music", "com.deezer.deezer-desktop", "com.pandora.desktop", "com.soundcloud.desktop",
        "tv.plex.plexamp", "com.roon.Roon", "app.audirvana.Audirvana-Origin" };
    EXPECT_EQ(musicAppBundleIdentifiers(), expected);
    EXPECT_EQ(musicAppBundleIdentifiers().count("com.apple.music"), 0U);
    EXPECT_EQ(musicAppBundleIdentifiers().count("com.spotify.Client"), 0U);

    // Two players are catalogue rows too; the other eight are unknown to the catalogue.
    int rows = 0;
    for (const std::string& player : musicAppBundleIdentifiers()) {
        if (const auto info = KnownAppInfo::lookup(player)) {
            ++rows;
            EXPECT_EQ(info->category, media) << player;
            EXPECT_EQ(info->idleBehavior, cautious) << player;
        }
    }
    EXPECT_EQ(rows, 2);
    EXPECT_TRUE(KnownAppInfo::lookup("com.apple.Music").has_value());
    EXPECT_TRUE(KnownAppInfo::lookup("com.spotify.client").has_value());
}

} // namespace
} // namespace corvane
