#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace brivanta {

// Company logos for the document header, in memory and in the "pdf_logo_cache" folder of the
// application-support directory, so that drawing never waits for the network. A logo is
// fetched only over https or from the configured backend's own origin, at most 5 MB and 3
// redirects, and kept only once it decodes as an image (raster or SVG): it is stored and
// drawn as the PNG it re-encodes to.
class PdfLogoCacheService : public QObject {
  Q_OBJECT

 public:
  static constexpr int kTimeoutMs = 15000;
  static constexpr qint64 kMaxBytes = 5 * 1024 * 1024;
  static constexpr int kMaxRedirects = 3;
  // Longest side of a stored logo; the header draws it at most 160 px tall.
  static constexpr int kMaxSide = 1024;

  static PdfLogoCacheService& instance();

  // Tests make their own with a folder, a trusted origin and a short time-out.
  explicit PdfLogoCacheService(QString cacheDir = {}, QUrl trustedOrigin = {}, QObject* parent = nullptr);
  ~PdfLogoCacheService() override;

  // Loads the logo into memory from disk or the network. Never fails; overlapping preloads of
  // one address share one load.
  QCoro::Task<void> preload(std::optional<QString> url);
  // The bytes in memory for that exact address; none for none or a blank address.
  std::optional<QByteArray> getCachedBytes(const std::optional<QString>& url) const;

  QString getCacheFile(const QString& url) const;
  // Hash of the address (stable across runs), "_", the address's last path segment (or the
  // whole address) with everything but [A-Za-z0-9_.-] replaced by "_".
  static QString safeFileName(const QString& url);
  // https, or plain http only to the trusted origin (scheme, host and port).
  static bool isAllowedUrl(const QUrl& url, const QUrl& trustedOrigin);
  // The image the bytes hold, as PNG; none when they hold no image.
  static std::optional<QByteArray> normalizeImage(const QByteArray& bytes);

  void setTimeoutMs(int ms) { m_timeoutMs = ms; }
  void setNetwork(QNetworkAccessManager* network) { m_network = network; }

 private:
  class Pending;
  QCoro::Task<void> loadNative(QString url);
  QCoro::Task<std::optional<QByteArray>> download(QString url);

  QString m_cacheDir;
  QUrl m_trustedOrigin;
  int m_timeoutMs = kTimeoutMs;
  QNetworkAccessManager* m_network = nullptr;
  QHash<QString, QByteArray> m_memory;
  QHash<QString, std::shared_ptr<Pending>> m_inFlight;
};

}  // namespace brivanta
