#pragma once

#include <QFont>
#include <QString>
#include <optional>

class QWidget;

namespace corvane::popover {

// The text styles of the popup, relative to the widget's own font so that the desktop's font
// size and the screen's scale both carry through.
enum class TextStyle { body, headline, caption, caption2, title2 };
QFont font(const QWidget& widget, TextStyle style, QFont::Weight weight = QFont::Normal);

// The figures as shown, not localised: "%.1f%%" and "%.0f MB", an em dash when not measured.
QString cpuText(std::optional<double> cpuPercent);
QString memoryText(std::optional<double> memoryMB);

// Sizes in device-independent pixels.
inline constexpr int popoverWidth = 360;
inline constexpr int maxListHeight = 400;
inline constexpr int rowHeight = 44;
inline constexpr int rowSpacing = 2;
inline constexpr int listPadding = 4;
inline constexpr int groupHeaderHeight = 32;
inline constexpr int memberIndent = 20;
inline constexpr int sidePadding = 14;

} // namespace corvane::popover
