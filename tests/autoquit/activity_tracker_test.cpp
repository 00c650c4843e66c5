#include "autoquit/activity_tracker.h"
#include "fakes/fake_workspace.h"

#include <cctype>
#include <cmath>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <limits>

namespace corvane {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using testing::FakeWorkspace;
using ::testing::IsEmpty;
using testing::makeFakeApp;
using ::testing::UnorderedElementsAre;
using ::testing::UnorderedElementsAreArray;

class ActivityTrackerTest : public ::testing::Test {
protected:
    std::chrono::system_clock::time_point now = std::chrono::sys_seconds(1'700'000'000s);
    std::shared_ptr<FakeWorkspace> workspace = std::make_shared<FakeWorkspace>();
    ActivityTracker tracker { workspace, [this] { return now; } };
};

TEST_F(ActivityTrackerTest, SeedsFrontmostAppOnceAndObservesOnce)
{
    workspace->frontmost = makeFakeApp(10, "org.example.Front", "Front");
    tracker.startTracking();
    const auto seeded = now;
    now += 5min;
    tracker.startTracking();

    EXPECT_TRUE(tracker.isTracking());
    EXPECT_EQ(workspace->activated.size(), 1u);
    ASSERT_EQ(tracker.lastActiveTime.size(), 1u);
    EXPECT_EQ(tracker.lastActiveTime.at("org.example.Front"), seeded);
}

TEST_F(ActivityTrackerTest, SeedsNothingWithoutAFrontmostBundleIdentifier)
{
    for (const auto& frontmost :
        { PlatformApplicationPtr {}, PlatformApplicationPtr(makeFakeApp(10, std::nullopt, "x")) }) {
        ActivityTracker fresh(workspace, [this] { return now; });
        workspace->frontmost = frontmost;
        fresh.startTracking();
        EXPECT_TRUE(fresh.isTracking());
        EXPECT_THAT(fresh.lastActiveTime, IsEmpty());
    }
}

TEST_F(ActivityTrackerTest, ActivationOverwritesAndAppsWithoutIdentifierAreIgnored)
{
    tracker.startTracking();
    const auto editor = makeFakeApp(11, "org.example.Editor", "Editor");
    workspace->activate(editor);
    now += 10min;
    workspace->activate(makeFakeApp(12, std::nullopt, "Anonymous"));
    workspace->activated.notify(nullptr);
    workspace->activate(editor);

    ASSERT_EQ(tracker.lastActiveTime.size(), 1u);
    EXPECT_EQ(tracker.lastActiveTime.at("org.example.Editor"), now);
}

TEST_F(ActivityTrackerTest, NothingIsObservedBeforeStartOrAfterTheTrackerIsGone)
{
    const auto editor = makeFakeApp(11, "org.example.Editor", "Editor");
    workspace->activate(editor);
    EXPECT_THAT(tracker.lastActiveTime, IsEmpty());

    auto shortLived = std::make_unique<ActivityTracker>(workspace, [this] { return now; });
    shortLived->startTracking();
    shortLived.reset();
    workspace->activate(editor); // must not touch the destroyed tracker
    EXPECT_EQ(workspace->activated.size(), 0u);
}

struct IdleCase {
    const char* label;
    double threshold;
    std::vector<std::string> expected;
};

class IdleAppsTest : public ActivityTrackerTest, public ::testing::WithParamInterface<IdleCase> { };

TEST_P(IdleAppsTest, ReportsStampsStrictlyBeforeTheCutoff)
{
    tracker.lastActiveTime = {
        { "now", now },
        { "minute", now - 60s },
        { "minuteAndAMillisecond", now - 60s - 1ms },
        { "hour", now - 1h },
        { "future", now + 1min },
    };
    EXPECT_THAT(tracker.idleApps(GetParam().threshold), UnorderedElementsAreArray(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Thresholds, IdleAppsTest,
    ::testing::Values(IdleCase { "zero: everything in the past", 0, { "minute", "minuteAndAMillisecond", "hour" } },
        IdleCase { "equal to the cutoff is not idle", 60, { "minuteAndAMillisecond", "hour" } },
        IdleCase { "hour and more", 3600, {} },
        IdleCase { "negative: even the future", -120, { "now", "minute", "minuteAndAMillisecond", "hour", "future" } },
        IdleCase { "not a number", std::nan(""), {} }, IdleCase { "beyond the clock's range", 1e300, {} },
        IdleCase {
            "negative beyond the range", -1e300, { "now", "minute", "minuteAndAMillisecond", "hour", "future" } }),
    [](const auto& info) {
        std::string name;
        for (const char c : std::string(info.param.label)) {
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

TEST_F(ActivityTrackerTest, EmptyMapHasNoIdleApps)
{
    EXPECT_THAT(tracker.idleApps(0), IsEmpty());
}

TEST_F(ActivityTrackerTest, SystemClockChangesAgeOrRejuvenateStamps)
{
    tracker.lastActiveTime = { { "org.example.Editor", now - 10min } };
    EXPECT_THAT(tracker.idleApps(15 * 60), IsEmpty());
    now += 1h;
    EXPECT_THAT(tracker.idleApps(15 * 60), ElementsAre("org.example.Editor"));
    now -= 2h;
    EXPECT_THAT(tracker.idleApps(0), IsEmpty());
}

} // namespace
} // namespace corvane
