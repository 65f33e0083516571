/*
 * Hands URLs to external programs and reports by a bool whether that worked. Both methods look for
 * the host's launcher channel first; open alone has a second route, through QDesktopServices.
 */
#include "services/link_opener.h"

#include <QDebug>
#include <QDesktopServices>

#include "engine/native_channels.h"
#include "engine/native_services.h"
#include "engine/platform_channels.h"

namespace brivanta {

QCoro::Task<bool> LinkOpener::open(QUrl url) {
  const QString scheme = url.scheme().toLower();
  // Only links for a browser or a mail client ever leave the application.
  if (scheme != QLatin1String("https") && scheme != QLatin1String("http") && scheme != QLatin1String("mailto"))
    co_return false;
  if (engine::PlatformChannels::instance().has(QString::fromLatin1(engine::channels::kUrlLauncher))) {
    try {
      // Once the channel exists its answer is final: neither a false nor a CallError is followed
      // by a try through QDesktopServices.
      co_return co_await engine::UrlLauncher::launch(url);
    } catch (const engine::PlatformChannels::CallError& e) {
      qWarning().noquote() << "[LinkOpener] launch failed:" << e.message();
      co_return false;
    }
  }
  co_return QDesktopServices::openUrl(url);
}

QCoro::Task<bool> LinkOpener::openFolder(QString path) {
  if (path.isEmpty() || !engine::PlatformChannels::instance().has(QString::fromLatin1(engine::channels::kUrlLauncher)))
    co_return false;
  try {
    // fromLocalFile gives a file: URL, a scheme that open turns down, so this method calls the
    // launcher itself.
    const auto url = QUrl::fromLocalFile(path);
    co_return co_await engine::UrlLauncher::launch(url);
  } catch (const engine::PlatformChannels::CallError& e) {
    qWarning().noquote() << "[LinkOpener] folder not opened:" << e.message();
    co_return false;
  }
}

}  // namespace brivanta
