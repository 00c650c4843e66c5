#include "app_list_test_support.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using testing::entry;
using testing::ModelFixture;
using testing::pidsOf;

constexpr const char* music = "com.spotify.client";

TEST(AppListViewModelTest, FirstRefreshSelection)
{
    struct Case {
        bool deselectByDefault;
        bool neverQuitMusic;
        std::vector<pid_t> selected;
    };
    // 1 plain app, 2 protected, 3 music player.
    const std::vector<Case> cases {
        { false, true, { 1 } },
        { false, false, { 1, 3 } },
        { true, true, {} },
        { true, false, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.deselectByDefault << c.neverQuitMusic);
        ModelFixture f;
        f.addApp(1, "org.example.Editor", "Editor");
        f.addApp(2, "org.example.Vault", "Vault");
        f.addApp(3, music, "Spotify");
        f.settings->setDeselectAppsByDefault(c.deselectByDefault);
        f.settings->setNeverQuitMusicApps(c.neverQuitMusic);
        f.settings->addToNeverQuitList("org.example.Vault");
        auto model = f.makeModel();
        model->refresh();
        std::vector<pid_t> selected;
        for (const auto& app : model->apps()) {
            if (app.isSelected) {
                selected.push_back(app.pid);
            }
            EXPECT_EQ(app.isWhitelisted, app.pid == 2);
        }
        EXPECT_EQ(selected, c.selected);
        EXPECT_EQ(model->selectedCount(), c.selected.size());
        ASSERT_TRUE(entry(*model, 3).knownAppInfo);
        EXPECT_EQ(entry(*model, 3).knownAppInfo->displayName, "Spotify");
        EXPECT_FALSE(entry(*model, 1).knownAppInfo);
    }
}

TEST(AppListViewModelTest, StateCarriesAcrossRefreshesByPid)
{
    ModelFixture f;
    f.addApp(1, "org.example.Editor", "Editor");
    f.addApp(2, "org.example.Viewer", "Viewer");
    f.addApp(3, "org.example.Mail", "Mail");
    auto model = f.makeModel();
    model->refresh();
    f.counters[1] = { 1'000'000, 0, 300 * 1024 * 1024 };
    f.counters[2] = { 1'000'000, 0, 100 * 1024 * 1024 };
    model->updateResourceUsage();
    model->toggleSelection(1);
    model->toggleSelection(2);
    ASSERT_FALSE(entry(*model, 1).isSelected);

    // The user now prefers new apps deselected: only pids without an entry read the setting.
    f.settings->setDeselectAppsByDefault(true);
    f.workspace->remove(2); // Viewer ended and restarted as pid 20.
    f.addApp(20, "org.example.Viewer", "Viewer");
    model->refresh();

    EXPECT_FALSE(entry(*model, 1).isSelected);
    EXPECT_EQ(entry(*model, 1).memoryMB, 300.0);
    EXPECT_FALSE(entry(*model, 20).isSelected);
    EXPECT_FALSE(entry(*model, 20).memoryMB);
    const auto& snapshots = model->resourceMonitor().snapshots();
    EXPECT_TRUE(snapshots.contains(1));
    EXPECT_FALSE(snapshots.contains(2));
}

