#include "core/process_services.h"
#include "quit/test_child.h"
#include "sampling/process_counter_reader.h"

#include <gtest/gtest.h>
#include <memory>
#include <sys/resource.h>

namespace corvane {
namespace {

using testing::TestChild;

TEST(ProcessCounterReaderTest, AgreesWithAFreshRead)
{
    TestChild child(CORVANE_QUIT_FIXTURE);
    ASSERT_GT(child.pid(), 0);
    ProcessCounterReader reader;
    const auto cached = reader.read(child.pid());
    const auto fresh = processCounters(child.pid());
    ASSERT_TRUE(cached.has_value());
    ASSERT_TRUE(fresh.has_value());
    EXPECT_EQ(cached->physFootprint, fresh->footprintBytes); // a sleeping child does not change
    EXPECT_GT(cached->physFootprint, 0u);
    EXPECT_NEAR(
        static_cast<double>(cached->userTime + cached->systemTime), static_cast<double>(fresh->userTimeNs), 5e6);
    const auto again = reader.read(child.pid());
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->instance, cached->instance);
    EXPECT_EQ(reader.cachedProcesses(), 1u);
}

TEST(ProcessCounterReaderTest, ZombiesAndReapedProcessesGiveNothingAndLoseTheirDescriptor)
{
    ProcessCounterReader reader;
    TestChild zombie(CORVANE_QUIT_FIXTURE);
    TestChild reaped(CORVANE_QUIT_FIXTURE);
    ASSERT_TRUE(reader.read(zombie.pid()).has_value());
    ASSERT_TRUE(reader.read(reaped.pid()).has_value());
    ::kill(zombie.pid(), SIGKILL);
    siginfo_t info {};
    ::waitid(P_PID, static_cast<id_t>(zombie.pid()), &info, WEXITED | WNOWAIT);
    const pid_t gone = reaped.pid();
    reaped.reap();
    EXPECT_FALSE(reader.read(zombie.pid()).has_value());
    EXPECT_FALSE(reader.read(gone).has_value());
    EXPECT_EQ(reader.cachedProcesses(), 0u);
    EXPECT_FALSE(reader.read(0).has_value());
    EXPECT_FALSE(reader.read(-1).has_value());
}

TEST(ProcessCounterReaderTest, DescriptorsStayWithinCapacityAndFollowPruning)
{
    std::vector<std::unique_ptr<TestChild>> children;
    for (int i = 0; i < 5; ++i) {
        children.push_back(std::make_unique<TestChild>(CORVANE_QUIT_FIXTURE));
        ASSERT_GT(children.back()->pid(), 0);
    }
    ProcessCounterReader reader(3);
    EXPECT_EQ(reader.capacity(), 3u);
    std::vector<std::uint64_t> instances;
    for (const auto& child : children)
        instances.push_back(reader.read(child->pid()).value().instance);
    EXPECT_EQ(reader.cachedProcesses(), 3u);
    EXPECT_EQ(reader.read(children[4]->pid())->instance, instances[4]); // still cached
    EXPECT_NE(reader.read(children[0]->pid())->instance, instances[0]); // evicted, opened anew
    EXPECT_EQ(reader.cachedProcesses(), 3u);
    reader.retainOnly({ children[4]->pid() });
    EXPECT_EQ(reader.cachedProcesses(), 1u);
    EXPECT_EQ(reader.capacity(), 3u); // never below what was asked for

    // Listed apps beyond the capacity: the cache grows to hold them all, so a round of reads
    // reopens nothing.
    std::unordered_set<pid_t> listed;
    for (const auto& child : children)
        listed.insert(child->pid());
    reader.retainOnly(listed);
    EXPECT_GE(reader.capacity(), listed.size());
    EXPECT_LE(reader.capacity(), reader.ceiling());
    std::vector<std::uint64_t> held;
    for (const auto& child : children)
        held.push_back(reader.read(child->pid()).value().instance);
    for (std::size_t i = 0; i < children.size(); ++i)
        EXPECT_EQ(reader.read(children[i]->pid())->instance, held[i]) << i;
    EXPECT_EQ(reader.cachedProcesses(), children.size());

    rlimit limit {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    EXPECT_TRUE(limit.rlim_cur == limit.rlim_max || limit.rlim_cur >= 8192); // raised for the cache
}

} // namespace
} // namespace corvane
