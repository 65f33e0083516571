/*
 * Gets logo images ready for PDF drawing and keeps them as PNG bytes keyed by address. A preload
 * tries memory, then the disk file, then the network, and what it finds ends up in the memory map
 * that getCachedBytes reads. Downloaded bytes are decoded and encoded again before they reach
 * either store. Failures are logged and leave the map without an entry, so a caller has to await
 * preload first and then cope with an empty lookup.
 */
#include "services/pdf/pdf_logo_cache_service.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QtEndian>

#include <QCoroNetworkReply>
#include <QCoroSignal>

#include "services/build_settings.h"
#include "utils/url_origin.h"

namespace brivanta {

namespace {

void log(const QString& message) { qDebug().noquote() << "[PdfLogoCache] " + message; }

// Shrinks only: an image already within the limit on both sides comes back unscaled. It covers
// formats whose reader could not tell the size before decoding.
QImage fitted(const QImage& image) {
  if (image.width() <= PdfLogoCacheService::kMaxSide && image.height() <= PdfLogoCacheService::kMaxSide) return image;
  return image.scaled(PdfLogoCacheService::kMaxSide, PdfLogoCacheService::kMaxSide, Qt::KeepAspectRatio,
                      Qt::SmoothTransformation);
}

}  // namespace

// One load in flight; later preloads of the same address wait for it.
class PdfLogoCacheService::Pending : public QObject {
  Q_OBJECT
 public:
  bool done = false;
  // The flag is set before the signal goes out, so code resumed by the signal already sees the
  // load as done.
  void finish() {
    done = true;
    emit finished();
  }
 signals:
  void finished();
};

// The instance is created on first use and never deleted, so its destructor does not run while the
// program is shutting down.
PdfLogoCacheService& PdfLogoCacheService::instance() {
  static PdfLogoCacheService* cache = new PdfLogoCacheService;
  return *cache;
}

// An empty folder or origin selects the default, which is how instance() gets the application's
// own folder and backend.
PdfLogoCacheService::PdfLogoCacheService(QString cacheDir, QUrl trustedOrigin, QObject* parent)
    : QObject(parent), m_cacheDir(std::move(cacheDir)), m_trustedOrigin(std::move(trustedOrigin)) {
  if (m_cacheDir.isEmpty())
    m_cacheDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/pdf_logo_cache");
  if (m_trustedOrigin.isEmpty()) m_trustedOrigin = settings::backendUrl();
}

PdfLogoCacheService::~PdfLogoCacheService() = default;

// Looks in memory only; a logo that is just on disk stays unknown until preload reads it. The key
// is the address as given, so the same address with a space around it is a separate entry.
std::optional<QByteArray> PdfLogoCacheService::getCachedBytes(const std::optional<QString>& url) const {
  if (!url || url->trimmed().isEmpty()) return std::nullopt;
  const auto it = m_memory.constFind(*url);
  if (it == m_memory.cend()) return std::nullopt;
  return *it;
}

// The address is taken by value because the coroutine can suspend and outlive the caller's string.
QCoro::Task<void> PdfLogoCacheService::preload(std::optional<QString> url) {
  if (!url || url->trimmed().isEmpty() || m_memory.contains(*url)) co_return;
  // The copied shared pointer keeps the signal's sender alive while this caller is suspended. A
  // waiter accepts the first load's outcome and does not retry after a failure.
  if (auto pending = m_inFlight.value(*url)) {
    if (!pending->done) {
      const auto raw = pending.get();
      co_await qCoro(raw, &Pending::finished);
    }
    co_return;
  }
  auto pending = std::make_shared<Pending>();
  m_inFlight.insert(*url, pending);
  co_await loadNative(*url);
  // The entry goes before the waiters wake, so a caller that preloads again after a failed load
  // starts a new one instead of finding this finished one.
  m_inFlight.remove(*url);
  pending->finish();
}

// The hash keeps apart addresses that end alike: two folders that both hold "logo.png" give two
// files ending in "_logo.png". Slashes are replaced too, so the name adds no subfolder.
QString PdfLogoCacheService::safeFileName(const QString& url) {
  QString name = url;
  const QUrl parsed(url);
  if (parsed.isValid() && !parsed.scheme().isEmpty()) {
    const QStringList segments = parsed.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!segments.isEmpty()) name = segments.last();
  }
  static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9_.-]"));
  name.replace(unsafe, QStringLiteral("_"));
  // The first 64 bits of SHA-256: the same address gives the same file in every run.
  const QByteArray digest = QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256);
  // The fixed byte order gives the same number on machines of either endianness. It is written in
  // hex without leading zeros, so the prefix can be shorter than 16 digits.
  const quint64 hash = qFromBigEndian<quint64>(digest.constData());
  return QString::number(hash, 16) + QLatin1Char('_') + name;
}

