#include "linux/workspace/app_merge.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

namespace corvane {
namespace {

class AppMergeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = std::filesystem::temp_directory_path() / ("corvane-merge-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_ / "kde");
        write("org.gnome.gedit.desktop",
            "[Desktop Entry]\nType=Application\nName=Text Editor\nIcon=gedit\nExec=gedit %U\n");
        write("org.mozilla.firefox.desktop",
            "[Desktop Entry]\nType=Application\nName=Firefox\nExec=flatpak run org.mozilla.firefox\n");
        write("kde/org.kde.konsole.desktop", "[Desktop Entry]\nType=Application\nName=Konsole\nExec=konsole\n");
        write("org.kde.konsole.desktop", "[Desktop Entry]\nType=Application\nName=Konsole\nExec=konsole\n");
        write("daemon.desktop", "[Desktop Entry]\nType=Application\nName=Daemon\nExec=daemon\nNoDisplay=true\n");
        write("firefox_firefox.desktop",
            "[Desktop Entry]\nType=Application\nName=Firefox Snap\nExec=/snap/bin/firefox\n");
        write("xterm.desktop", "[Desktop Entry]\nType=Application\nName=XTerm\nExec=xterm\nStartupWMClass=XTerm\n");
        index_ = DesktopEntryIndex({ dir_ }, "");
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    void write(const std::string& name, const std::string& text) { std::ofstream(dir_ / name) << text; }

    ProcessRecord& add(pid_t pid, pid_t parent, std::string exe, std::string cgroup = "/user.slice/session-1.scope")
    {
        ProcessRecord record;
        record.pid = pid;
        record.parentPid = parent;
        record.startTime = static_cast<std::uint64_t>(pid) * 10;
        record.executable = std::move(exe);
        record.name = record.executable.substr(record.executable.rfind('/') + 1).substr(0, 15);
        record.unit = parseAppUnit(lastCgroupComponent(cgroup));
        record.cgroupPath = std::move(cgroup);
        processes_.push_back(record);
        return processes_.back();
    }

    WindowRecord& window(std::uint32_t id, pid_t pid, std::string wmClass)
    {
        WindowRecord record;
        record.id = id;
        record.pid = pid;
        record.wmInstance = wmClass;
        record.wmClass = std::move(wmClass);
        x11_.windows.push_back(record);
        return x11_.windows.back();
    }

    std::vector<AppDescription> merge(bool withX11 = true) { return mergeApplications(mergeInput(withX11)); }

    MergeInput mergeInput(bool withX11 = true)
    {
        MergeInput input;
        list_ = ProcessList(processes_);
        input.processes = &list_;
        input.x11 = withX11 ? &x11_ : nullptr;
        input.toplevels = toplevels_;
        input.trayPids = trayPids_;
        input.trayIds = trayIds_;
        input.sessionPids = sessionPids_;
        input.flatpakChildPids = flatpakChildPids_;
        input.index = &index_;
        input.selfPid = selfPid_;
        input.display = display_;
        input.waylandDisplay = waylandDisplay_;
        return input;
    }

    static const AppDescription* find(const std::vector<AppDescription>& apps, pid_t pid)
    {
        for (const auto& app : apps) {
            if (app.pid == pid) {
                return &app;
            }
        }
        return nullptr;
    }

    std::filesystem::path dir_;
    DesktopEntryIndex index_;
    std::vector<ProcessRecord> processes_;
    ProcessList list_; // processes_ as a merge reads them
    X11Snapshot x11_;
    std::vector<WindowRecord> toplevels_;
    std::unordered_set<pid_t> trayPids_;
    std::unordered_map<pid_t, std::string> trayIds_;
    std::unordered_set<pid_t> sessionPids_;
    std::unordered_map<std::string, pid_t> flatpakChildPids_;
    pid_t selfPid_ = 9000;
    std::optional<std::string> display_;
    std::optional<std::string> waylandDisplay_;
};

TEST_F(AppMergeTest, AnAppUnitIsOneAppWithItsHelpers)
{
    const std::string scope = "/user.slice/app.slice/app-gnome-org.gnome.gedit-100.scope";
    add(50, 1, "/usr/bin/gnome-shell");
    add(100, 50, "/usr/bin/gedit", scope);
    add(101, 100, "/usr/libexec/gedit-helper", scope);
    add(102, 101, "/usr/libexec/gedit-helper", scope);
    const auto apps = merge(false);
    ASSERT_EQ(apps.size(), 1U);
    EXPECT_EQ(apps[0].pid, 100);
    EXPECT_EQ(apps[0].desktopId, "org.gnome.gedit");
    EXPECT_EQ(apps[0].name, "Text Editor");
    EXPECT_EQ(apps[0].iconName, "gedit");
    EXPECT_EQ(apps[0].processes, (std::vector<pid_t> { 100, 101, 102 }));
    EXPECT_EQ(apps[0].unitName, "app-gnome-org.gnome.gedit-100.scope");
    // Alone in its own unit: a force quit ends the helpers too, each known by its start time.
    using Helpers = std::vector<std::pair<pid_t, std::uint64_t>>;
    EXPECT_EQ(apps[0].unitHelpers, (Helpers { { 101, 1010 }, { 102, 1020 } }));
    // Without windows, a menu entry in its own unit stands for a windowed app.
    EXPECT_EQ(apps[0].policy, ActivationPolicy::regular);
    // /usr/bin is shared by every program: no bundle.
    EXPECT_EQ(apps[0].bundlePath, "");
}

// Another session of the same user runs its own apps in app units of its own, started with its
// own display: none of them is listed here, unless it shows a window on this display.
TEST_F(AppMergeTest, AnotherSessionsAppsAreNotListed)
{
    display_ = ":0";
    waylandDisplay_ = "wayland-0";
    const auto addApp
        = [this](pid_t pid, const char* id, std::optional<std::string> display, std::optional<std::string> wayland) {
              ProcessRecord& record = add(pid, 50, std::string("/usr/bin/") + id,
                  std::string("/user.slice/app.slice/app-gnome-") + id + "-" + std::to_string(pid) + ".scope");
              record.display = std::move(display);
              record.waylandDisplay = std::move(wayland);
          };
    add(50, 1, "/usr/bin/gnome-shell");
    addApp(100, "org.gnome.gedit", ":0.0", "wayland-0"); // ours, with a screen number
    addApp(101, "org.gnome.gedit", ":1", std::nullopt); // the other session's X display
    addApp(102, "org.gnome.gedit", ":0", "wayland-1"); // the other session's compositor
    addApp(103, "org.gnome.gedit", std::nullopt, std::nullopt); // no display named: kept
    addApp(104, "org.gnome.gedit", "unix:1", std::nullopt);
    window(7, 104, "gedit"); // ...but it shows a window here
    std::vector<pid_t> listed;
    for (const auto& app : merge()) {
        listed.push_back(app.pid);
    }
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<pid_t> { 100, 103, 104 }));

