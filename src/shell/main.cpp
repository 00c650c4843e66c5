#include "core/process_services.h"
#include "platform/linux/qt/json_file_defaults_database.h"
#include "platform/linux/qt/qt_collator.h"
#include "platform/linux/qt/qt_timer_scheduler.h"
#include "platform/linux/workspace/default_app_quitter.h"
#include "platform/linux/workspace/linux_workspace.h"
#include "shell/command_line.h"
#include "shell/corvane_app.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <array>
#include <cstdlib>
#include <iostream>
#include <string>
#include <unistd.h>
#include <variant>

namespace {

using corvane::CommandLineRequest;

// The command line works without a display, and with one that cannot be reached: Qt tries
// each platform of the list in turn and would otherwise abort.
void chooseHeadlessPlatformIfNeeded()
{
    if (const char* chosen = std::getenv("QT_QPA_PLATFORM"); chosen && *chosen) {
        return;
    }
    if (std::getenv("WAYLAND_DISPLAY")) {
        setenv("QT_QPA_PLATFORM", "wayland;xcb;offscreen", 1);
    } else if (std::getenv("DISPLAY")) {
        setenv("QT_QPA_PLATFORM", "xcb;offscreen", 1);
    } else {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
}

int runDesktopCommand(const CommandLineRequest& request, const char* programName)
{
    chooseHeadlessPlatformIfNeeded();
    // Qt sees the program name only: it would take targets such as "-platform" or "-reverse"
    // for its own options and drop them. The storage outlives the application, as Qt requires.
    std::string qtProgramName = programName != nullptr ? programName : "corvane";
    int qtArgc = 1;
    std::array<char*, 2> qtArgv { qtProgramName.data(), nullptr };
    QGuiApplication app(qtArgc, qtArgv.data());
    QGuiApplication::setApplicationName(QStringLiteral("corvane"));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(corvane::corvaneBundleIdentifier));

    corvane::CommandLineServices services;
    const auto store
        = std::make_shared<corvane::JsonFileDefaultsDatabase>(corvane::JsonFileDefaultsDatabase::standardPath());
    services.settingsNotice = corvane::settingsNotice(*store);
    services.settings = std::make_shared<corvane::AppSettings>(store);
    services.workspace = std::make_shared<corvane::LinuxWorkspace>();
    services.collator = std::make_shared<corvane::QtCollator>();
    services.scheduler = std::make_shared<corvane::QtTimerScheduler>();
    services.makeQuitter = &corvane::makeDefaultAppQuitter;
    services.makeResourceMonitor = [] { return std::make_unique<corvane::ResourceMonitor>(); };
    services.parentPID = &corvane::processParentPID;
    services.processIsRunning = &corvane::processIsRunning;
    services.pauseBetweenSamples = [] {
        // The event loop keeps running meanwhile, so the workspace hears of launches and exits.
        // CPU clocks count nanoseconds: 150 ms resolves a rate to far below the 0.1 % shown.
        QEventLoop loop;
        QTimer::singleShot(150, &loop, &QEventLoop::quit);
        loop.exec();
    };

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
