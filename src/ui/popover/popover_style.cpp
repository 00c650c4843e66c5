#include "ui/popover/popover_style.h"

#include <QWidget>

namespace corvane::popover {

QFont font(const QWidget& widget, TextStyle style, QFont::Weight weight)
{
    QFont result = widget.font();
    const qreal base = result.pointSizeF() > 0 ? result.pointSizeF() : 10.0;
    qreal scale = 1.0;
    switch (style) {
    case TextStyle::body: break;
    case TextStyle::headline:
        scale = 1.05;
        if (weight == QFont::Normal) {
            weight = QFont::DemiBold;
        }
        break;
    case TextStyle::caption: scale = 0.86; break;
    case TextStyle::caption2: scale = 0.8; break;
    case TextStyle::title2: scale = 1.6; break;
    }
    if (result.pointSizeF() > 0) {
        result.setPointSizeF(base * scale);
    } else {
        result.setPixelSize(qRound(result.pixelSize() * scale));
    }
    result.setWeight(weight);
    return result;
}

QString cpuText(std::optional<double> cpuPercent)
{
    // QString::asprintf formats in the C locale whatever the user's locale is.
    return cpuPercent ? QString::asprintf("%.1f%%", *cpuPercent) : QStringLiteral("\u2014");
}

QString memoryText(std::optional<double> memoryMB)
{
    return memoryMB ? QString::asprintf("%.0f MB", *memoryMB) : QStringLiteral("\u2014");
}

} // namespace corvane::popover
