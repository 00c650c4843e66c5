// The popup as a screen reader reads it: over AT-SPI on a private display and bus, the rows are
// list items named with their figures and state, and the icon-only gear is "Settings".
#include "e2e/rig/desktop_session.h"

#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace corvane::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class PopoverAtSpiTest : public ::testing::Test {
protected:
    std::string readTree(const std::string& scene)
    {
        const auto gallery = session.start(
            { CORVANE_POPOVER_GALLERY, scene }, true, { "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1", "QT_ACCESSIBILITY=1" });
        const auto result = session.run({ "/usr/bin/python3", CORVANE_ATSPI_DUMP, "popover_gallery" }, 20s);
        session.stop(gallery.pid);
        EXPECT_EQ(result.exitCode, 0) << result.standardOutput << result.standardError;
        return result.standardOutput;
    }

    DesktopSession session;
};

TEST_F(PopoverAtSpiTest, RowsAreReadableListItems)
{
    // The accessibility bus, which a desktop session would start on demand.
    session.start({ "/usr/libexec/at-spi-bus-launcher", "--launch-immediately" }, false);
    const std::string tree = readTree("light");
    EXPECT_THAT(tree, HasSubstr("list: 'Running apps'"));
    EXPECT_THAT(tree, HasSubstr("list item: 'Firefox, CPU 12.3 %, selected' [checked]"));
    EXPECT_THAT(tree, HasSubstr("list item: 'KeePassXC, protected'"));
    EXPECT_THAT(tree, HasSubstr("push button: 'Quit All'"));
    EXPECT_THAT(tree, HasSubstr("check box: 'Select all'"));
    EXPECT_THAT(tree, HasSubstr("text: 'Search'"));
    EXPECT_THAT(tree, HasSubstr("push button: 'Settings'"));

    // A search that matches nothing leaves no row for the reader either.
    const std::string empty = readTree("light-empty");
    EXPECT_THAT(empty, Not(HasSubstr("list item:")));
    EXPECT_THAT(empty, HasSubstr("label: 'No apps found'"));
}

// As the tray shows it, the popup is a Qt::Popup, which Qt leaves out of the application's
// children: a reader walking the tree must still find it and its controls.
TEST_F(PopoverAtSpiTest, TheRealPopupIsInTheApplicationsTree)
{
    session.start({ "/usr/libexec/at-spi-bus-launcher", "--launch-immediately" }, false);
    const std::string tree = readTree("light-popup");
    EXPECT_THAT(tree, HasSubstr("push button: 'Quit All'"));
    EXPECT_THAT(tree, HasSubstr("check box: 'Select all'"));
    EXPECT_THAT(tree, HasSubstr("list item: 'Firefox, CPU 12.3 %, selected' [checked]"));
    EXPECT_THAT(tree, HasSubstr("text: 'Search' [showing] [focused]")) << tree;
}

// When the popup opens, the reader hears of the focus in the search field, not on a filler.
TEST_F(PopoverAtSpiTest, OpeningReportsTheFocusOnTheSearchField)
{
    session.start({ "/usr/libexec/at-spi-bus-launcher", "--launch-immediately" }, false);
    const auto listener = session.start({ "/usr/bin/python3", CORVANE_ATSPI_DUMP, "--focus", "popover_gallery" });
    const auto gallery = session.start({ CORVANE_POPOVER_GALLERY, "light-popup" }, true,
        { "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1", "QT_ACCESSIBILITY=1" });
    EXPECT_EQ(session.waitForExit(listener.pid, 20s), std::optional(0));
    session.stop(gallery.pid);
    std::string heard;
    for (const auto& entry : std::filesystem::directory_iterator(session.outputDir())) {
        const std::string file = entry.path().filename().string();
        if (file.rfind("python3-" + std::to_string(listener.pid), 0) == 0) {
            std::ifstream log(entry.path());
            heard.assign(std::istreambuf_iterator<char>(log), {});
        }
    }
    EXPECT_THAT(heard, HasSubstr("focused text: 'Search'"));
}

} // namespace
} // namespace corvane::e2e
