// Screenshots of the popup on a real X display, kept in the build tree for people to look at:
// light and dark, normal and force mode, a protected row, an expanded group, the empty state,
// at 1x, 1.25x and 2x.
#include "e2e/rig/desktop_session.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace corvane::e2e {
namespace {

TEST(PopoverScreenshotTest, EveryScene)
{
    DesktopSessionOptions options;
    options.screenSize = "1600x1280"; // room for the popup at 2x
    DesktopSession session(options);
    const std::vector<std::string> scenes { "light", "light-force", "dark-group", "dark-force-group", "light-empty",
        "light-both" };
    for (const std::string scale : { "1", "1.25", "2" }) {
        for (const auto& scene : scenes) {
            SCOPED_TRACE(scene + " at " + scale);
            const auto started = session.start(
                { CORVANE_POPOVER_GALLERY, scene }, true, { "QT_SCALE_FACTOR=" + scale, "QT_QPA_PLATFORMTHEME=" });
            std::istringstream ready(started.readyDetail);
            unsigned long long window = 0;
            int x = 0, y = 0, width = 0, height = 0;
            ready >> window >> x >> y >> width >> height;
            ASSERT_GT(width, 0) << started.readyDetail;
            const std::string base = "popover-" + scene + "-" + scale + "x";
            const auto full = session.screenshot(base + "-screen");
            const auto cropped = session.outputDir() / (base + ".png");
            const auto crop = std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(x) + "+"
                + std::to_string(y);
            const auto result = session.run({ "convert", full.string(), "-crop", crop, "+repage", cropped.string() });
            EXPECT_EQ(result.exitCode, 0) << result.standardError;
            EXPECT_TRUE(std::filesystem::exists(cropped));
            std::filesystem::remove(full);
            session.stop(started.pid);
        }
    }
}

} // namespace
} // namespace corvane::e2e