QString PdfLogoCacheService::getCacheFile(const QString& url) const {
  return m_cacheDir + QLatin1Char('/') + safeFileName(url);
}

// An address carrying a user name or password is refused even over https. The trusted origin
// matters only for plain http.
bool PdfLogoCacheService::isAllowedUrl(const QUrl& url, const QUrl& trusted) {
  if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("https")) return true;
  if (scheme != QLatin1String("http") || !trusted.isValid()) return false;
  return sameOrigin(url, trusted);
}

// Whatever format comes in, PNG goes out, and loadNative relies on that when it reads a stored
// file strictly as PNG.
std::optional<QByteArray> PdfLogoCacheService::normalizeImage(const QByteArray& bytes) {
  if (bytes.isEmpty()) return std::nullopt;
  QImage image;
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  // Only the bytes are at hand, with no file name, so the format has to come from the content.
  reader.setDecideFormatFromContent(true);
  reader.setAutoTransform(true);
  // SVG goes to its own renderer, which can draw it at a chosen size; so does anything the reader
  // does not recognise, and the renderer then rejects what is not SVG.
  if (reader.canRead() && reader.format() != "svg" && reader.format() != "svgz") {
    const QSize size = reader.size();
    // Refuse decompression bombs before decoding: 50 megapixels is far beyond any logo.
    if (size.isValid() && qint64(size.width()) * size.height() > 50'000'000) return std::nullopt;
    // Scaling as part of the read yields the small image directly: 4000 x 2000 comes out as 1024 x
    // 512.
    if (size.isValid() && (size.width() > kMaxSide || size.height() > kMaxSide))
      reader.setScaledSize(size.scaled(kMaxSide, kMaxSide, Qt::KeepAspectRatio));
    image = reader.read();
  } else {
    QSvgRenderer svg(bytes);
    if (!svg.isValid()) return std::nullopt;
    QSize size = svg.defaultSize();
    if (size.isEmpty()) size = QSize(512, 512);
    // Vector art is scaled up as well as down, to a longest side of 512: a 200 x 100 drawing
    // becomes 512 x 256.
    size = size.scaled(kMaxSide / 2, kMaxSide / 2, Qt::KeepAspectRatio);
    image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so it must be cleared before drawing or the
    // transparent parts would show garbage.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    svg.render(&painter);
  }
  if (image.isNull()) return std::nullopt;
  QByteArray png;
  QBuffer out(&png);
  out.open(QIODevice::WriteOnly);
  if (!fitted(image).save(&out, "PNG")) return std::nullopt;
  return png;
}

// A stored file that decodes is used without asking the network, whatever its age. An unreadable
// or damaged one falls through to the download, which then replaces it.
QCoro::Task<void> PdfLogoCacheService::loadNative(QString url) {
  const QString path = getCacheFile(url);
  if (QFileInfo::exists(path)) {
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
      const QByteArray bytes = file.readAll();
      if (!QImage::fromData(bytes, "PNG").isNull()) {
        m_memory.insert(url, bytes);
        log(QStringLiteral("Hit disco: ") + path);
        co_return;
      }
      log(QStringLiteral("Falha ao ler cache em disco: arquivo inválido ") + path);
    } else {
      log(QStringLiteral("Falha ao ler cache em disco: ") + file.errorString());
    }
  }

  const std::optional<QByteArray> png = co_await download(url);
  if (!png) co_return;
  // Memory is filled before the disk is tried, so a full or read-only disk still leaves the logo
  // usable for this run.
  m_memory.insert(url, *png);
  if (!QDir().mkpath(m_cacheDir)) {
    log(QStringLiteral("Falha ao salvar em disco: não foi possível criar ") + m_cacheDir);
    co_return;
  }
  // QSaveFile writes to a temporary file and puts it in place on commit, so an interrupted write
  // does not leave half a PNG under the final name.
  QSaveFile file(path);
  if (file.open(QIODevice::WriteOnly) && file.write(*png) == png->size() && file.commit())
    log(QStringLiteral("Salvo em disco: ") + path);
  else log(QStringLiteral("Falha ao salvar em disco: ") + file.errorString());
}

