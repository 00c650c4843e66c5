#include "quit/app_quitter.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <utility>

namespace corvane {

AppQuitter::AppQuitter(LookupApp lookupApp, LookupAppsByBundleID lookupAppsByBundleID, SendSignal sendSignal,
    ProcessExists processExists, LookupProcessIDsInBundlePath lookupProcessIDsInBundlePath, Sleep sleep, Clock clock,
    LookupHelpers lookupHelpers)
    : lookupApp(std::move(lookupApp))
    , lookupAppsByBundleID(std::move(lookupAppsByBundleID))
    , sendSignal(std::move(sendSignal))
    , processExists(std::move(processExists))
    , lookupProcessIDsInBundlePath(std::move(lookupProcessIDsInBundlePath))
    , sleep(std::move(sleep))
    , lookupHelpers(std::move(lookupHelpers))
    , clock_(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); }))
{
}

bool AppQuitter::quitApplication(pid_t pid, bool force) const
{
    return quitApplication(pid, std::nullopt, force);
}

bool AppQuitter::quitApplication(pid_t pid, std::optional<std::uint64_t> startTime, bool force, Report* report) const
{
    const RunningApplicationPtr app = lookupApp(pid);
    if (!app)
        return false;
    // Listed again since the user chose it, the pid may now name another app.
    if (startTime) {
        const auto current = app->mainProcessStartTime();
        if (current && *current != *startTime)
            return false;
    }
    if (force)
        return escalateForceQuit(app, report);
    // A normal quit never escalates: the app may be asking the user to save.
    if (report)
        report->instances.push_back(pid);
    if (!app->terminate())
        return false;
    if (waitForExit({ app }, { pid }, gracefulQuitTimeout))
        return true;
    if (report)
        report->survivors.push_back(pid);
    return false;
}

std::unordered_set<pid_t> AppQuitter::quitSelectedApps(const std::vector<AppInfo>& records, bool force) const
{
    std::unordered_set<pid_t> quit;
    for (const AppInfo& record : records) {
        if (!record.isSelected)
            continue;
        if (quitApplication(record.pid, record.startTime, force))
            quit.insert(record.pid);
    }
    return quit;
}

bool AppQuitter::escalateForceQuit(const RunningApplicationPtr& app, Report* report) const
{
    if (!app)
        return false;
    const auto apps = collectTargetApps(app);
    auto pids = collectProcessIDs(apps, app->processIdentifier());
    bool anyAccepted = false;
    for (const auto& instance : apps) {
        if (instance->forceTerminate())
            anyAccepted = true;
    }
    const auto finish = [&](bool ended) {
        if (report) {
            for (const auto& instance : apps)
                report->instances.push_back(instance->processIdentifier());
            for (const pid_t pid : pids) {
                if (std::find(report->instances.begin(), report->instances.end(), pid) == report->instances.end())
                    report->helpers.push_back(pid);
                if (!ended && processExists(pid))
                    report->survivors.push_back(pid);
            }
        }
        return ended;
    };
    // A helper that moved to a new pid meanwhile is not among those that ended.
    if (waitForExit(apps, pids, forceQuitTimeout) && lookupNewHelpers(apps, pids).empty())
        return finish(true);
    bool anyLeft = false;
    for (const pid_t pid : pids) {
        if (processExists(pid)) {
            anyLeft = true;
            break;
        }
    }
    if (!anyAccepted && !anyLeft)
        return finish(false);
    // Kill, then look again: a helper that forks, or hops to a new pid, has children that no
    // earlier pass saw. A helper that hops while a scan reads the table is in it neither as
    // its old pid nor as its new one, so one scan that finds nothing does not end the chase.
    std::unordered_set<pid_t> round = pids;
    const auto killRound = [&] {
        for (const pid_t pid : round) {
            if (!processExists(pid))
                continue;
            errno = 0;
            if (sendSignal(pid, SIGKILL) != 0 && errno != ESRCH)
                return false; // typically another user's process: nothing more is tried
        }
        round.clear();
        for (const pid_t pid : lookupNewHelpers(apps, pids)) {
            if (pids.insert(pid).second)
                round.insert(pid);
        }
        return true;
    };
    int quietScans = 0;
    for (int pass = 0; pass < maxKillRounds && quietScans < quietScansToStop; ++pass) {
        if (!killRound())
            return finish(false);
        quietScans = round.empty() ? quietScans + 1 : 0;
    }
    if (!waitForExit(apps, pids, hardKillTimeout))
        return finish(false);
    // Once everything seen has gone, a last look: what runs now was never signalled, and the
    // app has ended only if that is killed too.
    if (!killRound())
        return finish(false);
    if (round.empty())
        return finish(true);
    if (!killRound())
        return finish(false);
    return finish(waitForExit(apps, pids, hardKillTimeout));
}

std::unordered_set<pid_t> AppQuitter::lookupNewHelpers(
    const std::vector<RunningApplicationPtr>& apps, const std::unordered_set<pid_t>& collected) const
{
    if (lookupHelpers)
        return lookupHelpers(apps, collected);
    std::unordered_set<pid_t> found;
    for (const pid_t pid : collectProcessIDs(apps, apps.empty() ? 0 : apps.front()->processIdentifier())) {
        if (!collected.contains(pid))
            found.insert(pid);
    }
    return found;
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
    if (lookupHelpers) {
        const auto helpers = lookupHelpers(apps, pids);
        pids.insert(helpers.begin(), helpers.end());
        return pids;
    }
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
