// The popup as a screen reader reads it: over AT-SPI on a private display and bus, the rows are
// list items named with their figures and state, and the icon-only gear is "Settings".
#include "e2e/desktop_session.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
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

} // namespace
} // namespace corvane::e2e