TEST(AppListViewModelTest, AppOnAReusedPidInheritsTheEntry)
{
    ModelFixture f;
    f.addApp(3, "org.example.Mail", "Mail");
    f.counters[3] = { 5'000'000'000, 0, 1024 * 1024 };
    auto model = f.makeModel();
    model->refresh();
    model->updateResourceUsage();
    f.settings->setDeselectAppsByDefault(true);
    f.workspace->remove(3); // Mail ended; a different app got its pid.
    f.addApp(3, "org.example.Game", "Game");
    model->refresh();
    EXPECT_EQ(entry(*model, 3).name, "Game");
    EXPECT_TRUE(entry(*model, 3).isSelected);
    EXPECT_EQ(entry(*model, 3).memoryMB, 1.0);
    EXPECT_TRUE(model->resourceMonitor().snapshots().contains(3));
}

TEST(AppListViewModelTest, MusicRuleAndProtection)
{
    ModelFixture f;
    f.addApp(1, music, "Spotify");
    f.addApp(2, "org.example.Vault", "Vault");
    auto model = f.makeModel();
    model->refresh();
    ASSERT_FALSE(entry(*model, 1).isSelected);
    model->toggleSelection(1); // deselected, not protected: the user may select it
    EXPECT_TRUE(entry(*model, 1).isSelected);
    model->refresh(); // ...until the next pass
    EXPECT_FALSE(entry(*model, 1).isSelected);
    EXPECT_FALSE(entry(*model, 1).isWhitelisted);

    f.settings->addToNeverQuitList(music);
    model->updateWhitelistStatus();
    EXPECT_TRUE(entry(*model, 1).isWhitelisted);

    model->toggleWhitelist(2);
    EXPECT_TRUE(f.settings->neverQuitApps().contains("org.example.Vault"));
    EXPECT_TRUE(entry(*model, 2).isWhitelisted);
    EXPECT_FALSE(entry(*model, 2).isSelected);
    model->toggleSelection(2); // protected entries cannot be selected
    EXPECT_FALSE(entry(*model, 2).isSelected);
    model->toggleWhitelist(2);
    EXPECT_FALSE(f.settings->neverQuitApps().contains("org.example.Vault"));
    EXPECT_FALSE(entry(*model, 2).isWhitelisted);
    EXPECT_FALSE(entry(*model, 2).isSelected);
}

TEST(AppListViewModelTest, OrderingAndSearch)
{
    struct Case {
        SortOrder order;
        std::string search;
        bool sampled;
        std::vector<pid_t> expected;
    };
    // Names in enumeration (name) order: Alpha 1, beta 2, Code Editor 3, delta 4.
    const std::vector<Case> cases {
        { SortOrder::alphabetical, "", true, { 1, 2, 3, 4 } }, { SortOrder::cpuUsage, "", false, { 1, 2, 3, 4 } },
        { SortOrder::memoryUsage, "", false, { 1, 2, 3, 4 } },
        { SortOrder::cpuUsage, "", true, { 3, 1, 2, 4 } }, // 2 and 4 unmeasured count as 0.0, 1 measured 0.0
        { SortOrder::memoryUsage, "", true, { 2, 3, 1, 4 } },
        { SortOrder::alphabetical, "co", true, { 3 } }, // lower-case prefix
        { SortOrder::alphabetical, "TA", true, { 2, 4 } }, { SortOrder::alphabetical, " ", true, { 3 } }, // not trimmed
        { SortOrder::alphabetical, "org.example", true, {} }, // bundle ids are not searched
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << rawValue(c.order) << " '" << c.search << "'");
        ModelFixture f;
        f.addApp(4, "org.example.delta", "delta");
        f.addApp(3, "org.example.code", "Code Editor");
        f.addApp(2, "org.example.beta", "beta");
        f.addApp(1, "org.example.alpha", "Alpha");
        f.settings->setSortOrder(c.order);
        auto model = f.makeModel();
        model->refresh();
        if (c.sampled) {
            f.counters[1] = { 0, 0, 10 * 1024 * 1024 };
            f.counters[2] = { 0, 0, 90 * 1024 * 1024 };
            f.counters[3] = { 0, 0, 50 * 1024 * 1024 };
            model->updateResourceUsage();
            f.ticks = 1'000'000'000;
            f.counters[3].userTime = 500'000'000;
            model->updateResourceUsage();
        }
        model->setSearchText(c.search);
        EXPECT_EQ(pidsOf(model->filteredApps()), c.expected);
    }
}

