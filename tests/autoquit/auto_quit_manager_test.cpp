#include "auto_quit_rig.h"

#include <cctype>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <limits>

namespace corvane {
namespace {

using testing::AutoQuitRig;
using ::testing::ElementsAre;
using testing::FakeApplicationPtr;
using ::testing::IsEmpty;
using testing::makeFakeApp;
using ::testing::UnorderedElementsAre;

std::string testName(const char* label)
{
    std::string name;
    for (const char c : std::string(label)) {
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
}

std::vector<std::string> trackedIds(const AutoQuitManager& manager)
{
    std::vector<std::string> ids;
    for (const auto& [id, stamp] : manager.activityTracker.lastActiveTime) {
        ids.push_back(id);
    }
    return ids;
}

class AutoQuitManagerTest : public ::testing::Test, protected AutoQuitRig { };

// One idle app at a time, activated at launch; the threshold is 30 minutes, so the check at
// minute 30 finds it exactly at the cutoff (not idle) and the one at minute 31 past it.
struct RuleCase {
    const char* label;
    std::optional<std::string> bundleId;
    bool quit;
    bool musicRule = false;
    bool onNeverQuitList = false;
    ActivationPolicy policy = ActivationPolicy::regular;
};

class AutoQuitRuleTest : public AutoQuitManagerTest, public ::testing::WithParamInterface<RuleCase> { };

TEST_P(AutoQuitRuleTest, QuitsOnlyWhatNoRuleProtects)
{
    const auto& param = GetParam();
    workspace->defaultFileManager = "org.gnome.Nautilus";
    settings->setNeverQuitMusicApps(param.musicRule);
    if (param.onNeverQuitList) {
        settings->addToNeverQuitList(*param.bundleId);
    }
    const auto app = run(100, param.bundleId, "App", param.policy);
    launch();
    workspace->activate(app); // and it stays frontmost: that earns no exemption

    advanceMinutes(30);
    EXPECT_EQ(app->terminateCalls, 0);
    advanceMinutes(1);

    EXPECT_EQ(app->terminateCalls, param.quit ? 1 : 0);
    EXPECT_EQ(notifications->requests.size(), param.quit ? 1u : 0u);
    EXPECT_EQ(workspace->find(100) == nullptr, param.quit);
    EXPECT_THAT(signalsSent, IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Rules, AutoQuitRuleTest,
    ::testing::Values(RuleCase { "frontmost catalogue safeToQuit", "com.apple.Safari", true },
        RuleCase { "no catalogue entry", "org.example.Editor", true },
        RuleCase { "never-quit list", "org.example.Editor", false, false, true },
        RuleCase { "Finder", "com.apple.finder", false }, RuleCase { "Corvane itself", corvaneBundleIdentifier, false },
        RuleCase { "default file manager", "org.gnome.Nautilus", false },
        RuleCase { "another file manager", "org.kde.dolphin", true },
        RuleCase { "music player rule on", "tv.plex.plexamp", false, true },
        RuleCase { "music player rule off", "tv.plex.plexamp", true, false },
        RuleCase { "cautious music row rule on", "com.spotify.client", false, true },
        RuleCase { "cautious music row rule off first sample", "com.spotify.client", true, false },
        RuleCase { "catalogue neverQuit", "com.docker.docker", false },
        RuleCase { "vendor family cautious first sample", "com.jetbrains.NewIde", true },
        RuleCase { "no bundle identifier", std::nullopt, false },
        RuleCase { "accessory", "com.apple.Safari", false, false, false, ActivationPolicy::accessory },
        RuleCase { "prohibited", "com.apple.Safari", false, false, false, ActivationPolicy::prohibited }),
    [](const auto& info) { return testName(info.param.label); });

struct NotificationCase {
    const char* label;
    std::optional<std::string> name;
    std::string shown;
};

class AutoQuitNotificationTest : public AutoQuitManagerTest, public ::testing::WithParamInterface<NotificationCase> { };

TEST_P(AutoQuitNotificationTest, NamesTheAppAndTheMinutesWithoutSound)
{
    const auto app = run(100, "com.apple.Safari", GetParam().name);
    launch();
    workspace->activate(app);
    advanceMinutes(31);

    ASSERT_EQ(notifications->requests.size(), 1u);
    const auto& request = notifications->requests.front();
    // 1'700'000'000.25 s at launch, 31 minutes later, the app exiting without any wait.
    EXPECT_EQ(request.identifier, "autoQuit-" + GetParam().shown + "-1700001860.25");
    EXPECT_EQ(request.title, "Corvane");
    EXPECT_EQ(request.bodyKey, "auto_quit_notification %@ %lld");
    EXPECT_THAT(request.bodyArguments,
        ElementsAre(
            NotificationRequest::Argument(GetParam().shown), NotificationRequest::Argument(std::int64_t { 30 })));
    EXPECT_FALSE(request.playSound);
}

INSTANTIATE_TEST_SUITE_P(Names, AutoQuitNotificationTest,
    ::testing::Values(NotificationCase { "localized name", "Safari", "Safari" },
        NotificationCase { "no name", std::nullopt, "com.apple.Safari" },
        NotificationCase { "empty name", "", "com.apple.Safari" }),
    [](const auto& info) { return testName(info.param.label); });

TEST_F(AutoQuitManagerTest, IdentifierOfAWholeSecondKeepsItsFraction)
{
    launch();
    wallOffset = -std::chrono::milliseconds(250);
    manager->sendAutoQuitNotification("Editor", 30);
    ASSERT_EQ(notifications->requests.size(), 1u);
    EXPECT_EQ(notifications->requests.front().identifier, "autoQuit-Editor-1700000000.0");
}

TEST_F(AutoQuitManagerTest, OffQuitsNothingAndPrunesNothing)
{
    const auto app = run(100, "com.apple.Safari");
    launch();
    workspace->activate(app);
    workspace->activate(makeFakeApp(200, "org.example.Gone", "Gone")); // tracked, never listed
    settings->setAutoQuitEnabled(false);

    advanceMinutes(120);

    EXPECT_EQ(app->terminateCalls, 0);
    EXPECT_EQ(workspace->runningApplicationsCalls, 0);
    EXPECT_THAT(trackedIds(*manager), UnorderedElementsAre("com.apple.Safari", "org.example.Gone"));
}

TEST_F(AutoQuitManagerTest, ACheckWithNothingIdleNeitherListsNorPrunes)
{
    launch();
    workspace->activate(makeFakeApp(200, "org.example.Gone", "Gone"));
    advanceMinutes(30);
    EXPECT_EQ(workspace->runningApplicationsCalls, 0);
    EXPECT_THAT(trackedIds(*manager), ElementsAre("org.example.Gone"));
}

TEST_F(AutoQuitManagerTest, PrunesToTheAppsListedBeforeQuitting)
{
    const auto idle = run(100, "org.example.Idle");
    const auto busy = run(101, "org.example.Busy");
    launch();
    workspace->activate(idle);
    workspace->activate(makeFakeApp(200, "org.example.Gone", "Gone"));

    advanceMinutes(29);
    workspace->activate(busy);
    advanceMinutes(2);

    EXPECT_EQ(idle->terminateCalls, 1);
    // The quit app was a candidate of this check, so it keeps its entry until the next one.
    EXPECT_THAT(trackedIds(*manager), UnorderedElementsAre("org.example.Idle", "org.example.Busy"));
    advanceMinutes(1);
    EXPECT_THAT(trackedIds(*manager), ElementsAre("org.example.Busy"));
}

TEST_F(AutoQuitManagerTest, WithoutRegularAppsTheWholeMapIsPruned)
{
    const auto agent = run(100, "org.example.Agent", "Agent", ActivationPolicy::accessory);
    launch();
    workspace->activate(agent);
    workspace->activate(makeFakeApp(200, "org.example.Gone", "Gone"));
    advanceMinutes(31);
    EXPECT_EQ(agent->terminateCalls, 0);
    EXPECT_THAT(trackedIds(*manager), IsEmpty());
}

TEST_F(AutoQuitManagerTest, AppFrontmostAtLaunchIsSeededAndOneNeverActivatedIsNeverQuit)
{
    const auto front = run(100, "org.example.Front");
    const auto background = run(101, "org.example.Background");
    workspace->frontmost = front;
    launch();

    advanceMinutes(31);
    EXPECT_EQ(front->terminateCalls, 1);
    advanceMinutes(600);
    EXPECT_EQ(background->terminateCalls, 0);
}

TEST_F(AutoQuitManagerTest, AnAppThatStaysOpenIsAskedAgainEachMinuteAndNotifiedOnlyWhenItExits)
{
    const auto app = run(100, "org.example.Editor");
    exitsOnRequest[100] = false; // it asks the user whether to save
    launch();
    workspace->activate(app);

    advanceMinutes(31);
    EXPECT_EQ(app->terminateCalls, 1);
    EXPECT_EQ(sleptMicros, 0); // waited on the timer, beside the event loop
    advanceMinutes(0.5);
    EXPECT_EQ(app->terminateCalls, 1);
    advanceMinutes(0.5);
    EXPECT_EQ(app->terminateCalls, 2);
    EXPECT_THAT(notifications->requests, IsEmpty());

    exitsOnRequest[100] = true;
    advanceMinutes(1);
    EXPECT_EQ(app->terminateCalls, 3);
    EXPECT_EQ(notifications->requests.size(), 1u);
    EXPECT_THAT(signalsSent, IsEmpty());
}

TEST_F(AutoQuitManagerTest, AnAppThatRefusesIsNotWaitedForNorNotified)
{
    const auto app = run(100, "org.example.Editor");
    app->terminateResult = false;
    exitsOnRequest[100] = false;
    launch();
    workspace->activate(app);
    advanceMinutes(32);
    EXPECT_EQ(app->terminateCalls, 2);
    EXPECT_EQ(sleptMicros, 0);
    EXPECT_THAT(notifications->requests, IsEmpty());
}

struct BusyCase {
    const char* label;
    double cpuPercent;
    bool askedAgain;
};

class AutoQuitBusyTest : public AutoQuitManagerTest, public ::testing::WithParamInterface<BusyCase> { };

// A cautious app is measured between two checks only: the first request finds no earlier
// sample (0 %), and an app that survived it is spared while busy.
TEST_P(AutoQuitBusyTest, CautiousAppIsSparedAtThreePercentOrMore)
{
    const auto app = run(100, "com.spotify.client");
    exitsOnRequest[100] = false;
    launch();
    workspace->activate(app);
    advanceMinutes(31);
    ASSERT_EQ(app->terminateCalls, 1);
    ASSERT_EQ(samples[100], 1);

    cpuShare[100] = { GetParam().cpuPercent / 100, manager->resourceMonitor.snapshots().at(100).wallTime };
    advanceMinutes(1);

    EXPECT_EQ(samples[100], 2);
    EXPECT_EQ(app->terminateCalls, GetParam().askedAgain ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(Load, AutoQuitBusyTest,
    ::testing::Values(BusyCase { "idle", 0.0, true }, BusyCase { "just below", 2.9, true },
        BusyCase { "exactly three", 3.0, false }, BusyCase { "just above", 3.1, false },
        BusyCase { "two cores", 200.0, false }),
    [](const auto& info) { return testName(info.param.label); });

TEST_F(AutoQuitManagerTest, SafeAppsAreNeverSampled)
{
    const auto app = run(100, "com.apple.Safari");
    launch();
    workspace->activate(app);
    advanceMinutes(31);
    EXPECT_EQ(app->terminateCalls, 1);
    EXPECT_EQ(samples.count(100), 0u);
}

TEST_F(AutoQuitManagerTest, TwoInstancesOfOneAppAreQuitOneByOne)
{
    const auto first = run(100, "org.example.Editor", "Editor");
    const auto second = run(101, "org.example.Editor", "Editor");
    launch();
    workspace->activate(first);
    advanceMinutes(31);
    EXPECT_EQ(first->terminateCalls, 1);
    EXPECT_EQ(second->terminateCalls, 1);
    EXPECT_EQ(notifications->requests.size(), 2u);
    EXPECT_THAT(workspace->apps, IsEmpty());
}

TEST_F(AutoQuitManagerTest, ANewThresholdAppliesFromTheNextCheck)
{
    const auto app = run(100, "org.example.Editor");
    launch();
    workspace->activate(app);
    advanceMinutes(10);
    settings->setAutoQuitMinutes(5);
    EXPECT_EQ(app->terminateCalls, 0);
    advanceMinutes(1);
    EXPECT_EQ(app->terminateCalls, 1);
    ASSERT_EQ(notifications->requests.size(), 1u);
    EXPECT_EQ(notifications->requests.front().bodyArguments.at(1), NotificationRequest::Argument(std::int64_t { 5 }));
}

struct MinutesCase {
    std::int64_t stored;
    std::int64_t effective;
};

class EffectiveMinutesTest : public ::testing::TestWithParam<MinutesCase> { };

TEST_P(EffectiveMinutesTest, UnusableStoredValuesBecomeUsableOnes)
{
    EXPECT_EQ(AutoQuitManager::effectiveMinutes(GetParam().stored), GetParam().effective);
}

constexpr auto int64Max = std::numeric_limits<std::int64_t>::max();
INSTANTIATE_TEST_SUITE_P(Stored, EffectiveMinutesTest,
    ::testing::Values(MinutesCase { std::numeric_limits<std::int64_t>::min(), 5 }, MinutesCase { -1, 5 },
        MinutesCase { 0, 5 }, MinutesCase { 1, 1 }, MinutesCase { 480, 480 },
        MinutesCase { int64Max / 60, int64Max / 60 }, MinutesCase { int64Max / 60 + 1, 480 },
        MinutesCase { int64Max, 480 }));

struct StoredMinutesCase {
    std::int64_t stored;
    double quietMinutes; // no quit at this many minutes after activation
    double quitMinutes; // quit by then
    std::int64_t notifiedMinutes;
};

class StoredMinutesTest : public AutoQuitManagerTest, public ::testing::WithParamInterface<StoredMinutesCase> { };

TEST_P(StoredMinutesTest, TheCheckUsesTheUsableValueForThresholdAndText)
{
    settings->setAutoQuitMinutes(GetParam().stored);
    const auto app = run(100, "org.example.Editor");
    launch();
    workspace->activate(app);
    advanceMinutes(GetParam().quietMinutes);
    EXPECT_EQ(app->terminateCalls, 0);
    advanceMinutes(GetParam().quitMinutes - GetParam().quietMinutes);
    EXPECT_EQ(app->terminateCalls, 1);
    ASSERT_EQ(notifications->requests.size(), 1u);
    EXPECT_EQ(
        notifications->requests.front().bodyArguments.at(1), NotificationRequest::Argument(GetParam().notifiedMinutes));
}

INSTANTIATE_TEST_SUITE_P(Stored, StoredMinutesTest,
    ::testing::Values(StoredMinutesCase { 0, 5, 6, 5 }, StoredMinutesCase { -30, 5, 6, 5 },
        StoredMinutesCase { 1, 1, 2, 1 }, StoredMinutesCase { int64Max, 480, 481, 480 }));

struct IdentityCase {
    const char* label;
    std::optional<std::string> lookedUpBundleId; // absent: the lookup finds no app
};

class AutoQuitIdentityTest : public AutoQuitManagerTest, public ::testing::WithParamInterface<IdentityCase> { };

TEST_P(AutoQuitIdentityTest, NothingIsAskedWhenThePidNoLongerBelongsToTheCandidate)
{
    const auto app = run(100, "org.example.Editor");
    const auto stranger = testing::makeFakeApp(100, GetParam().lookedUpBundleId, "Stranger");
    lookupOverride = [&](pid_t) -> RunningApplicationPtr { return GetParam().lookedUpBundleId ? stranger : nullptr; };
    launch();
    workspace->activate(app);
    advanceMinutes(31);
    EXPECT_EQ(app->terminateCalls, 0);
    EXPECT_EQ(stranger->terminateCalls, 0);
    EXPECT_THAT(notifications->requests, IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Lookups, AutoQuitIdentityTest,
    ::testing::Values(IdentityCase { "exited meanwhile", std::nullopt },
        IdentityCase { "pid taken by another app", "org.example.Other" }),
    [](const auto& info) { return testName(info.param.label); });

TEST_F(AutoQuitManagerTest, StartReplacesTheTimerAndTheFirstCheckIsAMinuteLater)
{
    manager = makeManager();
    EXPECT_EQ(manager->checkTimer(), nullptr);
    scheduler->advance(100);
    manager->start();
    const auto first = manager->checkTimer();
    scheduler->advance(30);
    manager->start();

    EXPECT_FALSE(first->isValid());
    EXPECT_EQ(scheduler->validTimerCount(), 1u);
    ASSERT_EQ(scheduler->timers.size(), 2u);
    EXPECT_DOUBLE_EQ(scheduler->timers.back()->interval, 60.0);
    EXPECT_DOUBLE_EQ(scheduler->timers.back()->nextFire, 190.0);
}

TEST_F(AutoQuitManagerTest, ATimerOutlivingItsManagerDoesNothing)
{
    const auto app = run(100, "com.apple.Safari");
    launch();
    workspace->activate(app);
    const auto firing = scheduler->timers.front()->callback;
    manager.reset();

    EXPECT_EQ(scheduler->validTimerCount(), 0u);
    scheduler->now += 3600;
    firing();
    EXPECT_EQ(app->terminateCalls, 0);
    EXPECT_EQ(workspace->runningApplicationsCalls, 0);
}

} // namespace
} // namespace corvane
