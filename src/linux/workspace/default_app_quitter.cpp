#include "linux/workspace/default_app_quitter.h"

#include "core/file_descriptor.h"
#include "core/proc_reader.h"
#include "core/process_services.h"
#include "linux/proc/app_unit.h"
#include "linux/workspace/linux_application.h"
#include "linux/workspace/linux_workspace.h"
#include "quit/bundle_scan.h"
#include "quit/process_identity.h"
#include "quit/signal_guard.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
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

AppQuitter makeDefaultAppQuitter(std::shared_ptr<Workspace> workspace)
{
    return AppQuitter([workspace](pid_t pid) { return lookupApplicationByProcess(*workspace, pid); },
        [workspace](const std::string& id) { return lookupApplicationsByBundleIdentifier(*workspace, id); },
        [](const ProcessHandle& process, int signal) { return signalProcess(process, signal); },
        [](const ProcessHandle& process) { return processExists(process); },
        [workspace](const std::string& path) { return lookupProcessIDsInListedBundle(*workspace, path); },
        &defaultSleep, AppQuitter::Clock {},
        [workspace](const std::vector<RunningApplicationPtr>& instances, const AppQuitter::Handles& collected) {
            std::vector<ProcessIdentity> known;
            for (const auto& [pid, process] : collected) {
                if (process.startTime) {
                    known.push_back({ pid, *process.startTime });
                }
            }
            std::unordered_map<pid_t, std::uint64_t> helpers;
            for (const auto& [pid, startTime] : findHelpers(helperScopeOf(*workspace, instances, known))) {
                if (!collected.contains(pid)) {
                    helpers.emplace(pid, startTime);
                }
            }
            return helpers;
        });
}

} // namespace corvane
