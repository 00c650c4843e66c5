#pragma once

#include "shell/cli/command_line_parser.h"
#include "shell/cli/command_line_services.h"

namespace corvane::cli {

// `list`: the apps as a table or one JSON document on the output stream.
int runList(const CommandLineRequest& request, const CommandLineServices& services, CommandLineStreams& streams);

} // namespace corvane::cli
