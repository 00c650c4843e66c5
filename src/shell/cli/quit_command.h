#pragma once

#include "shell/cli/command_line_parser.h"
#include "shell/cli/command_line_services.h"

namespace corvane::cli {

// `quit`: asks each target to quit (after a confirmation for a force quit) and says how each
// ended.
int runQuit(const CommandLineRequest& request, const CommandLineServices& services, CommandLineStreams& streams);

} // namespace corvane::cli
