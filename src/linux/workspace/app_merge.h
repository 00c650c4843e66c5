#pragma once

#include "linux/desktop/desktop_entry_index.h"
#include "linux/proc/process_table.h"
#include "linux/x11/window_record.h"
#include "ports/workspace.h"
#include "quit/bundle_scan.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace corvane {

// One application instance as the layers agree on it.
struct AppDescription {
    pid_t pid = 0; // main process
    std::uint64_t startTime = 0; // of the main process: its identity with the pid
    pid_t parentPid = 0; // of the main process, as the process table read it
    ActivationPolicy policy = ActivationPolicy::prohibited;
    std::string desktopId; // empty: no desktop entry and no app unit name it
    // desktopId is only what a tray item or a window class says: another program may say the
    // same, so it names one app only together with the executable.
    bool desktopIdIsWeak = false;
    std::string name;
    std::string iconName; // theme name or absolute path; empty: none
    std::string executable;
    std::string bundlePath; // empty when the app's directory is shared
    std::string unitName; // the app's own systemd unit; empty when it has none
    std::string cgroupPath;
    std::vector<pid_t> processes; // main process first, then its helpers
    // The other processes of the app's own unit, with their start times, when no other app
    // shares that unit: a force quit ends them too.
    std::vector<std::pair<pid_t, std::uint64_t>> unitHelpers;
    // No other app, no shell and not Corvane share the app's own unit: its processes are the
    // app's helpers, and a force quit signals each of them.
    bool aloneInUnit = false;
    std::vector<WindowRecord> windows; // its managed windows
};

struct MergeInput {
    const ProcessList* processes = nullptr;
    const X11Snapshot* x11 = nullptr; // null: no X11 window information
    // The compositor's toplevels (origin toplevel): Wayland windows, and on some compositors
    // the XWayland ones again. A pid of 0 is found by the app id: its desktop entry's program.
    std::vector<WindowRecord> toplevels;
    std::unordered_set<pid_t> trayPids; // StatusNotifierItem owners
    std::unordered_map<pid_t, std::string> trayIds; // the Id an owner's item declares, unchecked
    std::unordered_set<pid_t> sessionPids; // tray watcher and other session services
    // Flatpak instance id -> the sandbox's first process (bwrapinfo.json child-pid).
    std::unordered_map<std::string, pid_t> flatpakChildPids;
    const DesktopEntryIndex* index = nullptr;
    pid_t selfPid = 0;
    // Native Wayland: windowless apps may have Wayland windows no layer sees.
    bool waylandSession = false;
    // This session's DISPLAY and WAYLAND_DISPLAY; absent when unset. A process that started
    // with another display, and has no window on ours, is another session's: never listed.
    std::optional<std::string> display;
    std::optional<std::string> waylandDisplay;
    // Leaves each app's own directory as found instead of clearing the ones apps share: for a
    // merge of part of the table, whose apps are compared with the rest by the caller.
    bool keepOwnDirectories = false;
    // The user's home and XDG folders (no app's own directory); null: read them now.
    const UserPlaces* places = nullptr;
};

// True when the process started in another session: its environment names a display other
// than ours. A process that names none, or whose environment could not be read, is kept.
bool startedInAnotherSession(const ProcessRecord& record, const std::optional<std::string>& display,
    const std::optional<std::string>& waylandDisplay);

// Merges the layers by process into application instances, in launch order.
std::vector<AppDescription> mergeApplications(const MergeInput& input);

// The apps an event changed, merged anew: only the processes it named and those they can
// regroup are read, so that an event costs what it touched, not the whole table.
struct ChangedApps {
    // The listed apps the new ones replace (each by its old description).
    std::vector<const AppDescription*> replaced;
    // In launch order.
    std::vector<AppDescription> apps;
    // False when the part merged cannot be judged on its own (an app with a directory of its
    // own may share it with any other app): the caller merges the whole table instead.
    bool complete = true;
};

// input.processes is the whole table, in pid order, with index over it; changed: the pids an
// event named (new, ended or changed processes, owners of windows and tray items that came or
// went). listedAppOf: the listed app a process belongs to since the last merge, null for none.
ChangedApps mergeChangedApps(const MergeInput& input, const ProcessIndex& index, const std::vector<pid_t>& changed,
    const std::function<const AppDescription*(pid_t)>& listedAppOf);

// Well-known executables of the desktop session, never listed or signalled.
bool isSessionExecutable(std::string_view executableName);

} // namespace corvane
