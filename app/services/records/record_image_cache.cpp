/*
 * Finds a picture by its storage path in the quickest place that has it: decoded in memory, then
 * as bytes on disk, then by download through an address from the signer. A painter draws what
 * cached() gives and calls request() for the rest, which runs load() unattended and ends in the
 * settled signal. load() keeps one fetch per path and records the outcome; fetchAndStore() does
 * the reading, downloading and storing. The sets of paths have no lock, so calls belong on one
 * thread.
 */
#include "services/records/record_image_cache.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>

#include <QCoroNetworkReply>

#include <stdexcept>

#include "services/backend/app_error.h"
#include "services/records/record_image_service.h"
#include "services/records/signed_url_cache.h"
#include "support/signal_wait.h"
#include "utils/image_upload.h"

namespace brivanta {

namespace {

// QCache gives an insert without a cost the cost 1, so this bounds pictures, not bytes: a 49th
// drops the least recently used.
constexpr int kMemoryPictures = 48;
constexpr int kFetchTimeoutMs = 30000;

// A missing port counts as the scheme's default: https without a port equals https on 443, but not
// http on the same host. An origin never set is invalid and matches nothing.
bool sameOrigin(const QUrl& a, const QUrl& b) {
  return a.isValid() && b.isValid() && a.scheme() == b.scheme() && a.host() == b.host() &&
         a.port(a.scheme() == QLatin1String("https") ? 443 : 80) ==
             b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}

}  // namespace

RecordImageCache& RecordImageCache::instance() {
  static RecordImageCache* cache = new RecordImageCache;
  return *cache;
}

RecordImageCache::RecordImageCache(QString folder, QObject* parent)
    : QObject(parent), m_folder(std::move(folder)), m_memory(kMemoryPictures) {
  if (m_folder.isEmpty())
    m_folder =
        QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath(QStringLiteral("record_images"));
  m_fetcher = [this](QUrl url) -> QCoro::Task<QByteArray> {
    if (!sameOrigin(url, m_origin))
      throw AppError(AppError::Kind::InvalidInput, QStringLiteral("endereço fora do servidor configurado"));
    static QNetworkAccessManager* network = new QNetworkAccessManager;
    QNetworkRequest request(url);
    request.setTransferTimeout(kFetchTimeoutMs);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    QPointer<QNetworkReply> reply = network->get(request);
    const auto raw = reply.data();
    co_await qCoro(raw).waitForFinished();
    // The reply may be destroyed during the wait; the QPointer then reads null instead of
    // dangling.
    if (!reply) throw AppError(AppError::Kind::Network, QStringLiteral("download interrompido"));
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) throw AppError(AppError::Kind::Network, reply->errorString());
    // A stored picture never exceeds the bucket's limit; more is not one of ours.
    const QByteArray bytes = reply->read(RecordImageService::kMaxBytes + 1);
    if (bytes.size() > RecordImageService::kMaxBytes)
      throw AppError(AppError::Kind::InvalidInput, QStringLiteral("imagem maior que o limite"));
    co_return bytes;
  };
}

RecordImageCache::~RecordImageCache() = default;

QString RecordImageCache::fileFor(const QString& path) const {
  return QDir(m_folder).filePath(
      QString::fromLatin1(QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha1).toHex()));
}

std::optional<QImage> RecordImageCache::cached(const QString& path) const {
  if (const QImage* hit = m_memory.object(path)) return *hit;
  return std::nullopt;
}

QCoro::Task<std::optional<QImage>> RecordImageCache::load(QString path, SignedUrlCache& signer) {
  if (auto hit = cached(path)) co_return hit;
  // One fetch per path: later askers wait for the one in flight. Fetches of other paths settle
  // meanwhile, several in one turn of the event loop: nextSignal, not qCoro, so a settle still
  // queued when this asker has its answer and is gone reaches nothing.
  while (m_inFlight.contains(path)) {
    co_await nextSignal(this, &RecordImageCache::settled);
    // The settle of another path wakes this asker too, hence the loop. After a failed fetch the
    // answer is none, without a second attempt.
    if (!m_inFlight.contains(path)) co_return cached(path);
  }
  m_inFlight.insert(path);
  std::optional<QImage> image = co_await fetchAndStore(path, signer);
  // The sets are brought up to date before the signal, so a slot that asks isPending() or failed()
  // sees the outcome, and waiters find the path no longer in flight.
  m_inFlight.remove(path);
  if (image) {
    m_failed.remove(path);
  } else {
    m_failed.insert(path);
  }
  m_requested.remove(path);
  emit settled(path);
  co_return image;
}

QCoro::Task<std::optional<QImage>> RecordImageCache::fetchAndStore(QString path, SignedUrlCache& signer) {
  QFile file(fileFor(path));
  if (file.open(QIODevice::ReadOnly)) {
    const QImage image = readImageUpright(file.readAll());
    if (!image.isNull()) {
      file.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileModificationTime);
      m_memory.insert(path, new QImage(image));
      co_return image;
    }
    file.close();
    // A file that does not decode is dropped, and the download below replaces it.
    file.remove();
  }
  const std::optional<QString> url = co_await signer.getSignedUrl(path);
  if (!url) co_return std::nullopt;
  QByteArray bytes;
  try {
    ++m_fetches;
    // The local copy keeps the closure, whose captures the coroutine reads, alive through the wait
    // even if setFetcher() replaces the member.
    const Fetcher fetcher = m_fetcher;
    const auto signedUrl = QUrl(*url);
    bytes = co_await fetcher(signedUrl);
  } catch (const std::exception& e) {
    // The error stops here: `bytes` stays empty, decodes to a null image and takes the same way
    // out as a broken picture.
    qWarning().noquote() << QStringLiteral("[RecordImageCache] %1: %2").arg(path, QString::fromUtf8(e.what()));
  }
  const QImage image = readImageUpright(bytes);
  if (image.isNull()) {
    // The address may have been the fault (expired, revoked): the next request signs again.
    signer.invalidate(path);
    co_return std::nullopt;
  }
  m_memory.insert(path, new QImage(image));
  QDir().mkpath(m_folder);
  // QSaveFile puts the file in place only on commit, so an interrupted write leaves no half
  // picture. A failed write costs only the disk copy.
  QSaveFile out(fileFor(path));
  if (out.open(QIODevice::WriteOnly)) {
    out.write(bytes);
    if (out.commit()) trimDisk();
  }
  co_return image;
}

void RecordImageCache::trimDisk() {
  // Oldest modification first: a read from disk renews the time, so this is least recently used.
  const QFileInfoList files =
      QDir(m_folder).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Time | QDir::Reversed);
  qint64 total = 0;
  for (const QFileInfo& f : files) total += f.size();
  for (const QFileInfo& f : files) {
    if (total <= m_diskLimit) break;
    // With a limit of 64 and files of 30, 20 and 20, oldest first, the total 70 falls to 40 and
    // the loop stops. A file that cannot be removed still counts.
    if (QFile::remove(f.filePath())) total -= f.size();
  }
}

void RecordImageCache::request(const QString& path, SignedUrlCache& signer) {
  if (path.isEmpty() || m_requested.contains(path) || m_failed.contains(path) || m_memory.contains(path)) return;
  m_requested.insert(path);
  // The lambda captures nothing: parameters are copied into the coroutine's frame, while captures
  // would die with the temporary closure. `signer` stays a reference and must outlive the load.
  [](RecordImageCache* self, QString p, SignedUrlCache& s) -> QCoro::Task<void> { co_await self->load(p, s); }(
                                                               this, path, signer);
}

}  // namespace brivanta
