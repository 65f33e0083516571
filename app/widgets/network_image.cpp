/*
 * Shows a backend picture in a circle or rounded square, or a glyph while there is none. setUrl()
 * clears the old picture and calls load(), which tries the decoded pictures, then a reply already
 * under way, then a new request through the disk cache. These three stores share the key made by
 * cacheKey(). When a reply finishes, its first handler decodes the picture and leaves it on the
 * reply as a property, and the handlers of the waiting widgets take it from there.
 */
#include "widgets/network_image.h"

#include <QCache>
#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStandardPaths>
#include <QUrlQuery>

#include "services/build_settings.h"
#include "theme/app_icons.h"
#include "utils/url_origin.h"
#include "widgets/paint_cache.h"
#include "utils/image_upload.h"

namespace brivanta::widgets {

namespace {

constexpr int kTimeoutMs = 15000;
constexpr char kDecodedProperty[] = "brivantaDecodedImage";

QUrl& explicitOrigin() {
  static QUrl origin;
  return origin;
}

// An origin that is not a valid address counts as unset, so setting an empty QUrl brings back the
// configured backend.
QUrl allowedOrigin() { return explicitOrigin().isValid() ? explicitOrigin() : settings::backendUrl(); }

// The HTTP cache under the same key as the decoded pictures, so a re-signed address of an
// object is read from disk too.
class KeyedDiskCache : public QNetworkDiskCache {
 public:
  using QNetworkDiskCache::QNetworkDiskCache;

  // Lookups and writes must go through the same keyed address; an override that passed the raw one
  // would miss what the others stored.
  QNetworkCacheMetaData metaData(const QUrl& url) override { return QNetworkDiskCache::metaData(keyed(url)); }
  QIODevice* data(const QUrl& url) override { return QNetworkDiskCache::data(keyed(url)); }
  bool remove(const QUrl& url) override { return QNetworkDiskCache::remove(keyed(url)); }
  void updateMetaData(const QNetworkCacheMetaData& metaData) override {
    QNetworkDiskCache::updateMetaData(rekeyed(metaData));
  }
  QIODevice* prepare(const QNetworkCacheMetaData& metaData) override {
    return QNetworkDiskCache::prepare(rekeyed(metaData));
  }

