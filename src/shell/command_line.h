#pragma once

#include "applist/app_list_view_model.h"
#include "ports/collator.h"
#include "ports/timer.h"
#include "ports/workspace.h"
#include "quit/app_quitter.h"
#include "sampling/resource_monitor.h"
#include "settings/app_settings.h"
#include "shell/command_line_parser.h"
#include "shell/terminal_text.h"

#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>

namespace corvane {

class JsonFileDefaultsDatabase;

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
    // Called between the two samples of `list`, about a second.
    std::function<void()> pauseBetweenSamples;
    // Why the settings file could not be used, said once on the error stream (see settingsNotice).
    std::optional<std::string> settingsNotice;
};

// One line, without the program name, when the store could not use its file: the user then
// learns that nothing is protected by the never-quit list. Absent when the file was fine or new.
std::optional<std::string> settingsNotice(const JsonFileDefaultsDatabase& store);

// Runs list or quit; help, version and the tray are the caller's. Returns the exit status.
int runCommandLine(const CommandLineRequest& request, const CommandLineServices& services, CommandLineStreams& streams);

} // namespace corvane
