#pragma once

#include "shell/command_line.h"

namespace corvane::cli {

// `quit`: asks each target to quit (after a confirmation for a force quit) and says how each
// ended.
int runQuit(const CommandLineRequest& request, const CommandLineServices& services, CommandLineStreams& streams);

} // namespace corvane::cli
