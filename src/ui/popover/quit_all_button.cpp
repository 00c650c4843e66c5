#include "ui/popover/quit_all_button.h"

#include "ui/controls/style.h"
#include "ui/popover/popover_style.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace corvane {

namespace {

constexpr int buttonHeight = 36;

} // namespace

QuitAllButton::QuitAllButton(QWidget* parent)
    : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("quitAllButton"));
    setText(tr("Quit All"));
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFont(popover::font(*this, popover::TextStyle::headline));
    pressAnimation_ = new QVariantAnimation(this);
    pressAnimation_->setDuration(100);
    pressAnimation_->setEasingCurve(QEasingCurve::InOutQuad);
    connect(pressAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        pressLevel_ = value.toReal();
        update();
    });
    connect(this, &QAbstractButton::pressed, this, [this] { animatePress(true); });
    connect(this, &QAbstractButton::released, this, [this] { animatePress(false); });
}

void QuitAllButton::setForceQuit(bool isForceQuit)
{
    isForceQuit_ = isForceQuit;
    setText(isForceQuit ? tr("Force Quit All") : tr("Quit All"));
    update();
}

void QuitAllButton::animatePress(bool pressed)
{
    pressAnimation_->stop();
    pressAnimation_->setStartValue(pressLevel_);
    pressAnimation_->setEndValue(pressed ? 1.0 : 0.0);
    pressAnimation_->start();
}

QSize QuitAllButton::sizeHint() const
{
    return { fontMetrics().horizontalAdvance(text()) + 32, qMax(buttonHeight, fontMetrics().height() + 8) };
}

QSize QuitAllButton::minimumSizeHint() const
{
    return sizeHint();
}

void QuitAllButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) {
        painter.setOpacity(0.5);
    }
    const QRectF full = rect();
    const qreal factor = scale();
    painter.translate(full.center());
    painter.scale(factor, factor);
    painter.translate(-full.center());

    const QColor base = isForceQuit_ ? style::red() : style::teal();
    QLinearGradient gradient(full.topLeft(), full.bottomLeft());
    gradient.setColorAt(0.0, base.lighter(112));
    gradient.setColorAt(1.0, base.darker(112));
    QPainterPath shape;
    shape.addRoundedRect(full, 10, 10);
    painter.fillPath(shape, gradient);
    if (hasFocus()) {
        painter.setPen(QPen(QColor(255, 255, 255, 200), 1.5));
        painter.drawRoundedRect(full.adjusted(2.5, 2.5, -2.5, -2.5), 8, 8);
    }
    painter.setPen(Qt::white);
    painter.setFont(font());
    painter.drawText(full, Qt::AlignCenter, fontMetrics().elidedText(text(), Qt::ElideRight, width() - 16));
}

void QuitAllButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange) {
        update();
    }
    QAbstractButton::changeEvent(event);
}

} // namespace corvane