QCoro::Task<std::optional<QByteArray>> PdfLogoCacheService::download(QString url) {
  QUrl address(url.trimmed());
  // Created on first use as a child of this object, unless setNetwork has supplied one.
  if (!m_network) m_network = new QNetworkAccessManager(this);
  QElapsedTimer clock;
  clock.start();
  // Redirects are followed here, one checked hop at a time, so that none leaves the allowed
  // origins and the chain stays short.
  for (int hop = 0;; ++hop) {
    // Checked on each pass, so a redirect target meets the same rule as the first address.
    if (!isAllowedUrl(address, m_trustedOrigin)) {
      log(QStringLiteral("Endereço recusado (apenas https ou o servidor configurado): ") + address.toString());
      co_return std::nullopt;
    }
    // One time budget covers the whole chain: with 15000 ms, a first hop that took 4000 ms leaves
    // 11000 ms for the next.
    const int remaining = m_timeoutMs - int(clock.elapsed());
    QNetworkRequest request(address);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(qMax(1, remaining));
    // The reply can be destroyed while this coroutine is suspended; the guarded pointer then turns
    // null and is tested after the wait.
    QPointer<QNetworkReply> reply = m_network->get(request);
    bool tooLarge = false;
    // Stops an oversized transfer early, either from the announced total or from what has already
    // arrived. The lambda refers to a local of this pass, so it must be disconnected before the
    // pass ends.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, &tooLarge](qint64 received, qint64 total) {
      if (received > kMaxBytes || total > kMaxBytes) {
        tooLarge = true;
        reply->abort();
      }
    });
    if (remaining > 0) {
      const auto raw = reply.data();
      const auto delay = std::chrono::milliseconds(remaining);
      co_await qCoro(raw).waitForFinished(delay);
    }
    if (!reply) co_return std::nullopt;
    reply->deleteLater();
    reply->disconnect();
    if (!reply->isFinished()) {
      reply->abort();
      log(QStringLiteral("Erro ao baixar logo: tempo esgotado (%1 ms)").arg(m_timeoutMs));
      co_return std::nullopt;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Tested before the status and the error, because the abort itself sets an error that would
    // hide the real reason.
    if (tooLarge) {
      log(QStringLiteral("Erro ao baixar logo: maior que %1 bytes: ").arg(kMaxBytes) + url);
      co_return std::nullopt;
    }
    if (status >= 300 && status < 400 && reply->hasRawHeader("Location")) {
      // Hops count from 0, so with a limit of 3 the redirects at hops 0, 1 and 2 are followed and
      // one at hop 3 ends the download: four requests at most.
      if (hop >= kMaxRedirects) {
        log(QStringLiteral("Erro ao baixar logo: redirecionamentos demais: ") + url);
        co_return std::nullopt;
      }
      // A relative target is resolved against the current address: "b.png" received from
      // "/img/a.png" leads to "/img/b.png".
      address = address.resolved(QUrl(QString::fromUtf8(reply->rawHeader("Location"))));
      continue;
    }
    // Status 0 means no HTTP status arrived; the error check below reports that case.
    if (status != 0 && status != 200) {
      log(QStringLiteral("HTTP %1: ").arg(status) + url);
      co_return std::nullopt;
    }
    if (reply->error() != QNetworkReply::NoError) {
      log(QStringLiteral("Erro ao baixar logo: ") + reply->errorString());
      co_return std::nullopt;
    }
    const QByteArray body = reply->readAll();
    if (body.size() > kMaxBytes) {
      log(QStringLiteral("Erro ao baixar logo: maior que %1 bytes: ").arg(kMaxBytes) + url);
      co_return std::nullopt;
    }
    auto png = normalizeImage(body);
    if (!png) log(QStringLiteral("Erro ao baixar logo: o conteúdo não é uma imagem: ") + url);
    co_return png;
  }
}

}  // namespace brivanta

#include "pdf_logo_cache_service.moc"
