#pragma once

#include "shell/cli/command_line_parser.h"
#include "shell/cli/command_line_services.h"

#include <optional>
#include <string>

namespace corvane {

class JsonFileDefaultsDatabase;

// One line, without the program name, when the store could not use its file: the user then
// learns that nothing is protected by the never-quit list. Absent when the file was fine or new.
std::optional<std::string> settingsNotice(const JsonFileDefaultsDatabase& store);

// Runs list or quit; help, version and the tray are the caller's. Returns the exit status.
int runCommandLine(const CommandLineRequest& request, const CommandLineServices& services, CommandLineStreams& streams);

} // namespace corvane
