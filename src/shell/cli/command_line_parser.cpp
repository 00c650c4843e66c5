#include "shell/cli/command_line_parser.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace corvane {

namespace cli {

std::optional<pid_t> parsePid(const std::string& text)
{
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), pid);
    if (error != std::errc() || end != text.data() + text.size() || pid <= 0) {
        return std::nullopt;
    }
    return pid;
}

} // namespace cli

std::variant<CommandLineRequest, CommandLineError> parseCommandLine(const std::vector<std::string>& arguments)
{
    CommandLineRequest request;
    if (arguments.empty()) {
        return request;
    }
    const std::string& first = arguments.front();
    const bool help = first == "--help" || first == "-h" || first == "help";
    using Command = CommandLineRequest::Command;
    static const std::array<std::pair<const char*, Command>, 4> trayFlags { {
        { "--toggle", Command::toggle },
        { "--quit-selected", Command::quitSelected },
        { "--force-quit-selected", Command::forceQuitSelected },
        { "--autostart", Command::tray },
    } };
    for (const auto& [flag, command] : trayFlags) {
        if (first == flag) {
            if (arguments.size() > 1) {
                return CommandLineError { "unexpected '" + arguments[1] + "' after " + first };
            }
            request.command = command;
            request.autostart = first == "--autostart";
            return request;
        }
    }
    if (help || first == "--version") {
        if (arguments.size() > 1) {
            return CommandLineError { "unexpected '" + arguments[1] + "' after " + first };
        }
        request.command = help ? CommandLineRequest::Command::help : CommandLineRequest::Command::version;
        return request;
    }
    if (first == "list") {
        request.command = CommandLineRequest::Command::list;
    } else if (first == "quit") {
        request.command = CommandLineRequest::Command::quit;
    } else if (first.starts_with("-")) {
        return CommandLineError { "unknown option '" + first + "'" };
    } else {
        return CommandLineError { "unknown command '" + first + "'" };
    }

    bool optionsEnded = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool isOption = !optionsEnded && argument.starts_with("-") && argument != "-";
        if (isOption && argument == "--") {
            optionsEnded = true;
        } else if (isOption && (argument == "--help" || argument == "-h")) {
            if (i + 1 < arguments.size()) {
                return CommandLineError { "unexpected '" + arguments[i + 1] + "' after " + argument };
            }
            CommandLineRequest help;
            help.command = CommandLineRequest::Command::help;
            return help;
        } else if (isOption && request.command == CommandLineRequest::Command::list && argument == "--background") {
            request.background = true;
        } else if (isOption && request.command == CommandLineRequest::Command::list && argument == "--json") {
            request.json = true;
        } else if (isOption && request.command == CommandLineRequest::Command::quit && argument == "--force") {
            request.force = true;
        } else if (isOption && request.command == CommandLineRequest::Command::quit && argument == "--yes") {
            request.yes = true;
        } else if (isOption) {
            return CommandLineError { "unknown option '" + argument + "' for " + first };
        } else if (request.command == CommandLineRequest::Command::list) {
            return CommandLineError { "list takes no arguments, got '" + argument + "'" };
        } else {
            request.targets.push_back(argument);
        }
    }
    if (request.command == CommandLineRequest::Command::quit && request.targets.empty()) {
        return CommandLineError { "quit needs at least one TARGET" };
    }
    return request;
}

std::string commandLineUsage()
{
    return "Usage: corvane [--autostart]\n"
           "       corvane --toggle | --quit-selected | --force-quit-selected\n"
           "       corvane list [--background] [--json]\n"
           "       corvane quit [--force] [--yes] [--] TARGET...\n"
           "       corvane --help | --version\n"
           "\n"
           "  (none)        starts the tray program, or opens the popup of the one running\n"
           "    --autostart   as started at login: leaves a running one alone\n"
           "  --toggle      opens or closes the running tray program's popup\n"
           "  --quit-selected, --force-quit-selected\n"
           "                quits the apps a fresh list selects, as the global shortcuts do\n"
           "                (the force quit asks first)\n"
           "  list          the running apps with pid, bundle id, CPU (sampled over a fraction\n"
           "                of a second) and memory, and whether each is selected or protected\n"
           "    --background  also the background apps, grouped under their parent app\n"
           "    --json        one JSON document instead of a table\n"
           "  quit          asks each TARGET (a pid, a bundle id or an exact app name; every\n"
           "                matching instance) to quit and waits for it to end\n"
           "    --force       ends the apps and their helpers at once, losing unsaved work\n"
           "    --yes         does not ask before a force quit (needed without a terminal)\n"
           "\n"
           "Apps on the never-quit list are not quit. Exit status: 0 when every target ended,\n"
           "1 when some did not, 2 for a usage error; for the tray flags 1 when no tray\n"
           "program runs.\n";
}

} // namespace corvane
