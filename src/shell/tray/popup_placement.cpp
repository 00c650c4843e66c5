#include "shell/tray/popup_placement.h"

#include <algorithm>
#include <array>
#include <limits>

namespace corvane {

namespace {

struct Side {
    PanelEdge edge;
    int inset; // how far the available area stands back from this edge
    bool holdsAnchor; // the anchor's centre lies in the band between the edge and the free area
    int distance; // from the anchor's centre to this edge
};

std::array<Side, 4> sides(const QRect& anchor, const ScreenArea& screen)
{
    const QRect& all = screen.geometry;
    const QRect& free = screen.available.isValid() ? screen.available : all;
    const QPoint c = anchor.center();
    // Horizontal panels first: where a top and a side panel meet, the top one usually holds
    // the tray.
    return { {
        { PanelEdge::top, free.top() - all.top(), c.y() < free.top(), c.y() - all.top() },
        { PanelEdge::bottom, all.bottom() - free.bottom(), c.y() > free.bottom(), all.bottom() - c.y() },
        { PanelEdge::left, free.left() - all.left(), c.x() < free.left(), c.x() - all.left() },
        { PanelEdge::right, all.right() - free.right(), c.x() > free.right(), all.right() - c.x() },
    } };
}

int clampStart(int start, int length, int low, int high)
{
    // A popup larger than the area keeps its start on screen.
    return std::max(low, std::min(start, high - length + 1));
}

int distanceToRect(const QPoint& point, const QRect& rect)
{
    const int dx = std::max({ rect.left() - point.x(), 0, point.x() - rect.right() });
    const int dy = std::max({ rect.top() - point.y(), 0, point.y() - rect.bottom() });
    return dx + dy;
}

} // namespace

PanelEdge panelEdge(const QRect& anchor, const ScreenArea& screen)
{
    const auto all = sides(anchor, screen);
    for (const Side& side : all) {
        if (side.inset > 0 && side.holdsAnchor) {
            return side.edge;
        }
    }
    const auto nearest = [&](bool insetOnly) -> const Side* {
        const Side* best = nullptr;
        for (const Side& side : all) {
            if ((!insetOnly || side.inset > 0) && (!best || side.distance < best->distance)) {
                best = &side;
            }
        }
        return best;
    };
    const Side* inset = nearest(true);
    return inset ? inset->edge : nearest(false)->edge;
}

QPoint popupPosition(const QRect& anchor, const QSize& size, const ScreenArea& screen)
{
    const QRect free = screen.available.isValid() ? screen.available : screen.geometry;
    const int w = size.width();
    const int h = size.height();
    QPoint at;
    switch (panelEdge(anchor, screen)) {
    case PanelEdge::top: at = { anchor.center().x() - w / 2, anchor.bottom() + 1 }; break;
    case PanelEdge::bottom: at = { anchor.center().x() - w / 2, anchor.top() - h }; break;
    case PanelEdge::left: at = { anchor.right() + 1, anchor.center().y() - h / 2 }; break;
    case PanelEdge::right: at = { anchor.left() - w, anchor.center().y() - h / 2 }; break;
    }
    return { clampStart(at.x(), w, free.left(), free.right()), clampStart(at.y(), h, free.top(), free.bottom()) };
}

std::size_t screenIndexForAnchor(const QRect& anchor, const std::vector<ScreenArea>& screens)
{
    const QPoint c = anchor.center();
    std::size_t best = 0;
    int bestDistance = std::numeric_limits<int>::max();
    for (std::size_t i = 0; i < screens.size(); ++i) {
        const int distance = distanceToRect(c, screens[i].geometry);
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

} // namespace corvane
