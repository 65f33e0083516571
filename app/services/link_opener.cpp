#include "services/link_opener.h"

#include <QDebug>
#include <QDesktopServices>
#include <QJsonObject>

#include "engine/platform_channels.h"

namespace brivanta {

bool LinkOpener::open(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  // Only links for a browser or a mail client ever leave the application.
  if (scheme != QLatin1String("https") && scheme != QLatin1String("http") && scheme != QLatin1String("mailto"))
    return false;
  auto& channels = engine::PlatformChannels::instance();
  const QString channel = QStringLiteral("brivanta/url_launcher");
  if (channels.has(channel)) {
    try {
      const QJsonValue reply = channels.invoke(
          channel, QStringLiteral("launch"),
          QJsonObject{{QStringLiteral("url"), url.toString(QUrl::FullyEncoded)}});
      return reply.isBool() ? reply.toBool() : true;
    } catch (const engine::PlatformChannels::CallError& e) {
      qWarning().noquote() << "[LinkOpener] launch failed:" << e.message;
      return false;
    }
  }
  return QDesktopServices::openUrl(url);
}

}  // namespace brivanta
