#include "platform/linux/dbus/kde_actions_quit.h"
#include "platform/linux/dbus/systemd_unit_watcher.h"
#include "platform/linux/dbus/tray_item_source.h"
#include "platform/linux/desktop/desktop_entry.h"
#include "platform/linux/desktop/key_file.h"
#include "platform/linux/proc/app_unit.h"
#include "platform/linux/proc/flatpak_info.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace corvane {
namespace {

struct UnitCase {
    const char* unit;
    const char* desktopId; // nullptr: names no app
    const char* launcher;
    pid_t launchedPid;
};

TEST(AppUnitTest, NamesTheAppOfEachLauncher)
{
    const UnitCase cases[] = {
        { "app-gnome-org.gnome.Nautilus-4242.scope", "org.gnome.Nautilus", "gnome", 4242 },
        { "app-gnome-firefox\\x2desr-1830.scope", "firefox-esr", "gnome", 1830 },
        { "app-org.kde.dolphin-3b5c2f1e8d3a4f6b9c0d1e2f3a4b5c6d.scope", "org.kde.dolphin", "", 0 },
        { "app-org.kde.konsole@0e6b2a1b4c3d4e5f8a9b0c1d2e3f4a5b.service", "org.kde.konsole", "", 0 },
        { "app-flatpak-org.mozilla.firefox-98765.scope", "org.mozilla.firefox", "flatpak", 98765 },
        { "app-nm\\x2dapplet@autostart.service", "nm-applet", "", 0 },
        { "app-org.gnome.Evolution\\x2dalarm\\x2dnotify@autostart.service", "org.gnome.Evolution-alarm-notify", "", 0 },
        { "snap.firefox.firefox-2c6a1a5c-7b1e-4c1b-9f3e-5d1e2a3b4c5d.scope", "firefox_firefox", "snap", 0 },
        { "snap.spotify.spotify.service", "spotify_spotify", "snap", 0 },
        // Launchers that do not escape dashes leave several id pieces; they stay together.
        { "app-gnome-my-tool-77.scope", "my-tool", "gnome", 77 },
        { "vte-spawn-5d0f6c0e-1a2b-4c3d-8e9f-0a1b2c3d4e5f.scope", nullptr, "", 0 },
        { "app-org.gnome.Terminal.slice", nullptr, "", 0 },
        { "session-2.scope", nullptr, "", 0 },
        { "init.scope", nullptr, "", 0 },
        { "app.slice", nullptr, "", 0 },
        { "app-.scope", nullptr, "", 0 },
        { "app-x.scope", nullptr, "", 0 },
        { "snap.broken.scope", nullptr, "", 0 },
        { "", nullptr, "", 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit);
        const auto unit = parseAppUnit(c.unit);
        if (c.desktopId == nullptr) {
            EXPECT_FALSE(unit.has_value());
            continue;
        }
        ASSERT_TRUE(unit.has_value());
        EXPECT_EQ(unit->desktopId, c.desktopId);
        EXPECT_EQ(unit->launcher, c.launcher);
        EXPECT_EQ(unit->launchedPid.value_or(0), c.launchedPid);
    }
}

TEST(AppUnitTest, UnescapesOnlyWellFormedEscapes)
{
    EXPECT_EQ(unescapeUnitName("a\\x2db\\x2fc"), "a-b/c");
    EXPECT_EQ(unescapeUnitName("a\\x2"), "a\\x2");
    EXPECT_EQ(unescapeUnitName("a\\xzzb"), "a\\xzzb");
}

TEST(AppUnitTest, FindsTheSystemdCgroup)
{
    const struct {
        const char* text;
        const char* path;
    } cases[] = {
        { "0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-gnome-gedit-12.scope\n",
            "/user.slice/user-1000.slice/user@1000.service/app.slice/app-gnome-gedit-12.scope" },
        // Hybrid hierarchy: the unified line is "/", the named one holds the unit.
        { "12:pids:/\n1:name=systemd:/user.slice/app-x-1.scope\n0::/\n", "/user.slice/app-x-1.scope" },
        { "4:memory:/foo\n", "" },
        { "", "" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(systemdCgroupPath(c.text), c.path) << c.text;
    }
    EXPECT_EQ(lastCgroupComponent("/a/b/app-x-1.scope"), "app-x-1.scope");
    EXPECT_EQ(lastCgroupComponent("/"), "");
}

TEST(KeyFileTest, PicksTheBestLocale)
{
    const auto file = KeyFile::parse("[Desktop Entry]\nName=Files\nName[de]=Dateien\nName[de_AT]=Dateien AT\n"
                                     "Name[sr@latin]=Datoteke\nName[sr]=Датотеке\n");
    const struct {
        const char* locale;
        const char* name;
    } cases[] = {
        { "de_DE.UTF-8", "Dateien" },
        { "de_AT.UTF-8", "Dateien AT" },
        { "sr_RS.UTF-8@latin", "Datoteke" },
        { "sr_RS", "Датотеке" },
        { "fr_FR.UTF-8", "Files" },
        { "C.UTF-8", "Files" },
        { "", "Files" },
    };
    for (const auto& c : cases) {
        const std::string* value = file.localizedValue("Desktop Entry", "Name", c.locale);
        ASSERT_NE(value, nullptr) << c.locale;
        EXPECT_EQ(*value, c.name) << c.locale;
    }
}

TEST(DesktopEntryTest, ReadsWhatTheWorkspaceNeeds)
{
    const auto entry = parseDesktopEntry("# comment\n"
                                         "[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Text Editor\n"
                                         "Name[fr]=Éditeur\\sde texte\n"
                                         "Icon=org.gnome.TextEditor\n"
                                         "Exec=gnome-text-editor %U\n"
                                         "TryExec=gnome-text-editor\n"
                                         "StartupWMClass=gnome-text-editor\n"
                                         "NoDisplay=false\n"
                                         "Terminal=true\n"
                                         "\n[Desktop Action new-window]\nName=New Window\nExec=other\n",
        "org.gnome.TextEditor", "fr_FR.UTF-8");
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->id, "org.gnome.TextEditor");
    EXPECT_EQ(entry->name, "Éditeur de texte");
    EXPECT_EQ(entry->icon, "org.gnome.TextEditor");
    EXPECT_EQ(entry->program, "gnome-text-editor");
    EXPECT_EQ(entry->tryExec, "gnome-text-editor");
    EXPECT_EQ(entry->startupWMClass, "gnome-text-editor");
    EXPECT_FALSE(entry->noDisplay);
    EXPECT_TRUE(entry->runsInTerminal);
}

TEST(DesktopEntryTest, KnowsATerminalEmulatorByItsCategories)
{
    const struct {
        const char* categories;
        bool terminal;
    } cases[] = {
        { "System;TerminalEmulator;", true },
        { "TerminalEmulator", true },
        { "GTK;System;TerminalEmulator", true },
        { "Utility;X-TerminalEmulatorLike;", false },
        { "Utility;Terminal;", false },
        { "", false },
    };
    for (const auto& c : cases) {
        const auto entry = parseDesktopEntry(
            std::string("[Desktop Entry]\nType=Application\nName=T\nExec=t\nCategories=") + c.categories + "\n", "t",
            "");
        ASSERT_TRUE(entry.has_value()) << c.categories;
        EXPECT_EQ(entry->terminalEmulator, c.terminal) << c.categories;
    }
}

TEST(DesktopEntryTest, RejectsWhatIsNoApplication)
{
    const char* texts[] = {
        "[Desktop Entry]\nType=Link\nName=Web\nURL=https://example.org\n",
        "[Desktop Entry]\nName=No type\n",
        "[Desktop Entry]\nType=Application\nExec=x\n",
        "[Other]\nType=Application\nName=X\n",
        "\xff\xfe garbage",
        "",
    };
    for (const char* text : texts) {
        EXPECT_FALSE(parseDesktopEntry(text, "x", "").has_value()) << text;
    }
    const auto hidden = parseDesktopEntry("[Desktop Entry]\nType=Application\nHidden=true\n", "x", "");
    ASSERT_TRUE(hidden.has_value());
    EXPECT_TRUE(hidden->hidden);
}

TEST(DesktopEntryTest, UnwrapsExecToTheProgram)
{
    const struct {
        const char* exec;
        const char* program;
        const char* flatpakId;
    } cases[] = {
        { "gimp-2.10 %U", "gimp-2.10", "" },
        { "\"/opt/My App/bin/app\" --file %f", "/opt/My App/bin/app", "" },
        { "env GDK_BACKEND=x11 LANG=C /usr/bin/foo %u", "/usr/bin/foo", "" },
        { "env -u WAYLAND_DISPLAY foo", "foo", "" },
        { "/usr/bin/flatpak run --branch=stable --arch=x86_64 --command=firefox --file-forwarding org.mozilla.firefox "
          "@@u %u @@",
            "firefox", "org.mozilla.firefox" },
        { "flatpak run org.gnome.Maps", "org.gnome.Maps", "org.gnome.Maps" },
        { "%U", "", "" },
        { "", "", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exec);
        const ExecTarget target = unwrapExec(splitExec(c.exec));
        EXPECT_EQ(target.program, c.program);
        EXPECT_EQ(target.flatpakAppId, c.flatpakId);
    }
}

TEST(DesktopEntryTest, SplitsExecByItsQuotingRules)
{
    const struct {
        const char* exec;
        std::vector<std::string> args;
    } cases[] = {
        { "a  b\tc", { "a", "b", "c" } },
        { "a \"b c\" \"d\\\"e\"", { "a", "b c", "d\"e" } },
        { "a 100%% %i %c --x=%u", { "a", "100%", "--x=" } },
        { "a \"unterminated", { "a", "unterminated" } },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(splitExec(c.exec), c.args) << c.exec;
    }
    EXPECT_EQ(desktopIdForRelativePath("kde/konsole.desktop"), "kde-konsole");
    EXPECT_EQ(desktopIdForRelativePath("org.gnome.Maps.desktop"), "org.gnome.Maps");
}

TEST(FlatpakInfoTest, ReadsTheInstance)
{
    const auto info = parseFlatpakInfo(
        "[Application]\nname=org.mozilla.firefox\nruntime=runtime/org.freedesktop.Platform/x86_64/23.08\n\n"
        "[Instance]\ninstance-id=1234567890\napp-path=/var/lib/flatpak/app/org.mozilla.firefox/x86_64/stable/abc/"
        "files\n"
        "branch=stable\n");
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->appId, "org.mozilla.firefox");
    EXPECT_EQ(info->instanceId, "1234567890");
    EXPECT_EQ(info->appPath, "/var/lib/flatpak/app/org.mozilla.firefox/x86_64/stable/abc/files");
    EXPECT_FALSE(parseFlatpakInfo("[Runtime]\nname=org.freedesktop.Platform\n").has_value());
    EXPECT_FALSE(parseFlatpakInfo("").has_value());
}

