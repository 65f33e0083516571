#include "services/update_checker.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>

#include <QCoroNetworkReply>

#include <array>

namespace brivanta {

namespace {

std::array<qint64, 4> versionParts(const QString& text) {
  std::array<qint64, 4> parts{0, 0, 0, 0};
  QString normalised = text;
  normalised.replace(QLatin1Char('+'), QLatin1Char('.'));
  const QStringList pieces = normalised.split(QLatin1Char('.'));
  for (int i = 0; i < 4 && i < pieces.size(); ++i) {
    bool ok = false;
    const qint64 n = pieces[i].toLongLong(&ok, 10);
    parts[i] = ok ? n : 0;
  }
  return parts;
}

}  // namespace

bool UpdateChecker::isRemoteNewer(const QString& remote, const QString& installed) {
  const auto r = versionParts(remote);
  const auto l = versionParts(installed);
  for (int i = 0; i < 4; ++i)
    if (r[i] != l[i]) return r[i] > l[i];
  return false;
}

std::optional<QString> UpdateChecker::firstSparkleVersion(const QByteArray& feed) {
  static const QRegularExpression re(QStringLiteral("sparkle:version=\"([^\"]+)\""));
  const auto match = re.match(QString::fromUtf8(feed));
  if (!match.hasMatch()) return std::nullopt;
  return match.captured(1);
}

QString UpdateChecker::installedVersionText(const QString& productVersion) {
  const QStringList pieces = productVersion.split(QLatin1Char('+'));
  const QString version = pieces.value(0);
  const QString build = pieces.value(1);
  return version + QLatin1Char('+') + build;
}

bool UpdateChecker::isAcceptedFeedUrl(const QUrl& url) {
  if (!url.isValid() || url.host().isEmpty()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("https")) return true;
  if (scheme != QLatin1String("http")) return false;
  const QString host = url.host().toLower();
  if (host == QLatin1String("localhost")) return true;
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

QUrl UpdateChecker::feedUrl() {
  const QByteArray env = qgetenv("BRIVANTA_APPCAST_URL");
  if (!env.isEmpty()) return QUrl(QString::fromUtf8(env));
  return QUrl(QStringLiteral("https://brivanta.com.br/download/appcast.xml"));
}

QCoro::Task<bool> UpdateChecker::checkForUpdateOnLaunch(QNetworkAccessManager* network, QUrl feed,
                                                        QString installedVersion, AutoUpdater* updater, int timeoutMs) {
  if (!network || !updater || !isAcceptedFeedUrl(feed)) co_return false;
  try {
    QNetworkRequest request(feed);
    request.setTransferTimeout(timeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QPointer<QNetworkReply> reply = network->get(request);
    co_await qCoro(reply.data()).waitForFinished(std::chrono::milliseconds(timeoutMs));
    if (!reply) co_return false;
    reply->deleteLater();
    if (!reply->isFinished()) {
      reply->abort();
      co_return false;
    }
    if (reply->error() != QNetworkReply::NoError) co_return false;
    if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) co_return false;
    const auto remote = firstSparkleVersion(reply->readAll());
    if (!remote) co_return false;
    if (installedVersion.isEmpty() || installedVersion == QLatin1String("+")) co_return false;
    if (!isRemoteNewer(*remote, installedVersion)) co_return false;
    updater->checkForUpdates();
    co_return true;
  } catch (...) {
    co_return false;
  }
}

}  // namespace brivanta
