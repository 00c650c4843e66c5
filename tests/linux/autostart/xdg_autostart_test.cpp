#include "linux/autostart/xdg_autostart.h"
#include "linux/desktop/desktop_entry.h"
#include "linux/desktop/key_file.h"
#include "ports/workspace.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace corvane {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

void makeExecutable(const fs::path& path)
{
    writeFile(path, "#!/bin/sh\n");
    fs::permissions(path, fs::perms::owner_all);
}

class XdgAutostartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/corvane-autostart-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        binary_ = root_ / "My Apps" / "corvane";
        makeExecutable(binary_);
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::permissions(root_ / "config" / "autostart", fs::perms::owner_all, ignored);
        fs::remove_all(root_, ignored);
    }

    AutostartEnvironment environment(const fs::path& binary) const
    {
        return AutostartEnvironment::fromValues(
            (root_ / "config").c_str(), "/nonexistent", (root_ / "etc").c_str(), nullptr, binary);
    }
    static std::string entryName() { return std::string(corvaneBundleIdentifier) + ".desktop"; }
    fs::path entry() const { return root_ / "config" / "autostart" / entryName(); }
    fs::path legacyEntry() const { return root_ / "config" / "autostart" / "corvane.desktop"; }

    fs::path root_;
    fs::path binary_;
};

TEST_F(XdgAutostartTest, RegisterWritesEveryKeyWithExecQuotedForAPathWithSpaces)
{
    XdgAutostartLoginItem item(environment(binary_));
    ASSERT_TRUE(item.registerItem().ok);
    EXPECT_EQ(item.entryPath(), entry());

    const std::string text = readFile(entry());
    EXPECT_EQ(text,
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Corvane\n"
        "Comment=Quit running apps from the tray\n"
        "Icon="
            + std::string(corvaneBundleIdentifier)
            + "\n"
              "Exec=\""
            + binary_.string()
            + "\" --autostart\n"
              "TryExec="
            + binary_.string()
            + "\n"
              "Terminal=false\n"
              "X-GNOME-Autostart-Delay=2\n"
              "X-KDE-autostart-after=panel\n"
              "X-LXQt-Need-Tray=true\n"
              "X-Corvane-Managed=true\n");

    // What a desktop's autostart would run, read back by the desktop entry rules.
    const auto parsed = parseDesktopEntry(text, "corvane", "C");
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(splitExec(parsed->exec), (std::vector<std::string> { binary_.string(), "--autostart" }));
    EXPECT_EQ(parsed->tryExec, binary_.string());
}

TEST(AutostartEntryText, ExecSurvivesTheCharactersTheQuotingRulesReserve)
{
    const std::vector<std::string> paths {
        "/opt/a \"quoted\" dir/corvane",
        "/opt/100%/corvane",
        "/opt/$HOME/`x`/back\\slash/corvane",
    };
    for (const auto& path : paths) {
        const auto text = autostartEntryText(path);
        ASSERT_TRUE(text.has_value()) << path;
        const KeyFile file = KeyFile::parse(*text);
        const std::string exec = unescapeKeyFileString(*file.value("Desktop Entry", "Exec"));
        const auto argv = splitExec(exec);
        EXPECT_EQ(unwrapExec(argv).program, path) << *text;
        EXPECT_EQ(argv.back(), "--autostart");
        EXPECT_EQ(unescapeKeyFileString(*file.value("Desktop Entry", "TryExec")), path);
        // GLib looks up the first word before it expands %%: it must name a program as it is.
        const std::string first = exec.substr(0, exec.find(' '));
        EXPECT_EQ(first.find('%'), std::string::npos) << exec;
    }
    EXPECT_FALSE(autostartEntryText("relative/corvane").has_value());
    EXPECT_FALSE(autostartEntryText("/opt/new\nline/corvane").has_value());
    EXPECT_FALSE(autostartEntryText("/opt/caf\xe9/corvane").has_value()); // Latin-1, not UTF-8
    EXPECT_TRUE(autostartEntryText("/opt/caf\xc3\xa9/corvane").has_value());
}

// No launcher starts an entry that is not UTF-8: the toggle is refused with the reason.
TEST_F(XdgAutostartTest, APathThatIsNotUtf8IsRefusedWithTheReason)
{
    const fs::path latin1 = root_ / "caf\xe9" / "corvane";
    makeExecutable(latin1);
    XdgAutostartLoginItem item(environment(latin1));
    const LoginItemResult result = item.registerItem();
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find("is not valid UTF-8"), std::string::npos) << result.error;
    EXPECT_NE(result.error.find("caf\xef\xbf\xbd"), std::string::npos) << result.error;
    EXPECT_FALSE(fs::exists(entry()));
}

