#pragma once

#include <QCache>
#include <QCoroTask>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace brivanta {

class SignedUrlCache;

// The pictures of image fields, keyed by their storage path rather than by a signed address,
// so a renewed signature never downloads a picture again: decoded in memory, bytes on disk.
// The disk copy is bounded: beyond its byte limit the least recently used pictures go.
class RecordImageCache : public QObject {
  Q_OBJECT

 public:
  static constexpr qint64 kDefaultDiskLimit = 64LL * 1024 * 1024;

  static RecordImageCache& instance();
  // `folder` empty: the application's cache folder.
  explicit RecordImageCache(QString folder = {}, QObject* parent = nullptr);
  ~RecordImageCache() override;

  // Only addresses of the backend are fetched.
  void setAllowedOrigin(const QUrl& backendUrl) { m_origin = backendUrl; }
  // How a signed address is fetched; tests count or fail fetches here.
  using Fetcher = std::function<QCoro::Task<QByteArray>(QUrl url)>;
  void setFetcher(Fetcher fetcher) { m_fetcher = std::move(fetcher); }

  // The picture of `path`: memory, then disk, then the signed address `signer` gives. None
  // when there is no address or the picture does not load; then the address is dropped from
  // `signer` so the next request signs again. Requests for one path share one fetch.
  QCoro::Task<std::optional<QImage>> load(QString path, SignedUrlCache& signer);

  // For painters that cannot wait: the decoded picture when already in memory.
  std::optional<QImage> cached(const QString& path) const;
  // Starts `load` once per path and emits `settled` when it ends; `failed` tells the outcome.
  void request(const QString& path, SignedUrlCache& signer);
  bool isPending(const QString& path) const { return m_requested.contains(path); }
  bool failed(const QString& path) const { return m_failed.contains(path); }
  // Lets failed paths be tried again (a list reload).
  void forgetFailures() { m_failed.clear(); }

  int fetchCount() const { return m_fetches; }
  QString folder() const { return m_folder; }
  // Where the bytes of `path` are kept on disk.
  QString fileFor(const QString& path) const;

  void setDiskLimit(qint64 bytes) { m_diskLimit = bytes; }
  qint64 diskLimit() const { return m_diskLimit; }
  // Removes the least recently used files until the folder holds at most the limit; runs after
  // every write. A picture read from disk counts as used then.
  void trimDisk();

 signals:
  void settled(const QString& path);

 private:
  QCoro::Task<std::optional<QImage>> fetchAndStore(QString path, SignedUrlCache& signer);

  QString m_folder;
  QUrl m_origin;
  Fetcher m_fetcher;
  mutable QCache<QString, QImage> m_memory;
  QSet<QString> m_inFlight;
  QSet<QString> m_requested;
  QSet<QString> m_failed;
  int m_fetches = 0;
  qint64 m_diskLimit = kDefaultDiskLimit;
};

}  // namespace brivanta
