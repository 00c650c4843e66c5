#include "ui/controls/symbol_icon.h"

#include <QFile>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>
#include <memory>

namespace corvane {

namespace {

QString symbolPath(const QString& name)
{
    return QStringLiteral(":/symbols/%1.svg").arg(name);
}

// Renders the SVG into a transparent image, then paints the tint through its alpha.
QImage renderTinted(QSvgRenderer& renderer, const QColor& tint, QSize devicePixels)
{
    QImage image(devicePixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (devicePixels.isEmpty()) {
        return image;
    }
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Keep the symbol's aspect ratio inside the square it is asked for.
    const QSizeF natural = renderer.defaultSize().isEmpty() ? QSizeF(devicePixels) : QSizeF(renderer.defaultSize());
    const QSizeF fitted = natural.scaled(QSizeF(devicePixels), Qt::KeepAspectRatio);
    const QRectF target((devicePixels.width() - fitted.width()) / 2.0, (devicePixels.height() - fitted.height()) / 2.0,
        fitted.width(), fitted.height());
    renderer.render(&painter, target);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), tint);
    return image;
}

class SymbolIconEngine final : public QIconEngine {
public:
    SymbolIconEngine(QString path, QColor tint)
        : path_(std::move(path))
        , tint_(tint)
        , renderer_(path_)
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, render(rect.size(), ratio, mode));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override { return render(size, 1.0, mode); }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override
    {
        return render(size, scale, mode);
    }

    QIconEngine* clone() const override { return new SymbolIconEngine(path_, tint_); }
    QString key() const override { return QStringLiteral("corvane-symbol"); }
    bool isNull() override { return !renderer_.isValid(); }

    QPixmap render(QSize size, qreal ratio, QIcon::Mode mode)
    {
        QColor colour = tint_;
        if (mode == QIcon::Disabled) {
            colour.setAlphaF(colour.alphaF() * 0.5F);
        }
        const QSize device(
            static_cast<int>(std::lround(size.width() * ratio)), static_cast<int>(std::lround(size.height() * ratio)));
        QPixmap pixmap = QPixmap::fromImage(renderTinted(renderer_, colour, device));
        pixmap.setDevicePixelRatio(ratio);
        return pixmap;
    }

private:
    QString path_;
    QColor tint_;
    QSvgRenderer renderer_;
};

} // namespace

QIcon symbolIcon(const QString& name, const QColor& tint)
{
    const QString path = symbolPath(name);
    if (!QFile::exists(path)) {
        return {};
    }
    return QIcon(new SymbolIconEngine(path, tint));
}

QPixmap symbolPixmap(const QString& name, const QColor& tint, QSize size, qreal devicePixelRatio)
{
    const QString path = symbolPath(name);
    if (!QFile::exists(path)) {
        return {};
    }
    SymbolIconEngine engine(path, tint);
    return engine.render(size, devicePixelRatio, QIcon::Normal);
}

} // namespace corvane
