#include "theme/painted_cache.h"

#include <QCoreApplication>
#include <QPaintDevice>
#include <QPainter>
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
  const QSize size(int(std::ceil(bounds.width() * dpr + fraction.x())), int(std::ceil(bounds.height() * dpr + fraction.y())));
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

}  // namespace brivanta::theme
