#include "theme/painted_cache.h"

#include <qdrawutil.h>
#include <QCoreApplication>
#include <QPaintDevice>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QPixmapCache>
#include <QThread>

#include <cmath>

namespace brivanta::theme {

namespace {

bool cacheable(const QPainter& painter) {
  const QPaintDevice* device = painter.device();
  if (!device || !qApp || QThread::currentThread() != qApp->thread()) return false;
  const int type = device->devType();
  if (type != QInternal::Widget && type != QInternal::Pixmap && type != QInternal::Image) return false;
  // Layers faded together differ from the finished picture faded once; other modes differ too.
  return painter.transform().type() <= QTransform::TxTranslate && qFuzzyCompare(painter.opacity(), 1.0) &&
         painter.compositionMode() == QPainter::CompositionMode_SourceOver;
}

}  // namespace

void paintCached(QPainter& painter, const QRectF& bounds, const QString& key,
                 const std::function<void(QPainter&)>& draw) {
  if (bounds.isEmpty() || !cacheable(painter)) {
    draw(painter);
    return;
  }
  const qreal dpr = painter.device()->devicePixelRatioF();
  // Device pixels: the picture is placed on whole pixels and keeps the shape's fraction inside,
  // so it rasterises exactly as the shape painted in place would.
  const QPointF at = painter.transform().map(bounds.topLeft()) * dpr;
  const QPointF origin(std::floor(at.x()), std::floor(at.y()));
  const QPointF fraction = at - origin;
  const QSize size(int(std::ceil(bounds.width() * dpr + fraction.x())),
                   int(std::ceil(bounds.height() * dpr + fraction.y())));
  // A picture over a quarter of the cache would push out everything else kept there.
  if (qint64(size.width()) * size.height() * 4 > qint64(QPixmapCache::cacheLimit()) * 1024 / 4) {
    draw(painter);
    return;
  }
  const QString full = QStringLiteral("%1|%2x%3|%4,%5|%6")
                           .arg(key)
                           .arg(size.width())
                           .arg(size.height())
                           .arg(qRound(fraction.x() * 64))
                           .arg(qRound(fraction.y() * 64))
                           .arg(dpr);
  QPixmap picture;
  if (!QPixmapCache::find(full, &picture)) {
    picture = QPixmap(size);
    picture.setDevicePixelRatio(dpr);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHints(painter.renderHints());
    p.translate(fraction / dpr - bounds.topLeft());
    draw(p);
    p.end();
    QPixmapCache::insert(full, picture);
  }
  painter.save();
  painter.resetTransform();
  painter.drawPixmap(origin / dpr, picture);
  painter.restore();
}

void paintCachedFrame(QPainter& painter, const QRect& bounds, qreal inset, qreal radius, const QColor& fill,
                      const QPen& pen) {
  const QRectF frame = QRectF(bounds).adjusted(inset, inset, -inset, -inset);
  const auto drawFrame = [&](QPainter& p, const QRectF& r) {
    p.setBrush(fill);
    p.setPen(pen);
    p.drawRoundedRect(r, radius, radius);
  };
  // Each corner with its edges' ends, and one pixel between them that stretches.
  const int margin = int(std::ceil(inset + radius + pen.widthF())) + 1;
  const int side = 2 * margin + 1;
  if (bounds.width() < side || bounds.height() < side || !cacheable(painter)) {
    drawFrame(painter, frame);
    return;
  }
  const QString look = QStringLiteral("frame|%1|%2|%3|%4|%5|%6")
                           .arg(inset)
                           .arg(radius)
                           .arg(fill.rgba(), 0, 16)
                           .arg(pen.color().rgba(), 0, 16)
                           .arg(pen.widthF())
                           .arg(int(pen.style()));
  // The stretched picture lands on the pixels it was painted for only at whole offsets and
  // whole pixel ratios; otherwise a picture per size.
  const QTransform& t = painter.transform();
  const qreal dpr = painter.device()->devicePixelRatioF();
  if (t.dx() != std::floor(t.dx()) || t.dy() != std::floor(t.dy()) || dpr != std::floor(dpr)) {
    paintCached(painter, QRectF(bounds), look, [&](QPainter& p) { drawFrame(p, frame); });
    return;
  }
  const QString key = look + QStringLiteral("|piece|%1").arg(dpr);
  QPixmap picture;
  if (!QPixmapCache::find(key, &picture)) {
    picture = QPixmap(QSize(side, side) * dpr);
    picture.setDevicePixelRatio(dpr);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHints(painter.renderHints());
    drawFrame(p, QRectF(0, 0, side, side).adjusted(inset, inset, -inset, -inset));
    p.end();
    QPixmapCache::insert(key, picture);
  }
  // The source in the picture's own pixels.
  const QMargins margins(margin, margin, margin, margin);
  const int sourceMargin = qRound(margin * dpr);
  qDrawBorderPixmap(&painter, bounds, margins, picture, QRect(QPoint(), picture.size()),
                    QMargins(sourceMargin, sourceMargin, sourceMargin, sourceMargin));
}

}  // namespace brivanta::theme
