/*
 * Turns stored image references into signed URLs and caches them. getSignedUrl reduces a reference
 * to its path in the bucket, then answers from a fresh cache entry, joins a request already in
 * flight for the same key, or signs anew. If signing fails, an older entry that is still usable is
 * served; failing that, the caller gets none and the error is only logged. Storing a new URL also
 * clears out unusable entries and enforces the size cap.
 */
#include "services/records/signed_url_cache.h"

#include <QDebug>
#include <QUrl>

#include <QCoroSignal>

#include <algorithm>
#include <vector>

#include <supabase/client.h>
#include <supabase/storage.h>

#include "services/backend/app_error.h"
#include "services/backend/backend_request.h"

namespace brivanta {

namespace {
// Names the bucket to sign in, the segment extractPath looks for in URLs, and the prefix of the
// cache keys.
const QString kBucket = QStringLiteral("record-images");
}  // namespace

// One signing request in flight; later askers wait for its result.
class SignedUrlCache::Pending : public QObject {
  Q_OBJECT
 public:
  bool done = false;
  std::optional<QString> result;
  // The result and the flag are set before the signal, because a waiter may resume inside the emit
  // and reads the result straight away.
  void finish(std::optional<QString> value) {
    result = std::move(value);
    done = true;
    emit finished();
  }
 signals:
  void finished();
};

SignedUrlCache& SignedUrlCache::instance() {
  static SignedUrlCache* cache = new SignedUrlCache;
  return *cache;
}

// The cap is at least 1, since store never evicts the entry it has just added.
SignedUrlCache::SignedUrlCache(supabase::Client* client, Clock& clock, int maxEntries, QObject* parent)
    : QObject(parent), m_clock(clock), m_maxEntries(qMax(1, maxEntries)) {
  setClient(client);
}

void SignedUrlCache::setClient(supabase::Client* client) {
  if (!client) {
    m_signer = nullptr;
    return;
  }
  // The signer can outlive the client; the guarded pointer turns that case into a Network error
  // instead of a dangling call.
  QPointer<supabase::Client> guarded(client);
  m_signer = [guarded](QString path, int seconds) -> QCoro::Task<QString> {
    if (!guarded) throw AppError(AppError::Kind::Network, QStringLiteral("Sem conexão com o servidor."));
    const supabase::StorageBucket bucket = guarded->storage().from(kBucket);
    auto signing = bucket.createSignedUrl(path, seconds);
    co_return co_await backend::call(std::move(signing));
  };
}

SignedUrlCache::~SignedUrlCache() = default;

std::optional<QString> SignedUrlCache::extractPath(const QString& reference) {
  if (!reference.startsWith(QLatin1String("http"))) return reference;
  const QUrl url(reference, QUrl::StrictMode);
  if (!url.isValid()) return std::nullopt;
  // A path of /x/record-images/7/a.png gives 7/a.png. The query is not part of url.path(), so an
  // old signature is dropped, and differently signed URLs of one image share a key.
  const QStringList segments = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
  const qsizetype at = segments.indexOf(kBucket);
  if (at < 0 || at + 1 >= segments.size()) return std::nullopt;
  return segments.mid(at + 1).join(QLatin1Char('/'));
}

QString SignedUrlCache::cacheKey(const QString& path) { return kBucket + QStringLiteral("::") + path; }

void SignedUrlCache::invalidate(const QString& storedReference) {
  const auto path = extractPath(storedReference);
  if (path && !path->isEmpty()) m_entries.remove(cacheKey(*path));
}

QCoro::Task<std::optional<QString>> SignedUrlCache::getSignedUrl(QString storedReference) {
  const auto path = extractPath(storedReference);
  if (!path || path->isEmpty()) co_return std::nullopt;
  const QString key = cacheKey(*path);

  const auto cached = m_entries.constFind(key);
  // An entry that is no longer fresh stays in place, as signAndStore may fall back on it.
  if (cached != m_entries.constEnd() && cached->isFresh(m_clock.now())) co_return cached->url;

  if (auto pending = m_inFlight.value(key)) {
    // The signal fires once, so waiting for it after done is set would never end.
    if (!pending->done) {
      const auto raw = pending.get();
      co_await qCoro(raw, &Pending::finished);
    }
    // A copy: QCoro's co_return moves from a non-const lvalue, and other waiters share it.
    co_return std::optional<QString>(pending->result);
  }

  auto pending = std::make_shared<Pending>();
  // Registered before the first suspension, so a second asker for the same key finds it and does
  // not sign again.
  m_inFlight.insert(key, pending);
  std::optional<QString> result = co_await signAndStore(*path, key);
  // Removed before the waiters wake, so one that asks again at once starts anew instead of meeting
  // a finished request.
  m_inFlight.remove(key);
  pending->finish(result);
  co_return result;
}

QCoro::Task<std::optional<QString>> SignedUrlCache::signAndStore(QString path, QString key) {
  // The server counts the lifetime from its signing; starting the count before asking keeps
  // the cached expiry on the safe side of it.
  const QDateTime requestedAt = m_clock.now();
  QString error;
  try {
    if (!m_signer) throw AppError(AppError::Kind::Network, QStringLiteral("Sem conexão com o servidor."));
    // A copy, because setClient may replace m_signer while this call is suspended.
    const Signer signer = m_signer;
    const QString url = co_await signer(path, kLifetimeSeconds);
    store(key, CachedSignedUrl{url, requestedAt.addSecs(kLifetimeSeconds)});
    co_return url;
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
  }
  qWarning().noquote() << "SignedUrlCache: failed to sign " + kBucket + "/" + path + ": " + error;
  const auto cached = m_entries.constFind(key);
  if (cached != m_entries.constEnd() && cached->isUsable(m_clock.now())) co_return cached->url;
  m_entries.remove(key);
  co_return std::nullopt;
}

void SignedUrlCache::store(const QString& key, CachedSignedUrl entry) {
  const QDateTime now = m_clock.now();
  m_entries.removeIf([&now](const auto& it) { return !it.value().isUsable(now); });
  m_entries.insert(key, std::move(entry));
  if (m_entries.size() <= m_maxEntries) return;
  // Over the cap: drop the entries closest to expiry (the oldest signatures).
  std::vector<std::pair<QDateTime, QString>> byExpiry;
  byExpiry.reserve(m_entries.size());
  for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
    // The entry just stored is left out of the candidates, so it survives even if it expires
    // first.
    if (it.key() != key) byExpiry.emplace_back(it.value().expiresAt, it.key());
  }
  std::sort(byExpiry.begin(), byExpiry.end());
  // With a cap of 3 and 4 entries, one removal is enough and the loop stops.
  for (const auto& [expiry, oldKey] : byExpiry) {
    if (m_entries.size() <= m_maxEntries) break;
    m_entries.remove(oldKey);
  }
}

}  // namespace brivanta

#include "services/backend/app_error.h"
#include "signed_url_cache.moc"
