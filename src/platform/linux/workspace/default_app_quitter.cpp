#include "platform/linux/workspace/default_app_quitter.h"

#include "core/file_descriptor.h"
#include "core/proc_reader.h"
#include "core/process_services.h"
#include "platform/linux/proc/app_unit.h"
#include "platform/linux/workspace/linux_application.h"
#include "platform/linux/workspace/linux_workspace.h"
#include "quit/bundle_scan.h"
#include "quit/process_identity.h"
#include "quit/signal_guard.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace corvane {

RunningApplicationPtr lookupApplicationByProcess(Workspace& workspace, pid_t pid)
{
    return workspace.applicationWithProcessIdentifier(pid);
}

std::vector<RunningApplicationPtr> lookupApplicationsByBundleIdentifier(
    Workspace& workspace, const std::string& bundleIdentifier)
{
    std::vector<RunningApplicationPtr> out;
    for (const auto& app : workspace.runningApplications()) {
        if (app->bundleIdentifier() == bundleIdentifier) {
            out.push_back(app);
        }
    }
    return out;
}

std::unordered_set<pid_t> lookupProcessIDsInListedBundle(Workspace& workspace, const std::string& path)
{
    const auto apps = workspace.runningApplications();
    const bool listed = std::any_of(apps.begin(), apps.end(), [&path](const PlatformApplicationPtr& app) {
        const auto bundle = app->bundleURL();
        return bundle && bundle->string() == path;
    });
    return listed ? defaultLookupProcessIDsInBundlePath(path) : std::unordered_set<pid_t> {};
}

HelperScope helperScopeOf(Workspace& workspace, const std::vector<RunningApplicationPtr>& instances,
    const std::vector<ProcessIdentity>& collected)
{
    HelperScope scope;
    const UserPlaces places = currentUserPlaces();
    std::unordered_set<pid_t> own;
    std::unordered_set<std::string> ownCgroups;
    for (const auto& instance : instances) {
        own.insert(instance->processIdentifier());
        if (const auto startTime = instance->mainProcessStartTime()) {
            scope.roots.push_back({ instance->processIdentifier(), *startTime });
        }
        if (const auto bundle = instance->bundleURL()) {
            const auto dir = resolveBundleDirectory(bundle->string());
            if (dir && !isSharedDirectory(*dir, places)
                && std::find(scope.directories.begin(), scope.directories.end(), *dir) == scope.directories.end()) {
                scope.directories.push_back(*dir);
            }
        }
        const auto processes = instance->processIdentifiers();
        own.insert(processes.begin(), processes.end());
        if (const std::string cgroup = instance->ownUnitCgroup(); !cgroup.empty()) {
            ownCgroups.insert(cgroup);
            if (instance->isAloneInOwnUnit()) {
                scope.unitCgroups.push_back(cgroup);
            }
        }
    }
    scope.roots.insert(scope.roots.end(), collected.begin(), collected.end());
    // Whatever the workspace gives to another app is that app's, even below our directory.
    for (const auto& app : workspace.runningApplications()) {
        if (own.contains(app->processIdentifier())) {
            continue;
        }
        scope.otherAppsProcesses.insert(app->processIdentifier());
        for (const pid_t pid : app->processIdentifiers()) {
            if (!own.contains(pid)) {
                scope.otherAppsProcesses.insert(pid);
            }
        }
    }
    // A child the app launched as an app of its own runs in that app's unit.
    scope.inAnotherAppsUnit = [ownCgroups = std::move(ownCgroups)](std::string_view cgroupText) {
        const std::string path = systemdCgroupPath(cgroupText);
        return parseAppUnit(lastCgroupComponent(path)).has_value() && !ownCgroups.contains(path);
    };
    return scope;
}

