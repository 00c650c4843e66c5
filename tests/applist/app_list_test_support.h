#pragma once

#include "applist/app_list_view_model.h"
#include "fakes/fake_workspace.h"
#include "fakes/manual_scheduler.h"
#include "fakes/memory_defaults_database.h"
#include "fakes/simple_collator.h"

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvane::testing {

// A sound that logs what is done with it.
class LoggingSound final : public Sound {
public:
    explicit LoggingSound(std::vector<std::string>& log)
        : log_(log)
    {
    }
    void stop() override { log_.emplace_back("stop"); }
    void play() override { log_.emplace_back("play"); }

private:
    std::vector<std::string>& log_;
};

class LoggingSoundLoader final : public SoundLoader {
public:
    [[nodiscard]] std::shared_ptr<Sound> load(const std::string& name, const std::string& extension) override
    {
        requests.push_back(name + "." + extension);
        return available ? std::make_shared<LoggingSound>(log) : nullptr;
    }
    bool available = true;
    std::vector<std::string> requests;
    std::vector<std::string> log;
};

// A model over fakes: a workspace whose apps end when asked (unless told to refuse), a fake
// clock shared by the quitter's sleeps, counters per pid for the resource monitor.
class ModelFixture {
public:
    ModelFixture() { settings->setPlaySounds(true); }

    FakeApplicationPtr addApp(pid_t pid, std::optional<std::string> bundleId, std::string name,
        ActivationPolicy policy = ActivationPolicy::regular)
    {
        auto app = makeFakeApp(pid, std::move(bundleId), std::move(name), policy);
        app->onTerminate = [this, pid] { end(pid); };
        workspace->apps.push_back(app);
        alive.insert(pid);
        return app;
    }
    // The app accepts the request but never ends.
    void refuse(pid_t pid)
    {
        auto app = workspace->find(pid);
        app->onTerminate = nullptr;
    }
    void end(pid_t pid)
    {
        if (auto app = workspace->find(pid)) {
            app->setTerminated(true);
        }
        workspace->remove(pid);
        alive.erase(pid);
        ++ended;
    }

    std::shared_ptr<AppListViewModel> makeModel()
    {
        AppListViewModel::Dependencies deps;
        deps.settings = settings;
        deps.processMonitor = std::make_unique<ProcessMonitor>(
            workspace, collator, std::string(corvaneBundleIdentifier), [this](pid_t pid) -> std::optional<pid_t> {
                const auto found = parents.find(pid);
                return found == parents.end() ? std::nullopt : std::optional(found->second);
            });
        deps.appQuitter
            = std::make_unique<AppQuitter>([this](pid_t pid) -> RunningApplicationPtr { return workspace->find(pid); },
                [this](const std::string& bundleId) {
                    std::vector<RunningApplicationPtr> out;
                    for (const auto& app : workspace->apps) {
                        if (app->bundleIdentifier() == bundleId) {
                            out.push_back(app);
                        }
                    }
                    return out;
                },
                [this](const ProcessHandle& process, int signal) {
                    const pid_t pid = process.pid;
                    signals.emplace_back(pid, signal);
                    if (signal == 9) {
                        end(pid);
                    }
                    return alive.contains(pid) || signal == 9 ? 0 : -1;
                },
                [this](const ProcessHandle& process) { return alive.contains(process.pid); },
                [](const std::string&) { return std::unordered_set<pid_t> {}; },
                [this](std::uint32_t microseconds) {
                    ++sleeps;
                    clock += std::chrono::microseconds(microseconds);
                },
                // The timers' time as well: a quit beside the event loop waits on them.
                [this] {
                    return clock
                        + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(scheduler->now));
                });
        deps.resourceMonitor = std::make_unique<ResourceMonitor>(
            [this](pid_t pid) -> std::optional<ResourceMonitor::Counters> {
                const auto found = counters.find(pid);
                return found == counters.end() ? std::nullopt : std::optional(found->second);
            },
            [this] { return ticks; });
        deps.soundLoader = &sounds;
        deps.scheduler = scheduler;
        deps.collator = collator;
        return std::make_shared<AppListViewModel>(std::move(deps));
    }

    std::shared_ptr<FakeWorkspace> workspace = std::make_shared<FakeWorkspace>();
    std::shared_ptr<MemoryDefaultsDatabase> database = std::make_shared<MemoryDefaultsDatabase>();
    std::shared_ptr<AppSettings> settings = std::make_shared<AppSettings>(database);
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    std::shared_ptr<SimpleCollator> collator = std::make_shared<SimpleCollator>();
    LoggingSoundLoader sounds;
    std::map<pid_t, pid_t> parents;
    std::set<pid_t> alive;
    std::map<pid_t, ResourceMonitor::Counters> counters;
    std::uint64_t ticks = 0;
    std::chrono::steady_clock::time_point clock {};
    std::vector<std::pair<pid_t, int>> signals;
    int ended = 0;
    int sleeps = 0;
};

inline std::vector<pid_t> pidsOf(const std::vector<AppInfo>& records)
{
    std::vector<pid_t> out;
    for (const auto& record : records) {
        out.push_back(record.pid);
    }
    return out;
}

inline const AppInfo& entry(const AppListViewModel& model, pid_t pid)
{
    for (const auto& app : model.apps()) {
        if (app.pid == pid) {
            return app;
        }
    }
    throw std::out_of_range("no entry with pid " + std::to_string(pid));
}

} // namespace corvane::testing
