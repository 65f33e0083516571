#pragma once

#include <QRectF>
#include <QString>

#include <functional>

class QColor;
class QPainter;
class QPen;
class QRect;

namespace brivanta::theme {

// Paints what `draw` paints within `bounds` through a picture kept per key, size, sub-pixel
// position and pixel ratio in the application's picture cache: soft shadows and large
// antialiased rounded fills cost far more to rasterise than to copy, and the same few shapes
// are painted again on every repaint. `draw` is given the painter and paints in the caller's
// own coordinates; `key` must name everything it depends on besides the size (colours, radii).
// Painters that are not plain raster ones at full opacity (PDF, scaled, faded, worker threads)
// are painted on directly, as is a shape too large to keep.
void paintCached(QPainter& painter, const QRectF& bounds, const QString& key,
                 const std::function<void(QPainter&)>& draw);

// A rounded frame filled with `fill` and outlined with `pen`, inset by `inset` from `bounds`,
// painted from one small picture of its corners and edges stretched to the size: tall or
// often resized frames (a kanban lane grows with its cards) cost one picture per look, not one
// per size. Painters paintCached would not keep a picture for are painted on directly.
void paintCachedFrame(QPainter& painter, const QRect& bounds, qreal inset, qreal radius, const QColor& fill,
                      const QPen& pen);

}  // namespace brivanta::theme
