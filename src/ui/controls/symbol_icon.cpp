#include "ui/controls/symbol_icon.h"

#include <QFile>
#include <QHash>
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
        // The same few sizes are painted over and over (every row's symbols): render once each.
        const QString key = QStringLiteral("%1x%2@%3/%4").arg(size.width()).arg(size.height()).arg(ratio).arg(mode);
        if (const auto found = rendered_.constFind(key); found != rendered_.constEnd()) {
            return *found;
        }
        QPixmap pixmap = renderUncached(size, ratio, mode);
        if (rendered_.size() > 16) {
            rendered_.clear();
        }
        rendered_.insert(key, pixmap);
        return pixmap;
    }

private:
    QPixmap renderUncached(QSize size, qreal ratio, QIcon::Mode mode)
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

    QString path_;
    QColor tint_;
    QSvgRenderer renderer_;
    QHash<QString, QPixmap> rendered_;
};

// One icon per symbol and tint: a popup shows the same few hundreds of times, and parsing the
// SVG for each would cost more than the rest of a row. GUI thread only; never destroyed, as
// pixmaps must not outlive the application object at exit.
QIcon cachedSymbolIcon(const QString& path, const QColor& tint)
{
    static auto& icons = *new QHash<QString, QIcon>;
    const QString key = path + QLatin1Char('#') + QString::number(tint.rgba64(), 16);
    if (const auto found = icons.constFind(key); found != icons.constEnd()) {
        return *found;
    }
    if (icons.size() > 256) {
        icons.clear(); // palettes changed many times over: start again
    }
    QIcon icon(new SymbolIconEngine(path, tint));
    icons.insert(key, icon);
    return icon;
}

} // namespace

QIcon symbolIcon(const QString& name, const QColor& tint)
{
    const QString path = symbolPath(name);
    if (!QFile::exists(path)) {
        return {};
    }
    return cachedSymbolIcon(path, tint);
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
