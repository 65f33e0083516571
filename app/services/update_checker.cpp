/*
 * Asks the release feed once for its version and runs the caller's callback when that version is
 * higher than the installed one. Missing arguments, network trouble, an answer other than 200 and
 * unreadable versions all end in a quiet false, so start-up goes on.
 */
#include "services/update_checker.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <QCoroNetworkReply>

#include "services/build_settings.h"

namespace brivanta {

QString UpdateChecker::installedVersionText(const QString& productVersion) {
  // "1.0.21+21" comes back unchanged, while an empty text gives a bare "+", the value
  // checkForUpdateOnLaunch turns away.
  const QStringList pieces = productVersion.split(QLatin1Char('+'));
  const QString version = pieces.value(0);
  const QString build = pieces.value(1);
  return version + QLatin1Char('+') + build;
}

QUrl UpdateChecker::feedUrl() { return settings::appcastUrl(); }

QCoro::Task<bool> UpdateChecker::checkForUpdateOnLaunch(QNetworkAccessManager* network, QUrl feed,
                                                        QString installedVersion,
                                                        std::function<void()> checkInForeground, int timeoutMs) {
  if (!network || !checkInForeground || !engine::feed::isAcceptedFeedUrl(feed)) co_return false;
  try {
    QNetworkRequest request(feed);
    request.setTransferTimeout(timeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QPointer<QNetworkReply> reply = network->get(request);
    const auto raw = reply.data();
    const auto delay = std::chrono::milliseconds(timeoutMs);
    // The transfer timeout watches for a stalled transfer; this wait also bounds the whole
    // request.
    co_await qCoro(raw).waitForFinished(delay);
    // The reply can be destroyed during the wait, for instance with its manager, so the guarded
    // pointer is tested before use.
    if (!reply) co_return false;
    reply->deleteLater();
    if (!reply->isFinished()) {
      reply->abort();
      co_return false;
    }
    if (reply->error() != QNetworkReply::NoError) co_return false;
    if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) co_return false;
    const auto remote = engine::feed::firstSparkleVersion(reply->readAll());
    if (!remote) co_return false;
    if (installedVersion.isEmpty() || installedVersion == QLatin1String("+")) co_return false;
    if (!isRemoteNewer(*remote, installedVersion)) co_return false;
    checkInForeground();
    co_return true;
  } catch (...) {
    co_return false;
  }
}

}  // namespace brivanta
