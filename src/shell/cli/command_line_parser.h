#pragma once

#include <optional>
#include <string>
#include <sys/types.h>
#include <variant>
#include <vector>

namespace corvane {

// What the user asked for on the command line.
struct CommandLineRequest {
    // tray starts the tray program, or shows the popup of the one already running; toggle,
    // quitSelected and forceQuitSelected hand the shortcut actions to the running one.
    enum class Command { tray, help, version, list, quit, toggle, quitSelected, forceQuitSelected };
    Command command = Command::tray;
    bool autostart = false; // tray: started at login, so a running instance is left alone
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

namespace cli {

// A quit target that is all digits and names a positive pid.
std::optional<pid_t> parsePid(const std::string& text);

} // namespace cli

} // namespace corvane