// The README's advice for Wayland: the user runs the program through env. That entry starts
// this program, so it is current and kept as the user wrote it.
TEST_F(XdgAutostartTest, AnEntryThatRunsThisProgramThroughEnvIsKept)
{
    const std::string edited = "[Desktop Entry]\nType=Application\nName=Corvane\nExec=env QT_QPA_PLATFORM=xcb \""
        + binary_.string() + "\" --autostart\nX-Corvane-Managed=true\n";
    writeFile(entry(), edited);
    XdgAutostartLoginItem item(environment(binary_));
    EXPECT_EQ(item.refresh().outcome, XdgAutostartLoginItem::Refresh::current);
    EXPECT_EQ(readFile(entry()), edited);

    // Through env to another program it is stale, as before.
    const fs::path other = root_ / "other" / "corvane";
    makeExecutable(other);
    writeFile(entry(),
        "[Desktop Entry]\nType=Application\nExec=env A=b \"" + other.string()
            + "\" --autostart\nX-Corvane-Managed=true\n");
    EXPECT_EQ(item.refresh().outcome, XdgAutostartLoginItem::Refresh::rewritten);

    // And a path with % goes through env itself, and is current next time.
    const fs::path percent = root_ / "100%" / "corvane";
    makeExecutable(percent);
    XdgAutostartLoginItem percentItem(environment(percent));
    ASSERT_TRUE(percentItem.registerItem().ok);
    EXPECT_NE(
        readFile(entry()).find("Exec=env \"" + root_.string() + "/100%%/corvane\" --autostart\n"), std::string::npos)
        << readFile(entry());
    EXPECT_EQ(percentItem.refresh().outcome, XdgAutostartLoginItem::Refresh::current);
}

TEST(AutostartEnvironment, PrefersTheAppImageAndFollowsTheBaseDirectoryRules)
{
    auto env = AutostartEnvironment::fromValues(nullptr, "/home/u", "/etc/xdg-a:relative:/etc/xdg-b",
        "/home/u/Corvane.AppImage", "/tmp/.mount_X/usr/bin/corvane");
    EXPECT_EQ(env.configHome, "/home/u/.config");
    EXPECT_EQ(env.systemConfigDirs, (std::vector<fs::path> { "/etc/xdg-a", "/etc/xdg-b" }));
    EXPECT_EQ(env.executable, "/home/u/Corvane.AppImage");

    env = AutostartEnvironment::fromValues("relative", nullptr, nullptr, "", "/usr/bin/corvane");
    EXPECT_TRUE(env.configHome.empty());
    EXPECT_EQ(env.systemConfigDirs, (std::vector<fs::path> { "/etc/xdg" }));
    EXPECT_EQ(env.executable, "/usr/bin/corvane");
    EXPECT_FALSE(XdgAutostartLoginItem(env).registerItem().ok);

    // Upgraded under the running program: the new binary at the same path starts at login.
    env = AutostartEnvironment::fromValues(nullptr, "/home/u", nullptr, nullptr, "/usr/bin/corvane (deleted)");
    EXPECT_EQ(env.executable, "/usr/bin/corvane");
}

TEST_F(XdgAutostartTest, UnregisterRemovesTheEntryAndMasksOnlyASystemWideOne)
{
    XdgAutostartLoginItem item(environment(binary_));
    ASSERT_TRUE(item.registerItem().ok);
    ASSERT_TRUE(item.unregisterItem().ok);
    EXPECT_FALSE(fs::exists(entry()));
    EXPECT_TRUE(item.unregisterItem().ok) << "nothing to remove is no failure";

    writeFile(root_ / "etc" / "autostart" / entryName(), "[Desktop Entry]\nType=Application\nExec=corvane\n");
    ASSERT_TRUE(item.unregisterItem().ok);
    const KeyFile mask = KeyFile::parse(readFile(entry()));
    ASSERT_NE(mask.value("Desktop Entry", "Hidden"), nullptr);
    EXPECT_EQ(*mask.value("Desktop Entry", "Hidden"), "true");
    EXPECT_EQ(mask.value("Desktop Entry", "Exec"), nullptr);
}

TEST_F(XdgAutostartTest, AReadOnlyFolderFailsWithTheReasonAndLeavesNoFile)
{
    const fs::path dir = entry().parent_path();
    fs::create_directories(dir);
    for (const fs::path& path : { root_, root_ / "config" }) {
        fs::permissions(path, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    }
    fs::permissions(
        dir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read | fs::perms::others_exec);

    // Root writes into read-only folders, so the attempt runs in a child that is an ordinary user.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(3);
        }
        const LoginItemResult result = XdgAutostartLoginItem(environment(binary_)).registerItem();
        _exit(result.ok ? 1 : result.error.find(entry().string()) == std::string::npos ? 2 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: it succeeded, 2: the error names no file, 3: no user to become";
    EXPECT_TRUE(fs::is_empty(dir)) << "no partial or temporary file";
}

TEST_F(XdgAutostartTest, AFailedReplaceLeavesWhatWasThereAndNoTemporaryFile)
{
    // A directory in the entry's place: the final rename fails after the data was written.
    fs::create_directories(entry());
    XdgAutostartLoginItem item(environment(binary_));
    EXPECT_FALSE(item.registerItem().ok);
    EXPECT_TRUE(fs::is_directory(entry()));
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& file : fs::directory_iterator(entry().parent_path())) {
        ++files;
    }
    EXPECT_EQ(files, 1U);
}

