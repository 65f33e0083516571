/*
 * Looks for a newer release in an update feed, downloads it and passes it to an installer
 * callback. The timer or a caller starts checkForUpdates(), which runs the coroutine runCheck()
 * and emits checkFinished(); a direct caller of runCheck() gets the outcome without the signal.
 * Within a check, firstOffer() reads the feed, the versions are compared, the file is fetched, and
 * ReleaseSignature::verify() has to pass before the callback runs. setFeedUrl() must have accepted
 * an address first, otherwise the check ends as NoFeed. m_running keeps checkForUpdates() from
 * starting a second check beside a running one.
 */
#include "services/release_updater.h"

#include <QDebug>
#include <QLibrary>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>

#include <QCoroNetworkReply>

namespace brivanta {

namespace {

constexpr int kEd25519Nid = 1087;  // NID_ED25519
constexpr int kDownloadTimeoutMs = 120000;

using PkeyNewRaw = void* (*)(int, void*, const unsigned char*, size_t);
using PkeyFree = void (*)(void*);
using MdCtxNew = void* (*)();
using MdCtxFree = void (*)(void*);
using DigestVerifyInit = int (*)(void*, void**, const void*, void*, void*);
using DigestVerify = int (*)(void*, const unsigned char*, size_t, const unsigned char*, size_t);

// Functions of libcrypto found at run time. ok() demands all six, so a library that lacks one of
// them counts as no library.
struct Crypto {
  PkeyNewRaw pkeyNewRaw = nullptr;
  PkeyFree pkeyFree = nullptr;
  MdCtxNew mdCtxNew = nullptr;
  MdCtxFree mdCtxFree = nullptr;
  DigestVerifyInit verifyInit = nullptr;
  DigestVerify verify = nullptr;
  bool ok() const { return pkeyNewRaw && pkeyFree && mdCtxNew && mdCtxFree && verifyInit && verify; }
};

// The table is filled on first use and kept for the life of the process: a failed load is not
// tried again, and later calls get the same empty table.
const Crypto& crypto() {
  static const Crypto c = [] {
    Crypto x;
    static QLibrary lib;
#if defined(Q_OS_WIN)
    const QStringList names = {QStringLiteral("libcrypto-3-x64"), QStringLiteral("libcrypto-3")};
#else
    const QStringList names = {QStringLiteral("crypto")};
#endif
    for (const QString& name : names) {
#if defined(Q_OS_WIN)
      lib.setFileName(name);
#else
      // Version 3 is asked for by number, so on Linux, for instance, Qt looks for libcrypto.so.3
      // rather than the unversioned libcrypto.so.
      lib.setFileNameAndVersion(name, QStringLiteral("3"));
#endif
      if (lib.load()) break;
    }
    if (!lib.isLoaded()) return x;
    x.pkeyNewRaw = reinterpret_cast<PkeyNewRaw>(lib.resolve("EVP_PKEY_new_raw_public_key"));
    x.pkeyFree = reinterpret_cast<PkeyFree>(lib.resolve("EVP_PKEY_free"));
    x.mdCtxNew = reinterpret_cast<MdCtxNew>(lib.resolve("EVP_MD_CTX_new"));
    x.mdCtxFree = reinterpret_cast<MdCtxFree>(lib.resolve("EVP_MD_CTX_free"));
    x.verifyInit = reinterpret_cast<DigestVerifyInit>(lib.resolve("EVP_DigestVerifyInit"));
    x.verify = reinterpret_cast<DigestVerify>(lib.resolve("EVP_DigestVerify"));
    return x;
  }();
  return c;
}

// A missing attribute and an empty one give the same empty string, so callers test only for
// emptiness.
QString attribute(const QString& tag, const QString& name) {
  const QRegularExpression re(QStringLiteral("\\b%1\\s*=\\s*\"([^\"]*)\"").arg(QRegularExpression::escape(name)));
  const auto m = re.match(tag);
  return m.hasMatch() ? m.captured(1) : QString();
}

}  // namespace

bool ReleaseSignature::verify(const QByteArray& publicKey, const QByteArray& signature, const QByteArray& data) {
  // These are the fixed raw sizes of Ed25519; input of another size is turned away before
  // libcrypto is loaded.
  if (publicKey.size() != 32 || signature.size() != 64) return false;
  const Crypto& c = crypto();
  if (!c.ok()) return false;
  void* key = c.pkeyNewRaw(kEd25519Nid, nullptr, reinterpret_cast<const unsigned char*>(publicKey.constData()),
                           size_t(publicKey.size()));
  if (!key) return false;
  void* ctx = c.mdCtxNew();
  bool verified = false;
  // Ed25519 does its own hashing, so the digest argument has to be null and the whole message goes
  // in with one call. OpenSSL reports failure as 0 or a negative number, so only exactly 1 counts
  // as verified.
  if (ctx && c.verifyInit(ctx, nullptr, nullptr, nullptr, key) == 1)
    verified = c.verify(ctx, reinterpret_cast<const unsigned char*>(signature.constData()), size_t(signature.size()),
                        reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size())) == 1;
  if (ctx) c.mdCtxFree(ctx);
  c.pkeyFree(key);
  return verified;
}

