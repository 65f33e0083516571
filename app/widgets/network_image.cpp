#include "widgets/network_image.h"

#include <QCache>
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QStandardPaths>

#include "theme/app_icons.h"
#include "theme/app_theme.h"

namespace brivanta::widgets {

namespace {

QUrl& allowedOrigin() {
  static QUrl origin;
  return origin;
}

bool sameOrigin(const QUrl& a, const QUrl& b) {
  return a.isValid() && b.isValid() && a.scheme() == b.scheme() && a.host() == b.host() &&
         a.port(a.scheme() == QLatin1String("https") ? 443 : 80) ==
             b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}

QNetworkAccessManager& network() {
  static QNetworkAccessManager* manager = [] {
    auto* m = new QNetworkAccessManager;
    auto* cache = new QNetworkDiskCache(m);
    cache->setCacheDirectory(QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
                                 .filePath(QStringLiteral("network_images")));
    cache->setMaximumCacheSize(50LL * 1024 * 1024);
    m->setCache(cache);
    return m;
  }();
  return *manager;
}

// Decoded pictures of this run, so a rebuilt menu does not decode them again.
QCache<QString, QImage>& decoded() {
  static QCache<QString, QImage> cache(64);
  return cache;
}

}  // namespace

NetworkImage::NetworkImage(int size, Shape shape, char32_t fallbackGlyph, QWidget* parent)
    : QWidget(parent), m_size(size), m_shape(shape), m_glyph(fallbackGlyph) {
  setFixedSize(size, size);
}

void NetworkImage::setAllowedOrigin(const QUrl& backendUrl) { allowedOrigin() = backendUrl; }

void NetworkImage::setFallback(const QColor& background, const QColor& glyph) {
  m_background = background;
  m_glyphColor = glyph;
  update();
}

void NetworkImage::setUrl(const std::optional<QString>& url) {
  const std::optional<QString> wanted = url && !url->isEmpty() ? url : std::nullopt;
  if (wanted == m_url) return;
  m_url = wanted;
  m_image = QImage();
  if (m_reply) m_reply->abort();
  load();
  update();
}

void NetworkImage::load() {
  if (!m_url) return;
  if (QImage* hit = decoded().object(*m_url)) {
    m_image = *hit;
    return;
  }
  const QUrl address(*m_url);
  if (!sameOrigin(address, allowedOrigin())) return;
  QNetworkRequest request(address);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
  QNetworkReply* reply = network().get(request);
  m_reply = reply;
  const QString key = *m_url;
  connect(reply, &QNetworkReply::finished, this, [this, reply, key] {
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) return;
    QImage image;
    if (!image.loadFromData(reply->readAll())) return;
    decoded().insert(key, new QImage(image));
    if (m_url == key) {
      m_image = image;
      update();
    }
  });
}

void NetworkImage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF box = QRectF(rect());
  QPainterPath clip;
  if (m_shape == Shape::Circle) clip.addEllipse(box);
  else clip.addRoundedRect(box, 6, 6);
  const auto& scheme = theme::AppTheme::current(this).scheme;
  if (!m_image.isNull()) {
    p.setClipPath(clip);
    const QImage scaled =
        m_image.scaled(size() * devicePixelRatioF(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    const QSizeF want = QSizeF(size()) * devicePixelRatioF();
    p.drawImage(box, scaled,
                QRectF((scaled.width() - want.width()) / 2, (scaled.height() - want.height()) / 2, want.width(),
                       want.height()));
    return;
  }
  p.fillPath(clip, m_background.isValid() ? m_background : scheme.primaryContainer);
  theme::paintIcon(p, box, m_glyph, m_glyphColor.isValid() ? m_glyphColor : scheme.onPrimaryContainer, m_size * 0.55);
}

}  // namespace brivanta::widgets
