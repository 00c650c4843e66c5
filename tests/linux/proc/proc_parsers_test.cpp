#include "linux/proc/app_unit.h"
#include "linux/proc/flatpak_info.h"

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

} // namespace
} // namespace corvane
