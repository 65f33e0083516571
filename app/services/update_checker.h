#pragma once

#include <QString>
#include <QUrl>

#include <functional>

#include <QCoroTask>

#include "engine/release_feed.h"

class QNetworkAccessManager;

namespace brivanta {

// The start-up's own update check. The auto-updater itself is the host's (its channel).
class UpdateChecker {
 public:
  static constexpr int kTimeoutMs = 10000;
  static constexpr int kCheckIntervalSeconds = 3600;

  // True when `remote` is higher than `installed`, by four numeric parts ("+" read as ".").
  static bool isRemoteNewer(const QString& remote, const QString& installed) {
    return engine::feed::isRemoteNewer(remote, installed);
  }
  // "1.0.21+21" from the host's product version: version and build number joined by "+".
  static QString installedVersionText(const QString& productVersion);
  // The build's release feed; empty (the default) means no update check at all.
  static QUrl feedUrl();

  // Reads the feed once and calls `checkInForeground` when it offers a newer version than
  // `installedVersion`. Never throws; true when it was called.
  static QCoro::Task<bool> checkForUpdateOnLaunch(QNetworkAccessManager* network, QUrl feed, QString installedVersion,
                                                  std::function<void()> checkInForeground, int timeoutMs = kTimeoutMs);
};

}  // namespace brivanta
