#pragma once

#include "shell/cli/command_line_parser.h"

namespace corvane {

// The program's entry for everything that is not a terminal command: the tray program itself
// (one delegate per process, after the desktop's tray is up), and the flags that hand a
// request to the tray program already running. Returns the exit status.
class CorvaneApp final {
public:
    static int run(const CommandLineRequest& request, const char* programName);
};

} // namespace corvane
