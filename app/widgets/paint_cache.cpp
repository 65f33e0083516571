/*
 * Keeps drawn layers as pixmaps in Qt's global pixmap cache and copies them on later paints. A
 * caller builds a key from the values its look depends on; painting extends a copy of that key for
 * each layer, then finds or draws the pixmap.
 */
#include "widgets/paint_cache.h"

#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QWidget>

#include <bit>

namespace brivanta::widgets {

namespace {
bool& enabled() {
  static bool on = true;
  return on;
}
}  // namespace

bool paintCacheEnabled() { return enabled(); }
void setPaintCacheEnabled(bool on) { enabled() = on; }

PaintKey::PaintKey(QLatin1String kind) {
  m_key.reserve(160);
  m_key += kind;
}

// Values go in as raw 16-bit units: formatting numbers as text would cost more than the
// lookup saves.
PaintKey& PaintKey::operator<<(qint64 value) {
  // Lowest 16 bits first: 350 becomes the units 350, 0, 0, 0. The fixed four units keep
  // neighbouring values apart.
  const auto v = quint64(value);
  const QChar units[4] = {QChar(ushort(v)), QChar(ushort(v >> 16)), QChar(ushort(v >> 32)), QChar(ushort(v >> 48))};
  m_key.append(units, 4);
  return *this;
}

// The exact bits are used, so values that differ only slightly get different keys.
PaintKey& PaintKey::operator<<(double value) { return *this << std::bit_cast<qint64>(value); }

PaintKey& PaintKey::operator<<(const QColor& colour) {
  return *this << (colour.isValid() ? qint64(quint64(colour.rgba64())) : qint64(-1));
}

PaintKey& PaintKey::operator<<(const QString& text) {
  *this << qint64(text.size());
  m_key += text;
  return *this;
}

void paintCached(QPainter& painter, const QWidget& widget, const PaintKey& key, std::initializer_list<Layer> layers) {
  paintCached(painter, widget, widget.rect(), key, layers);
}

void paintCached(QPainter& painter, const QWidget& widget, const QRect& rect, const PaintKey& key,
                 std::initializer_list<Layer> layers) {
  const bool caching = paintCacheEnabled();
  const qreal ratio = widget.devicePixelRatioF();
  const QPoint origin = rect.topLeft();
  auto inPlace = [&](const PaintLayer& paint) {
    if (origin.isNull()) return paint(painter);
    painter.save();
    painter.translate(origin);
    paint(painter);
    painter.restore();
  };
  int place = 0;
  for (const Layer& layer : layers) {
    // Counted before the skips, so an empty layer doesn't shift the places, and with them the
    // keys, of those after it.
    ++place;
    if (!layer.paint) continue;
    if (!caching || layer.kept == Kept::Never) {
      inPlace(layer.paint);
      continue;
    }
    PaintKey layerKey = key;
    // Size is part of the key but position is not, which lets equal parts at different origins
    // share a pixmap.
    layerKey << rect.width() << rect.height() << ratio << place;
    QPixmap drawn;
    if (!QPixmapCache::find(layerKey.text(), &drawn)) {
      // Sized in device pixels: 100 by 40 at ratio 1.5 gives 150 by 60. With the ratio set, layers
      // still draw in logical coordinates.
      drawn = QPixmap(rect.size() * ratio);
      drawn.setDevicePixelRatio(ratio);
      drawn.fill(Qt::transparent);
      QPainter into(&drawn);
      layer.paint(into);
      // Painting must end before the pixmap is handed to the cache and drawn from.
      into.end();
      QPixmapCache::insert(layerKey.text(), drawn);
    }
    painter.drawPixmap(origin, drawn);
  }
}

PaintLayer roundedFill(const QRectF& rect, qreal radius, const QColor& fill) {
  if (!fill.isValid() || fill.alpha() == 0) return {};
  // Captures by value, since the layer may run after the arguments are gone.
  return [=](QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(rect, radius, radius);
  };
}

PaintLayer roundedOutline(const QRectF& rect, qreal radius, const QPen& pen) {
  if (pen.style() == Qt::NoPen) return {};
  return [=](QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(rect, radius, radius);
  };
}

}  // namespace brivanta::widgets
