#include "ui/controls/capsule.h"

#include <QPainter>
#include <QPainterPath>

namespace corvane {

Capsule::Capsule(QColor fill, QWidget* parent)
    : QWidget(parent)
    , fill_(fill)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Capsule::setFill(const QColor& fill)
{
    fill_ = fill;
    update();
}

void Capsule::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    const qreal radius = box.height() / 2.0;
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    painter.fillPath(path, fill_);
}

} // namespace corvane
