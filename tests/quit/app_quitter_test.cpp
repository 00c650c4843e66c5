#include "fakes/manual_scheduler.h"
#include "quit/app_quitter.h"
#include "quit/quit_queue.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <memory>
#include <set>

namespace corvane {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A process table on a fake clock: a process exits on its own at exitAt, or when SIGKILL lands.
struct World {
    Clock::time_point start {};
    Clock::time_point now {};
    std::map<pid_t, Clock::time_point> exitAt; // absent pid: no such process
    std::map<pid_t, int> killErrno; // SIGKILL fails with this errno
    std::set<pid_t> survivesKill;
    std::vector<std::pair<pid_t, int>> signals;
    std::map<std::string, std::unordered_set<pid_t>> bundles;
    // A process that forks this child into its bundle as SIGKILL lands (a helper that forks
    // all the time, seen between two passes).
    std::map<pid_t, pid_t> forksOnKill;
    // A process that moves to this new pid while a scan reads the table: the scan sees it as
    // neither (the old one has exited, the new one came after the listing).
    std::map<pid_t, pid_t> hopsDuringScan;
    std::vector<std::string> scanned;
    int sleeps = 0;

    static constexpr auto never = Clock::time_point::max();

    void spawn(pid_t pid, Clock::time_point at = never) { exitAt[pid] = at; }
    void exitIn(pid_t pid, Clock::duration d) { exitAt[pid] = now + d; }
    bool exists(pid_t pid) const
    {
        const auto it = exitAt.find(pid);
        return it != exitAt.end() && now < it->second;
    }
    double elapsed() const { return std::chrono::duration<double>(now - start).count(); }

    AppQuitter quitter(std::function<RunningApplicationPtr(pid_t)> lookup,
        std::function<std::vector<RunningApplicationPtr>(const std::string&)> byBundle = {})
    {
        if (!byBundle)
            byBundle = [](const std::string&) { return std::vector<RunningApplicationPtr> {}; };
        return AppQuitter(
            std::move(lookup), std::move(byBundle),
            [this](const ProcessHandle& process, int signal) {
                const pid_t pid = process.pid;
                signals.emplace_back(pid, signal);
                if (const auto it = killErrno.find(pid); it != killErrno.end()) {
                    errno = it->second;
                    return -1;
                }
                if (!exists(pid)) {
                    errno = ESRCH;
                    return -1;
                }
                if (signal == SIGKILL && !survivesKill.contains(pid))
                    exitAt[pid] = now;
                if (const auto child = forksOnKill.find(pid); signal == SIGKILL && child != forksOnKill.end()) {
                    spawn(child->second);
                    for (auto& [path, members] : bundles) {
                        if (members.contains(pid))
                            members.insert(child->second);
                    }
                }
                return 0;
            },
            [this](const ProcessHandle& process) { return exists(process.pid); },
            [this](const std::string& path) {
                scanned.push_back(path);
                auto& members = bundles[path];
                std::unordered_set<pid_t> seen;
                for (const pid_t pid : std::unordered_set<pid_t>(members)) {
                    const auto hop = hopsDuringScan.find(pid);
                    if (hop == hopsDuringScan.end() || !exists(pid)) {
                        seen.insert(pid);
                        continue;
                    }
                    exitAt[pid] = now;
                    spawn(hop->second);
                    members.erase(pid);
                    members.insert(hop->second);
                }
                return seen;
            },
            [this](std::uint32_t us) {
                ++sleeps;
                now += std::chrono::microseconds(us);
            },
            [this] { return now; });
    }
};

class FakeApp final : public RunningApplication {
public:
    FakeApp(World& world, pid_t pid)
        : world_(world)
        , pid_(pid)
    {
    }

    std::optional<std::string> bundleIdentifier() const override { return bundleID; }
    std::optional<std::filesystem::path> bundleURL() const override { return bundle; }
    std::optional<std::filesystem::path> executableURL() const override { return executable; }
    pid_t processIdentifier() const override { return pid_; }
    std::optional<std::uint64_t> mainProcessStartTime() const override { return startTime; }
    bool isTerminated() const override { return !world_.exists(pid_); }
    bool terminate() override
    {
        ++terminateCalls;
        if (terminateAccepted && exitsAfter)
            world_.exitIn(pid_, *exitsAfter);
        return terminateAccepted;
    }

