#include "app_list_test_support.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using testing::entry;
using testing::ModelFixture;
using testing::pidsOf;

TEST(AppListActionsTest, QuitSelected)
{
    struct Case {
        const char* what;
        std::vector<pid_t> deselect;
        std::vector<pid_t> refusing;
        bool playSounds;
        bool soundAvailable;
        std::size_t ended;
        std::vector<pid_t> remaining;
        std::vector<std::string> sound;
    };
    const std::vector<std::string> once { "stop", "play" };
    const std::vector<Case> cases {
        { "all end", {}, {}, true, true, 3, {}, once },
        { "one refuses", {}, { 2 }, true, true, 2, { 2 }, once },
        { "nothing selected", { 1, 2, 3 }, {}, true, true, 0, { 1, 2, 3 }, {} },
        { "every quit fails", {}, { 1, 2, 3 }, true, true, 0, { 1, 2, 3 }, {} },
        { "sounds off", {}, {}, false, true, 3, {}, {} },
        { "no sound resource", {}, {}, true, false, 3, {}, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ModelFixture f;
        f.sounds.available = c.soundAvailable;
        f.addApp(1, "org.example.Alpha", "Alpha");
        f.addApp(2, "org.example.Bravo", "Bravo");
        f.addApp(3, "org.example.Charlie", "Charlie");
        for (const pid_t pid : c.refusing) {
            f.refuse(pid);
        }
        f.settings->setPlaySounds(c.playSounds);
        auto model = f.makeModel();
        model->refresh();
        for (const pid_t pid : c.deselect) {
            model->toggleSelection(pid);
        }
        std::vector<AppListChange> changes;
        auto subscription = model->observe([&](const AppListChange& change) { changes.push_back(change); });

        EXPECT_EQ(model->quitSelected(false), c.ended);
        EXPECT_EQ(pidsOf(model->apps()), c.remaining);
        EXPECT_EQ(f.sounds.log, c.sound);
        for (const pid_t pid : c.remaining) {
            EXPECT_EQ(entry(*model, pid).isSelected, c.deselect.empty());
        }
        if (c.ended == 0) {
            EXPECT_TRUE(changes.empty());
        } else {
            ASSERT_EQ(changes.size(), 1u); // one animated removal for the batch
            EXPECT_EQ(changes[0].property, AppListProperty::apps);
            EXPECT_EQ(changes[0].animation, ListAnimation {});
        }
        if (!c.deselect.empty()) {
            EXPECT_EQ(f.ended, 0);
        }
    }
}

class AppListActionsFixture : public ::testing::Test, public ModelFixture {
protected:
    void SetUp() override
    {
        addApp(1, "org.example.Alpha", "Alpha");
        addApp(2, "org.example.Bravo", "Bravo");
        addApp(3, std::nullopt, "Charlie");
        addApp(4, "com.spotify.client", "Spotify");
        addApp(9, "org.example.Tray", "Tray", ActivationPolicy::accessory);
        settings->addToNeverQuitList("org.example.Bravo");
        model = makeModel();
        model->refresh();
        subscription = model->observe([this](const AppListChange& change) { changes.push_back(change); });
    }

    std::vector<pid_t> selected() const
    {
        std::vector<pid_t> out;
        for (const auto& app : model->apps()) {
            if (app.isSelected) {
                out.push_back(app.pid);
            }
        }
        return out;
    }

    std::shared_ptr<AppListViewModel> model;
    std::vector<AppListChange> changes;
    Subscription subscription;
};

TEST_F(AppListActionsFixture, HiddenSelectedEntriesAreQuitToo)
{
    model->setSearchText("alp");
    ASSERT_EQ(model->filteredApps().size(), 1u);
    EXPECT_EQ(model->quitSelected(false), 2u); // Alpha and the hidden, id-less Charlie
    EXPECT_EQ(pidsOf(model->apps()), (std::vector<pid_t> { 2, 4 }));
}

// The user protects Alpha by editing the settings file while the list is open; the tray program
// has not yet heard of it when Quit All is pressed.
TEST_F(AppListActionsFixture, QuitAllTakesInProtectionStoredMeanwhile)
{
    database->store("neverQuitApps", std::vector<std::string> { "org.example.Alpha", "org.example.Bravo" });
    EXPECT_EQ(model->quitSelected(false), 1u); // Charlie only
    EXPECT_EQ(pidsOf(model->apps()), (std::vector<pid_t> { 1, 2, 4 }));
    EXPECT_TRUE(settings->neverQuitApps().contains("org.example.Alpha"));

    // And a refresh marks it protected.
    database->store("neverQuitApps", std::vector<std::string> { "org.example.Spotify", "org.example.Alpha" });
    model->refresh();
    EXPECT_TRUE(entry(*model, 1).isWhitelisted);
    EXPECT_FALSE(entry(*model, 2).isWhitelisted);
}

// The popup's Quit All, which runs beside the event loop, goes by the same rule.
TEST_F(AppListActionsFixture, QuitAllBesideTheLoopTakesInProtectionStoredMeanwhile)
{
    database->store("neverQuitApps", std::vector<std::string> { "org.example.Alpha", "org.example.Bravo" });
    ASSERT_TRUE(model->requestQuitSelected(false));
    scheduler->advance(1.6);
    EXPECT_EQ(pidsOf(model->apps()), (std::vector<pid_t> { 1, 2, 4 })); // Charlie only
}

TEST_F(AppListActionsFixture, SelectAll)
{
    EXPECT_EQ(selected(), (std::vector<pid_t> { 1, 3 }));
    model->selectAll(false);
    EXPECT_EQ(selected(), std::vector<pid_t> {});
    EXPECT_TRUE(entry(*model, 2).isWhitelisted);
    model->selectAll(true);
    EXPECT_EQ(selected(), (std::vector<pid_t> { 1, 3 })); // protected and music players stay out
    model->toggleSelection(4);
    EXPECT_EQ(selected(), (std::vector<pid_t> { 1, 3, 4 }));
}

// What the select-all checkbox shows: a protected entry (2) or a music player the rule keeps
// out (4) never holds it off, and a hand-picked music player alone is "some".
TEST_F(AppListActionsFixture, SelectAllStateCoversWhatSelectAllSelects)
{
    EXPECT_EQ(model->selectAllState(), SelectAllState::all);
    model->toggleSelection(1);
    EXPECT_EQ(model->selectAllState(), SelectAllState::some);
    model->selectAll(false);
    EXPECT_EQ(model->selectAllState(), SelectAllState::none);
    model->toggleSelection(4);
    EXPECT_EQ(model->selectAllState(), SelectAllState::some);
    model->selectAll(true);
    EXPECT_EQ(model->selectAllState(), SelectAllState::all);
    settings->setNeverQuitMusicApps(false);
    EXPECT_EQ(model->selectAllState(), SelectAllState::some) << "the player now counts, unselected";
    model->selectAll(true);
    EXPECT_EQ(model->selectAllState(), SelectAllState::all);
    settings->setNeverQuitApps({ "org.example.Alpha", "org.example.Bravo" });
    model->updateWhitelistStatus();
    model->selectAll(false);
    EXPECT_EQ(model->selectAllState(), SelectAllState::none);
}

TEST_F(AppListActionsFixture, CallsWithoutATargetEntryDoNothing)
{
    const auto before = settings->neverQuitApps();
    for (const pid_t pid : { 3, 9, 12345 }) {
        SCOPED_TRACE(pid);
        if (pid != 3) {
            model->toggleSelection(pid);
        }
        model->toggleWhitelist(pid);
    }
    EXPECT_EQ(settings->neverQuitApps(), before);
    EXPECT_EQ(selected(), (std::vector<pid_t> { 1, 3 }));
    EXPECT_TRUE(changes.empty());
    for (const auto& app : model->backgroundApps()) {
        EXPECT_TRUE(app.isSelected);
        EXPECT_FALSE(app.isWhitelisted);
    }
}

TEST_F(AppListActionsFixture, QuitAppIgnoresProtectionAndRestartsTheSound)
{
    EXPECT_TRUE(model->quitApp(2, false));
    EXPECT_TRUE(model->quitApp(1, true));
    EXPECT_EQ(workspace->apps.size(), 3u);
    EXPECT_EQ(pidsOf(model->apps()), (std::vector<pid_t> { 3, 4 }));
    EXPECT_EQ(sounds.log, (std::vector<std::string> { "stop", "play", "stop", "play" }));
    EXPECT_EQ(sounds.requests, std::vector<std::string> { "quit-sound.wav" });
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[1].animation, ListAnimation {});
}

