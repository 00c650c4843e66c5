#include "platform/linux/default_app_quitter.h"

#include "platform/linux/linux_workspace.h"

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

AppQuitter makeDefaultAppQuitter(std::shared_ptr<Workspace> workspace)
{
    return AppQuitter(
        [workspace](pid_t pid) { return lookupApplicationByProcess(*workspace, pid); },
        [workspace](const std::string& id) { return lookupApplicationsByBundleIdentifier(*workspace, id); },
        &defaultSendSignal, &defaultProcessExists, &defaultLookupProcessIDsInBundlePath, &defaultSleep);
}

} // namespace corvane