ReleaseUpdater::ReleaseUpdater(QNetworkAccessManager* network, QByteArray publicKey, QString installedVersion,
                               Installer install, QObject* parent)
    : QObject(parent),
      m_network(network),
      m_publicKey(std::move(publicKey)),
      m_installed(std::move(installedVersion)),
      m_install(std::move(install)) {
  connect(&m_schedule, &QTimer::timeout, this, [this] { checkForUpdates(); });
}

QByteArray ReleaseUpdater::buildPublicKey() {
  // The environment value wins over the compiled one, and an empty variable counts as unset. The
  // result is still base64 text, which runCheck() decodes.
  const QByteArray env = qgetenv("BRIVANTA_RELEASE_PUBLIC_KEY");
#ifdef BRIVANTA_RELEASE_PUBLIC_KEY
  return env.isEmpty() ? QByteArray(BRIVANTA_RELEASE_PUBLIC_KEY) : env;
#else
  return env;
#endif
}

bool ReleaseUpdater::setFeedUrl(const QUrl& url) {
  if (!UpdateChecker::isAcceptedFeedUrl(url)) {
    qWarning().noquote() << "[ReleaseUpdater] feed refused: only HTTPS addresses are accepted";
    // A refused address also drops the earlier feed, so later checks end as NoFeed instead of
    // going on with the old one.
    m_feed.clear();
    return false;
  }
  m_feed = url;
  return true;
}

// Zero or a negative number stops the timer. The first scheduled check comes a full interval after
// this call: 3600 gives 3,600,000 ms.
void ReleaseUpdater::setScheduledCheckInterval(int seconds) {
  m_interval = seconds;
  if (seconds > 0) m_schedule.start(seconds * 1000);
  else m_schedule.stop();
}

void ReleaseUpdater::checkForUpdates() {
  if (m_running) return;
  // The lambda has no captures because it is destroyed while its coroutine may still be suspended;
  // the pointer travels as a parameter, which the coroutine frame keeps. The guard covers an
  // updater deleted during the check.
  [](ReleaseUpdater* self) -> QCoro::Task<void> {
    QPointer<ReleaseUpdater> guard(self);
    const Outcome outcome = co_await self->runCheck();
    if (guard) emit guard->checkFinished(outcome);
  }(this);
}

