#pragma once

#include <QColor>
#include <QPen>
#include <QRectF>
#include <QString>

#include <functional>
#include <initializer_list>

class QFont;
class QPainter;
class QWidget;

namespace brivanta::widgets {

// Widgets drawn alike many times (the fields of a form, the buttons of a list) keep their look
// at rest in QPixmapCache, shared by a key of everything the drawing depends on: stroking
// antialiased outlines and laying out text cost far more than copying the pixels.
bool paintCacheEnabled();
// Off, every paint draws afresh (tests compare a cached drawing with a fresh one).
void setPaintCacheEnabled(bool enabled);

// The values a drawing depends on, as a cache key.
class PaintKey {
 public:
  explicit PaintKey(QLatin1String kind);
  PaintKey& operator<<(qint64 value);
  PaintKey& operator<<(int value) { return *this << qint64(value); }
  PaintKey& operator<<(char32_t value) { return *this << qint64(value); }
  PaintKey& operator<<(bool value) { return *this << qint64(value); }
  PaintKey& operator<<(double value);
  PaintKey& operator<<(const QColor& colour);
  // Texts are length-prefixed, so no text can pass for another followed by more values.
  PaintKey& operator<<(const QString& text);
  const QString& text() const { return m_key; }

 private:
  QString m_key;
};

// One drawing operation of a widget's look (an empty one draws nothing).
using PaintLayer = std::function<void(QPainter&)>;

// How a layer is kept. Painted on a transparent pixmap and then over the widget, one fill or
// glyph blends each pixel as painting it in place does; two drawings that overlap in one pixmap
// do not (the antialiased edges of a fill and of its outline round differently), so each layer
// has a pixmap of its own (Alone). A hairline stroke blends the few pixels where its curves join
// twice, which rounds those by a level or two more: kept too, since stroking it costs more than
// the rest of a field. The frames of an animation are drawn in place (Never).
enum class Kept { Alone, Never };

struct Layer {
  Layer(PaintLayer layer, Kept kept = Kept::Alone) : paint(std::move(layer)), kept(kept) {}
  PaintLayer paint;
  Kept kept;
};

// Draws the layers over all of `widget` in turn, each from a pixmap stored under `key` (with the
// widget's size, device pixel ratio and the layer's place), drawing it there first when it is
// not stored. With caching off every layer draws on `painter` directly.
void paintCached(QPainter& painter, const QWidget& widget, const PaintKey& key, std::initializer_list<Layer> layers);
// The same over `rect` of `widget`, for a part of it drawn as a widget of that size would be: the
// layers draw from (0, 0), and share their pixmaps with such widgets.
void paintCached(QPainter& painter, const QWidget& widget, const QRect& rect, const PaintKey& key,
                 std::initializer_list<Layer> layers);

// Layers that fill or stroke `rect` rounded by `radius`, antialiased; empty for a transparent
// fill or no pen, which draw nothing.
PaintLayer roundedFill(const QRectF& rect, qreal radius, const QColor& fill);
PaintLayer roundedOutline(const QRectF& rect, qreal radius, const QPen& pen);

}  // namespace brivanta::widgets
