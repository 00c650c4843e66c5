#pragma once

#include "shell/command_line.h"

namespace corvane::cli {

// `list`: the apps as a table or one JSON document on the output stream.
int runList(const CommandLineRequest& request, const CommandLineServices& services, CommandLineStreams& streams);

} // namespace corvane::cli
