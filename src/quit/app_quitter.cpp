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
    Run run(*this, pid, startTime, force);
    return drive(run, report);
}

bool AppQuitter::escalateForceQuit(const RunningApplicationPtr& app, Report* report) const
{
    Run run(*this, app);
    return drive(run, report);
}

bool AppQuitter::drive(Run& run, Report* report) const
{
    while (const auto wait = run.advance())
        sleep(*wait);
    if (report) {
        const Report& done = run.report();
        report->instances.insert(report->instances.end(), done.instances.begin(), done.instances.end());
        report->helpers.insert(report->helpers.end(), done.helpers.begin(), done.helpers.end());
        report->survivors.insert(report->survivors.end(), done.survivors.begin(), done.survivors.end());
    }
    return run.succeeded();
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

// ---- one run ----

AppQuitter::Run::Run(const AppQuitter& quitter, pid_t pid, std::optional<std::uint64_t> startTime, bool force)
    : quitter_(quitter)
    , pid_(pid)
    , startTime_(startTime)
    , force_(force)
{
}

AppQuitter::Run::Run(const AppQuitter& quitter, RunningApplicationPtr app)
    : quitter_(quitter)
    , pid_(app ? app->processIdentifier() : 0)
    , force_(true)
    , app_(std::move(app))
{
    if (!app_)
        finish(false);
}

std::optional<std::uint32_t> AppQuitter::Run::advance()
{
    for (;;) {
        switch (phase_) {
        case Phase::start:
            if (!app_) {
                app_ = quitter_.lookupApp(pid_);
                // Listed again since the user chose it, the pid may now name another app.
                const auto current = app_ ? app_->mainProcessStartTime() : std::nullopt;
                if (!app_ || (startTime_ && current && *current != *startTime_)) {
                    finish(false);
                    break;
                }
            }
            if (force_)
                startForce();
            else
                startNormal();
            break;
        case Phase::graceful: {
            const auto gone = poll();
            if (!gone)
                return quitter_.pollInterval;
            if (!*gone)
                report_.survivors.push_back(pid_);
            finish(*gone);
            break;
        }
        case Phase::forceWait: {
            const auto gone = poll();
            if (!gone)
                return quitter_.pollInterval;
            // A helper that moved to a new pid meanwhile is not among those that ended.
            if (*gone && quitter_.lookupNewHelpers(apps_, processes_).empty()) {
                finishForce(true);
            } else if (!anyAccepted_ && !anyLeft()) {
                finishForce(false);
            } else {
                round_ = processes_;
                if (killUntilQuiet())
                    beginWait(Phase::hardWait, quitter_.hardKillTimeout);
                else
                    finishForce(false);
            }
            break;
        }
        case Phase::hardWait: {
            const auto gone = poll();
            if (!gone)
                return quitter_.pollInterval;
            // Once everything seen has gone, a last look: what runs now was never signalled,
            // and the app has ended only if that is killed too.
            if (!*gone || !killRound())
                finishForce(false);
            else if (round_.empty())
                finishForce(true);
            else if (!killRound())
                finishForce(false);
            else
                beginWait(Phase::finalWait, quitter_.hardKillTimeout);
            break;
        }
        case Phase::finalWait: {
            const auto gone = poll();
            if (!gone)
                return quitter_.pollInterval;
            finishForce(*gone);
            break;
        }
        case Phase::done: return std::nullopt;
        }
    }
}

void AppQuitter::Run::startNormal()
{
    // A normal quit never escalates: the app may be asking the user to save.
    report_.instances.push_back(pid_);
    if (!app_->terminate()) {
        finish(false);
        return;
    }
    processes_ = { { pid_, app_->mainProcessHandle() } };
    beginWait(Phase::graceful, quitter_.gracefulQuitTimeout);
}

void AppQuitter::Run::startForce()
{
    apps_ = quitter_.collectTargetApps(app_);
    processes_ = quitter_.collectProcesses(apps_, pid_);
    // Every instance at once, each as the process it was identified as; helpers are left to
    // the wait and the kill rounds.
    for (const auto& instance : apps_) {
        if (quitter_.sendSignal(instance->mainProcessHandle(), SIGKILL) == 0)
            anyAccepted_ = true;
    }
    beginWait(Phase::forceWait, quitter_.forceQuitTimeout);
}

void AppQuitter::Run::beginWait(Phase phase, double timeout)
{
    phase_ = phase;
    deadline_ = quitter_.clock_()
        + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(timeout));
}

