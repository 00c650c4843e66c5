#pragma once

#include "core/app_info.h"
#include "core/running_application.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace corvane {

// Ends applications: a normal quit with a bounded wait, or a force quit that escalates to
// SIGKILL over every instance and every helper that runs from inside the app's bundle.
// Success is judged by the process table, never by the app's own report. The platform is
// reached only through the functions given at construction; every signal of a force quit goes
// through sendSignal, to a process as it was identified.
//
// Each quit is a Run that advances step by step and says how long to wait before its next
// step: the command line sleeps in between (quitApplication), the popup waits on a timer
// (QuitQueue), so the same escalation serves both without blocking the event loop.
class AppQuitter {
public:
    using LookupApp = std::function<RunningApplicationPtr(pid_t)>; // null when no app has the pid
    using LookupAppsByBundleID = std::function<std::vector<RunningApplicationPtr>(const std::string&)>;
    using SendSignal = std::function<int(const ProcessHandle&, int)>;
    using ProcessExists = std::function<bool(const ProcessHandle&)>;
    using LookupProcessIDsInBundlePath = std::function<std::unordered_set<pid_t>(const std::string&)>;
    using Sleep = std::function<void(std::uint32_t)>;
    // Deadlines are measured on this clock; tests pair it with a fake sleep.
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // Processes collected for a force quit, by pid.
    using Handles = std::unordered_map<pid_t, ProcessHandle>;
    // The helpers of a force quit's instances by the platform's rule, given the processes
    // already collected (their descendants are helpers too), each with the start time it was
    // found with. When set, it replaces the scan of each instance's bundle path.
    using LookupHelpers = std::function<std::unordered_map<pid_t, std::uint64_t>(
        const std::vector<RunningApplicationPtr>& instances, const Handles& collected)>;

    AppQuitter(LookupApp lookupApp, LookupAppsByBundleID lookupAppsByBundleID, SendSignal sendSignal,
        ProcessExists processExists, LookupProcessIDsInBundlePath lookupProcessIDsInBundlePath, Sleep sleep,
        Clock clock = {}, LookupHelpers lookupHelpers = {});

    // What one quit did, for a caller that reports it.
    struct Report {
        std::vector<pid_t> instances; // every instance asked or forced to end
        std::vector<pid_t> helpers; // every other process collected for the force quit
        std::vector<pid_t> survivors; // what was still running when the quit gave up
    };

    class Run;

    const LookupApp lookupApp;
    const LookupAppsByBundleID lookupAppsByBundleID;
    const SendSignal sendSignal;
    const ProcessExists processExists;
    const LookupProcessIDsInBundlePath lookupProcessIDsInBundlePath;
    const Sleep sleep;
    const double gracefulQuitTimeout = 1.5;
    const double forceQuitTimeout = 0.5;
    const double hardKillTimeout = 1.0;
    const std::uint32_t pollInterval = 50000;

    bool quitApplication(pid_t pid, bool force) const;
    // The same for the process the user saw: nothing is quit when the app now listed under pid
    // has another start time (a newcomer took the pid). report, when given, is filled.
    bool quitApplication(pid_t pid, std::optional<std::uint64_t> startTime, bool force, Report* report = nullptr) const;
    // Each record is quit as the process it was listed as (its pid and start time).
    std::unordered_set<pid_t> quitSelectedApps(const std::vector<AppInfo>& records, bool force) const;
    bool escalateForceQuit(const RunningApplicationPtr& app, Report* report = nullptr) const;

    // Waits for pids, each as the process its app (when one of apps has it) was identified as.
    bool waitForExit(
        const std::vector<RunningApplicationPtr>& apps, const std::unordered_set<pid_t>& pids, double timeout) const;
    std::vector<RunningApplicationPtr> collectTargetApps(const RunningApplicationPtr& app) const;
    std::unordered_set<pid_t> collectProcessIDs(const std::vector<RunningApplicationPtr>& apps, pid_t pid) const;
    // The same, each with the identity it was collected with.
    Handles collectProcesses(const std::vector<RunningApplicationPtr>& apps, pid_t pid) const;

    [[nodiscard]] std::chrono::steady_clock::time_point now() const { return clock_(); }

    const LookupHelpers lookupHelpers;
    // Rescans after a SIGKILL round while new helpers turn up (children forked meanwhile), at
    // most this many times, as systemd bounds its own cgroup kill loop, and until this many
    // scans in a row find nothing.
    static constexpr int maxKillRounds = 16;
    static constexpr int quietScansToStop = 2;

private:
    friend class Run;
    Handles lookupNewHelpers(const std::vector<RunningApplicationPtr>& apps, const Handles& collected) const;
    bool drive(Run& run, Report* report) const;
    Clock clock_;
};

// One quit in progress. advance() does what can be done now and returns the wait before it
// should be called again, or nothing once the outcome is known. The quitter must outlive it.
class AppQuitter::Run {
public:
    Run(const AppQuitter& quitter, pid_t pid, std::optional<std::uint64_t> startTime, bool force);
    // A force quit of an app already looked up (escalateForceQuit).
    Run(const AppQuitter& quitter, RunningApplicationPtr app);

    std::optional<std::uint32_t> advance();
    [[nodiscard]] bool finished() const { return phase_ == Phase::done; }
    [[nodiscard]] bool succeeded() const { return succeeded_; }
    [[nodiscard]] const Report& report() const { return report_; }
    [[nodiscard]] pid_t pid() const { return pid_; }

private:
    enum class Phase { start, graceful, forceWait, hardWait, finalWait, done };

    void startNormal();
    void startForce();
    void beginWait(Phase phase, double timeout);
    // True: all gone; false: the deadline has passed; none: keep waiting.
    std::optional<bool> poll() const;
    [[nodiscard]] bool anyLeft() const;
    bool killRound();
    bool killUntilQuiet();
    void finishForce(bool ended);
    void finish(bool ended);

    const AppQuitter& quitter_;
    pid_t pid_;
    std::optional<std::uint64_t> startTime_;
    bool force_;
    RunningApplicationPtr app_;
    Phase phase_ = Phase::start;
    bool succeeded_ = false;
    Report report_;

    std::vector<RunningApplicationPtr> apps_;
    Handles processes_; // what the wait covers and the kill may reach
    Handles round_; // the next kill round's targets
    bool anyAccepted_ = false;
    std::chrono::steady_clock::time_point deadline_ {};
};

// The platform defaults (Linux), each with the safety rules of the signal layer.
int defaultSendSignal(pid_t pid, int signal);
bool defaultProcessExists(pid_t pid);
std::unordered_set<pid_t> defaultLookupProcessIDsInBundlePath(const std::string& path);
void defaultSleep(std::uint32_t microseconds);

} // namespace corvane
