#pragma once

#include "applist/app_list_view_model.h"
#include "ports/collator.h"
#include "ports/timer.h"
#include "ports/workspace.h"
#include "quit/app_quitter.h"
#include "sampling/resource_monitor.h"
#include "settings/app_settings.h"

#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>

namespace corvane {

// The terminal the command line talks to.
struct CommandLineStreams {
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
    bool inputIsTerminal = false;
};

// The pieces a list model is built from, so that the command line runs over fakes as well as
// over the desktop. The command line never changes a preference.
struct CommandLineServices {
    std::shared_ptr<AppSettings> settings;
    std::shared_ptr<Workspace> workspace;
    std::shared_ptr<const Collator> collator;
    std::shared_ptr<TimerScheduler> scheduler;
    std::function<AppQuitter(std::shared_ptr<Workspace>)> makeQuitter;
    std::function<std::unique_ptr<ResourceMonitor>()> makeResourceMonitor;
    ProcessMonitor::ParentPIDQuery parentPID;
    // Whether a process still runs, to tell "still running" from "ended late".
    std::function<bool(pid_t)> processIsRunning;
    // Called between the two samples of `list`: long enough for a CPU rate, short enough to feel instant.
    std::function<void()> pauseBetweenSamples;
    // Why the settings file could not be used, said once on the error stream (see settingsNotice).
    std::optional<std::string> settingsNotice;
};

} // namespace corvane
