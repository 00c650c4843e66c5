#include "shell/tray/popup_placement.h"

#include <gtest/gtest.h>
#include <string>

namespace corvane {
namespace {

const QSize popup(360, 500);
const QRect fullHd(0, 0, 1280, 800);

struct PlacementCase {
    std::string name;
    ScreenArea screen;
    QRect anchor;
    PanelEdge edge;
    QPoint position;
};

class PopupPlacementTest : public testing::TestWithParam<PlacementCase> { };

TEST_P(PopupPlacementTest, OpensAwayFromThePanelInsideTheFreeArea)
{
    const PlacementCase& c = GetParam();
    EXPECT_EQ(panelEdge(c.anchor, c.screen), c.edge);
    const QPoint at = popupPosition(c.anchor, popup, c.screen);
    EXPECT_EQ(at, c.position);
    const QRect placed(at, popup);
    if (c.screen.available.width() >= popup.width() && c.screen.available.height() >= popup.height()) {
        EXPECT_TRUE(c.screen.available.contains(placed)) << "placed at " << at.x() << "," << at.y();
    }
}

INSTANTIATE_TEST_SUITE_P(Panels, PopupPlacementTest,
    testing::Values(
        // The icon near the right end of a top panel: right under the panel, pushed left so it fits.
        PlacementCase {
            "topPanel", { fullHd, { 0, 28, 1280, 772 } }, { 1200, 4, 20, 20 }, PanelEdge::top, { 920, 28 } },
        // Centred under an icon that has room on both sides, with no gap under the panel.
        PlacementCase {
            "topPanelCentred", { fullHd, { 0, 24, 1280, 776 } }, { 500, 0, 24, 24 }, PanelEdge::top, { 331, 24 } },
        PlacementCase {
            "bottomPanel", { fullHd, { 0, 0, 1280, 775 } }, { 1100, 780, 20, 20 }, PanelEdge::bottom, { 920, 275 } },
        PlacementCase {
            "leftPanel", { fullHd, { 48, 0, 1232, 800 } }, { 10, 700, 24, 24 }, PanelEdge::left, { 48, 300 } },
        PlacementCase {
            "rightPanel", { fullHd, { 0, 0, 1232, 800 } }, { 1246, 100, 24, 24 }, PanelEdge::right, { 872, 0 } },
        // A side panel running the whole height, its tray in the corner: still beside the panel,
        // although the bottom edge is nearer.
        PlacementCase {
            "leftPanelCorner", { fullHd, { 48, 0, 1232, 800 } }, { 12, 790, 8, 8 }, PanelEdge::left, { 48, 300 } },
        // Panels at the top and the bottom: the one whose band holds the anchor.
        PlacementCase { "twoPanelsAnchorInBottom", { fullHd, { 0, 28, 1280, 742 } }, { 40, 780, 16, 16 },
            PanelEdge::bottom, { 0, 270 } },
        // The pointer outside both bands (a stale position): the nearer inset side.
        PlacementCase { "twoPanelsAnchorBetween", { fullHd, { 0, 28, 1280, 742 } }, { 640, 200, 1, 1 }, PanelEdge::top,
            { 460, 201 } },
        // No panel reserves space (auto-hide): the nearest edge of the screen decides.
        PlacementCase { "noInsetNearTop", { fullHd, fullHd }, { 600, 5, 1, 1 }, PanelEdge::top, { 420, 6 } },
        PlacementCase { "noInsetNearRight", { fullHd, fullHd }, { 1275, 400, 1, 1 }, PanelEdge::right, { 915, 150 } },
        PlacementCase { "noInsetNearBottom", { fullHd, fullHd }, { 30, 795, 1, 1 }, PanelEdge::bottom, { 0, 295 } },
        // A second monitor to the right, at its own origin: clamped to that monitor, not the first.
        PlacementCase { "secondScreenBottom", { { 1280, 0, 1920, 1080 }, { 1280, 0, 1920, 1040 } },
            { 3180, 1050, 20, 20 }, PanelEdge::bottom, { 2840, 540 } },
        PlacementCase { "secondScreenTopLeftEnd", { { 1280, 0, 1920, 1080 }, { 1280, 30, 1920, 1050 } },
            { 1284, 2, 24, 24 }, PanelEdge::top, { 1280, 30 } },
        // A screen smaller than the popup: its top-left corner stays on screen.
        PlacementCase {
            "tinyScreen", { { 0, 0, 320, 240 }, { 0, 20, 320, 220 } }, { 300, 0, 20, 20 }, PanelEdge::top, { 0, 20 } }),
    [](const testing::TestParamInfo<PlacementCase>& info) { return info.param.name; });

TEST(PopupScreenTest, PicksTheScreenHoldingTheAnchorElseTheNearest)
{
    // Mixed scale: a 2x monitor of 3840x2160 pixels is 1920x1080 logical, next to a 1x one;
    // logical rectangles may leave gaps between them.
    const std::vector<ScreenArea> screens { { fullHd, fullHd }, { { 1300, 0, 1920, 1080 }, { 1300, 0, 1920, 1080 } } };
    EXPECT_EQ(screenIndexForAnchor({ 100, 100, 10, 10 }, screens), 0u);
    EXPECT_EQ(screenIndexForAnchor({ 2000, 1060, 20, 20 }, screens), 1u);
    EXPECT_EQ(screenIndexForAnchor({ 1290, 10, 1, 1 }, screens), 1u); // in the gap, nearer the second
    EXPECT_EQ(screenIndexForAnchor({ 1282, 10, 1, 1 }, screens), 0u); // in the gap, nearer the first
    EXPECT_EQ(screenIndexForAnchor({ 5000, 5000, 1, 1 }, screens), 1u);
    EXPECT_EQ(screenIndexForAnchor({ 0, 0, 1, 1 }, {}), 0u);
}

} // namespace
} // namespace corvane
