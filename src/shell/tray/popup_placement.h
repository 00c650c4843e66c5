#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <cstddef>
#include <vector>

namespace corvane {

// One screen in the logical coordinates Qt gives it: its whole area, and the part that panels
// and docks leave free.
struct ScreenArea {
    QRect geometry;
    QRect available;
};

enum class PanelEdge { top, bottom, left, right };

// The screen edge the panel holding the anchor is on: a side where the available area is
// inset (the one whose band holds the anchor, else the nearest inset side), else the edge
// nearest to the anchor.
PanelEdge panelEdge(const QRect& anchor, const ScreenArea& screen);

// Where the top-left corner of a popup of the given size goes: next to the anchor on the side
// away from the panel (below a top panel, above a bottom one, beside a side one), centred on
// the anchor along the panel, and clamped into the screen's available area.
QPoint popupPosition(const QRect& anchor, const QSize& size, const ScreenArea& screen);

// The screen an anchor is on: the first whose geometry holds the anchor's centre, else the
// nearest one (screens of different scale leave gaps in logical coordinates). 0 when empty.
std::size_t screenIndexForAnchor(const QRect& anchor, const std::vector<ScreenArea>& screens);

} // namespace corvane
