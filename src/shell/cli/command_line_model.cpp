#include "shell/cli/command_line_model.h"

#include <algorithm>

namespace corvane::cli {

std::shared_ptr<AppListViewModel> makeModel(
    const CommandLineServices& services, const std::shared_ptr<Workspace>& workspace)
{
    AppListViewModel::Dependencies deps;
    deps.settings = services.settings;
    deps.processMonitor = std::make_unique<ProcessMonitor>(
        workspace, services.collator, std::string(corvaneBundleIdentifier), services.parentPID);
    deps.appQuitter = std::make_unique<AppQuitter>(services.makeQuitter(workspace));
    deps.resourceMonitor = services.makeResourceMonitor();
    // No sound: the process ends right after the quit, before a sound could play.
    deps.soundLoader = nullptr;
    deps.scheduler = services.scheduler;
    deps.collator = services.collator;
    return std::make_shared<AppListViewModel>(std::move(deps));
}

bool isProtected(const AppInfo& app, const NeverQuitList& neverQuit)
{
    if (app.childProcesses) {
        return !app.childProcesses->empty()
            && std::all_of(app.childProcesses->begin(), app.childProcesses->end(),
                [&](const AppInfo& member) { return isProtected(member, neverQuit); });
    }
    return app.bundleIdentifier && neverQuit.contains(*app.bundleIdentifier);
}

} // namespace corvane::cli