TEST(FlatpakInfoTest, ReadsTheChildPidOfBwrapInfo)
{
    const struct {
        const char* json;
        pid_t childPid; // 0: none
    } cases[] = {
        { "{\n    \"child-pid\": 12345,\n    \"cgroup-namespace\": 4026532740,\n    \"mnt-namespace\": 4026532737\n}\n",
            12345 },
        { "{\"mnt-namespace\": 1, \"child-pid\":7}", 7 },
        { "{\"child-pid\": 0}", 0 },
        { "{\"child-pid\": -5}", 0 },
        { "{\"child-pid\": 99999999999}", 0 },
        { "{\"child-pid\": \"12\"}", 0 },
        { "{\"child-pid\": 12x}", 0 },
        { "{\"note\": \"\\\"child-pid\\\": 5\"}", 0 }, // inside a string value, not a key
        { "\"child-pid\": 5", 0 },
        { "{\"child-pid\": 12", 0 },
        { "", 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(parseBwrapChildPid(c.json).value_or(0), c.childPid);
    }
}

TEST(FlatpakInfoTest, ReadsOnlyTheNamedInstance)
{
    const auto dir = std::filesystem::temp_directory_path() / ("corvane-flatpak-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "instances" / "2084412761");
    std::ofstream(dir / "instances" / "2084412761" / "bwrapinfo.json") << "{\"child-pid\": 4321}";
    std::ofstream(dir / "bwrapinfo.json") << "{\"child-pid\": 1}";
    EXPECT_EQ(readFlatpakChildPid(dir / "instances", "2084412761").value_or(0), 4321);
    for (const char* refused : { "..", "../instances/2084412761", "", "a/b", "unknown" }) {
        EXPECT_FALSE(readFlatpakChildPid(dir / "instances", refused).has_value()) << refused;
    }
    EXPECT_FALSE(readFlatpakChildPid({}, "2084412761").has_value());
    std::filesystem::remove_all(dir);
}

TEST(StatusNotifierItemTest, SplitsServiceAndPath)
{
    const struct {
        const char* entry;
        const char* service; // nullptr: no item
        const char* path;
    } cases[] = {
        { ":1.52/org/ayatana/NotificationItem/nm_applet", ":1.52", "/org/ayatana/NotificationItem/nm_applet" },
        { "org.kde.StatusNotifierItem-1234-1/StatusNotifierItem", "org.kde.StatusNotifierItem-1234-1",
            "/StatusNotifierItem" },
        { "org.kde.StatusNotifierItem-1234-1", "org.kde.StatusNotifierItem-1234-1", "/StatusNotifierItem" },
        { "/StatusNotifierItem", nullptr, "" },
        { "", nullptr, "" },
        { "bad name/StatusNotifierItem", nullptr, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        const auto address = parseStatusNotifierItem(c.entry);
        if (c.service == nullptr) {
            EXPECT_FALSE(address.has_value());
            continue;
        }
        ASSERT_TRUE(address.has_value());
        EXPECT_EQ(address->service, c.service);
        EXPECT_EQ(address->path, c.path);
    }
}

TEST(SystemdUnitTest, KnowsApplicationUnits)
{
    const struct {
        const char* unit;
        bool application;
    } cases[] = {
        { "app-gnome-org.gnome.gedit-4242.scope", true },
        { "app-org.kde.konsole@0e6b2a1b4c3d4e5f8a9b0c1d2e3f4a5b.service", true },
        { "app-flatpak-org.mozilla.firefox-98765.scope", true },
        { "snap.firefox.firefox-2c6a1a5c-7b1e-4c1b-9f3e-5d1e2a3b4c5d.scope", true },
        { "app.slice", false },
        { "app-org.gnome.Terminal.slice", false },
        { "session-2.scope", false },
        { "vte-spawn-5d0f6c0e-1a2b-4c3d-8e9f-0a1b2c3d4e5f.scope", false },
        { "dbus.service", false },
        { "snapd.service", false },
        { "", false },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isApplicationUnitName(c.unit), c.application) << c.unit;
    }
}

TEST(IntrospectionTest, ListsDirectChildrenAndInterfaces)
{
    const auto node = parseIntrospection(QStringLiteral(
        "<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n"
        "<node>\n  <interface name=\"org.qtproject.Qt.QAction\">\n    <method name=\"trigger\"/>\n  </interface>\n"
        "  <interface name=\"org.freedesktop.DBus.Properties\"/>\n"
        "  <node name=\"MainWindow_1\"><node name=\"actions\"/></node>\n  <node name=\"MainWindow_2\"/>\n</node>\n"));
    EXPECT_EQ(node.children, (QStringList { QStringLiteral("MainWindow_1"), QStringLiteral("MainWindow_2") }));
    EXPECT_EQ(node.interfaces,
        (QStringList {
            QStringLiteral("org.qtproject.Qt.QAction"), QStringLiteral("org.freedesktop.DBus.Properties") }));
    EXPECT_TRUE(parseIntrospection(QStringLiteral("<node><node name=\"a\"></nod")).children.isEmpty());
}

} // namespace
} // namespace corvane
