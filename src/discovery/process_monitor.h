#pragma once

#include "core/app_info.h"
#include "core/process_services.h"
#include "ports/collator.h"
#include "ports/workspace.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <unordered_map>
#include <vector>

namespace corvane {

// Turns the workspace's running applications into list records: the regular apps, the
// background apps with the regular app that launched each, and background apps folded into
// one group per parent. Keeps no state; every call reads the workspace afresh.
class ProcessMonitor final {
public:
    using ParentPIDQuery = std::function<std::optional<pid_t>(pid_t)>;

    ProcessMonitor(std::shared_ptr<Workspace> workspace, std::shared_ptr<const Collator> collator,
        std::optional<std::string> ownBundleIdentifier, ParentPIDQuery parentPID = processParentPID);

    // Regular apps in name order, without this program and, unless asked for, the Finder.
    [[nodiscard]] std::vector<AppInfo> getRunningApps(bool includeFinder) const;
    // Background apps in name order, each with the bundle identifier of a regular parent.
    [[nodiscard]] std::vector<AppInfo> getBackgroundApps() const;
    // One group per parent bundle identifier (ordered case-sensitively), then the records that
    // have no parent, in input order.
    [[nodiscard]] std::vector<AppInfo> groupBackgroundApps(const std::vector<AppInfo>& records) const;

    [[nodiscard]] std::optional<pid_t> getParentPID(pid_t pid) const;
    [[nodiscard]] std::optional<std::string> getParentBundleIdentifier(pid_t pid) const;

    // The last dot-separated piece of a bundle identifier, each word capitalised:
    // "com.example.MyApp" gives "Myapp".
    [[nodiscard]] static std::string groupName(const std::string& parentBundleIdentifier);

private:
    using AppsByPid = std::unordered_map<pid_t, const PlatformApplication*>;
    [[nodiscard]] static AppsByPid appsByPid(const std::vector<PlatformApplicationPtr>& running);
    // app: the listed app of pid, if any; its parent as the workspace read it saves a read.
    [[nodiscard]] std::optional<std::string> parentBundleIdentifierIn(
        const AppsByPid& running, pid_t pid, const PlatformApplication* app) const;
    void sortByName(std::vector<AppInfo>& records) const;

    std::shared_ptr<Workspace> workspace_;
    std::shared_ptr<const Collator> collator_;
    std::optional<std::string> ownBundleIdentifier_;
    ParentPIDQuery parentPID_;
};

} // namespace corvane
