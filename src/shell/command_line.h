#pragma once

#include "applist/app_list_view_model.h"
#include "platform/collator.h"
#include "platform/timer.h"
#include "platform/workspace.h"
#include "quit/app_quitter.h"
#include "sampling/resource_monitor.h"
#include "settings/app_settings.h"

#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <variant>
#include <vector>

namespace corvane {

class JsonFileDefaultsDatabase;

// What the user asked for on the command line.
struct CommandLineRequest {
    enum class Command { tray, help, version, list, quit };
    Command command = Command::tray;
    bool background = false; // list
    bool json = false; // list
    bool force = false; // quit
    bool yes = false; // quit
    std::vector<std::string> targets;

    bool operator==(const CommandLineRequest&) const = default;
};

struct CommandLineError {
    std::string message; // one line, without the program name
    bool operator==(const CommandLineError&) const = default;
};

// Arguments after the program name.
std::variant<CommandLineRequest, CommandLineError> parseCommandLine(const std::vector<std::string>& arguments);

[[nodiscard]] std::string commandLineUsage();
inline constexpr int exitSuccess = 0;
inline constexpr int exitSomeFailed = 1;
inline constexpr int exitUsage = 2;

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

// The row texts: "%.1f%%" and "%.0f MB" with a full stop whatever the locale, "—" when absent.
std::string cpuText(std::optional<double> cpuUsage);
std::string memoryText(std::optional<double> memoryMB);

} // namespace corvane
