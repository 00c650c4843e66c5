#pragma once

#include <QColor>

class QPalette;

namespace corvane::style {

// The two colours the popup and the settings name outright; everything else comes from the
// palette, so light and dark themes both work.
QColor teal();
QColor red();

// Text of lesser weight: captions, symbols, figures (secondary), and hints and headers
// (tertiary), derived from the palette's text colour.
QColor secondary(const QPalette& palette);
QColor tertiary(const QPalette& palette);
// A faint fill of the text colour (hover, search field, badges): the given opacity of it.
QColor primaryFill(const QPalette& palette, qreal opacity);

} // namespace corvane::style