std::optional<ReleaseOffer> ReleaseUpdater::firstOffer(const QByteArray& feed) {
  const QString text = QString::fromUtf8(feed);
  const int item = text.indexOf(QLatin1String("<item"));
  if (item < 0) return std::nullopt;
  // The search starts at the first item, so an enclosure standing before it is passed over.
  const int enclosure = text.indexOf(QLatin1String("<enclosure"), item);
  if (enclosure < 0) return std::nullopt;
  const int end = text.indexOf(QLatin1Char('>'), enclosure);
  if (end < 0) return std::nullopt;
  const QString tag = text.mid(enclosure, end - enclosure);
  ReleaseOffer offer;
  offer.url = QUrl(attribute(tag, QStringLiteral("url")));
  offer.version = attribute(tag, QStringLiteral("sparkle:version"));
  // Without the attribute, the version is looked for in the text from the first item onwards.
  if (offer.version.isEmpty()) {
    const auto v = UpdateChecker::firstSparkleVersion(text.mid(item).toUtf8());
    offer.version = v.value_or(QString());
  }
  offer.signature = QByteArray::fromBase64(attribute(tag, QStringLiteral("sparkle:edSignature")).toLatin1());
  bool ok = false;
  const qint64 length = attribute(tag, QStringLiteral("length")).toLongLong(&ok);
  // -1 stands for an unknown length and turns off the size comparison in runCheck().
  offer.length = ok ? length : -1;
  if (!offer.url.isValid() || offer.version.isEmpty()) return std::nullopt;
  return offer;
}

QCoro::Task<ReleaseUpdater::Outcome> ReleaseUpdater::runCheck() {
  if (m_feed.isEmpty() || !m_network) co_return Outcome::NoFeed;
  m_running = true;
  // The updater may be deleted during either download, so `self` is tested after each one before a
  // member is touched.
  QPointer<ReleaseUpdater> self(this);
  auto fetch = [](QNetworkAccessManager* network, QUrl url, int timeoutMs) -> QCoro::Task<std::optional<QByteArray>> {
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QPointer<QNetworkReply> reply = network->get(request);
    // The reply belongs to the network manager and can vanish with it during this wait, hence the
    // QPointer.
    co_await qCoro(reply.data()).waitForFinished(std::chrono::milliseconds(timeoutMs));
    if (!reply) co_return std::nullopt;
    reply->deleteLater();
    if (!reply->isFinished()) {
      reply->abort();
      co_return std::nullopt;
    }
    // A redirect must not leave HTTPS either.
    if (reply->error() != QNetworkReply::NoError ||
        reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200 ||
        !UpdateChecker::isAcceptedFeedUrl(reply->url()))
      co_return std::nullopt;
    co_return reply->readAll();
  };

  Outcome outcome = Outcome::NoUpdate;
  const auto feed = co_await fetch(m_network, m_feed, UpdateChecker::kTimeoutMs);
  if (!self) co_return Outcome::NoUpdate;
  const auto offer = feed ? firstOffer(*feed) : std::nullopt;
  if (offer && UpdateChecker::isRemoteNewer(offer->version, m_installed)) {
    // From here on the outcome stays Refused unless the installer callback returns true.
    outcome = Outcome::Refused;
    const QByteArray key = QByteArray::fromBase64(m_publicKey);
    if (!UpdateChecker::isAcceptedFeedUrl(offer->url)) {
      qWarning().noquote() << "[ReleaseUpdater] release refused: not offered over HTTPS";
    } else if (key.size() != 32 || offer->signature.size() != 64) {
      qWarning().noquote() << "[ReleaseUpdater] release refused: unsigned or no release key";
    } else {
      // Downloaded only after the address, the key size and the signature size have passed, so an
      // unsigned offer costs no transfer.
      const auto installer = co_await fetch(m_network, offer->url, kDownloadTimeoutMs);
      if (!self) co_return Outcome::Refused;
      if (!installer || (offer->length >= 0 && installer->size() != offer->length)) {
        qWarning().noquote() << "[ReleaseUpdater] release refused: download incomplete";
      } else if (!ReleaseSignature::verify(key, offer->signature, *installer)) {
        qWarning().noquote() << "[ReleaseUpdater] release refused: signature does not verify";
      } else if (m_install && m_install(*installer, *offer)) {
        outcome = Outcome::Handed;
      }
    }
  }
  // The early exits after the downloads skip this line because the object holding the flag is gone
  // by then.
  m_running = false;
  co_return outcome;
}

}  // namespace brivanta