    // Without a display of our own (a command over ssh) there is nothing to tell sessions by.
    display_.reset();
    waylandDisplay_.reset();
    EXPECT_EQ(merge(false).size(), 5U);
}

TEST(ReadDisplayVariables, TakesBothFromTheEnvironmentText)
{
    ProcessRecord record;
    readDisplayVariables(std::string_view("HOME=/h\0XDISPLAY=no\0DISPLAY=:1\0WAYLAND_DISPLAY=wayland-1\0", 57), record);
    EXPECT_EQ(record.display, ":1");
    EXPECT_EQ(record.waylandDisplay, "wayland-1");
    ProcessRecord none;
    readDisplayVariables("PATH=/bin", none);
    EXPECT_FALSE(none.display.has_value());
}

TEST_F(AppMergeTest, PolicyFollowsWindowsTrayAndEntry)
{
    add(200, 1, "/usr/bin/daemon", "/app.slice/app-daemon@autostart.service");
    add(210, 1, "/opt/foo/foo");
    window(0x210, 210, "Foo");
    add(220, 1, "/opt/bar/bar");
    window(0x220, 220, "Bar").skipTaskbar = true;
    add(230, 1, "/opt/tray/tray");
    trayPids_.insert(230);
    add(240, 1, "/opt/dialog/dialog");
    window(0x241, 240, "Dialog").type = WindowRecord::Type::dialog;
    add(250, 1, "/opt/util/util");
    window(0x250, 250, "Util").type = WindowRecord::Type::other;
    add(260, 1, "/usr/bin/sleep"); // a plain process: no window, no tray icon, no app unit
    const auto apps = merge();
    const struct {
        pid_t pid;
        ActivationPolicy policy;
        const char* name;
    } expected[] = {
        { 200, ActivationPolicy::prohibited, "Daemon" },
        { 210, ActivationPolicy::regular, "Foo" },
        { 220, ActivationPolicy::accessory, "Bar" },
        { 230, ActivationPolicy::accessory, "tray" },
        { 240, ActivationPolicy::regular, "Dialog" },
        { 250, ActivationPolicy::accessory, "Util" },
    };
    ASSERT_EQ(apps.size(), std::size(expected));
    for (const auto& e : expected) {
        const AppDescription* app = find(apps, e.pid);
        ASSERT_NE(app, nullptr) << e.pid;
        EXPECT_EQ(app->policy, e.policy) << e.pid;
        EXPECT_EQ(app->name, e.name) << e.pid;
    }
    EXPECT_EQ(find(apps, 210)->desktopId, ""); // no entry: no bundle identifier
    EXPECT_EQ(find(apps, 210)->bundlePath, "/opt/foo");
    EXPECT_EQ(find(apps, 200)->desktopId, "daemon");
}

TEST_F(AppMergeTest, AFlatpakIsListedByItsAppNotItsWrapper)
{
    const std::string scope = "/app.slice/app-flatpak-org.mozilla.firefox-300.scope";
    add(300, 1, "/usr/bin/bwrap", scope);
    add(301, 300, "/usr/bin/bwrap", scope);
    add(302, 301, "/usr/bin/xdg-dbus-proxy", scope);
    // By value: a reference into the table would dangle once the next add() grows it.
    const FlatpakInfo info { "org.mozilla.firefox", "42",
        "/var/lib/flatpak/app/org.mozilla.firefox/x86_64/stable/abc/files" };
    add(303, 301, "/app/lib/firefox/firefox", scope).flatpak = info;
    add(304, 303, "/app/lib/firefox/firefox", scope).flatpak = info;
    window(0x303, 303, "firefox").gtkApplicationId = "org.mozilla.firefox";
    const auto apps = merge();
    ASSERT_EQ(apps.size(), 1U);
    EXPECT_EQ(apps[0].pid, 303);
    EXPECT_EQ(apps[0].desktopId, "org.mozilla.firefox");
    EXPECT_EQ(apps[0].policy, ActivationPolicy::regular);
    EXPECT_EQ(apps[0].bundlePath, "/var/lib/flatpak/app/org.mozilla.firefox/x86_64/stable/abc/files");
    EXPECT_EQ(apps[0].processes.size(), 5U);
}