namespace {

// The start time each target had when the quitter collected it. The process-wide registry
// only knows the latest identity recorded for a pid, and any listing between collecting and
// killing may record a newcomer that took the pid; this map keeps the one that was meant.
class CollectedIdentities final {
public:
    void remember(pid_t pid, std::uint64_t startTime)
    {
        const std::lock_guard lock(mutex_);
        if (startTimes_.size() >= kMaxEntries && !startTimes_.contains(pid)) {
            std::erase_if(startTimes_, [](const auto& entry) { return !isCurrent(entry.first, entry.second); });
        }
        // Still full of live targets: this one falls back to the registry's check.
        if (startTimes_.size() < kMaxEntries || startTimes_.contains(pid)) {
            startTimes_[pid] = startTime;
        }
    }

    void rememberApp(const RunningApplicationPtr& app)
    {
        if (const auto* listed = dynamic_cast<const PlatformApplication*>(app.get())) {
            if (const auto startTime = listed->mainProcessStartTime()) {
                remember(listed->processIdentifier(), *startTime);
            }
        }
    }

    std::optional<std::uint64_t> startTime(pid_t pid) const
    {
        const std::lock_guard lock(mutex_);
        const auto found = startTimes_.find(pid);
        return found == startTimes_.end() ? std::nullopt : std::optional(found->second);
    }

    int sendSignal(pid_t pid, int signal) const
    {
        if (const auto known = startTime(pid)) {
            return sendSignalToProcess(pid, *known, signal);
        }
        return defaultSendSignal(pid, signal);
    }

    bool processExists(pid_t pid) const
    {
        const auto known = startTime(pid);
        if (!known) {
            return defaultProcessExists(pid);
        }
        const FileDescriptor dir = openProcessDirectory(pid);
        const auto text = dir.valid() ? readProcFileAt(dir.get(), "stat") : std::nullopt;
        const auto stat = text ? parseProcStat(*text) : std::nullopt;
        if (!stat) {
            // Unreadable is not gone (hidepid): the signal probe decides.
            errno = 0;
            return pid > 1 && !(sendKill(pid, 0) != 0 && errno == ESRCH);
        }
        return stat->startTime == *known && !threadGroupExitedAt(dir.get(), pid, *stat);
    }

private:
    static constexpr std::size_t kMaxEntries = 4096;

    static bool isCurrent(pid_t pid, std::uint64_t startTime) { return processStartTime(pid) == startTime; }

    mutable std::mutex mutex_;
    std::unordered_map<pid_t, std::uint64_t> startTimes_;
};

} // namespace

AppQuitter makeDefaultAppQuitter(std::shared_ptr<Workspace> workspace)
{
    auto identities = std::make_shared<CollectedIdentities>();
    return AppQuitter(
        [workspace, identities](pid_t pid) {
            auto app = lookupApplicationByProcess(*workspace, pid);
            identities->rememberApp(app);
            return app;
        },
        [workspace, identities](const std::string& id) {
            auto apps = lookupApplicationsByBundleIdentifier(*workspace, id);
            for (const auto& app : apps) {
                identities->rememberApp(app);
            }
            return apps;
        },
        [identities](pid_t pid, int signal) { return identities->sendSignal(pid, signal); },
        [identities](pid_t pid) { return identities->processExists(pid); },
        [workspace, identities](const std::string& path) {
            auto pids = lookupProcessIDsInListedBundle(*workspace, path);
            // The scan has just recorded each helper as the process it found.
            for (const pid_t pid : pids) {
                if (const auto startTime = recordedStartTime(pid)) {
                    identities->remember(pid, *startTime);
                }
            }
            return pids;
        },
        &defaultSleep, AppQuitter::Clock {},
        [workspace, identities](
            const std::vector<RunningApplicationPtr>& instances, const std::unordered_set<pid_t>& collected) {
            std::vector<ProcessIdentity> known;
            for (const pid_t pid : collected) {
                if (const auto startTime = identities->startTime(pid)) {
                    known.push_back({ pid, *startTime });
                }
            }
            std::unordered_set<pid_t> helpers;
            for (const auto& [pid, startTime] : findHelpers(helperScopeOf(*workspace, instances, known))) {
                if (!collected.contains(pid)) {
                    identities->remember(pid, startTime);
                    helpers.insert(pid);
                }
            }
            return helpers;
        });
}

} // namespace corvane
