#include "discovery/process_monitor.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <utility>

namespace corvane {

namespace {

bool isAsciiAlnum(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Builds the record every enumeration starts from.
AppInfo makeRecord(const PlatformApplication& app, std::string name, bool isBackground)
{
    AppInfo record;
    record.pid = app.processIdentifier();
    record.startTime = app.mainProcessStartTime();
    record.name = std::move(name);
    record.bundleIdentifier = app.bundleIdentifier();
    record.icon = app.icon();
    record.windowTitle = app.windowTitle();
    record.isBackgroundApp = isBackground;
    record.isNotResponding = app.isNotResponding();
    return record;
}

} // namespace

ProcessMonitor::ProcessMonitor(std::shared_ptr<Workspace> workspace, std::shared_ptr<const Collator> collator,
    std::optional<std::string> ownBundleIdentifier, ParentPIDQuery parentPID)
    : workspace_(std::move(workspace))
    , collator_(std::move(collator))
    , ownBundleIdentifier_(std::move(ownBundleIdentifier))
    , parentPID_(std::move(parentPID))
{
}

std::vector<AppInfo> ProcessMonitor::getRunningApps(bool includeFinder) const
{
    std::vector<AppInfo> records;
    const auto fileManager = includeFinder ? std::nullopt : workspace_->defaultFileManagerIdentifier();
    for (const auto& app : workspace_->runningApplications()) {
        if (!app || app->activationPolicy() != ActivationPolicy::regular) {
            continue;
        }
        const auto bundleId = app->bundleIdentifier();
        if (bundleId == ownBundleIdentifier_) {
            continue;
        }
        // Read once: the platform may rename the app between two reads.
        auto name = app->localizedName();
        if (!name || name->empty()) {
            continue;
        }
        if (!includeFinder && bundleId && isFileManager(*bundleId, fileManager)) {
            continue;
        }
        records.push_back(makeRecord(*app, std::move(*name), false));
    }
    sortByName(records);
    return records;
}

std::vector<AppInfo> ProcessMonitor::getBackgroundApps() const
{
    // One snapshot serves every parent lookup of this call: re-reading the workspace per
    // background app would cost a full enumeration each and could mix two different states.
    const auto running = workspace_->runningApplications();
    const AppsByPid byPid = appsByPid(running);
    std::vector<AppInfo> records;
    for (const auto& app : running) {
        if (!app || app->activationPolicy() == ActivationPolicy::regular) {
            continue;
        }
        const auto bundleId = app->bundleIdentifier();
        if (bundleId == ownBundleIdentifier_) {
            continue;
        }
        auto name = app->localizedName();
        if (!name || name->empty() || !bundleId) {
            continue;
        }
        AppInfo record = makeRecord(*app, std::move(*name), true);
        record.parentBundleIdentifier = parentBundleIdentifierIn(byPid, record.pid, app.get());
        records.push_back(std::move(record));
    }
    sortByName(records);
    return records;
}

std::vector<AppInfo> ProcessMonitor::groupBackgroundApps(const std::vector<AppInfo>& records) const
{
    // std::map orders the parents by plain byte comparison, as the group order requires.
    std::map<std::string, std::vector<AppInfo>> members;
    std::vector<AppInfo> ungrouped;
    for (const auto& record : records) {
        if (record.parentBundleIdentifier) {
            members[*record.parentBundleIdentifier].push_back(record);
        } else {
            ungrouped.push_back(record);
        }
    }

    std::vector<AppInfo> result;
    result.reserve(members.size() + ungrouped.size());
    for (auto& [parent, children] : members) {
        AppInfo group;
        group.pid = children.front().pid;
        group.startTime = children.front().startTime;
        group.icon = children.front().icon;
        group.name = groupName(parent);
        group.bundleIdentifier = parent;
        group.isBackgroundApp = true;
        group.childProcesses = std::move(children);
        result.push_back(std::move(group));
    }
    std::move(ungrouped.begin(), ungrouped.end(), std::back_inserter(result));
    return result;
}

std::optional<pid_t> ProcessMonitor::getParentPID(pid_t pid) const
{
    const auto parent = parentPID_ ? parentPID_(pid) : std::nullopt;
    if (!parent || *parent <= 0) {
        return std::nullopt;
    }
    return parent;
}

std::optional<std::string> ProcessMonitor::getParentBundleIdentifier(pid_t pid) const
{
    const AppsByPid byPid = appsByPid(workspace_->runningApplications());
    const auto app = byPid.find(pid);
    return parentBundleIdentifierIn(byPid, pid, app == byPid.end() ? nullptr : app->second);
}

ProcessMonitor::AppsByPid ProcessMonitor::appsByPid(const std::vector<PlatformApplicationPtr>& running)
{
    AppsByPid byPid;
    byPid.reserve(running.size());
    for (const auto& app : running) {
        if (app) {
            byPid.try_emplace(app->processIdentifier(), app.get()); // the first listed wins, as before
        }
    }
    return byPid;
}

std::optional<std::string> ProcessMonitor::parentBundleIdentifierIn(
    const AppsByPid& running, pid_t pid, const PlatformApplication* app) const
{
    std::optional<pid_t> parent = app ? app->parentProcessIdentifier() : std::nullopt;
    if (!parent || *parent <= 0) {
        parent = getParentPID(pid);
    }
    if (!parent) {
        return std::nullopt;
    }
    const auto found = running.find(*parent);
    if (found == running.end()) {
        return std::nullopt;
    }
    // Only a regular direct parent counts; a background app's own background children stay ungrouped.
    auto bundleId = found->second->bundleIdentifier();
    if (!bundleId || found->second->activationPolicy() != ActivationPolicy::regular) {
        return std::nullopt;
    }
    return bundleId;
}

std::string ProcessMonitor::groupName(const std::string& parentBundleIdentifier)
{
    const auto dot = parentBundleIdentifier.rfind('.');
    std::string name = dot == std::string::npos ? parentBundleIdentifier : parentBundleIdentifier.substr(dot + 1);
    // Words are runs of letters, digits and non-ASCII bytes; only ASCII letters change case,
    // so multi-byte UTF-8 sequences pass through intact.
    bool atWordStart = true;
    for (char& ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x80) {
            atWordStart = false;
            continue;
        }
        if (!isAsciiAlnum(c)) {
            atWordStart = true;
            continue;
        }
        if (c >= 'a' && c <= 'z' && atWordStart) {
            ch = static_cast<char>(c - 'a' + 'A');
        } else if (c >= 'A' && c <= 'Z' && !atWordStart) {
            ch = static_cast<char>(c - 'A' + 'a');
        }
        atWordStart = false;
    }
    return name;
}

void ProcessMonitor::sortByName(std::vector<AppInfo>& records) const
{
    std::stable_sort(records.begin(), records.end(),
        [this](const AppInfo& a, const AppInfo& b) { return collator_->compare(a.name, b.name) < 0; });
}

} // namespace corvane
