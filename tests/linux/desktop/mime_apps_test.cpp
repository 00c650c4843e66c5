#include "linux/desktop/mime_apps.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <unistd.h>

namespace corvane {
namespace {

class MimeAppsTest : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directories(dir); }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::filesystem::path write(const std::string& name, const std::string& text)
    {
        const auto path = dir / name;
        std::ofstream(path) << text;
        return path;
    }

    std::optional<std::string> fileManager(const std::vector<std::filesystem::path>& files) const
    {
        return defaultApplicationFor("inode/directory", files, [this](std::string_view id) {
            std::string bare(id);
            if (bare.ends_with(".desktop")) {
                bare.resize(bare.size() - 8);
            }
            return installed.contains(bare) ? bare : std::string();
        });
    }

    std::filesystem::path dir
        = std::filesystem::temp_directory_path() / ("corvane-mimeapps-" + std::to_string(::getpid()));
    std::set<std::string> installed { "org.gnome.Nautilus", "org.kde.dolphin", "thunar" };
};

TEST_F(MimeAppsTest, TheFirstInstalledDefaultWinsAcrossTheFilesInOrder)
{
    const auto user = write("user.list",
        "[Default Applications]\ninode/directory=gone.desktop;org.kde.dolphin.desktop;\ntext/plain=gedit.desktop\n");
    const auto system = write("system.list", "[Default Applications]\ninode/directory=org.gnome.Nautilus.desktop\n");
    const auto added = write("added.list", "[Added Associations]\ninode/directory=thunar.desktop;\n");
    const auto broken = write("broken.list", "\x01\x02 not a key file [");

    struct Case {
        const char* what;
        std::vector<std::filesystem::path> files;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        { "the user's choice, skipping an uninstalled id", { user, system }, "org.kde.dolphin" },
        { "the system default", { dir / "missing.list", system, user }, "org.gnome.Nautilus" },
        { "a default in any file before an added association", { added, system }, "org.gnome.Nautilus" },
        { "an added association when no file names a default", { broken, added }, "thunar" },
        { "nothing chosen", { broken, dir / "missing.list" }, std::nullopt },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fileManager(c.files), c.expected) << c.what;
    }
}

TEST_F(MimeAppsTest, ListsFollowTheDesktopAndTheBaseDirectories)
{
    setenv("HOME", "/home/u", 1);
    unsetenv("XDG_CONFIG_HOME");
    setenv("XDG_CONFIG_DIRS", "/etc/xdg:relative/dir", 1);
    setenv("XDG_DATA_HOME", "/data/home", 1);
    setenv("XDG_DATA_DIRS", "/usr/share", 1);
    setenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME:../x", 1);
    const std::vector<std::filesystem::path> expected {
        "/home/u/.config/ubuntu-mimeapps.list",
        "/home/u/.config/gnome-mimeapps.list",
        "/home/u/.config/mimeapps.list",
        "/etc/xdg/ubuntu-mimeapps.list",
        "/etc/xdg/gnome-mimeapps.list",
        "/etc/xdg/mimeapps.list",
        "/data/home/applications/ubuntu-mimeapps.list",
        "/data/home/applications/gnome-mimeapps.list",
        "/data/home/applications/mimeapps.list",
        "/usr/share/applications/ubuntu-mimeapps.list",
        "/usr/share/applications/gnome-mimeapps.list",
        "/usr/share/applications/mimeapps.list",
    };
    EXPECT_EQ(mimeAppsListFiles(), expected);
}

} // namespace
} // namespace corvane
