#include "linux/desktop/desktop_entry.h"
#include "linux/desktop/key_file.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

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
        { "\"/opt/100%%/a b\" x", { "/opt/100%/a b", "x" } },
        { "a \"unterminated", { "a", "unterminated" } },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(splitExec(c.exec), c.args) << c.exec;
    }
    EXPECT_EQ(desktopIdForRelativePath("kde/konsole.desktop"), "kde-konsole");
    EXPECT_EQ(desktopIdForRelativePath("org.gnome.Maps.desktop"), "org.gnome.Maps");
}

} // namespace
} // namespace corvane
