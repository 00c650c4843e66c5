#include "shell/cli/command_line.h"

#include "qt/json_file_defaults_database.h"
#include "shell/cli/list_command.h"
#include "shell/cli/quit_command.h"
#include "shell/cli/terminal_text.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>

namespace corvane {

using cli::printable;

namespace {

std::string mebibytes(std::int64_t bytes)
{
    std::array<char, 32> text {};
    std::snprintf(text.data(), text.size(), "%.1f MiB", static_cast<double>(bytes) / (1024.0 * 1024.0));
    return text.data();
}

} // namespace

int runCommandLine(const CommandLineRequest& request, const CommandLineServices& services, CommandLineStreams& streams)
{
    const auto sayNotice = [&] {
        if (services.settingsNotice) {
            streams.err << "corvane: " << *services.settingsNotice << '\n';
        }
    };
    switch (request.command) {
    case CommandLineRequest::Command::list: sayNotice(); return cli::runList(request, services, streams);
    case CommandLineRequest::Command::quit: sayNotice(); return cli::runQuit(request, services, streams);
    case CommandLineRequest::Command::help:
    case CommandLineRequest::Command::tray:
    case CommandLineRequest::Command::toggle:
    case CommandLineRequest::Command::quitSelected:
    case CommandLineRequest::Command::forceQuitSelected: streams.out << commandLineUsage(); return exitSuccess;
    case CommandLineRequest::Command::version: streams.out << "corvane " << CORVANE_VERSION << '\n'; return exitSuccess;
    }
    return exitUsage;
}

std::optional<std::string> settingsNotice(const JsonFileDefaultsDatabase& store)
{
    const std::string consequence = "; using the defaults, so the never-quit list is empty";
    const std::string file = printable(store.filePath().string());
    switch (store.loadResult()) {
    case JsonFileDefaultsDatabase::LoadResult::missing:
    case JsonFileDefaultsDatabase::LoadResult::loaded: return std::nullopt;
    case JsonFileDefaultsDatabase::LoadResult::corrupt:
        return file + " is not a valid settings file (copied to " + printable(store.corruptCopyPath().string()) + ")"
            + consequence;
    case JsonFileDefaultsDatabase::LoadResult::corruptLeftInPlace:
        return file + " is not a valid settings file and is left untouched" + consequence;
    case JsonFileDefaultsDatabase::LoadResult::tooLarge:
        return file + " is too large (" + mebibytes(store.fileSize()) + "; the limit is "
            + mebibytes(JsonFileDefaultsDatabase::maximumFileSize) + ") and is left as it is" + consequence;
    case JsonFileDefaultsDatabase::LoadResult::unreadable:
        return file + " could not be read and is left as it is" + consequence;
    case JsonFileDefaultsDatabase::LoadResult::noFile: return "no home directory to keep the settings in" + consequence;
    }
    return std::nullopt;
}

} // namespace corvane
