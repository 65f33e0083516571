/*
 * Draws a round picture loaded from the backend, or a person icon while there is none. setUrl()
 * tests the address, looks among the pictures already decoded and otherwise starts a request that
 * prefers the disk cache; the finished handler decodes the answer, stores it and repaints the
 * avatar that asked.
 */
#include "widgets/network_avatar.h"

#include <QCache>
#include <QCoreApplication>
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStandardPaths>

#include "services/build_settings.h"
#include "theme/app_icons.h"
#include "theme/app_theme.h"

namespace brivanta::widgets {

using theme::AppTheme;

namespace {

// One network access for every avatar of the process, with its answers cached on disk.
QNetworkAccessManager* imageNetwork() {
  // The manager dies with the application object; the QPointer then reads null and a later call
  // builds a new one.
  static QPointer<QNetworkAccessManager> network;
  if (!network) {
    network = new QNetworkAccessManager(QCoreApplication::instance());
    auto* cache = new QNetworkDiskCache(network);
    cache->setCacheDirectory(
        QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath(QStringLiteral("images")));
    network->setCache(cache);
  }
  return network;
}

QCache<QString, QPixmap>& decoded() {
  // Pictures are inserted at the default cost of 1, so the limit is 64 pictures whatever their
  // size.
  static QCache<QString, QPixmap> cache(64);
  return cache;
}

// Pictures come from the backend's storage; nothing else is contacted.
bool fromBackend(const QUrl& url) {
  const QUrl backend = settings::backendUrl();
  // A port left out counts as 443 for https and 80 otherwise, so an https address matches the same
  // host written with :443.
  return url.isValid() && url.scheme() == backend.scheme() && url.host() == backend.host() &&
         url.port(url.scheme() == QLatin1String("https") ? 443 : 80) ==
             backend.port(backend.scheme() == QLatin1String("https") ? 443 : 80);
}

}  // namespace

NetworkAvatar::NetworkAvatar(int diameter, QWidget* parent) : QWidget(parent), m_diameter(diameter) {
  setFixedSize(diameter, diameter);
}

void NetworkAvatar::setUrl(const QString& url) {
  if (url == m_url) return;
  m_url = url;
  m_image = QPixmap();
  update();
  if (url.isEmpty() || !fromBackend(QUrl(url))) return;
  if (QPixmap* known = decoded().object(url)) {
    m_image = *known;
    return;
  }
  QNetworkRequest request{QUrl(url)};
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
  request.setTransferTimeout(15000);
  QNetworkReply* reply = imageNetwork()->get(request);
  QPointer<NetworkAvatar> self(this);
  // The reply is the context, not the avatar, so an avatar deleted meanwhile still leaves its
  // picture in the cache.
  connect(reply, &QNetworkReply::finished, reply, [self, reply, url] {
    reply->deleteLater();
    QPixmap image;
    if (reply->error() != QNetworkReply::NoError || !image.loadFromData(reply->readAll())) return;
    decoded().insert(url, new QPixmap(image));
    // setUrl() may have moved on to another address; a late answer must not replace the newer
    // picture.
    if (self && self->m_url == url) {
      self->m_image = image;
      self->update();
    }
  });
}

void NetworkAvatar::paintEvent(QPaintEvent*) {
  const auto& s = AppTheme::current(this).scheme;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF r(rect());
  QPainterPath circle;
  circle.addEllipse(r);
  if (!m_image.isNull()) {
    p.setClipPath(circle);
    const QPixmap scaled =
        m_image.scaled(size() * devicePixelRatioF(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    // The middle of the scaled picture is cut out: at 48 pixels and ratio 2 the target is 96 by
    // 96, a 400 by 200 picture scales to 192 by 96, and the cut starts at x = 48.
    const QSizeF target = r.size() * devicePixelRatioF();
    p.drawPixmap(
        r, scaled,
        QRectF(QPointF((scaled.width() - target.width()) / 2, (scaled.height() - target.height()) / 2), target));
    return;
  }
  p.setPen(Qt::NoPen);
  p.setBrush(s.surfaceContainerHighest);
  p.drawEllipse(r);
  theme::paintIcon(p, r, theme::icons::kPerson, s.onSurfaceVariant, m_diameter * 0.55);
}

}  // namespace brivanta::widgets
