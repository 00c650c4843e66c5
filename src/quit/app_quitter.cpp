#include "quit/app_quitter.h"

#include <cerrno>
#include <csignal>
#include <utility>

namespace corvane {

AppQuitter::AppQuitter(LookupApp lookupApp, LookupAppsByBundleID lookupAppsByBundleID, SendSignal sendSignal,
    ProcessExists processExists, LookupProcessIDsInBundlePath lookupProcessIDsInBundlePath, Sleep sleep, Clock clock)
    : lookupApp(std::move(lookupApp))
    , lookupAppsByBundleID(std::move(lookupAppsByBundleID))
    , sendSignal(std::move(sendSignal))
    , processExists(std::move(processExists))
    , lookupProcessIDsInBundlePath(std::move(lookupProcessIDsInBundlePath))
    , sleep(std::move(sleep))
    , clock_(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); }))
{
}

bool AppQuitter::quitApplication(pid_t pid, bool force) const
{
    const RunningApplicationPtr app = lookupApp(pid);
    if (!app)
        return false;
    if (force)
        return escalateForceQuit(app);
    // A normal quit never escalates: the app may be asking the user to save.
    if (!app->terminate())
        return false;
    return waitForExit({ app }, { pid }, gracefulQuitTimeout);
}

std::unordered_set<pid_t> AppQuitter::quitSelectedApps(const std::vector<AppInfo>& records, bool force) const
{
    std::unordered_set<pid_t> quit;
    for (const AppInfo& record : records) {
        if (!record.isSelected)
            continue;
        if (quitApplication(record.pid, force))
            quit.insert(record.pid);
    }
    return quit;
}

bool AppQuitter::escalateForceQuit(const RunningApplicationPtr& app) const
{
    if (!app)
        return false;
    const auto apps = collectTargetApps(app);
    const auto pids = collectProcessIDs(apps, app->processIdentifier());
    bool anyAccepted = false;
    for (const auto& instance : apps) {
        if (instance->forceTerminate())
            anyAccepted = true;
    }
    if (waitForExit(apps, pids, forceQuitTimeout))
        return true;
    bool anyLeft = false;
    for (const pid_t pid : pids) {
        if (processExists(pid)) {
            anyLeft = true;
            break;
        }
    }
    if (anyAccepted || anyLeft)
        return killRemaining(apps, pids);
    return false;
}

bool AppQuitter::waitForExit(
    const std::vector<RunningApplicationPtr>& /*apps*/, const std::unordered_set<pid_t>& pids, double timeout) const
{
    const auto deadline = clock_()
        + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(timeout));
    for (;;) {
        bool anyExists = false;
        for (const pid_t pid : pids) {
            if (processExists(pid)) {
                anyExists = true;
                break;
            }
        }
        if (!anyExists)
            return true;
        if (clock_() >= deadline)
            return false;
        sleep(pollInterval);
    }
}

std::vector<RunningApplicationPtr> AppQuitter::collectTargetApps(const RunningApplicationPtr& app) const
{
    std::vector<RunningApplicationPtr> candidates { app };
    if (const auto bundleID = app->bundleIdentifier()) {
        for (auto& other : lookupAppsByBundleID(*bundleID)) {
            if (other)
                candidates.push_back(std::move(other));
        }
    }
    std::vector<RunningApplicationPtr> targets;
    std::unordered_set<pid_t> seen;
    for (auto& candidate : candidates) {
        if (seen.insert(candidate->processIdentifier()).second)
            targets.push_back(std::move(candidate));
    }
    return targets;
}

std::unordered_set<pid_t> AppQuitter::collectProcessIDs(const std::vector<RunningApplicationPtr>& apps, pid_t pid) const
{
    std::unordered_set<pid_t> pids { pid };
    for (const auto& app : apps)
        pids.insert(app->processIdentifier());
    for (const auto& app : apps) {
        std::string bundlePath;
        if (const auto bundle = app->bundleURL()) {
            bundlePath = bundle->string();
        } else if (const auto executable = app->executableURL()) {
            bundlePath = executable->parent_path().string();
        } else {
            continue;
        }
        const auto helpers = lookupProcessIDsInBundlePath(bundlePath);
        pids.insert(helpers.begin(), helpers.end());
    }
    return pids;
}

bool AppQuitter::killRemaining(
    const std::vector<RunningApplicationPtr>& apps, const std::unordered_set<pid_t>& pids) const
{
    std::vector<pid_t> live;
    for (const pid_t pid : pids) {
        if (processExists(pid))
            live.push_back(pid);
    }
    if (live.empty())
        return true;
    for (const pid_t pid : live) {
        errno = 0;
        if (sendSignal(pid, SIGKILL) != 0 && errno != ESRCH)
            return false; // typically another user's process: nothing more is tried
    }
    return waitForExit(apps, pids, hardKillTimeout);
}

} // namespace corvane