TEST_F(AppMergeTest, AppsStartedFromALauncherAreTheirOwn)
{
    const std::string unit = "/app.slice/app-org.kde.konsole@0e6b2a1b4c3d4e5f8a9b0c1d2e3f4a5b.service";
    add(500, 1, "/usr/bin/konsole", unit);
    window(0x500, 500, "konsole");
    add(501, 500, "/usr/bin/bash", unit);
    add(502, 501, "/usr/bin/gedit", unit);
    window(0x502, 502, "gedit").gtkApplicationId = "org.gnome.gedit";
    add(503, 502, "/usr/bin/gedit-helper", unit);
    add(504, 501, "/usr/bin/xterm");
    window(0x504, 504, "xterm").wmClass = "XTerm";
    const auto apps = merge();
    ASSERT_EQ(apps.size(), 3U);
    EXPECT_EQ(find(apps, 500)->desktopId, "org.kde.konsole");
    EXPECT_EQ(find(apps, 500)->processes, (std::vector<pid_t> { 500, 501 }));
    EXPECT_EQ(find(apps, 502)->desktopId, "org.gnome.gedit");
    EXPECT_EQ(find(apps, 502)->processes, (std::vector<pid_t> { 502, 503 }));
    EXPECT_EQ(find(apps, 504)->desktopId, "xterm"); // WM_CLASS class against StartupWMClass
    // The unit holds another app: a force quit of either must not reach into it.
    EXPECT_TRUE(find(apps, 500)->unitHelpers.empty());
    EXPECT_TRUE(find(apps, 502)->unitHelpers.empty());
}

TEST_F(AppMergeTest, TransientWindowsAndSecondWindowProcessesBelongToTheirApp)
{
    add(600, 1, "/opt/app/app");
    window(0x600, 600, "").gtkApplicationId = "org.gnome.gedit";
    add(601, 600, "/opt/app/app");
    auto& dialog = window(0x601, 601, "");
    dialog.type = WindowRecord::Type::dialog;
    dialog.transientFor = 0x600;
    const auto apps = merge();
    ASSERT_EQ(apps.size(), 1U);
    EXPECT_EQ(apps[0].pid, 600);
    EXPECT_EQ(apps[0].windows.size(), 2U);
    EXPECT_EQ(apps[0].bundlePath, "/opt/app");
}

TEST_F(AppMergeTest, TheSessionIsNeverAnApp)
{
    add(2, 1, "/usr/bin/Xvfb");
    window(0x2, 2, "Xvfb");
    add(3, 1, "/usr/bin/icewm-session");
    add(4, 3, "/usr/bin/wm");
    window(0x4, 4, "wm");
    x11_.sessionPids.push_back(4); // WM_S0 owner under any name
    add(5, 3, "/usr/bin/panel");
    window(0x5, 5, "panel").type = WindowRecord::Type::dock;
    add(6, 3, "/usr/bin/dbus-daemon", "/app.slice/app-dbus-1.scope");
    add(7, 3, "/usr/bin/launcher");
    window(0x7, 7, "launcher");
    add(selfPid_, 7, "/usr/bin/corvane");
    trayPids_.insert(selfPid_);
    add(9001, selfPid_, "/usr/bin/child-of-corvane");
    const auto apps = merge();
    // The launcher is Corvane's ancestor; Corvane without a window is not listed.
    EXPECT_TRUE(apps.empty()) << apps.front().pid;

    window(0x9000, selfPid_, "corvane");
    const auto withWindow = merge();
    ASSERT_EQ(withWindow.size(), 1U);
    EXPECT_EQ(withWindow[0].pid, selfPid_);
    EXPECT_EQ(withWindow[0].desktopId, corvaneBundleIdentifier);
}

TEST_F(AppMergeTest, ASnapHasItsRevisionDirectory)
{
    add(700, 1, "/snap/firefox/4173/usr/lib/firefox/firefox",
        "/app.slice/snap.firefox.firefox-2c6a1a5c-7b1e-4c1b-9f3e-5d1e2a3b4c5d.scope");
    const auto apps = merge(false);
    ASSERT_EQ(apps.size(), 1U);
    EXPECT_EQ(apps[0].desktopId, "firefox_firefox");
    EXPECT_EQ(apps[0].name, "Firefox Snap");
    EXPECT_EQ(apps[0].bundlePath, "/snap/firefox/current");
}

