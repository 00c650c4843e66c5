#include "core/process_services.h"
#include "quit/test_child.h"
#include "sampling/resource_monitor.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>

namespace corvane {
namespace {

using Counters = ResourceMonitor::Counters;

// Counters per pid and a tick clock, both set by the test; a missing pid fails the query.
struct FakeSource {
    std::map<pid_t, Counters> counters;
    std::uint64_t now = 0;
    int queries = 0;

    ResourceMonitor monitor(ResourceMonitor::Timebase timebase = {})
    {
        return ResourceMonitor(
            [this](pid_t pid) -> std::optional<Counters> {
                ++queries;
                const auto it = counters.find(pid);
                if (it == counters.end())
                    return std::nullopt;
                return it->second;
            },
            [this] { return now; }, timebase);
    }
};

constexpr std::uint64_t ms = 1'000'000; // ns

TEST(ResourceMonitorTest, RatesBetweenTwoSamples)
{
    struct Step {
        std::uint64_t advanceNs;
        Counters counters;
    };
    struct Case {
        const char* name;
        ResourceMonitor::Timebase timebase;
        Counters first;
        Step second;
        double cpuPercent;
        double memoryMB;
    };
    const std::vector<Case> cases = {
        { "25 ms of CPU over 50 ms", { 1, 1 }, { 100 * ms, 0, 0 }, { 50 * ms, { 115 * ms, 10 * ms, 0 } }, 50.0, 0.0 },
        { "within the same tick", { 1, 1 }, { 100 * ms, 0, 0 }, { 0, { 110 * ms, 0, 0 } }, 0.0, 0.0 },
        { "two cores fully busy", { 1, 1 }, { 0, 0, 0 }, { 1000 * ms, { 1400 * ms, 600 * ms, 0 } }, 200.0, 0.0 },
        { "ticks converted by the time base", { 125, 3 }, { 0, 0, 0 }, { 1'200'000, { 25 * ms, 0, 0 } }, 50.0, 0.0 },
        { "footprint in mebibytes, never rounded", { 1, 1 }, { 0, 0, 0 }, { 1 * ms, { 0, 0, 1073741824 + 524288 } },
            0.0, 1024.5 },
        { "lower CPU time: a reused pid, a first sample", { 1, 1 }, { 900 * ms, 0, 0 }, { 50 * ms, { 10 * ms, 0, 0 } },
            0.0, 0.0 },
        { "another instance under the pid", { 1, 1 }, { 100 * ms, 0, 0, 1 }, { 50 * ms, { 125 * ms, 0, 0, 2 } }, 0.0,
            0.0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSource source;
        auto monitor = source.monitor(c.timebase);
        source.counters[7] = c.first;
        const auto first = monitor.sampleProcess(7);
        ASSERT_TRUE(first.has_value());
        EXPECT_EQ(first->cpuPercent, 0.0);
        source.now += c.second.advanceNs;
        source.counters[7] = c.second.counters;
        const auto second = monitor.sampleProcess(7);
        ASSERT_TRUE(second.has_value());
        EXPECT_DOUBLE_EQ(second->cpuPercent, c.cpuPercent);
        EXPECT_DOUBLE_EQ(second->memoryMB, c.memoryMB);
        EXPECT_EQ(monitor.snapshots().at(7).userTime, c.second.counters.userTime); // replaced either way
    }
}

TEST(ResourceMonitorTest, FirstSampleReportsTheFootprint)
{
    FakeSource source;
    auto monitor = source.monitor();
    source.counters[3] = { 5 * ms, 5 * ms, 1073741824 };
    const auto usage = monitor.sampleProcess(3);
    ASSERT_TRUE(usage.has_value());
    EXPECT_EQ(usage->cpuPercent, 0.0);
    EXPECT_EQ(usage->memoryMB, 1024.0);
}

TEST(ResourceMonitorTest, AFailedQueryKeepsTheSnapshotForALongerInterval)
{
    FakeSource source;
    auto monitor = source.monitor();
    source.counters[3] = { 0, 0, 0 };
    monitor.sampleProcess(3);
    source.counters.erase(3);
    source.now += 50 * ms;
    EXPECT_FALSE(monitor.sampleProcess(3).has_value());
    EXPECT_EQ(monitor.snapshots().at(3).wallTime, 0u);
    source.now += 50 * ms;
    source.counters[3] = { 50 * ms, 0, 0 };
    EXPECT_DOUBLE_EQ(monitor.sampleProcess(3)->cpuPercent, 50.0); // over 100 ms, not 50
    EXPECT_FALSE(monitor.sampleProcess(99).has_value());
    EXPECT_FALSE(monitor.snapshots().contains(99)); // nothing stored for a failure
}

TEST(ResourceMonitorTest, SampleProcessesSamplesARepeatedPidTwiceAndOmitsFailures)
{
    FakeSource source;
    auto monitor = source.monitor();
    source.counters[1] = { 0, 0, 0 };
    source.counters[2] = { 0, 0, 2 * 1048576 };
    monitor.sampleProcesses({ 1, 2 });
    source.now += 100 * ms;
    source.counters[1] = { 50 * ms, 0, 0 };
    const auto usage = monitor.sampleProcesses({ 1, 4, 1, 2 });
    EXPECT_EQ(source.queries, 6);
    ASSERT_EQ(usage.size(), 2u);
    EXPECT_EQ(usage.at(1).cpuPercent, 0.0); // the second sample of 1, within the same tick
    EXPECT_EQ(usage.at(2).memoryMB, 2.0);
}

TEST(ResourceMonitorTest, PruneMakesTheNextSampleAFirstOne)
{
    FakeSource source;
    auto monitor = source.monitor();
    source.counters[1] = { 0, 0, 0 };
    source.counters[2] = { 0, 0, 0 };
    monitor.sampleProcesses({ 1, 2 });
    monitor.pruneSnapshots({ 2 });
    EXPECT_FALSE(monitor.snapshots().contains(1));
    EXPECT_TRUE(monitor.snapshots().contains(2));
    source.now += 100 * ms;
    source.counters[1] = { 50 * ms, 0, 0 };
    source.counters[2] = { 50 * ms, 0, 0 };
    const auto usage = monitor.sampleProcesses({ 1, 2 });
    EXPECT_EQ(usage.at(1).cpuPercent, 0.0);
    EXPECT_DOUBLE_EQ(usage.at(2).cpuPercent, 50.0);
}

// The busy child's figure is the share of a core its own clock shows, whatever the scheduler
// gives it on a loaded machine; the idle one's stays near zero.
TEST(ResourceMonitorTest, ABusyChildReadsItsShareAndAnIdleOneNearZero)
{
    testing::TestChild busy(CORVANE_QUIT_FIXTURE, "spin");
    testing::TestChild idle(CORVANE_QUIT_FIXTURE, "sleep");
    ASSERT_GT(busy.pid(), 0);
    ASSERT_GT(idle.pid(), 0);
    ResourceMonitor monitor;
    const auto cpuTime = [&] { return processCounters(busy.pid()).value().userTimeNs; };
    const auto startCpu = cpuTime();
    const auto startTicks = monotonicTicks();
    monitor.sampleProcesses({ busy.pid(), idle.pid() });
    // Wait on the busy child's own CPU clock rather than a fixed time.
    const auto deadline = startTicks + 10'000 * ms;
    while (cpuTime() < startCpu + 300 * ms && monotonicTicks() < deadline)
        sleepMicroseconds(10'000);
    const auto usage = monitor.sampleProcesses({ busy.pid(), idle.pid() });
    const double share
        = 100.0 * static_cast<double>(cpuTime() - startCpu) / static_cast<double>(monotonicTicks() - startTicks);
    ASSERT_EQ(usage.size(), 2u);
    EXPECT_GT(share, 5.0) << "the busy child hardly ran";
    EXPECT_NEAR(usage.at(busy.pid()).cpuPercent, share, std::max(5.0, share / 4));
    EXPECT_LT(usage.at(idle.pid()).cpuPercent, 5.0);
    EXPECT_GT(usage.at(idle.pid()).memoryMB, 0.0);
}

} // namespace
} // namespace corvane
