#include "linux/wayland/sway_popup_placer.h"

#include <QByteArray>
#include <gtest/gtest.h>

namespace corvane {
namespace {

// What sway answers get_tree with, cut to what matters: our popup floats on the second
// workspace, beside a tiled window of ours with another title.
const QByteArray tree = R"({"id":1,"name":"root","nodes":[{"name":"HEADLESS-1","nodes":[
  {"type":"workspace","name":"1","nodes":[{"name":"Corvane Settings","pid":42,"focused":false}],
   "floating_nodes":[{"name":"Corvane","pid":42,"focused":true}]}]}],"floating_nodes":[]})";

TEST(SwayPopupPlacer, FindsOurWindowByPidAndExactTitleAnywhereInTheTree)
{
    EXPECT_EQ(SwayPopupPlacer::windowFocused(tree, 42, QStringLiteral("Corvane")), std::optional(true));
    EXPECT_EQ(SwayPopupPlacer::windowFocused(tree, 42, QStringLiteral("Corvane Settings")), std::optional(false));
    EXPECT_EQ(SwayPopupPlacer::windowFocused(tree, 43, QStringLiteral("Corvane")), std::nullopt);
    EXPECT_EQ(SwayPopupPlacer::windowFocused("not json", 42, QStringLiteral("Corvane")), std::nullopt);
}

TEST(SwayPopupPlacer, TheWorkAreaIsTheVisibleWorkspaceOfThatScreen)
{
    // Two outputs; on the first a bar of 34 px at the top, the second's workspace hidden.
    const QByteArray workspaces = R"([
      {"name":"1","visible":true,"rect":{"x":0,"y":34,"width":1280,"height":766}},
      {"name":"2","visible":false,"rect":{"x":1280,"y":0,"width":1920,"height":1080}},
      {"name":"3","visible":true,"rect":{"x":1280,"y":0,"width":1920,"height":1050}}])";
    EXPECT_EQ(SwayPopupPlacer::visibleWorkspaceArea(workspaces, QRect(0, 0, 1280, 800)), QRect(0, 34, 1280, 766));
    EXPECT_EQ(
        SwayPopupPlacer::visibleWorkspaceArea(workspaces, QRect(1280, 0, 1920, 1080)), QRect(1280, 0, 1920, 1050));
    EXPECT_EQ(SwayPopupPlacer::visibleWorkspaceArea(workspaces, QRect(4000, 0, 100, 100)), std::nullopt);
}

TEST(SwayPopupPlacer, TheCommandNamesOnlyOurWindowWhateverItsTitle)
{
    EXPECT_EQ(SwayPopupPlacer::command(42, QStringLiteral("Corvane"), QRect(920, 34, 360, 180)),
        QStringLiteral("[pid=42 title=\"^Corvane$\"] floating enable, move absolute position 920 34"));
    // A quote or a bracket cannot end the criteria and run a command of its own.
    EXPECT_EQ(SwayPopupPlacer::command(1, QStringLiteral("a\"] exec x ["), QRect(0, 0, 1, 1)),
        QStringLiteral("[pid=1 title=\"^a.. exec x .$\"] floating enable, move absolute position 0 0"));
}

} // namespace
} // namespace corvane