    std::optional<std::string> bundleID;
    std::optional<std::filesystem::path> bundle;
    std::optional<std::filesystem::path> executable;
    std::optional<std::uint64_t> startTime;
    bool terminateAccepted = true;
    std::optional<Clock::duration> exitsAfter = Clock::duration::zero(); // after an accepted request
    int terminateCalls = 0;

private:
    World& world_;
    pid_t pid_;
};

std::function<RunningApplicationPtr(pid_t)> lookupIn(std::map<pid_t, std::shared_ptr<FakeApp>>& apps)
{
    return [&apps](pid_t pid) -> RunningApplicationPtr {
        const auto it = apps.find(pid);
        return it == apps.end() ? nullptr : it->second;
    };
}

TEST(AppQuitterTest, NormalQuitWaitsBoundedAndNeverEscalates)
{
    struct Case {
        const char* name;
        bool found;
        bool accepted;
        std::optional<Clock::duration> exitsAfter;
        bool expected;
        int sleeps;
    };
    const std::vector<Case> cases = {
        { "ends at once: one check, no sleep", true, true, 0ms, true, 0 },
        { "ends after 120 ms", true, true, 120ms, true, 3 },
        { "stays open: false after 1.5 s", true, true, std::nullopt, false, 30 },
        { "refused: false at once", true, false, 0ms, false, 0 },
        { "no such app: nothing sent", false, true, 0ms, false, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        world.spawn(10);
        std::map<pid_t, std::shared_ptr<FakeApp>> apps;
        if (c.found) {
            apps[10] = std::make_shared<FakeApp>(world, 10);
            apps[10]->terminateAccepted = c.accepted;
            apps[10]->exitsAfter = c.exitsAfter;
            apps[10]->bundle = "/opt/app";
        }
        const auto quitter = world.quitter(lookupIn(apps));
        EXPECT_EQ(quitter.quitApplication(10, false), c.expected);
        EXPECT_EQ(world.sleeps, c.sleeps);
        EXPECT_TRUE(world.signals.empty());
        EXPECT_TRUE(world.scanned.empty());
    }
}

TEST(AppQuitterTest, ForceQuitEscalatesOverInstancesAndHelpers)
{
    struct Case {
        const char* name;
        std::function<void(World&, std::map<pid_t, std::shared_ptr<FakeApp>>&)> setup;
        bool expected;
        std::vector<std::pair<pid_t, int>> signals; // in the order sent; helper sets have one member
        double elapsed;
    };
    auto app = [](World& w, std::map<pid_t, std::shared_ptr<FakeApp>>& apps, pid_t pid) {
        w.spawn(pid);
        apps[pid] = std::make_shared<FakeApp>(w, pid);
        apps[pid]->bundleID = "org.example.App";
        apps[pid]->bundle = "/opt/example";
        return apps[pid];
    };
    using Signals = std::vector<std::pair<pid_t, int>>;
    const std::vector<Case> cases = {
        { "the instance's SIGKILL ends it: true after one check", [&](World& w, auto& apps) { app(w, apps, 10); }, true,
            { { 10, SIGKILL } }, 0.0 },
        { "helper ignores the request: SIGKILL after 0.5 s, then true",
            [&](World& w, auto& apps) {
                app(w, apps, 10);
                w.spawn(50);
                w.bundles["/opt/example"] = { 50 };
            },
            true, Signals { { 10, SIGKILL }, { 50, SIGKILL } }, 0.5 },
        { "gone before the signal: true after the first check",
            [&](World& w, auto& apps) {
                app(w, apps, 10);
                w.exitAt[10] = w.now;
            },
            true, { { 10, SIGKILL } }, 0.0 },
        { "SIGKILL answered ESRCH counts as done",
            [&](World& w, auto& apps) {
                app(w, apps, 10);
                w.killErrno[10] = ESRCH;
                w.survivesKill.insert(10);
                w.exitAt[10] = w.now + 600ms;
            },
            true, Signals { { 10, SIGKILL }, { 10, SIGKILL } }, 0.6 },
        { "permission denied: false at once, no 1.0 s wait",
            [&](World& w, auto& apps) {
                app(w, apps, 10);
                w.killErrno[10] = EPERM;
            },
            false, Signals { { 10, SIGKILL }, { 10, SIGKILL } }, 0.5 },
        { "survives SIGKILL: false after 1.0 s more",
            [&](World& w, auto& apps) {
                app(w, apps, 10);
                w.survivesKill.insert(10);
            },
            false, Signals { { 10, SIGKILL }, { 10, SIGKILL } }, 1.5 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        std::map<pid_t, std::shared_ptr<FakeApp>> apps;
        c.setup(world, apps);
        const auto quitter = world.quitter(lookupIn(apps));
        EXPECT_EQ(quitter.quitApplication(10, true), c.expected);
        EXPECT_EQ(world.signals, c.signals);
        EXPECT_EQ(apps[10]->terminateCalls, 0);
        EXPECT_NEAR(world.elapsed(), c.elapsed, 0.051);
    }
}

TEST(AppQuitterTest, ForceQuitTerminatesEachInstanceOnceAndScansEachBundle)
{
    World world;
    std::map<pid_t, std::shared_ptr<FakeApp>> apps;
    for (pid_t pid : { 10, 11 }) {
        world.spawn(pid);
        apps[pid] = std::make_shared<FakeApp>(world, pid);
        apps[pid]->bundleID = "org.example.App";
        apps[pid]->exitsAfter = std::nullopt; // both ignore the request
    }
    apps[10]->bundle = "/opt/example";
    apps[11]->executable = "/home/u/example/bin/example"; // no bundle: the executable's directory
    world.spawn(60);
    world.bundles["/home/u/example/bin"] = { 60 };
    int byBundleCalls = 0;
    const auto quitter = world.quitter(lookupIn(apps), [&](const std::string& id) {
        ++byBundleCalls;
        EXPECT_EQ(id, "org.example.App");
        return std::vector<RunningApplicationPtr> { apps[11], apps[10], apps[11] }; // 11 twice, 10 itself
    });
    const auto targets = quitter.collectTargetApps(apps[10]);
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[0], apps[10]);
    EXPECT_EQ(targets[1], apps[11]);

    EXPECT_TRUE(quitter.quitApplication(10, true));
    // Each instance is signalled once, by the quitter, before any helper.
    ASSERT_GE(world.signals.size(), 2u);
    EXPECT_EQ(std::set<pid_t>({ world.signals[0].first, world.signals[1].first }), (std::set<pid_t> { 10, 11 }));
    EXPECT_EQ(std::count(world.signals.begin(), world.signals.end(), std::pair<pid_t, int>(10, SIGKILL)), 1);
    EXPECT_EQ(std::count(world.signals.begin(), world.signals.end(), std::pair<pid_t, int>(11, SIGKILL)), 1);
    // Each bundle once to collect, twice after the SIGKILL round (children forked meanwhile,
    // and a pid hopped to while the first of them ran), once when all have gone.
    std::vector<std::string> scans;
    for (int i = 0; i < 4; ++i)
        scans.insert(scans.end(), { "/opt/example", "/home/u/example/bin" });
    EXPECT_EQ(world.scanned, scans);
    std::set<pid_t> killed;
    for (const auto& [pid, signal] : world.signals) {
        EXPECT_EQ(signal, SIGKILL);
        killed.insert(pid);
    }
    EXPECT_EQ(killed, (std::set<pid_t> { 10, 11, 60 }));
    EXPECT_EQ(byBundleCalls, 2); // once by collectTargetApps above, once by the quit
}

// Children forked while the kill runs are found by the next pass, and that pass's children by
// the one after; the final wait covers them all.
TEST(AppQuitterTest, ForceQuitKillsWhatHelpersForkDuringTheKill)
{
    World world;
    std::map<pid_t, std::shared_ptr<FakeApp>> apps;
    world.spawn(10);
    apps[10] = std::make_shared<FakeApp>(world, 10);
    apps[10]->bundle = "/opt/example";
    apps[10]->exitsAfter = std::nullopt;
    world.spawn(60);
    world.bundles["/opt/example"] = { 60 };
    world.forksOnKill = { { 60, 61 }, { 61, 62 } };
    const auto quitter = world.quitter(lookupIn(apps));
    AppQuitter::Report report;
    EXPECT_TRUE(quitter.quitApplication(10, std::nullopt, true, &report));
    for (const pid_t pid : { 10, 60, 61, 62 })
        EXPECT_FALSE(world.exists(pid)) << pid;
    EXPECT_EQ(report.instances, (std::vector<pid_t> { 10 }));
    EXPECT_EQ(std::set<pid_t>(report.helpers.begin(), report.helpers.end()), (std::set<pid_t> { 60, 61, 62 }));
    EXPECT_TRUE(report.survivors.empty());

    // A helper that survives the kill is reported, and the quit fails.
    world.spawn(20);
    apps[20] = std::make_shared<FakeApp>(world, 20);
    apps[20]->exitsAfter = std::nullopt;
    apps[20]->bundle = "/opt/other";
    world.spawn(70);
    world.survivesKill = { 70 };
    world.bundles["/opt/other"] = { 70 };
    AppQuitter::Report failed;
    EXPECT_FALSE(quitter.quitApplication(20, std::nullopt, true, &failed));
    EXPECT_EQ(failed.survivors, (std::vector<pid_t> { 70 }));
}

// A helper that hops to a new pid while a scan runs is missed by that scan; the next one, or
// the last look once everything seen has gone, finds it, and a quit is reported as done only
// when nothing is left.
TEST(AppQuitterTest, AHelperThatHopsDuringAScanIsStillKilled)
{
    struct Case {
        const char* name;
        std::map<pid_t, pid_t> hops;
        pid_t last; // where the helper ends up
        bool killable;
    };
    const std::vector<Case> cases = {
        { "hops during the scan after its kill", { { 61, 62 } }, 62, true },
        { "hops during both scans after the kills", { { 61, 62 }, { 62, 63 } }, 63, true },
        { "hops while everything else exits", { { 60, 61 } }, 61, true },
        { "its last form cannot be killed", { { 61, 62 }, { 62, 63 } }, 63, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        World world;
        std::map<pid_t, std::shared_ptr<FakeApp>> apps;
        world.spawn(10);
        apps[10] = std::make_shared<FakeApp>(world, 10);
        apps[10]->bundle = "/opt/example";
        world.spawn(60);
        world.bundles["/opt/example"] = { 60 };
        if (c.hops.contains(61)) {
            apps[10]->exitsAfter = std::nullopt;
            world.forksOnKill = { { 60, 61 } };
        } else {
            world.exitIn(60, 100ms); // the app and its helper exit as asked, the helper by hopping
        }
        if (!c.killable)
            world.survivesKill = { c.last };
        world.hopsDuringScan = c.hops;
        const auto quitter = world.quitter(lookupIn(apps));
        AppQuitter::Report report;
        EXPECT_EQ(quitter.quitApplication(10, std::nullopt, true, &report), c.killable);
        EXPECT_EQ(world.exists(c.last), !c.killable);
        EXPECT_EQ(report.survivors, c.killable ? std::vector<pid_t> {} : std::vector<pid_t> { c.last });
    }
}

// The pid the user chose is quit only while it is still the process listed then.
TEST(AppQuitterTest, AQuitCarriesTheStartTimeTheUserSaw)
{
    World world;
    std::map<pid_t, std::shared_ptr<FakeApp>> apps;
    world.spawn(10);
    apps[10] = std::make_shared<FakeApp>(world, 10);
    apps[10]->startTime = 500; // a newcomer listed under the pid since
    const auto quitter = world.quitter(lookupIn(apps));
    EXPECT_FALSE(quitter.quitApplication(10, 400, true));
    EXPECT_FALSE(quitter.quitApplication(10, 400, false));
    EXPECT_EQ(apps[10]->terminateCalls, 0);
    EXPECT_TRUE(world.signals.empty());
    AppInfo seen;
    seen.pid = 10;
    seen.startTime = 400;
    EXPECT_TRUE(quitter.quitSelectedApps({ seen }, true).empty());
    EXPECT_TRUE(world.signals.empty());
    EXPECT_TRUE(quitter.quitApplication(10, 500, true));
}

TEST(AppQuitterTest, AnAppWithoutURLsWaitsForAndKillsOnlyItsInstances)
{
    World world;
    std::map<pid_t, std::shared_ptr<FakeApp>> apps;
    world.spawn(10);
    world.spawn(70); // would be a helper, but nothing says where the app lives
    apps[10] = std::make_shared<FakeApp>(world, 10);
    apps[10]->exitsAfter = std::nullopt;
    const auto quitter = world.quitter(lookupIn(apps));
    EXPECT_EQ(quitter.collectProcessIDs({ apps[10] }, 10), (std::unordered_set<pid_t> { 10 }));
    EXPECT_TRUE(quitter.quitApplication(10, true));
    EXPECT_TRUE(world.scanned.empty());
    EXPECT_EQ(world.signals, (std::vector<std::pair<pid_t, int>> { { 10, SIGKILL } }));
    EXPECT_TRUE(world.exists(70));
}

TEST(AppQuitterTest, PermissionDeniedStopsSignallingTheRest)
{
    World world;
    std::map<pid_t, std::shared_ptr<FakeApp>> apps;
    world.spawn(10);
    apps[10] = std::make_shared<FakeApp>(world, 10);
    apps[10]->exitsAfter = std::nullopt;
    apps[10]->bundle = "/opt/example";
    world.spawn(51);
    world.spawn(52);
    world.bundles["/opt/example"] = { 51, 52 };
    world.killErrno = { { 10, EPERM }, { 51, EPERM }, { 52, EPERM } };
    const auto quitter = world.quitter(lookupIn(apps));
    EXPECT_FALSE(quitter.quitApplication(10, true));
    // The instance's own SIGKILL, then the first of the round: the rest are not tried.
    EXPECT_EQ(world.signals.size(), 2u);
}

TEST(AppQuitterTest, WaitForExitChecksBeforeSleeping)
{
    World world;
    std::map<pid_t, std::shared_ptr<FakeApp>> apps;
    const auto quitter = world.quitter(lookupIn(apps));
    EXPECT_TRUE(quitter.waitForExit({}, {}, 1.0));
    world.spawn(5, world.now); // already ended
    EXPECT_TRUE(quitter.waitForExit({}, { 5 }, 1.0));
    EXPECT_EQ(world.sleeps, 0);
    world.spawn(6);
    EXPECT_FALSE(quitter.waitForExit({}, { 5, 6 }, 0.0)); // zero time-out: one check, no sleep
    EXPECT_EQ(world.sleeps, 0);
}

TEST(AppQuitterTest, QuitSelectedAppsSkipsUnselectedAndGoesOnAfterAMissingApp)
{
    World world;
    std::map<pid_t, std::shared_ptr<FakeApp>> apps;
    for (pid_t pid : { 1001, 1003, 1004 }) {
        world.spawn(pid);
        apps[pid] = std::make_shared<FakeApp>(world, pid);
    }
    std::vector<pid_t> looked;
    const auto lookup = lookupIn(apps);
    const auto quitter = world.quitter([&](pid_t pid) {
        looked.push_back(pid);
        return lookup(pid);
    });
    std::vector<AppInfo> records(4);
    const pid_t pids[] = { 1001, 1002, 1003, 1004 };
    for (std::size_t i = 0; i < records.size(); ++i)
        records[i].pid = pids[i];
    records[3].isSelected = false;
    records[3].isWhitelisted = true;
    records[1].isWhitelisted = true; // selected though protected: the caller's business
    EXPECT_EQ(quitter.quitSelectedApps(records, false), (std::unordered_set<pid_t> { 1001, 1003 }));
    EXPECT_EQ(looked, (std::vector<pid_t> { 1001, 1002, 1003 }));
    EXPECT_EQ(apps[1004]->terminateCalls, 0);
    EXPECT_TRUE(world.exists(1004));
}

// ---- the queue that runs quits beside the event loop ----

class QuitQueueTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeApp> add(pid_t pid, std::optional<Clock::duration> exitsAfter)
    {
        world.spawn(pid);
        apps[pid] = std::make_shared<FakeApp>(world, pid);
        apps[pid]->exitsAfter = exitsAfter;
        return apps[pid];
    }
    // The timers and the quitter's clock move together, in steps finer than the poll.
    void advance(double seconds)
    {
        for (int step = 0; step < static_cast<int>(seconds * 100 + 0.5); ++step) {
            world.now += 10ms;
            scheduler->advance(0.01);
        }
    }
    std::vector<pid_t> pidsOf(const std::vector<QuitQueue::Outcome>& outcomes) const
    {
        std::vector<pid_t> pids;
        for (const auto& outcome : outcomes)
            pids.push_back(outcome.pid);
        return pids;
    }

    World world;
    std::map<pid_t, std::shared_ptr<FakeApp>> apps;
    std::shared_ptr<testing::ManualScheduler> scheduler = std::make_shared<testing::ManualScheduler>();
    std::shared_ptr<AppQuitter> quitter = std::make_shared<AppQuitter>(world.quitter(lookupIn(apps)));
    std::shared_ptr<QuitQueue> queue = std::make_shared<QuitQueue>(quitter, scheduler);
};

// The caller gets control back at once and hears of each app as it settles; nothing sleeps.
TEST_F(QuitQueueTest, ANormalBatchRunsSideBySideOnTheTimerAndNeverSleeps)
{
    add(10, 120ms);
    add(11, std::nullopt); // asks the user something and stays
    add(12, 0ms);
    std::vector<QuitQueue::Outcome> heard;
    std::vector<std::vector<QuitQueue::Outcome>> done;
    queue->enqueue(
        { { 10, {} }, { 11, {} }, { 12, {} } }, false,
        [&](const QuitQueue::Outcome& outcome) { heard.push_back(outcome); },
        [&](const std::vector<QuitQueue::Outcome>& all) { done.push_back(all); });
    // Every app was asked before enqueue returned; the one that ends at once is settled.
    for (const pid_t pid : { 10, 11, 12 })
        EXPECT_EQ(apps[pid]->terminateCalls, 1) << pid;
    EXPECT_EQ(pidsOf(heard), (std::vector<pid_t> { 12 }));
    EXPECT_TRUE(queue->contains(10));
    EXPECT_FALSE(queue->contains(12));

    advance(0.2);
    EXPECT_EQ(pidsOf(heard), (std::vector<pid_t> { 12, 10 }));
    EXPECT_TRUE(heard.back().ended);
    advance(1.2); // 1.4 s: the stubborn one still has time
    EXPECT_EQ(heard.size(), 2u);
    advance(0.2);
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard.back().pid, 11);
    EXPECT_FALSE(heard.back().ended);
    EXPECT_EQ(heard.back().report.survivors, (std::vector<pid_t> { 11 }));
    // Side by side: the whole batch took one graceful time-out, not one per app.
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(pidsOf(done.front()), (std::vector<pid_t> { 10, 11, 12 })); // in the order asked
    EXPECT_EQ(world.sleeps, 0);
    EXPECT_TRUE(world.signals.empty());
    EXPECT_TRUE(queue->isIdle());
    EXPECT_EQ(scheduler->validTimerCount(), 0u);
}

// A request asked while another runs waits its turn; the apps of a force request are quit one
// after another.
TEST_F(QuitQueueTest, RequestsTakeTurnsAndForceQuitsRunOneAtATime)
{
    add(10, std::nullopt);
    add(20, std::nullopt)->bundle = "/opt/twenty";
    add(30, std::nullopt)->bundle = "/opt/thirty";
    world.spawn(21);
    world.spawn(31);
    world.bundles["/opt/twenty"] = { 21 };
    world.bundles["/opt/thirty"] = { 31 };
    std::vector<pid_t> order;
    const auto note = [&](const QuitQueue::Outcome& outcome) { order.push_back(outcome.pid); };
    queue->enqueue({ { 10, {} } }, false, note, {});
    queue->enqueue({ { 20, {} }, { 30, {} } }, true, note, {});
    EXPECT_TRUE(world.signals.empty()) << "the force quit started before the normal quit had settled";
    advance(1.6);
    EXPECT_EQ(order, (std::vector<pid_t> { 10 }));
    // The first force quit signals its instance at once and its helper after 0.5 s; the second
    // starts only when the first has settled.
    EXPECT_EQ(world.signals, (std::vector<std::pair<pid_t, int>> { { 20, SIGKILL } }));
    advance(0.6);
    EXPECT_EQ(order, (std::vector<pid_t> { 10, 20 }));
    EXPECT_EQ(world.signals.size(), 3u);
    EXPECT_EQ(world.signals[2], std::make_pair(pid_t { 30 }, SIGKILL));
    advance(0.6);
    EXPECT_EQ(order, (std::vector<pid_t> { 10, 20, 30 }));
    EXPECT_FALSE(world.exists(31));
    EXPECT_EQ(world.sleeps, 0);
}

} // namespace
} // namespace corvane
