#include "shell/cli/command_line.h"
#include "shell/desktop_services.h"
#include "shell/tray/corvane_app.h"

#include <QCoreApplication>
#include <array>
#include <cstdlib>
#include <iostream>
#include <string>
#include <unistd.h>
#include <variant>

namespace {

using corvane::CommandLineRequest;

int runDesktopCommand(const CommandLineRequest& request, const char* programName)
{
    // No QGuiApplication: the commands show nothing, and Qt's own display connection waits
    // for a stopped X server for ever. The workspace makes its own bounded connections.
    // Qt sees the program name only: it would take targets such as "-platform" or "-reverse"
    // for its own options and drop them. The storage outlives the application, as Qt requires.
    std::string qtProgramName = programName != nullptr ? programName : "corvane";
    int qtArgc = 1;
    std::array<char*, 2> qtArgv { qtProgramName.data(), nullptr };
    QCoreApplication app(qtArgc, qtArgv.data());
    QCoreApplication::setApplicationName(QStringLiteral("corvane"));

    const auto desktop = corvane::DesktopServices::create(corvane::DesktopOptions::commandLine());
    const corvane::CommandLineServices services = corvane::makeCommandLineServices(*desktop);

    corvane::CommandLineStreams streams { std::cin, std::cout, std::cerr, isatty(STDIN_FILENO) == 1 };
    return corvane::runCommandLine(request, services, streams);
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const auto parsed = corvane::parseCommandLine(arguments);
    if (const auto* error = std::get_if<corvane::CommandLineError>(&parsed)) {
        std::cerr << "corvane: " << error->message << '\n' << corvane::commandLineUsage();
        return corvane::exitUsage;
    }
    const auto& request = std::get<CommandLineRequest>(parsed);
    switch (request.command) {
    case CommandLineRequest::Command::list:
    case CommandLineRequest::Command::quit: return runDesktopCommand(request, argc > 0 ? argv[0] : nullptr);
    case CommandLineRequest::Command::tray:
    case CommandLineRequest::Command::toggle:
    case CommandLineRequest::Command::quitSelected:
    case CommandLineRequest::Command::forceQuitSelected:
        return corvane::CorvaneApp::run(request, argc > 0 ? argv[0] : nullptr);
    case CommandLineRequest::Command::help:
    case CommandLineRequest::Command::version: break;
    }
    corvane::CommandLineStreams streams { std::cin, std::cout, std::cerr, false };
    corvane::CommandLineServices none;
    return corvane::runCommandLine(request, none, streams);
}
