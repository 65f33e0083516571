/*
 * Tells whether an address may be opened, and opens it through m_opener, which is the desktop's
 * handler unless the constructor was given another. Both calls ask IsLaunchable first, so a
 * refused address does not reach the opener and is answered with false, not an error.
 */
#include "plugins/url_launcher_plugin.h"

#include <QDesktopServices>

#include "engine/native_channels.h"

namespace brivanta::host {

UrlLauncherPlugin::UrlLauncherPlugin(Opener opener) : m_opener(std::move(opener)) {
  if (!m_opener) m_opener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

QString UrlLauncherPlugin::Channel() const { return QString::fromLatin1(engine::channels::kUrlLauncher); }

bool UrlLauncherPlugin::IsLaunchable(const QUrl& url) {
  if (!url.isValid()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) return !url.host().isEmpty();
  if (scheme == QLatin1String("mailto") || scheme == QLatin1String("tel") || scheme == QLatin1String("sms") ||
      scheme == QLatin1String("whatsapp"))
    return !url.path().isEmpty() || url.hasQuery();
  return false;
}

void UrlLauncherPlugin::HandleMethodCall(const QString& method, const QJsonValue& args, MethodResult result) {
  const QUrl url(args[QStringLiteral("url")].toString(), QUrl::StrictMode);
  if (method == QLatin1String("canLaunch")) {
    result.Success(IsLaunchable(url));
  } else if (method == QLatin1String("launch")) {
    result.Success(IsLaunchable(url) && m_opener(url));
  } else {
    UnknownMethod(method, result);
  }
}

}  // namespace brivanta::host
