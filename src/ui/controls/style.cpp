#include "ui/controls/style.h"

#include <QPalette>

namespace corvane::style {

namespace {

QColor withAlpha(QColor colour, qreal opacity)
{
    colour.setAlphaF(static_cast<float>(opacity));
    return colour;
}

} // namespace

QColor teal()
{
    return QColor(0x30, 0xB0, 0xC7);
}

QColor red()
{
    return QColor(0xFF, 0x3B, 0x30);
}

QColor secondary(const QPalette& palette)
{
    return withAlpha(palette.color(QPalette::WindowText), 0.62);
}

QColor tertiary(const QPalette& palette)
{
    return withAlpha(palette.color(QPalette::WindowText), 0.42);
}

QColor primaryFill(const QPalette& palette, qreal opacity)
{
    return withAlpha(palette.color(QPalette::WindowText), opacity);
}

} // namespace corvane::style
