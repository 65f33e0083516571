#pragma once

#include <QObject>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <optional>

#include <QCoroTask>

#include "services/update_checker.h"

class QNetworkAccessManager;

namespace brivanta {

// One release as the first item of the appcast offers it.
struct ReleaseOffer {
  QString version;
  QUrl url;
  QByteArray signature;  // Ed25519 over the installer bytes, base64 in the feed
  qint64 length = -1;
};

// Checks Ed25519 signatures with the system's libcrypto, loaded at run time.
class ReleaseSignature {
 public:
  // False on a bad key, a bad signature or when no crypto library is available.
  static bool verify(const QByteArray& publicKey, const QByteArray& signature, const QByteArray& data);
};

// The application's updater layer. It takes only an HTTPS feed (see
// UpdateChecker::isAcceptedFeedUrl), downloads a release only over HTTPS and hands it to the
// platform installer only when its signature verifies against the build's release key.
class ReleaseUpdater : public QObject, public AutoUpdater {
  Q_OBJECT
 public:
  enum class Outcome { NoFeed, NoUpdate, Refused, Handed };

  // `install` receives the verified installer bytes and the offered version.
  using Installer = std::function<bool(const QByteArray& installer, const ReleaseOffer& offer)>;

  ReleaseUpdater(QNetworkAccessManager* network, QByteArray publicKey, QString installedVersion, Installer install,
                 QObject* parent = nullptr);

  bool setFeedUrl(const QUrl& url) override;
  void setScheduledCheckInterval(int seconds) override;
  void checkForUpdates() override;

  QUrl feed() const { return m_feed; }
  int intervalSeconds() const { return m_interval; }

  // One whole check: feed, offer, download, signature, installer. Never throws.
  QCoro::Task<Outcome> runCheck();
  static std::optional<ReleaseOffer> firstOffer(const QByteArray& feed);
  // The release key of the build (base64 of the 32-byte Ed25519 public key), overridable by
  // BRIVANTA_RELEASE_PUBLIC_KEY; empty means no release is ever accepted.
  static QByteArray buildPublicKey();

 signals:
  void checkFinished(ReleaseUpdater::Outcome outcome);

 private:
  QNetworkAccessManager* m_network;
  QByteArray m_publicKey;
  QString m_installed;
  Installer m_install;
  QUrl m_feed;
  int m_interval = 0;
  QTimer m_schedule;
  bool m_running = false;
};

}  // namespace brivanta
