#include "ui/controls/contrast_check_box.h"

#include <QPainter>
#include <QStyleOptionButton>

namespace corvane {

ContrastCheckBox::~ContrastCheckBox() = default;

QColor ContrastCheckBox::outlineColour(const QPalette& palette, const QColor& background)
{
    // Well past 3:1 against the window and the faintly filled sections alike, and still lighter
    // than the text itself.
    const QColor text = palette.color(QPalette::Active, QPalette::WindowText);
    const qreal mix = 0.62;
    return QColor::fromRgbF(static_cast<float>(text.redF() * mix + background.redF() * (1 - mix)),
        static_cast<float>(text.greenF() * mix + background.greenF() * (1 - mix)),
        static_cast<float>(text.blueF() * mix + background.blueF() * (1 - mix)));
}

void ContrastCheckBox::paintEvent(QPaintEvent* event)
{
    QCheckBox::paintEvent(event);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QRect box = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor colour = outlineColour(palette(), palette().color(QPalette::Window));
    if (!isEnabled()) {
        colour.setAlphaF(0.5F);
    }
    painter.setPen(QPen(colour, 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
}

} // namespace corvane