std::optional<bool> AppQuitter::Run::poll() const
{
    if (!anyLeft())
        return true;
    if (quitter_.clock_() >= deadline_)
        return false;
    return std::nullopt;
}

bool AppQuitter::Run::anyLeft() const
{
    return std::any_of(processes_.begin(), processes_.end(),
        [this](const auto& entry) { return quitter_.processExists(entry.second); });
}

// Kill, then look again: a helper that forks, or hops to a new pid, has children that no
// earlier pass saw.
bool AppQuitter::Run::killRound()
{
    for (const auto& [pid, process] : round_) {
        if (!quitter_.processExists(process))
            continue;
        errno = 0;
        if (quitter_.sendSignal(process, SIGKILL) != 0 && errno != ESRCH)
            return false; // typically another user's process: nothing more is tried
    }
    round_.clear();
    for (const auto& [pid, process] : quitter_.lookupNewHelpers(apps_, processes_)) {
        if (processes_.emplace(pid, process).second)
            round_.emplace(pid, process);
    }
    return true;
}

// A helper that hops while a scan reads the table is in it neither as its old pid nor as its
// new one, so one scan that finds nothing does not end the chase.
bool AppQuitter::Run::killUntilQuiet()
{
    int quietScans = 0;
    for (int pass = 0; pass < maxKillRounds && quietScans < quietScansToStop; ++pass) {
        if (!killRound())
            return false;
        quietScans = round_.empty() ? quietScans + 1 : 0;
    }
    return true;
}

void AppQuitter::Run::finishForce(bool ended)
{
    for (const auto& instance : apps_)
        report_.instances.push_back(instance->processIdentifier());
    for (const auto& [pid, process] : processes_) {
        if (std::find(report_.instances.begin(), report_.instances.end(), pid) == report_.instances.end())
            report_.helpers.push_back(pid);
        if (!ended && quitter_.processExists(process))
            report_.survivors.push_back(pid);
    }
    finish(ended);
}

void AppQuitter::Run::finish(bool ended)
{
    succeeded_ = ended;
    phase_ = Phase::done;
}

// ---- collecting ----

AppQuitter::Handles AppQuitter::lookupNewHelpers(
    const std::vector<RunningApplicationPtr>& apps, const Handles& collected) const
{
    Handles found;
    if (lookupHelpers) {
        for (const auto& [pid, startTime] : lookupHelpers(apps, collected)) {
            if (!collected.contains(pid))
                found.emplace(pid, ProcessHandle { pid, startTime, -1 });
        }
        return found;
    }
    for (const auto& [pid, process] : collectProcesses(apps, apps.empty() ? 0 : apps.front()->processIdentifier())) {
        if (!collected.contains(pid))
            found.emplace(pid, process);
    }
    return found;
}

bool AppQuitter::waitForExit(
    const std::vector<RunningApplicationPtr>& apps, const std::unordered_set<pid_t>& pids, double timeout) const
{
    std::vector<ProcessHandle> processes;
    for (const pid_t pid : pids) {
        const auto app = std::find_if(
            apps.begin(), apps.end(), [pid](const auto& candidate) { return candidate->processIdentifier() == pid; });
        processes.push_back(app == apps.end() ? ProcessHandle { pid, std::nullopt, -1 } : (*app)->mainProcessHandle());
    }
    const auto deadline = clock_()
        + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(timeout));
    for (;;) {
        if (std::none_of(processes.begin(), processes.end(), processExists))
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
    std::unordered_set<pid_t> pids;
    for (const auto& [collected, process] : collectProcesses(apps, pid))
        pids.insert(collected);
    return pids;
}

AppQuitter::Handles AppQuitter::collectProcesses(const std::vector<RunningApplicationPtr>& apps, pid_t pid) const
{
    Handles processes;
    for (const auto& app : apps)
        processes.emplace(app->processIdentifier(), app->mainProcessHandle());
    processes.emplace(pid, ProcessHandle { pid, std::nullopt, -1 });
    if (lookupHelpers) {
        for (const auto& [helper, startTime] : lookupHelpers(apps, processes))
            processes.emplace(helper, ProcessHandle { helper, startTime, -1 });
        return processes;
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
        for (const pid_t helper : lookupProcessIDsInBundlePath(bundlePath))
            processes.emplace(helper, ProcessHandle { helper, std::nullopt, -1 });
    }
    return processes;
}

} // namespace corvane
