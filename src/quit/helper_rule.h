#pragma once

#include "quit/bundle_scan.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// What a helper of an app is, decided in this one place for every force quit.
//
// A process is a helper of the app being force-quit when it is the user's own, shares the
// app's mount namespace, and is tied to the app: it is in the app's own app unit, or a
// descendant of one of its instances within that instance's session (a terminal's shells start
// sessions of their own, so what the user runs in a terminal is no helper of the terminal), or
// it runs an executable inside the app's own directory. It is never a process the workspace
// gives to another app, nor one in another app's unit.
namespace corvane {

// A process as it was identified: its pid and the start time it had then.
struct ProcessIdentity {
    pid_t pid = 0;
    std::uint64_t startTime = 0;
    bool operator==(const ProcessIdentity&) const = default;
};

struct HelperScope {
    // The app's instances, and the helpers already found: their descendants are helpers too,
    // so a child forked during the kill is found though its parent has died since.
    std::vector<ProcessIdentity> roots;
    // The app's own directories (its instances'), resolved; none when they are shared.
    std::vector<std::string> directories;
    // The namespace helpers must share; absent: the first live root's, else Corvane's own.
    std::optional<MountNamespace> mountNamespace;
    // The cgroup paths of the app's own app units that no other app shares.
    std::vector<std::string> unitCgroups;
    // Processes the workspace attributes to other apps (their instances and helpers).
    std::unordered_set<pid_t> otherAppsProcesses;
    // True for the text of a /proc/PID/cgroup that puts the process in another app's unit
    // (an app the target launched); null: no process is judged so.
    std::function<bool(std::string_view cgroupFileText)> inAnotherAppsUnit;
};

// Every helper by the rule above, read through each process's own /proc directory, with the
// start time it has; the roots themselves are not included. Each is recorded as identified.
std::unordered_map<pid_t, std::uint64_t> findHelpers(const HelperScope& scope);

} // namespace corvane
