#include "core/app_info.h"

#include <gtest/gtest.h>
#include <unordered_set>

namespace corvane {
namespace {

TEST(AppInfoTest, EnumerationsRoundTripThroughTheirRawValuesOnly)
{
    for (const AppCategory category : allAppCategories) {
        EXPECT_EQ(appCategoryFromRawValue(rawValue(category)), category);
    }
    for (const IdleBehavior behavior : allIdleBehaviors) {
        EXPECT_EQ(idleBehaviorFromRawValue(rawValue(behavior)), behavior);
    }
    EXPECT_EQ(rawValue(AppCategory::devTool), "devTool");
    EXPECT_EQ(rawValue(AppCategory::menuBarApp), "menuBarApp");
    EXPECT_EQ(rawValue(IdleBehavior::neverQuit), "neverQuit");
    for (const char* raw : { "DevTool", "devtool", "", " browser", "neverquit", "safeToQuit " }) {
        EXPECT_FALSE(appCategoryFromRawValue(raw).has_value()) << raw;
    }
    EXPECT_FALSE(idleBehaviorFromRawValue("Cautious").has_value());
    EXPECT_EQ(std::unordered_set<AppCategory>(allAppCategories.begin(), allAppCategories.end()).size(), 15U);
}

} // namespace
} // namespace corvane