TEST_F(AppMergeTest, AFlatpaksMainProcessIsTheOneItsInstanceRecords)
{
    // Outer bwrap (scope root), the proxy beside it, bwrap's init in the sandbox, a launcher
    // script, the app, and its window-owning child.
    const std::string scope = "/app.slice/app-flatpak-org.mozilla.firefox-300.scope";
    const FlatpakInfo info { "org.mozilla.firefox", "42",
        "/var/lib/flatpak/app/org.mozilla.firefox/x86_64/stable/abc/files" };
    add(300, 1, "/usr/bin/bwrap", scope);
    add(301, 300, "/usr/bin/xdg-dbus-proxy", scope);
    add(302, 300, "/usr/bin/bwrap", scope).flatpak = info;
    add(303, 302, "/usr/bin/sh", scope).flatpak = info;
    add(304, 303, "/app/lib/firefox/firefox", scope).flatpak = info;
    add(305, 304, "/app/lib/firefox/firefox", scope).flatpak = info;
    window(0x305, 305, "firefox");
    const struct {
        pid_t childPid; // 0: no bwrapinfo.json
        const char* instance;
        pid_t main;
    } cases[] = {
        { 303, "42", 303 }, // the recorded first process when it is the app's own
        { 302, "42", 305 }, // bwrap's init: below it, the process with the window
        { 0, "42", 305 }, // no record: the wrapper heuristic alone
        { 301, "42", 305 }, // a record naming a process outside the sandbox is not believed
        { 9999, "42", 305 }, // nor one naming no process
        { 303, "7", 305 }, // nor another instance's record
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.childPid);
        flatpakChildPids_.clear();
        if (c.childPid != 0) {
            flatpakChildPids_[c.instance] = c.childPid;
        }
        const auto apps = merge();
        ASSERT_EQ(apps.size(), 1U);
        EXPECT_EQ(apps[0].pid, c.main);
        EXPECT_EQ(apps[0].processes.size(), 6U);
    }
}

TEST_F(AppMergeTest, TrayItemsMakeTheirOwnersAccessoryButNotTheTraysOwn)
{
    add(400, 1, "/opt/chat/chat"); // an item of its own
    add(410, 1, "/usr/bin/xembedsniproxy"); // republishes others' XEmbed icons
    add(420, 1, "/opt/watcher/standalone-watcher"); // hosts the watcher
    add(430, 1, "/usr/bin/plasmashell");
    trayPids_ = { 400, 410, 420, 430 };
    sessionPids_ = { 420 };
    const auto apps = merge();
    ASSERT_EQ(apps.size(), 1U);
    EXPECT_EQ(apps[0].pid, 400);
    EXPECT_EQ(apps[0].policy, ActivationPolicy::accessory);
}

TEST_F(AppMergeTest, NoBundleWhereManyProgramsLive)
{
    const struct {
        pid_t pid;
        const char* executable;
        const char* bundle;
    } cases[] = {
        { 300, "/usr/lib/x86_64-linux-gnu/libexec/tool", "" },
        { 310, "/usr/lib/aarch64-linux-gnu/tool", "" },
        { 320, "/usr/local/libexec/tool", "" },
        { 330, "/usr/lib/firefox-esr/firefox-esr", "/usr/lib/firefox-esr" },
        // Tool directories of package managers: whatever the user installed runs from them.
        { 340, "/home/ann/.cargo/bin/viewer", "" },
        // An app in a bin or libexec folder owns the folder above it.
        { 350, "/opt/foo/bin/foo", "/opt/foo" },
        { 360, "/usr/lib/jvm/java-17-openjdk-amd64/bin/java", "" },
        { 370, "/opt/bar/libexec/bar", "/opt/bar" },
    };
    for (const auto& c : cases) {
        add(c.pid, 1, c.executable);
        window(static_cast<std::uint32_t>(c.pid), c.pid, "Tool");
    }
    const auto apps = merge();
    for (const auto& c : cases) {
        const AppDescription* app = find(apps, c.pid);
        ASSERT_NE(app, nullptr) << c.executable;
        EXPECT_EQ(app->bundlePath, c.bundle) << c.executable;
    }
}