 private:
  static QUrl keyed(const QUrl& url) { return QUrl(NetworkImage::cacheKey(url)); }
  // Taken by value, so the caller's meta data keeps the address it was requested under.
  static QNetworkCacheMetaData rekeyed(QNetworkCacheMetaData metaData) {
    metaData.setUrl(keyed(metaData.url()));
    return metaData;
  }
};

// One network access for every picture of the process, its answers cached on disk.
QNetworkAccessManager* network() {
  static QPointer<QNetworkAccessManager> manager;
  if (!manager) {
    manager = new QNetworkAccessManager(QCoreApplication::instance());
    auto* cache = new KeyedDiskCache(manager);
    cache->setCacheDirectory(QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
                                 .filePath(QStringLiteral("network_images")));
    cache->setMaximumCacheSize(50LL * 1024 * 1024);
    manager->setCache(cache);
  }
  return manager;
}

// Decoded pictures of this run, costed in KiB, so a rebuilt menu does not decode them again.
QCache<QString, QImage>& decoded() {
  static QCache<QString, QImage> cache(64 * 1024);
  return cache;
}

// Loads under way by key: widgets asking for a picture already on its way wait for that reply.
QHash<QString, QPointer<QNetworkReply>>& inFlight() {
  static QHash<QString, QPointer<QNetworkReply>> replies;
  return replies;
}

}  // namespace

NetworkImage::NetworkImage(int size, Shape shape, char32_t fallbackGlyph, QWidget* parent)
    : QWidget(parent), m_size(size), m_shape(shape), m_glyph(fallbackGlyph) {
  setFixedSize(size, size);
}

// Loads started afterwards use the new origin; pictures already shown or decoded stay.
void NetworkImage::setAllowedOrigin(const QUrl& backendUrl) { explicitOrigin() = backendUrl; }

QString NetworkImage::cacheKey(const QUrl& url) {
  QUrl key = url.adjusted(QUrl::RemoveFragment | QUrl::NormalizePathSegments);
  // An explicit port equal to the one schemePort() gives is dropped, so an address with and
  // without it shares one key.
  if (key.port() == schemePort(key)) key.setPort(-1);
  QUrlQuery query(key);
  query.removeAllQueryItems(QStringLiteral("token"));
  // A null string takes the query off altogether. "logo.png?token=x#top" becomes "logo.png", and
  // "logo.png?token=x&v=2" becomes "logo.png?v=2".
  if (query.isEmpty()) key.setQuery(QString());
  else key.setQuery(query);
  return key.toString(QUrl::FullyEncoded);
}

void NetworkImage::setFallback(const QColor& background, const QColor& glyph) {
  m_background = background;
  m_glyphColor = glyph;
  update();
}

void NetworkImage::setFallbackRoles(QColor theme::ColorScheme::*background, QColor theme::ColorScheme::*glyph) {
  // Invalid colours make paintEvent() use the roles; a fixed colour left here would win over them.
  m_background = m_glyphColor = QColor();
  m_backgroundRole = background;
  m_glyphRole = glyph;
  update();
}

void NetworkImage::setUrl(const std::optional<QString>& url) {
  // An empty string is the same as no address, so going from one to the other reloads nothing.
  const std::optional<QString> wanted = url && !url->isEmpty() ? url : std::nullopt;
  if (wanted == m_url) return;
  m_url = wanted;
  m_image = QImage();
  load();
  update();
}

void NetworkImage::load() {
  if (!m_url) return;
  const QUrl address(*m_url);
  const QString key = cacheKey(address);
  // Copied out of the cache, which owns the object and may drop it on a later insert.
  if (QImage* hit = decoded().object(key)) {
    m_image = *hit;
    return;
  }
  if (!sameOrigin(address, allowedOrigin())) return;
  QNetworkReply* reply = inFlight().value(key);
  if (!reply) {
    QNetworkRequest request(address);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    // A redirect elsewhere would contact another host.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setTransferTimeout(kTimeoutMs);
    reply = network()->get(request);
    inFlight().insert(key, reply);
    // Connected before any widget's handler, so it has decoded the picture when they run.
    connect(reply, &QNetworkReply::finished, reply, [reply, key] {
      reply->deleteLater();
      // Removed before the error check, so a failed load does not keep the next request for this
      // key from starting.
      inFlight().remove(key);
      if (reply->error() != QNetworkReply::NoError) return;
      const QImage image = readImageUpright(reply->readAll());
      if (image.isNull()) return;
      // The cost is in KiB and at least 1. A 256 by 256 picture at 4 bytes a pixel costs 256, so
      // the cache holds 256 of them.
      decoded().insert(key, new QImage(image), qMax<qsizetype>(1, image.sizeInBytes() / 1024));
      // The waiting widgets read this property and not the cache, because the cache refuses a
      // picture that costs more than its whole limit. The reply is still alive then, as
      // deleteLater() acts after the handlers.
      reply->setProperty(kDecodedProperty, image);
    });
  }
  // With the widget as context, its deletion ends this connection while the shared load goes on
  // for the others.
  connect(reply, &QNetworkReply::finished, this, [this, reply, key] {
    const QImage image = reply->property(kDecodedProperty).value<QImage>();
    // Keys are compared, not addresses: a widget given a re-signed address of the same object
    // meanwhile still takes the picture, one moved on to another object ignores it.
    if (image.isNull() || !m_url || cacheKey(QUrl(*m_url)) != key) return;
    m_image = image;
    update();
  });
}

namespace {
QPainterPath shapePath(const QRectF& box, NetworkImage::Shape shape) {
  QPainterPath path;
  if (shape == NetworkImage::Shape::Circle) path.addEllipse(box);
  else path.addRoundedRect(box, 6, 6);
  return path;
}
}  // namespace

void NetworkImage::paintFallback(QPainter& painter, const QWidget& owner, const QRect& rect, Shape shape,
                                 char32_t glyph, const QColor& background, const QColor& glyphColour) {
  const QRectF box(0, 0, rect.width(), rect.height());
  PaintKey key(QLatin1String("NetworkImage"));
  // The key names what the layers read besides the box. Anything more that changes their look must
  // be added here, or a stored drawing with the old look could be reused.
  key << int(shape) << glyph << background << glyphColour;
  // Both layers capture the arguments by reference, so they must not be kept beyond this call.
  const PaintLayer fill = [&](QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(shapePath(box, shape), background);
  };
  const PaintLayer icon = [&](QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    theme::paintIcon(p, box, glyph, glyphColour, box.width() * 0.55);
  };
  painter.save();
  paintCached(painter, owner, rect, key, {fill, icon});
  painter.restore();
}

void NetworkImage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRectF box = QRectF(rect());
  const auto& scheme = theme::AppTheme::current(this).scheme;
  if (!m_image.isNull()) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setClipPath(shapePath(box, m_shape));
    const QImage scaled =
        m_image.scaled(size() * devicePixelRatioF(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    // The scaled picture covers the box and its middle is drawn: at 40 pixels and ratio 1.5 this
    // is 60 by 60, a 300 by 200 picture scales to 90 by 60, and 15 pixels are left out on each
    // side.
    const QSizeF want = QSizeF(size()) * devicePixelRatioF();
    p.drawImage(box, scaled,
                QRectF((scaled.width() - want.width()) / 2, (scaled.height() - want.height()) / 2, want.width(),
                       want.height()));
    return;
  }
  // The two colours are chosen separately, so one valid fixed colour can stand beside a role of
  // the theme.
  paintFallback(p, *this, rect(), m_shape, m_glyph, m_background.isValid() ? m_background : scheme.*m_backgroundRole,
                m_glyphColor.isValid() ? m_glyphColor : scheme.*m_glyphRole);
}

}  // namespace brivanta::widgets
