#pragma once

#include "autoquit/auto_quit_manager.h"
#include "fakes/fake_workspace.h"
#include "fakes/manual_scheduler.h"
#include "fakes/memory_defaults_database.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvane::testing {

class RecordingNotificationCenter final : public NotificationCenter {
public:
    void add(const NotificationRequest& request) override { requests.push_back(request); }
    std::vector<NotificationRequest> requests;
};

// An auto-quit manager over a fake desktop where time moves only when the test says so. The
// scheduler's clock and the quitter's sleeps together make the wall clock, the quitter's
// deadline clock and the resource monitor's ticks, so they always agree.
class AutoQuitRig {
public:
    static constexpr std::chrono::system_clock::time_point epoch
        = std::chrono::sys_seconds(std::chrono::seconds(1'700'000'000)) + std::chrono::milliseconds(250);

    AutoQuitRig()
    {
        settings->setAutoQuitEnabled(true);
        settings->setAutoQuitMinutes(30);
        settings->setNeverQuitMusicApps(false);
    }
    AutoQuitRig(const AutoQuitRig&) = delete;
    AutoQuitRig& operator=(const AutoQuitRig&) = delete;

    // Microseconds since the rig started.
    [[nodiscard]] std::int64_t elapsedMicros() const { return std::llround(scheduler->now * 1e6) + sleptMicros; }
    [[nodiscard]] std::chrono::system_clock::time_point wallNow() const
    {
        return epoch + std::chrono::microseconds(elapsedMicros()) + wallOffset;
    }

    std::shared_ptr<AutoQuitManager> makeManager()
    {
        AppQuitter quitter(
            [this](pid_t pid) -> RunningApplicationPtr {
                return lookupOverride ? lookupOverride(pid) : workspace->find(pid);
            },
            [](const std::string&) { return std::vector<RunningApplicationPtr> {}; },
            [this](const ProcessHandle& process, int signal) {
                const pid_t pid = process.pid;
                signalsSent.emplace_back(pid, signal);
                return -1;
            },
            [this](const ProcessHandle& process) { return workspace->find(process.pid) != nullptr; },
            [](const std::string&) { return std::unordered_set<pid_t> {}; },
            [this](std::uint32_t micros) { sleptMicros += micros; },
            [this] { return std::chrono::steady_clock::time_point(std::chrono::microseconds(elapsedMicros())); });
        ResourceMonitor monitor(
            [this](pid_t pid) -> std::optional<ResourceMonitor::Counters> {
                ++samples[pid];
                const auto found = cpuShare.find(pid);
                if (found == cpuShare.end()) {
                    return ResourceMonitor::Counters {};
                }
                // Busy at a fixed share of one core since busyFrom ticks.
                const auto [share, busyFrom] = found->second;
                const auto ticks = static_cast<std::uint64_t>(elapsedMicros()) * 1000;
                return ResourceMonitor::Counters {
                    static_cast<std::uint64_t>(std::llround(static_cast<double>(ticks - busyFrom) * share)), 0, 0
                };
            },
            [this] { return static_cast<std::uint64_t>(elapsedMicros()) * 1000; });
        return std::make_shared<AutoQuitManager>(settings, workspace, std::move(quitter), std::move(monitor), scheduler,
            notifications, [this] { return wallNow(); });
    }

    // Creates the manager and starts it the way the program does at launch.
    void launch()
    {
        manager = makeManager();
        manager->activityTracker.startTracking();
        manager->start();
    }

    // An app whose process ends when asked to quit, unless exitsOnRequest is cleared.
    FakeApplicationPtr run(pid_t pid, std::optional<std::string> bundleId, std::optional<std::string> name = "App",
        ActivationPolicy policy = ActivationPolicy::regular)
    {
        auto app = makeFakeApp(pid, std::move(bundleId), std::move(name), policy);
        app->onTerminate = [this, pid] {
            if (exitsOnRequest[pid]) {
                workspace->remove(pid);
            }
        };
        exitsOnRequest[pid] = true;
        workspace->apps.push_back(app);
        return app;
    }

    void advanceMinutes(double minutes) { scheduler->advance(minutes * 60); }

    std::shared_ptr<FakeWorkspace> workspace = std::make_shared<FakeWorkspace>();
    std::shared_ptr<MemoryDefaultsDatabase> defaults = std::make_shared<MemoryDefaultsDatabase>();
    std::shared_ptr<AppSettings> settings = std::make_shared<AppSettings>(defaults);
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    std::shared_ptr<RecordingNotificationCenter> notifications = std::make_shared<RecordingNotificationCenter>();
    std::shared_ptr<AutoQuitManager> manager;

    std::int64_t sleptMicros = 0;
    std::chrono::system_clock::duration wallOffset {}; // the user setting the system clock
    std::function<RunningApplicationPtr(pid_t)> lookupOverride;
    std::map<pid_t, bool> exitsOnRequest;
    std::map<pid_t, std::pair<double, std::uint64_t>> cpuShare; // pid -> (share of a core, since tick)
    std::map<pid_t, int> samples;
    std::vector<std::pair<pid_t, int>> signalsSent;
};

} // namespace corvane::testing
