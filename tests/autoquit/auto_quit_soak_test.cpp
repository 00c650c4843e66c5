#include "auto_quit_rig.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <set>

namespace corvane {
namespace {

using testing::AutoQuitRig;
using testing::FakeApplicationPtr;

std::size_t openDescriptors()
{
    return static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator()));
}

// Resident set in KiB (VmRSS), 0 when unreadable.
long residentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return 0;
}

struct Kind {
    std::optional<std::string> bundleId;
    bool protectedByRules;
    ActivationPolicy policy = ActivationPolicy::regular;
};

// A day of checks, one a minute, over a desktop where apps come and go, get activated, refuse,
// ask to save or keep busy. No app that a rule protects may ever be asked to quit, nothing may
// be signalled, and what the manager keeps must stay bounded.
TEST(AutoQuitSoakTest, ADayOfChecksOverAChangingDesktop)
{
    AutoQuitRig rig;
    rig.settings->setAutoQuitMinutes(5);
    rig.settings->setNeverQuitMusicApps(true);
    rig.settings->addToNeverQuitList("org.example.Kept");

    const std::vector<Kind> kinds {
        { "com.apple.Safari", false },
        { "org.example.Editor", false },
        { "org.example.Viewer", false },
        { "com.jetbrains.NewIde", false },
        { "com.apple.Terminal", false },
        { "com.spotify.client", true },
        { "tv.plex.plexamp", true },
        { "com.apple.finder", true },
        { corvaneBundleIdentifier, true },
        { "com.docker.docker", true },
        { "com.1password.1password", true },
        { "org.example.Kept", true },
        { std::nullopt, true },
        { "org.example.Agent", true, ActivationPolicy::accessory },
    };

    std::mt19937 random(20240611);
    std::vector<std::pair<FakeApplicationPtr, std::size_t>> everRun; // with its kind
    std::map<std::string, std::chrono::system_clock::time_point> activatedAt;
    std::size_t notIdleAsked = 0;
    auto activate = [&](const FakeApplicationPtr& app) {
        rig.workspace->activate(app);
        if (const auto id = app->bundleIdentifier()) {
            activatedAt[*id] = rig.wallNow();
        }
    };
    pid_t nextPid = 1000;
    // Recycled pids: the population reuses a bounded pool, as the kernel does.
    auto newPid = [&] { return nextPid = nextPid >= 1400 ? 1000 : nextPid + 1; };
    auto launch = [&](std::size_t kind) {
        pid_t pid = newPid();
        while (rig.workspace->find(pid)) {
            pid = newPid();
        }
        const auto app = rig.run(pid, kinds[kind].bundleId, "App", kinds[kind].policy);
        // Whoever is asked to quit must have been activated longer ago than the threshold.
        app->onTerminate = [&rig, &activatedAt, &notIdleAsked, exit = app->onTerminate, id = kinds[kind].bundleId] {
            const auto stamp = id ? activatedAt.find(*id) : activatedAt.end();
            if (stamp == activatedAt.end()
                || stamp->second >= rig.wallNow() - std::chrono::minutes(rig.settings->autoQuitMinutes())) {
                ++notIdleAsked;
            }
            exit();
        };
        const int behaviour = static_cast<int>(random() % 10);
        rig.exitsOnRequest[pid] = behaviour >= 2; // a fifth ask the user to save
        app->terminateResult = behaviour != 9; // some refuse outright
        rig.cpuShare.erase(pid);
        if (random() % 4 == 0) {
            rig.cpuShare[pid] = { 0.5, static_cast<std::uint64_t>(rig.elapsedMicros()) * 1000 };
        }
        everRun.emplace_back(app, kind);
        return app;
    };

    rig.launch();
    rig.workspace->frontmost = launch(7); // the Finder, tracked from launch and always idle
    activate(rig.workspace->apps.front());
    rig.manager->activityTracker.lastActiveTime["com.apple.finder"] = rig.wallNow() - std::chrono::hours(1);

    const std::size_t fdsBefore = openDescriptors();
    const long rssBefore = residentKiB();
    long rssHalfway = 0;
    std::size_t maxTracked = 0;
    std::size_t activations = 0;
    std::size_t launches = 0;

    constexpr int checks = 1440;
    for (int minute = 0; minute < checks; ++minute) {
        for (int i = static_cast<int>(random() % 3); i > 0 && rig.workspace->apps.size() < 40; --i) {
            launch(random() % kinds.size());
            ++launches;
        }
        if (!rig.workspace->apps.empty() && random() % 3 != 0) {
            const auto& app = rig.workspace->apps[random() % rig.workspace->apps.size()];
            if (app->bundleIdentifier() != "com.apple.finder") { // it stays idle all day
                activate(app);
                ++activations;
            }
        }
        if (random() % 7 == 0 && rig.workspace->apps.size() > 1) { // an app quits by itself
            rig.workspace->remove(
                rig.workspace->apps[1 + random() % (rig.workspace->apps.size() - 1)]->processIdentifier());
        }
        if (minute % 180 == 90) {
            rig.settings->setAutoQuitMinutes(minute % 360 == 90 ? 15 : 5);
        }
        rig.advanceMinutes(1);
        if (minute == checks / 2) {
            rssHalfway = residentKiB();
        }
        maxTracked = std::max(maxTracked, rig.manager->activityTracker.lastActiveTime.size());
    }

    rig.advanceMinutes(2.0 / 60); // the last check's quits settle, and their timer goes
    const std::size_t fdsAfter = openDescriptors();
    const long rssAfter = residentKiB();

    std::size_t asked = 0;
    for (const auto& [app, kind] : everRun) {
        asked += static_cast<std::size_t>(app->terminateCalls);
        if (kinds[kind].protectedByRules) {
            EXPECT_EQ(app->terminateCalls, 0) << app->bundleIdentifier().value_or("(none)");
        }
    }
    EXPECT_EQ(notIdleAsked, 0u);
    EXPECT_TRUE(rig.signalsSent.empty());
    // The Finder is idle at every check, so every one of the day's checks listed the workspace.
    EXPECT_EQ(rig.workspace->runningApplicationsCalls, checks);
    EXPECT_LE(maxTracked, kinds.size());
    EXPECT_LE(rig.manager->resourceMonitor.snapshots().size(), 401u);
    EXPECT_EQ(rig.scheduler->validTimerCount(), 1u);
    EXPECT_EQ(rig.workspace->activated.size(), 1u);
    EXPECT_EQ(fdsAfter, fdsBefore);
    EXPECT_GT(rig.notifications->requests.size(), 0u);

    std::printf(
        "soak: %d checks, %zu launches, %zu activations, %zu quit requests, %zu notifications, "
        "max tracked %zu, monitor snapshots %zu, fds %zu -> %zu, VmRSS %ld -> %ld -> %ld KiB (start, halfway, end)\n",
        checks, launches, activations, asked, rig.notifications->requests.size(), maxTracked,
        rig.manager->resourceMonitor.snapshots().size(), fdsBefore, fdsAfter, rssBefore, rssHalfway, rssAfter);
}

} // namespace
} // namespace corvane
