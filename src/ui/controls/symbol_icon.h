#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace corvane {

// A monochrome symbol from assets/symbols (":/symbols/<name>.svg"), drawn in one colour. The
// SVG is rendered at the target's device pixel ratio when painted, so it stays sharp at any
// scale. A name with no symbol gives a null icon.
QIcon symbolIcon(const QString& name, const QColor& tint);

// The same symbol as a pixmap of size logical pixels at the given device pixel ratio.
QPixmap symbolPixmap(const QString& name, const QColor& tint, QSize size, qreal devicePixelRatio);

} // namespace corvane
