#include "platform/linux/default_app_quitter.h"

#include "platform/linux/linux_workspace.h"

#include <algorithm>

namespace corvane {

RunningApplicationPtr lookupApplicationByProcess(Workspace& workspace, pid_t pid)
{
    if (auto* linuxWorkspace = dynamic_cast<LinuxWorkspace*>(&workspace)) {
        return linuxWorkspace->applicationWithProcessIdentifier(pid);
    }
    for (const auto& app : workspace.runningApplications()) {
        if (app->processIdentifier() == pid) {
            return app;
        }
    }
    return nullptr;
}

std::vector<RunningApplicationPtr> lookupApplicationsByBundleIdentifier(Workspace& workspace,
    const std::string& bundleIdentifier)
{
    std::vector<RunningApplicationPtr> out;
    for (const auto& app : workspace.runningApplications()) {
        if (app->bundleIdentifier() == bundleIdentifier) {
            out.push_back(app);
        }
    }
    return out;
}

std::unordered_set<pid_t> lookupProcessIDsInListedBundle(Workspace& workspace, const std::string& path)
{
    const auto apps = workspace.runningApplications();
    const bool listed = std::any_of(apps.begin(), apps.end(), [&path](const PlatformApplicationPtr& app) {
        const auto bundle = app->bundleURL();
        return bundle && bundle->string() == path;
    });
    return listed ? defaultLookupProcessIDsInBundlePath(path) : std::unordered_set<pid_t>{};
}

AppQuitter makeDefaultAppQuitter(std::shared_ptr<Workspace> workspace)
{
    return AppQuitter(
        [workspace](pid_t pid) { return lookupApplicationByProcess(*workspace, pid); },
        [workspace](const std::string& id) { return lookupApplicationsByBundleIdentifier(*workspace, id); },
        &defaultSendSignal, &defaultProcessExists,
        [workspace](const std::string& path) { return lookupProcessIDsInListedBundle(*workspace, path); },
        &defaultSleep);
}

} // namespace corvane