TEST(AppListViewModelTest, BackgroundFilter)
{
    ModelFixture f;
    f.addApp(10, "org.example.Editor", "Editor");
    f.addApp(11, "org.example.Indexer", "Indexer", ActivationPolicy::accessory);
    f.addApp(12, "org.example.Sync", "Sync", ActivationPolicy::accessory);
    f.addApp(13, "org.example.Clock", "Clock", ActivationPolicy::accessory);
    f.parents = { { 11, 10 }, { 12, 10 } };

    struct Case {
        bool view;
        bool group;
        std::string search;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases {
        { false, true, "", {} },
        { true, true, "", { "Clock", "Editor" } },
        { true, false, "", { "Clock", "Indexer", "Sync" } },
        { true, true, "sy", { "Editor" } }, // the group comes whole through its member
        { true, true, "zzz", {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.view << c.group << " '" << c.search << "'");
        f.settings->setViewBackgroundApps(c.view);
        f.settings->setGroupBackgroundInstances(c.group);
        auto model = f.makeModel();
        model->refresh();
        EXPECT_EQ(model->backgroundApps().size(), c.group ? 2u : 3u);
        model->setSearchText(c.search);
        const auto shown = model->filteredBackgroundApps();
        std::vector<std::string> names;
        for (const auto& app : shown) {
            names.push_back(app.name);
        }
        EXPECT_EQ(names, c.names);
        if (c.search == "sy") {
            ASSERT_TRUE(shown[0].childProcesses);
            EXPECT_EQ(pidsOf(*shown[0].childProcesses), (std::vector<pid_t> { 11, 12 }));
        }
    }
}

TEST(AppListViewModelTest, EndedProcessKeepsItsLastFigures)
{
    ModelFixture f;
    f.addApp(1, "org.example.Editor", "Editor");
    auto model = f.makeModel();
    model->refresh();
    f.counters[1] = { 0, 0, 64 * 1024 * 1024 };
    model->updateResourceUsage();
    f.counters.erase(1);
    model->updateResourceUsage();
    EXPECT_EQ(entry(*model, 1).memoryMB, 64.0);
}

TEST(AppListViewModelTest, PollingKeepsOneTimerAndHoldsTheModelWeakly)
{
    ModelFixture f;
    f.addApp(1, "org.example.Editor", "Editor");
    f.counters[1] = { 0, 0, 1024 * 1024 };
    auto model = f.makeModel();
    model->refresh();
    std::vector<AppListProperty> changes;
    auto subscription = model->observe([&](const AppListChange& change) { changes.push_back(change.property); });

    model->startPolling(3.0);
    EXPECT_EQ(entry(*model, 1).memoryMB, 1.0); // sampled at once
    model->startPolling(3.0);
    EXPECT_EQ(f.scheduler->validTimerCount(), 1u);
    EXPECT_EQ(model->pollingTimer(), f.scheduler->timers.back());
    EXPECT_EQ(std::count(changes.begin(), changes.end(), AppListProperty::pollingTimer), 3);

    f.counters[1].physFootprint = 2 * 1024 * 1024;
    f.scheduler->advance(3.0);
    EXPECT_EQ(entry(*model, 1).memoryMB, 2.0);

    std::weak_ptr<AppListViewModel> weak = model;
    model.reset();
    EXPECT_TRUE(weak.expired());
    f.scheduler->advance(10.0); // firing after the model is gone does nothing
    EXPECT_EQ(f.scheduler->validTimerCount(), 0u);
}

TEST(AppListViewModelTest, ObserversHearRealChangesOnly)
{
    ModelFixture f;
    auto model = f.makeModel();
    std::vector<AppListProperty> changes;
    auto subscription = model->observe([&](const AppListChange& change) { changes.push_back(change.property); });
    model->setSearchText("a");
    model->setSearchText("a");
    model->refresh();
    EXPECT_EQ(changes,
        (std::vector<AppListProperty> {
            AppListProperty::searchText, AppListProperty::apps, AppListProperty::backgroundApps }));
}

} // namespace
} // namespace corvane