TEST_F(XdgAutostartTest, RefreshRewritesAStaleEntryOfOursAndKeepsACurrentOne)
{
    const fs::path oldBinary = root_ / "old build" / "corvane";
    makeExecutable(oldBinary);
    ASSERT_TRUE(XdgAutostartLoginItem(environment(oldBinary)).registerItem().ok);

    XdgAutostartLoginItem item(environment(binary_));
    // Another binary that still exists, one that was removed, and an entry that lost its Exec.
    EXPECT_EQ(item.refresh().outcome, XdgAutostartLoginItem::Refresh::rewritten);
    EXPECT_EQ(readFile(entry()), *autostartEntryText(binary_));
    EXPECT_EQ(item.refresh().outcome, XdgAutostartLoginItem::Refresh::current);

    ASSERT_TRUE(XdgAutostartLoginItem(environment(root_ / "gone" / "corvane")).registerItem().ok);
    EXPECT_EQ(item.refresh().outcome, XdgAutostartLoginItem::Refresh::rewritten);
    EXPECT_EQ(readFile(entry()), *autostartEntryText(binary_));

    writeFile(root_ / "etc" / "autostart" / entryName(), "[Desktop Entry]\nType=Application\nExec=corvane\n");
    ASSERT_TRUE(item.unregisterItem().ok); // our Hidden mask, while the setting says on again
    EXPECT_EQ(item.refresh().outcome, XdgAutostartLoginItem::Refresh::rewritten);
    EXPECT_EQ(readFile(entry()), *autostartEntryText(binary_));

    fs::remove(entry());
    std::ostringstream diagnostics;
    refreshAutostartEntryAtStart(true, item, diagnostics);
    EXPECT_EQ(readFile(entry()), *autostartEntryText(binary_)) << "the setting says on: the entry is written";
    EXPECT_TRUE(diagnostics.str().empty());
}

TEST_F(XdgAutostartTest, TheEntryUnderTheOldNameGivesWayToTheNewOneWhenItIsOurs)
{
    // Written before the application id became reverse-DNS: starting at login stays on, once.
    writeFile(legacyEntry(), *autostartEntryText(binary_));
    XdgAutostartLoginItem item(environment(binary_));
    EXPECT_EQ(item.refresh().outcome, XdgAutostartLoginItem::Refresh::rewritten);
    EXPECT_EQ(readFile(entry()), *autostartEntryText(binary_));
    EXPECT_FALSE(fs::exists(legacyEntry()));

    // Turning it off removes an old one of ours as well; a foreign one under that name stays.
    writeFile(legacyEntry(), *autostartEntryText(binary_));
    ASSERT_TRUE(item.unregisterItem().ok);
    EXPECT_FALSE(fs::exists(entry()));
    EXPECT_FALSE(fs::exists(legacyEntry()));
    const std::string foreign = "[Desktop Entry]\nType=Application\nName=Corvane\nExec=corvane --theirs\n";
    writeFile(legacyEntry(), foreign);
    EXPECT_EQ(item.refresh().outcome, XdgAutostartLoginItem::Refresh::rewritten);
    EXPECT_EQ(readFile(legacyEntry()), foreign);
}

TEST_F(XdgAutostartTest, RefreshLeavesAForeignEntryAloneAndSaysSo)
{
    const std::string foreign = "[Desktop Entry]\nType=Application\nName=Corvane\nExec=/usr/bin/corvane --my-flag\n";
    writeFile(entry(), foreign);
    XdgAutostartLoginItem item(environment(binary_));

    std::ostringstream diagnostics;
    refreshAutostartEntryAtStart(true, item, diagnostics);
    EXPECT_EQ(readFile(entry()), foreign);
    EXPECT_NE(diagnostics.str().find(entry().string()), std::string::npos) << diagnostics.str();
    EXPECT_NE(diagnostics.str().find("not written by Corvane"), std::string::npos) << diagnostics.str();

    std::ostringstream off;
    fs::remove(entry());
    refreshAutostartEntryAtStart(false, item, off);
    EXPECT_FALSE(fs::exists(entry())) << "nothing is written while launching at login is off";
    EXPECT_TRUE(off.str().empty());
}

} // namespace
} // namespace corvane
