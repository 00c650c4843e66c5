#include "discovery/process_monitor.h"
#include "fakes/fake_workspace.h"
#include "fakes/simple_collator.h"

#include <gtest/gtest.h>
#include <map>

namespace corvane {
namespace {

using testing::FakeWorkspace;
using testing::makeFakeApp;
using testing::SimpleCollator;

constexpr auto regular = ActivationPolicy::regular;
constexpr auto accessory = ActivationPolicy::accessory;
constexpr auto prohibited = ActivationPolicy::prohibited;

struct Fixture {
    std::shared_ptr<FakeWorkspace> workspace = std::make_shared<FakeWorkspace>();
    std::map<pid_t, pid_t> parents;

    ProcessMonitor monitor(std::optional<std::string> own = std::string(corvaneBundleIdentifier))
    {
        return ProcessMonitor(
            workspace, std::make_shared<SimpleCollator>(), std::move(own), [this](pid_t pid) -> std::optional<pid_t> {
                const auto found = parents.find(pid);
                return found == parents.end() ? std::nullopt : std::optional(found->second);
            });
    }
    void add(pid_t pid, std::optional<std::string> bundleId, std::optional<std::string> name,
        ActivationPolicy policy = regular, pid_t parent = 0)
    {
        workspace->apps.push_back(makeFakeApp(pid, std::move(bundleId), std::move(name), policy));
        if (parent != 0) {
            parents[pid] = parent;
        }
    }
};

std::vector<pid_t> pids(const std::vector<AppInfo>& records)
{
    std::vector<pid_t> out;
    for (const auto& record : records) {
        out.push_back(record.pid);
    }
    return out;
}

TEST(ProcessMonitorTest, RegularListFiltersAndOrders)
{
    struct Case {
        const char* what;
        std::optional<std::string> own;
        bool includeFinder;
        std::vector<pid_t> expected;
    };
    // pid 1 Corvane, 2 Finder, 3 empty name, 4 no name, 5 background, 6 no bundle id,
    // 7 "beta", 8 "Alpha", 9 a second "Alpha" listed later.
    const std::vector<Case> cases {
        { "own app and Finder left out", std::string(corvaneBundleIdentifier), false, { 8, 9, 7, 6 } },
        { "Finder listed on request", std::string(corvaneBundleIdentifier), true, { 8, 9, 7, 2, 6 } },
        // Two absent identifiers are equal: a program without one drops id-less apps.
        { "no own id drops id-less apps", std::nullopt, false, { 8, 9, 7, 1 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.add(1, std::string(corvaneBundleIdentifier), "Corvane");
        f.add(2, "com.apple.finder", "Finder");
        f.add(3, "org.example.Empty", "");
        f.add(4, "org.example.Nameless", std::nullopt);
        f.add(5, "org.example.Agent", "Agent", accessory);
        f.add(6, std::nullopt, "Xterm");
        f.add(7, "org.example.Beta", "beta");
        f.add(8, "org.example.Alpha", "Alpha");
        f.add(9, "org.example.Alpha2", "Alpha");
        EXPECT_EQ(pids(f.monitor(c.own).getRunningApps(c.includeFinder)), c.expected);
    }
}

TEST(ProcessMonitorTest, TheDefaultFileManagerFollowsTheFinderRule)
{
    Fixture f;
    f.workspace->defaultFileManager = "org.gnome.Nautilus";
    f.add(1, "org.gnome.Nautilus", "Files");
    f.add(2, "com.apple.finder", "Finder");
    f.add(3, "org.kde.dolphin", "Dolphin"); // installed, but not the default
    EXPECT_EQ(pids(f.monitor().getRunningApps(false)), (std::vector<pid_t> { 3 }));
    EXPECT_EQ(pids(f.monitor().getRunningApps(true)), (std::vector<pid_t> { 3, 1, 2 }));
}

TEST(ProcessMonitorTest, RecordsLeaveEnumerationInTheirInitialState)
{
    Fixture f;
    f.add(10, "org.example.Editor", "Editor");
    f.add(11, "org.example.Tray", "Tray", accessory, 10);
    const auto monitor = f.monitor();
    const auto regularApps = monitor.getRunningApps(false);
    const auto background = monitor.getBackgroundApps();
    ASSERT_EQ(regularApps.size(), 1u);
    ASSERT_EQ(background.size(), 1u);
    for (const auto* record : { &regularApps[0], &background[0] }) {
        EXPECT_TRUE(record->isSelected);
        EXPECT_FALSE(record->isWhitelisted);
        EXPECT_FALSE(record->cpuUsage || record->memoryMB || record->knownAppInfo || record->childProcesses);
    }
    EXPECT_EQ(regularApps[0].name, "Editor");
    EXPECT_FALSE(regularApps[0].isBackgroundApp);
    EXPECT_FALSE(regularApps[0].parentBundleIdentifier);
    EXPECT_TRUE(background[0].isBackgroundApp);
    EXPECT_EQ(background[0].parentBundleIdentifier, "org.example.Editor");
}

TEST(ProcessMonitorTest, BackgroundListAndParents)
{
    Fixture f;
    f.add(1, std::string(corvaneBundleIdentifier), "Corvane", accessory);
    f.add(10, "org.example.Editor", "Editor");
    f.add(11, "org.example.Helper", "helper", accessory, 10); // regular parent
    f.add(12, std::nullopt, "Anonymous", accessory, 10); // no bundle id: not listed
    f.add(13, "org.example.Daemon", "Daemon", prohibited, 11); // parent is background
    f.add(14, "org.example.Orphan", "Orphan", accessory, 999); // parent is no app
    f.add(15, "org.example.Root", "Root", accessory); // no parent known
    f.add(16, "org.example.Blank", "", accessory, 10); // empty name
    f.add(17, "org.example.NoIdParent", "Child", accessory, 18);
    f.add(18, std::nullopt, "Parentless id", regular);
    const auto background = f.monitor().getBackgroundApps();
    EXPECT_EQ(pids(background), (std::vector<pid_t> { 17, 13, 11, 14, 15 }));
    const std::map<pid_t, std::optional<std::string>> expectedParents { { 17, std::nullopt }, { 13, std::nullopt },
        { 11, "org.example.Editor" }, { 14, std::nullopt }, { 15, std::nullopt } };
    for (const auto& record : background) {
        EXPECT_EQ(record.parentBundleIdentifier, expectedParents.at(record.pid)) << record.pid;
    }
}

TEST(ProcessMonitorTest, BackgroundListReadsTheWorkspaceOnce)
{
    Fixture f;
    f.add(10, "org.example.Editor", "Editor");
    for (pid_t pid = 11; pid < 20; ++pid) {
        f.add(pid, "org.example.Tray" + std::to_string(pid), "Tray", accessory, 10);
    }
    const auto background = f.monitor().getBackgroundApps();
    EXPECT_EQ(background.size(), 9u);
    EXPECT_EQ(f.workspace->runningApplicationsCalls, 1);
}

// A parent the workspace already read is taken as it is: no read of the process per
// background app. Where it knows none, the query answers.
TEST(ProcessMonitorTest, BackgroundParentsComeFromTheWorkspaceWhereItKnowsThem)
{
    Fixture f;
    int queries = 0;
    f.add(10, "org.example.Editor", "Editor");
    f.add(20, "org.example.Viewer", "Viewer");
    for (pid_t pid = 11; pid < 15; ++pid) {
        f.add(pid, "org.example.Tray" + std::to_string(pid), "Tray", accessory);
        f.workspace->apps.back()->setParent(10);
    }
    f.add(15, "org.example.Asked", "Asked", accessory, 20); // the workspace knows no parent
    f.add(16, "org.example.Mixed", "Mixed", accessory, 10);
    f.workspace->apps.back()->setParent(20); // the workspace's answer wins over a fresh read
    auto monitor = ProcessMonitor(f.workspace, std::make_shared<SimpleCollator>(), std::string(corvaneBundleIdentifier),
        [&](pid_t pid) -> std::optional<pid_t> {
            ++queries;
            const auto found = f.parents.find(pid);
            return found == f.parents.end() ? std::nullopt : std::optional(found->second);
        });
    std::map<pid_t, std::optional<std::string>> parents;
    for (const auto& record : monitor.getBackgroundApps()) {
        parents[record.pid] = record.parentBundleIdentifier;
    }
    EXPECT_EQ(queries, 1);
    for (pid_t pid = 11; pid < 15; ++pid) {
        EXPECT_EQ(parents.at(pid), "org.example.Editor") << pid;
    }
    EXPECT_EQ(parents.at(15), "org.example.Viewer");
    EXPECT_EQ(parents.at(16), "org.example.Viewer");
    EXPECT_EQ(monitor.getParentBundleIdentifier(12), "org.example.Editor");
}

TEST(ProcessMonitorTest, ParentPidRejectsNonPositive)
{
    Fixture f;
    f.parents = { { 2, 0 }, { 3, -4 }, { 4, 77 } };
    const auto monitor = f.monitor();
    EXPECT_FALSE(monitor.getParentPID(1));
    EXPECT_FALSE(monitor.getParentPID(2));
    EXPECT_FALSE(monitor.getParentPID(3));
    EXPECT_EQ(monitor.getParentPID(4), 77);
}

TEST(ProcessMonitorTest, GroupsByParent)
{
    auto record = [](pid_t pid, const char* name, std::optional<std::string> parent) {
        AppInfo info;
        info.pid = pid;
        info.name = name;
        info.bundleIdentifier = std::string("org.example.") + name;
        info.isBackgroundApp = true;
        info.parentBundleIdentifier = std::move(parent);
        return info;
    };
    const std::vector<AppInfo> input {
        record(1, "Alpha", "com.example.MyApp"),
        record(2, "Bravo", "com.alpha"),
        record(3, "Charlie", std::nullopt),
        record(4, "Delta", "com.example.MyApp"),
        record(5, "Echo", "com.Zeta"),
        record(6, "Foxtrot", std::nullopt),
    };
    Fixture f;
    const auto grouped = f.monitor().groupBackgroundApps(input);
    ASSERT_EQ(grouped.size(), 5u);

    struct Expected {
        std::string name;
        std::optional<std::string> bundleId;
        pid_t pid;
        std::vector<pid_t> members;
    };
    const std::vector<Expected> expected {
        { "Zeta", "com.Zeta", 5, { 5 } },
        { "Alpha", "com.alpha", 2, { 2 } },
        { "Myapp", "com.example.MyApp", 1, { 1, 4 } },
        { "Charlie", "org.example.Charlie", 3, {} },
        { "Foxtrot", "org.example.Foxtrot", 6, {} },
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        const auto& group = grouped[i];
        EXPECT_EQ(group.name, expected[i].name);
        EXPECT_EQ(group.bundleIdentifier, expected[i].bundleId);
        EXPECT_EQ(group.pid, expected[i].pid);
        EXPECT_TRUE(group.isBackgroundApp);
        if (expected[i].members.empty()) {
            EXPECT_FALSE(group.childProcesses);
        } else {
            ASSERT_TRUE(group.childProcesses);
            EXPECT_EQ(pids(*group.childProcesses), expected[i].members);
            EXPECT_FALSE(group.parentBundleIdentifier);
            EXPECT_TRUE(group.isSelected);
        }
    }
}

TEST(ProcessMonitorTest, GroupTakesTheFirstMembersIcon)
{
    struct Icon final : PlatformImage { };
    const auto first = std::make_shared<const Icon>();
    Fixture f;
    f.add(10, "com.example.MyApp", "My App");
    f.add(11, "com.example.MyApp.b", "Zulu", accessory, 10);
    f.add(12, "com.example.MyApp.a", "alpha", accessory, 10);
    f.workspace->find(12)->setIcon(first);
    const auto monitor = f.monitor();
    const auto grouped = monitor.groupBackgroundApps(monitor.getBackgroundApps());
    ASSERT_EQ(grouped.size(), 1u);
    EXPECT_EQ(grouped[0].name, "Myapp");
    EXPECT_EQ(grouped[0].pid, 12);
    EXPECT_EQ(grouped[0].icon, first);
}

TEST(ProcessMonitorTest, GroupNames)
{
    const std::vector<std::pair<std::string, std::string>> cases {
        { "com.example.MyApp", "Myapp" },
        { "firefox", "Firefox" },
        { "org.gnome.Nautilus", "Nautilus" },
        { "org.example.code-oss", "Code-Oss" },
        { "org.example.3dviewer", "3dviewer" },
        { "org.example.", "" },
        { "org.example.caf\xc3\xa9mixer", "Caf\xc3\xa9mixer" },
    };
    for (const auto& [id, name] : cases) {
        EXPECT_EQ(ProcessMonitor::groupName(id), name) << id;
    }
}

} // namespace
} // namespace corvane
