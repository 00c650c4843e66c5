#include "ui/controls/elided_label.h"

#include <QEvent>
#include <QPainter>

namespace corvane {

ElidedLabel::ElidedLabel(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ElidedLabel::setText(const QString& text)
{
    if (text == text_) {
        return;
    }
    text_ = text;
    // Read whole by assistive technology, however it is cut on screen.
    setAccessibleName(text);
    updateGeometry();
    updateElided();
    update();
}

void ElidedLabel::updateElided()
{
    const bool elided = fontMetrics().horizontalAdvance(text_) > width();
    if (elided != elided_) {
        elided_ = elided;
        Q_EMIT elidedChanged(elided);
    }
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateElided();
}

QString ElidedLabel::shownText() const
{
    return fontMetrics().elidedText(text_, Qt::ElideRight, width());
}

void ElidedLabel::setTextColor(const QColor& colour)
{
    colour_ = colour;
    update();
}

QSize ElidedLabel::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    return { metrics.horizontalAdvance(text_), metrics.height() };
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    return { metrics.horizontalAdvance(QStringLiteral("\u2026")) * 3, metrics.height() };
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(colour_.isValid() ? colour_ : palette().color(QPalette::WindowText));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, shownText());
}

void ElidedLabel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
        updateElided();
    }
    QWidget::changeEvent(event);
}

} // namespace corvane