TEST_F(AppListActionsFixture, QuitAppThatFails)
{
    refuse(1);
    EXPECT_FALSE(model->quitApp(1, false));
    EXPECT_FALSE(model->quitApp(12345, false));
    EXPECT_EQ(pidsOf(model->apps()), (std::vector<pid_t> { 1, 2, 3, 4 }));
    EXPECT_TRUE(sounds.log.empty());
    EXPECT_TRUE(changes.empty());
}

TEST_F(AppListActionsFixture, QuitAppOfABackgroundEntryLeavesTheListsAlone)
{
    EXPECT_TRUE(model->quitApp(9, false));
    EXPECT_EQ(model->apps().size(), 4u);
    EXPECT_EQ(model->backgroundApps().size(), 1u);
    EXPECT_TRUE(changes.empty());
    model->refresh();
    EXPECT_TRUE(model->backgroundApps().empty());
}

// Quit All beside the event loop: rows show the quit under way, ended apps leave (one sound),
// an app that stays is marked and keeps its selection; nothing ever sleeps.
TEST(AppListActionsTest, RequestQuitSelectedSettlesEachEntryAsItsAppDoes)
{
    ModelFixture f;
    f.addApp(1, "org.example.Alpha", "Alpha");
    f.addApp(2, "org.example.Bravo", "Bravo");
    f.addApp(3, "org.example.Charlie", "Charlie");
    f.refuse(2);
    f.refuse(3);
    auto model = f.makeModel();
    model->refresh();
    std::vector<std::vector<QuitQueue::Outcome>> done;
    ASSERT_TRUE(model->requestQuitSelected(false, [&](const auto& outcomes) { done.push_back(outcomes); }));
    EXPECT_EQ(pidsOf(model->apps()), (std::vector<pid_t> { 2, 3 })); // Alpha ended at once
    EXPECT_EQ(entry(*model, 2).quitState, QuitState::quitting);
    EXPECT_TRUE(model->isQuitting());
    // Asked again while it runs: refused, the first request goes on alone.
    EXPECT_FALSE(model->requestQuit(2, false));
    EXPECT_FALSE(model->requestQuitSelected(false));
    model->refresh(); // a launch elsewhere lists again: the state carries over
    EXPECT_EQ(entry(*model, 3).quitState, QuitState::quitting);

    f.scheduler->advance(1.6);
    EXPECT_FALSE(model->isQuitting());
    for (const pid_t pid : { 2, 3 }) {
        EXPECT_EQ(entry(*model, pid).quitState, QuitState::stillRunning) << pid;
        EXPECT_TRUE(entry(*model, pid).isSelected) << pid;
    }
    ASSERT_EQ(done.size(), 1u);
    ASSERT_EQ(done[0].size(), 3u);
    EXPECT_TRUE(done[0][0].ended);
    EXPECT_FALSE(done[0][1].ended);
    EXPECT_EQ(f.sounds.log, (std::vector<std::string> { "stop", "play" }));
    EXPECT_EQ(f.scheduler->validTimerCount(), 0u);

    // Force Quit from the row that stayed: it ends, and leaves the list.
    ASSERT_TRUE(model->requestQuit(3, true));
    EXPECT_EQ(pidsOf(model->apps()), (std::vector<pid_t> { 2 }));
    EXPECT_EQ(f.signals, (std::vector<std::pair<pid_t, int>> { { 3, 9 } }));
    EXPECT_EQ(f.sleeps, 0);

    // The one that stayed ends later on its own (its user answered it); a newcomer that takes
    // its pid shows nothing of that quit.
    f.end(2);
    model->refresh();
    f.addApp(2, "org.example.Delta", "Delta");
    model->refresh();
    EXPECT_EQ(entry(*model, 2).quitState, QuitState::none);
}

} // namespace
} // namespace corvane