// The unit's other processes are a force quit's targets only for an app alone in it: not a
// terminal's (its shells run the user's jobs), not one holding Corvane.
TEST_F(AppMergeTest, UnitHelpersOnlyForAnAppAloneInItsOwnUnit)
{
    write("org.example.Term.desktop",
        "[Desktop Entry]\nType=Application\nName=Term\nExec=term\nCategories=System;TerminalEmulator;\n");
    write("org.example.Tool.desktop", "[Desktop Entry]\nType=Application\nName=Tool\nExec=tool\n");
    index_ = DesktopEntryIndex({ dir_ }, "");
    const struct {
        const char* what;
        const char* desktopId;
        const char* executable;
        const char* child; // a windowless process below the app in its unit
        bool selfInUnit;
        bool helpers;
    } cases[] = {
        { "an app and its helper", "org.example.Tool", "/opt/tool/tool", "/opt/tool/helper", false, true },
        { "a terminal emulator", "org.example.Term", "/opt/term/term", "/usr/bin/rsync", false, false },
        { "an unlisted terminal with a shell", "org.example.Tool", "/usr/bin/xterm", "/usr/bin/bash", false, false },
        { "a shell by its resolved name", "org.example.Tool", "/usr/bin/xterm", "/usr/bin/dash", false, false },
        { "the unit holds Corvane", "org.example.Tool", "/opt/tool/tool", "/opt/tool/helper", true, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        processes_.clear();
        x11_.windows.clear();
        const std::string unit = std::string("/app.slice/app-gnome-") + c.desktopId + "-100.scope";
        add(100, 1, c.executable, unit);
        window(0x100, 100, "x");
        add(101, 100, c.child, unit);
        add(102, 101, "/usr/bin/vim", unit);
        add(selfPid_, 1, "/usr/bin/corvane", c.selfInUnit ? unit : "/user.slice/session-1.scope");
        const auto apps = merge();
        const AppDescription* app = find(apps, 100);
        ASSERT_NE(app, nullptr);
        EXPECT_EQ(app->desktopId, c.desktopId);
        using Helpers = std::vector<std::pair<pid_t, std::uint64_t>>;
        EXPECT_EQ(app->unitHelpers, c.helpers ? (Helpers { { 101, 1010 }, { 102, 1020 } }) : Helpers {});
    }
}

// A directory holding the programs of two different apps is neither's own bundle; two
// instances of one app still share theirs.
TEST_F(AppMergeTest, ADirectoryOfSeveralAppsIsNoBundle)
{
    add(800, 1, "/srv/tools/first");
    window(0x800, 800, "First");
    add(810, 1, "/srv/tools/second");
    window(0x810, 810, "Second");
    add(820, 1, "/opt/solo/solo");
    window(0x820, 820, "Solo");
    add(830, 1, "/opt/solo/solo");
    window(0x830, 830, "Solo");
    add(840, 1, "/opt/pair/a");
    window(0x840, 840, "A").gtkApplicationId = "org.gnome.gedit";
    add(850, 1, "/opt/pair/b");
    window(0x850, 850, "B").gtkApplicationId = "org.gnome.gedit";
    add(860, 1, "/srv/tools/unlisted"); // no window: not an app, so no share in the directory
    const struct {
        pid_t pid;
        const char* bundle;
    } cases[] = {
        { 800, "" },
        { 810, "" },
        { 820, "/opt/solo" },
        { 830, "/opt/solo" },
        { 840, "/opt/pair" },
        { 850, "/opt/pair" },
    };
    const auto apps = merge();
    for (const auto& c : cases) {
        const AppDescription* app = find(apps, c.pid);
        ASSERT_NE(app, nullptr) << c.pid;
        EXPECT_EQ(app->bundlePath, c.bundle) << c.pid;
    }
}

// A program known only by its executable's name is that entry's app, unless the name is an
// interpreter's or a runtime's (every script shares it) or the entry is no app menu item.
TEST_F(AppMergeTest, AnInterpreterNamesNoApp)
{
    write("python3.11.desktop",
        "[Desktop Entry]\nType=Application\nName=Python (v3.11)\nExec=/usr/bin/python3.11\nNoDisplay=true\n");
    write("org.example.Shown.desktop", "[Desktop Entry]\nType=Application\nName=Shown\nExec=perl5.36 %f\n");
    write("org.example.Node.desktop", "[Desktop Entry]\nType=Application\nName=Node\nExec=env A=1 node app.js\n");
    write(
        "org.example.Hidden.desktop", "[Desktop Entry]\nType=Application\nName=Hidden\nExec=hidden\nNoDisplay=true\n");
    write("org.example.Term.desktop", "[Desktop Entry]\nType=Application\nName=Top\nExec=top\nTerminal=true\n");
    write("org.example.Viewer.desktop", "[Desktop Entry]\nType=Application\nName=Viewer\nExec=viewer\n");
    index_ = DesktopEntryIndex({ dir_ }, "");
    const struct {
        pid_t pid;
        const char* executable;
        const char* desktopId;
    } cases[] = {
        { 100, "/usr/bin/python3.11", "" },
        { 110, "/usr/bin/python3.11", "" },
        { 120, "/usr/bin/perl5.36", "" },
        { 130, "/usr/bin/node", "" },
        { 140, "/usr/bin/hidden", "" },
        { 150, "/usr/bin/top", "" },
        { 160, "/usr/bin/viewer", "org.example.Viewer" },
    };
    for (const auto& c : cases) {
        add(c.pid, 1, c.executable);
        window(static_cast<std::uint32_t>(c.pid), c.pid, "Program" + std::to_string(c.pid));
    }
    // What a window declares still names its app.
    add(170, 1, "/usr/bin/python3.11");
    window(0x170, 170, "Editor").gtkApplicationId = "org.gnome.gedit";
    const auto apps = merge();
    for (const auto& c : cases) {
        const AppDescription* app = find(apps, c.pid);
        ASSERT_NE(app, nullptr) << c.executable;
        EXPECT_EQ(app->desktopId, c.desktopId) << c.executable;
    }
    ASSERT_NE(find(apps, 170), nullptr);
    EXPECT_EQ(find(apps, 170)->desktopId, "org.gnome.gedit");
    // Two Python programs are two apps, each named by its own window.
    EXPECT_EQ(find(apps, 100)->name, "Program100");
    EXPECT_EQ(find(apps, 110)->name, "Program110");
}

TEST(InterpreterNameTest, KnowsInterpretersByNameAndVersion)
{
    const std::vector<std::pair<std::string, bool>> cases = {
        { "python3.11", true },
        { "python3", true },
        { "python", true },
        { "python3.11-dbg", true },
        { "python3.6m", true },
        { "pypy3", true },
        { "perl", true },
        { "perl5.36.0", true },
        { "ruby3.1", true },
        { "node", true },
        { "nodejs", true },
        { "node18", true },
        { "java", true },
        { "wish8.6", true },
        { "tclsh8.6", true },
        { "lua5.4", true },
        { "luajit", true },
        { "php8.2", true },
        { "gjs", true },
        { "gjs-console", true },
        { "mono", true },
        { "mono-sgen", true },
        { "dotnet", true },
        { "electron", true },
        { "electron25", true },
        { "sh", true },
        { "bash", true },
        { "wine64-preloader", true },
        { "qmlscene", true },
        { "", false },
        { "luanti", false },
        { "pythonista", false },
        { "rubyripper", false },
        { "phpstorm", false },
        { "nodes", false },
        { "shotwell", false },
        { "bashtop", false },
        { "javac-gui", false },
        { "viewer", false },
    };
    for (const auto& [name, interpreter] : cases) {
        EXPECT_EQ(isInterpreterName(name), interpreter) << name;
    }
}

TEST_F(AppMergeTest, AWindowForwardedBySshBelongsToNoLocalApp)
{
    // X-Resource names the local ssh client as the owner of `ssh -X host gedit`'s window.
    add(700, 1, "/usr/bin/ssh");
    window(0x700, 700, "gedit").gtkApplicationId = "org.gnome.gedit";
    EXPECT_EQ(find(merge(), 700), nullptr);
}

TEST(SessionExecutableTest, KnowsTheSessionsServices)
{
    for (const char* name : { "polkit-kde-authentication-agent-1", "polkit-gnome-authentication-agent-1", "lxpolkit",
             "polkit-mate-authentication-agent-1", "gmenudbusmenuproxy", "kactivitymanagerd", "ibus-daemon", "ibus-x11",
             "fcitx5", "gnome-keyring-daemon", "kwalletd5", "kwalletd6", "xdg-desktop-portal-gtk", "gvfsd",
             "gvfsd-fuse", "tracker-miner-fs-3", "baloo_file" }) {
        EXPECT_TRUE(isSessionExecutable(name)) << name;
    }
    for (const char* name : { "evolution-calendar-factory", "kwalletmanager5", "ibus-setup", "polkit" }) {
        EXPECT_FALSE(isSessionExecutable(name)) << name;
    }
}

TEST(SessionExecutableTest, KnowsTheDesktopsOwnPrograms)
{
    for (const char* name :
        { "Xorg", "Xvfb", "icewm", "icewm-session", "kwin_x11", "gnome-session-b", "pipewire", "dbus-daemon" }) {
        EXPECT_TRUE(isSessionExecutable(name)) << name;
    }
    for (const char* name : { "firefox", "gedit", "xterm", "X11app", "" }) {
        EXPECT_FALSE(isSessionExecutable(name)) << name;
    }
}

// An id the app declares is its bundle id without a desktop entry; an id with odd bytes is not.
TEST_F(AppMergeTest, AnIdTheAppDeclaresNamesItWithoutADesktopEntry)
{
    add(910, 1, "/usr/bin/gtk3-demo-application");
    window(0x910, 910, "gtk3-demo-application").gtkApplicationId = "org.gtk.Demo2";
    add(920, 1, "/opt/viewer/viewer");
    window(0x920, 920, "viewer").kdeDesktopFile = "org.example.viewer.desktop";
    add(930, 1, "/opt/odd/odd");
    window(0x930, 930, "").gtkApplicationId = "../../etc\x1b";
    const auto apps = merge();
    ASSERT_NE(find(apps, 910), nullptr);
    EXPECT_EQ(find(apps, 910)->desktopId, "org.gtk.Demo2");
    ASSERT_NE(find(apps, 920), nullptr);
    EXPECT_EQ(find(apps, 920)->desktopId, "org.example.viewer");
    ASSERT_NE(find(apps, 930), nullptr);
    EXPECT_EQ(find(apps, 930)->desktopId, "");
}

// A tray app without a desktop entry is listed (in the background) only under an id: its
// tray item's Id, else its windows' class, else its docked icon's class.
TEST_F(AppMergeTest, ATrayOnlyAppIsNamedByWhatItsTrayItemOrWindowDeclares)
{
    struct Case {
        const char* what;
        const char* trayId; // null: no StatusNotifierItem Id
        const char* windowClass; // null: no window
        const char* iconClass; // null: no docked XEmbed icon
        std::string desktopId;
        bool weak;
    };
    const std::vector<Case> cases {
        { "tray item Id", "yad-notify", nullptr, "Yad", "yad-notify", true },
        { "tray item Id of a desktop entry", "org.gnome.gedit", nullptr, nullptr, "org.gnome.gedit", false },
        { "odd tray item Id, window class", "../x\n", "Notifier", "Yad", "Notifier", true },
        { "docked icon class", nullptr, nullptr, "Yad", "Yad", true },
        { "odd class", nullptr, nullptr, "Y a\xc3\xa9", "", false },
        { "nothing declared", "", nullptr, "", "", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        processes_.clear();
        x11_ = {};
        trayPids_.clear();
        trayIds_.clear();
        add(700, 1, "/usr/bin/yad");
        if (c.trayId) {
            trayPids_.insert(700);
            trayIds_[700] = c.trayId;
        }
        if (c.windowClass) {
            window(0x700, 700, c.windowClass).skipTaskbar = true;
        }
        if (c.iconClass) {
            x11_.trayIconPids.push_back(700);
            x11_.trayIconClasses[700] = c.iconClass;
        }
        const auto apps = merge();
        ASSERT_EQ(apps.size(), 1U);
        EXPECT_EQ(apps[0].desktopId, c.desktopId);
        EXPECT_EQ(apps[0].desktopIdIsWeak, c.weak);
        EXPECT_EQ(apps[0].policy, ActivationPolicy::accessory);
    }
}

// Two programs may declare the same class: that id joins instances of one executable only, and
// their shared folder is no one app's.
TEST_F(AppMergeTest, AWeakIdJoinsOnlyInstancesOfTheSameProgram)
{
    add(710, 1, "/opt/suite/tool");
    add(711, 710, "/opt/suite/tool"); // a second tray process of the same program
    add(712, 710, "/opt/suite/other"); // another program it started, declaring the same class
    add(720, 1, "/opt/suite/monitor");
    for (const pid_t pid : { 710, 711, 712, 720 }) {
        x11_.trayIconPids.push_back(pid);
        x11_.trayIconClasses[pid] = "Tool";
    }
    const auto apps = merge();
    ASSERT_EQ(apps.size(), 3U);
    ASSERT_NE(find(apps, 710), nullptr);
    EXPECT_EQ(find(apps, 710)->processes, (std::vector<pid_t> { 710, 711 }));
    ASSERT_NE(find(apps, 712), nullptr);
    EXPECT_EQ(find(apps, 712)->processes, (std::vector<pid_t> { 712 }));
    ASSERT_NE(find(apps, 720), nullptr);
    for (const auto& app : apps) {
        EXPECT_EQ(app.desktopId, "Tool");
        EXPECT_EQ(app.bundlePath, "") << app.pid;
    }
}

// What a list says of each app, to compare two lists whole.
std::vector<std::string> digest(const std::vector<AppDescription>& apps)
{
    std::vector<std::string> out;
    for (const auto& app : apps) {
        std::ostringstream line;
        line << app.pid << " " << app.desktopId << " " << app.name << " policy " << static_cast<int>(app.policy)
             << " alone " << app.aloneInUnit << " bundle '" << app.bundlePath << "' processes";
        for (const pid_t pid : app.processes) {
            line << " " << pid;
        }
        line << " helpers";
        for (const auto& [pid, start] : app.unitHelpers) {
            line << " " << pid;
        }
        line << " windows";
        for (const auto& window : app.windows) {
            line << " " << window.id;
        }
        out.push_back(line.str());
    }
    return out;
}

// An event merges anew only the apps of the pids it names and of what those regroup; the
// list it leaves is the one a merge of the whole new table gives.
TEST_F(AppMergeTest, AnEventsMergeGivesWhatAFullMergeGives)
{
    const std::string gedit = "/app.slice/app-gnome-org.gnome.gedit-300.scope";
    const auto desktop = [&] {
        processes_.clear();
        x11_ = {};
        add(50, 1, "/usr/bin/gnome-shell");
        add(200, 50, "/usr/bin/launcher");
        add(201, 200, "/usr/bin/xmessage");
        add(300, 50, "/usr/bin/gedit", gedit);
        window(0x300, 300, "gedit").gtkApplicationId = "org.gnome.gedit";
        add(301, 300, "/usr/libexec/gedit-helper", gedit);
        add(400, 50, "/usr/bin/xterm");
        window(0x400, 400, "xterm").wmClass = "XTerm";
        add(401, 400, "/usr/bin/bash");
        add(402, 401, "/usr/bin/vim");
        for (pid_t pid = 500; pid < 510; ++pid) {
            add(pid, 50, "/usr/bin/daemon", "/app.slice/app-gnome-daemon-" + std::to_string(pid) + ".scope");
        }
        add(selfPid_, 50, "/usr/bin/corvane");
    };
    const auto drop = [this](pid_t pid) {
        std::erase_if(processes_, [pid](const ProcessRecord& record) { return record.pid == pid; });
        std::erase_if(x11_.windows, [pid](const WindowRecord& window) { return window.pid == pid; });
    };
    const struct {
        const char* what;
        std::function<void()> before; // on top of the desktop
        std::function<void()> event;
        std::vector<pid_t> named;
        std::size_t replaced; // listed apps merged anew
    } cases[] = {
        { "a window opens on a process that had none", [] {}, [&] { window(0x201, 201, "xmessage"); }, { 201 }, 0 },
        { "that window closes", [&] { window(0x201, 201, "xmessage"); },
            [&] { std::erase_if(x11_.windows, [](const WindowRecord& w) { return w.id == 0x201; }); }, { 201 }, 1 },
        { "a helper starts in an app's unit", [] {}, [&] { add(302, 301, "/usr/libexec/gedit-helper", gedit); },
            { 302 }, 1 },
        { "an app ends", [] {},
            [&] {
                drop(300);
                drop(301);
            },
            { 300, 301 }, 1 },
        { "a terminal's job opens a window", [] {}, [&] { window(0x402, 402, "vim"); }, { 402 }, 1 },
        { "the terminal's window closes", [] {},
            [&] { std::erase_if(x11_.windows, [](const WindowRecord& w) { return w.id == 0x400; }); }, { 400 }, 1 },
        { "a helper shows a window of its app", [] {},
            [&] { window(0x301, 301, "gedit").gtkApplicationId = "org.gnome.gedit"; }, { 301 }, 1 },
        { "a background app ends", [] {}, [&] { drop(505); }, { 505 }, 1 },
        { "a process starts and ends unseen", [] {}, [] {}, { 777 }, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        desktop();
        c.before();
        std::sort(processes_.begin(), processes_.end(), [](const auto& a, const auto& b) { return a.pid < b.pid; });
        const std::vector<AppDescription> before = merge();
        std::unordered_map<pid_t, const AppDescription*> appOf;
        for (const auto& app : before) {
            for (const pid_t pid : app.processes) {
                appOf.emplace(pid, &app);
            }
        }
        c.event();
        std::sort(processes_.begin(), processes_.end(), [](const auto& a, const auto& b) { return a.pid < b.pid; });
        ProcessIndex index;
        index.rebuild(ProcessList(processes_));
        const ChangedApps changed = mergeChangedApps(mergeInput(), index, c.named, [&appOf](pid_t pid) {
            const auto found = appOf.find(pid);
            return found == appOf.end() ? nullptr : found->second;
        });
        EXPECT_TRUE(changed.complete);
        EXPECT_EQ(changed.replaced.size(), c.replaced);
        std::vector<AppDescription> after;
        for (const auto& app : before) {
            if (std::find(changed.replaced.begin(), changed.replaced.end(), &app) == changed.replaced.end()) {
                after.push_back(app);
            }
        }
        after.insert(after.end(), changed.apps.begin(), changed.apps.end());
        std::sort(after.begin(), after.end(), [](const AppDescription& a, const AppDescription& b) {
            return a.startTime != b.startTime ? a.startTime < b.startTime : a.pid < b.pid;
        });
        EXPECT_EQ(digest(after), digest(merge()));
    }
}

// An app with a directory of its own may share it with any app of the list: the part an event
// merged cannot say, so the whole table is merged.
TEST_F(AppMergeTest, AnEventsMergeLeavesAnAppsOwnDirectoryToAFullMerge)
{
    add(50, 1, "/usr/bin/gnome-shell");
    add(700, 50, "/opt/tool/tool");
    window(0x700, 700, "tool");
    ProcessIndex index;
    index.rebuild(ProcessList(processes_));
    const ChangedApps changed = mergeChangedApps(mergeInput(), index, { 700 }, [](pid_t) { return nullptr; });
    EXPECT_FALSE(changed.complete);
}

// A compositor's toplevels: a pid it names is taken as it stands, an app id alone finds the
// processes of its program, one per window; an XWayland window it lists again is one window.
TEST_F(AppMergeTest, ToplevelsJoinTheirAppsByPidOrByAppId)
{
    add(50, 1, "/usr/bin/sway");
    add(300, 50, "/usr/bin/foot");
    add(310, 50, "/usr/bin/foot");
    add(320, 1, "/usr/bin/gedit");
    add(321, 320, "/usr/bin/gedit"); // a helper running the same program
    add(330, 1, "/usr/bin/xterm");
    add(340, 1, "/usr/bin/designer");
    window(0x330, 330, "xterm").title = "xterm";
    const auto toplevel = [this](pid_t pid, std::string appId, std::string title) {
        WindowRecord record;
        record.origin = WindowRecord::Origin::toplevel;
        record.id = static_cast<std::uint32_t>(toplevels_.size() + 1);
        record.pid = pid;
        record.appId = std::move(appId);
        record.title = std::move(title);
        toplevels_.push_back(record);
    };
    toplevel(0, "foot", "~");
    toplevel(0, "foot", "htop");
    toplevel(0, "org.gnome.gedit", "notes.txt");
    toplevel(330, "XTerm", "xterm"); // XWayland's window, by the compositor's word
    toplevel(340, "designer", "Qt Designer");
    toplevel(0, "org.example.Gone", "no process runs it");
    const auto apps = merge();
    ASSERT_NE(find(apps, 300), nullptr);
    ASSERT_NE(find(apps, 310), nullptr);
    EXPECT_EQ(find(apps, 300)->windows.size(), 1U);
    EXPECT_EQ(find(apps, 300)->windows[0].title, "~");
    EXPECT_EQ(find(apps, 310)->windows[0].title, "htop");
    EXPECT_EQ(find(apps, 300)->policy, ActivationPolicy::regular);
    EXPECT_EQ(find(apps, 300)->name, "foot");
    const AppDescription* gedit = find(apps, 320);
    ASSERT_NE(gedit, nullptr);
    EXPECT_EQ(gedit->desktopId, "org.gnome.gedit");
    EXPECT_EQ(gedit->name, "Text Editor");
    EXPECT_EQ(find(apps, 321), nullptr);
    const AppDescription* xterm = find(apps, 330);
    ASSERT_NE(xterm, nullptr);
    ASSERT_EQ(xterm->windows.size(), 1U);
    EXPECT_EQ(xterm->windows[0].origin, WindowRecord::Origin::x11);
    const AppDescription* designer = find(apps, 340);
    ASSERT_NE(designer, nullptr);
    EXPECT_EQ(designer->windows.size(), 1U);
    EXPECT_EQ(designer->policy, ActivationPolicy::regular);
    EXPECT_EQ(apps.size(), 5U);
}

} // namespace
} // namespace corvane
