#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

#include <QCoroTask>

class QNetworkAccessManager;

namespace brivanta {

// The auto-updater as the start-up uses it: where its feed is, how often it checks, and a
// check in the foreground with its own dialogs.
class AutoUpdater {
 public:
  virtual ~AutoUpdater() = default;
  // False when the address is refused (see UpdateChecker::isAcceptedFeedUrl).
  virtual bool setFeedUrl(const QUrl& url) = 0;
  virtual void setScheduledCheckInterval(int seconds) = 0;
  virtual void checkForUpdates() = 0;
};

class UpdateChecker {
 public:
  static constexpr int kTimeoutMs = 10000;
  static constexpr int kCheckIntervalSeconds = 3600;

  // True when `remote` is higher than `installed`, by four numeric parts ("+" read as ".").
  static bool isRemoteNewer(const QString& remote, const QString& installed);
  // The value of the first sparkle:version="..." in the feed text.
  static std::optional<QString> firstSparkleVersion(const QByteArray& feed);
  // "1.0.21+21" from the host's product version: version and build number joined by "+".
  static QString installedVersionText(const QString& productVersion);
  // A feed or a release is only ever fetched over HTTPS; plain HTTP is allowed to a loopback
  // address alone (a feed served on this machine).
  static bool isAcceptedFeedUrl(const QUrl& url);
  // The build's release feed: its setting, overridden by BRIVANTA_APPCAST_URL.
  static QUrl feedUrl();

  // Reads the feed once and asks the updater for a foreground check when it offers a newer
  // version. Never throws; true when the updater was asked.
  static QCoro::Task<bool> checkForUpdateOnLaunch(QNetworkAccessManager* network, QUrl feed, QString installedVersion,
                                                  AutoUpdater* updater, int timeoutMs = kTimeoutMs);
};

}  // namespace brivanta
