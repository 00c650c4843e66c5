#include "ui/controls/icon_view.h"

#include "ui/controls/symbol_icon.h"

#include <QPainter>

namespace corvane {

IconView::IconView(int side, QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void IconView::setIcon(const QIcon& icon)
{
    icon_ = icon;
    symbolName_.clear();
    update();
}

void IconView::setSymbol(const QString& name, const QColor& tint)
{
    icon_ = symbolIcon(name, tint);
    symbolName_ = name;
    update();
}

void IconView::paintEvent(QPaintEvent*)
{
    if (icon_.isNull()) {
        return;
    }
    QPainter painter(this);
    const QSize side = size();
    // Theme icons come as a few fixed sizes; take the nearest one that is not smaller and let
    // the painter scale it down, so small squares stay crisp at 2x.
    icon_.paint(&painter, QRect(QPoint(0, 0), side), Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
}

} // namespace corvane
