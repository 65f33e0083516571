#pragma once

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

#include "utils/clock.h"

namespace supabase {
class Client;
}

namespace brivanta {

struct CachedSignedUrl {
  QString url;
  QDateTime expiresAt;

  // Fresh: more than 300 s of life left; usable: not expired yet.
  bool isFresh(const QDateTime& now) const { return now < expiresAt.addSecs(-300); }
  bool isUsable(const QDateTime& now) const { return now < expiresAt; }
};

// Signed addresses of the private record images (bucket "record-images"): cached for most of
// their lifetime, renewed once fewer than 300 s remain, shared by concurrent requests for the
// same image. An expiring address keeps serving while a renewal fails.
//
// The cache is bounded: expired entries are dropped as new ones arrive, and beyond the size cap
// the entries closest to expiry go first.
class SignedUrlCache : public QObject {
  Q_OBJECT

 public:
  static constexpr int kLifetimeSeconds = 3600;
  static constexpr int kRenewBeforeSeconds = 300;
  static constexpr int kDefaultMaxEntries = 512;

  static SignedUrlCache& instance();

  explicit SignedUrlCache(supabase::Client* client = nullptr, Clock& clock = Clock::system(),
                          int maxEntries = kDefaultMaxEntries, QObject* parent = nullptr);
  ~SignedUrlCache() override;

  // Signs with this client's storage service.
  void setClient(supabase::Client* client);
  // How a path is signed (the client's storage by default); tests put a fake here.
  using Signer = std::function<QCoro::Task<QString>(QString path, int expiresInSeconds)>;
  void setSigner(Signer signer) { m_signer = std::move(signer); }

  // A signed address for a stored image reference (a storage path, or an older full address of
  // the storage service); nothing when the reference holds no path or signing failed without a
  // usable cached address.
  QCoro::Task<std::optional<QString>> getSignedUrl(QString storedReference);

  // Forgets the cached address of that image; a signing request already in flight still
  // completes and stores its result.
  void invalidate(const QString& storedReference);

  // The storage path inside "record-images" held by a reference, if any.
  static std::optional<QString> extractPath(const QString& reference);
  static QString cacheKey(const QString& path);

  int size() const { return int(m_entries.size()); }
  int inFlightCount() const { return int(m_inFlight.size()); }
  int maxEntries() const { return m_maxEntries; }

 private:
  class Pending;
  QCoro::Task<std::optional<QString>> signAndStore(QString path, QString key);
  void store(const QString& key, CachedSignedUrl entry);

  Signer m_signer;
  Clock& m_clock;
  int m_maxEntries;
  QHash<QString, CachedSignedUrl> m_entries;
  QHash<QString, std::shared_ptr<Pending>> m_inFlight;
};

}  // namespace brivanta
