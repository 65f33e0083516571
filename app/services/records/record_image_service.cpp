/*
 * Checks a picked picture and stores it in the bucket under a path built from ids and the time.
 * upload() refuses bad input before it touches the backend: first the size, then the workspace id,
 * then the bytes, which detectRecordImageFormat() decodes. The detected format supplies both the
 * path's extension and the content type sent with the object. The caller gets the storage path,
 * not an address.
 */
#include "services/records/record_image_service.h"

#include <QBuffer>
#include <QImageReader>
#include <QRegularExpression>

#include <supabase/client.h>
#include <supabase/storage.h>

#include "services/backend/app_error.h"
#include "services/backend/backend_request.h"

namespace brivanta {

const QString RecordImageService::kBucket = QStringLiteral("record-images");

// The decoder names the format from the content, and other formats Qt can read, such as GIF, give
// none. Empty bytes have no format and end the same way.
std::optional<RecordImageFormat> detectRecordImageFormat(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setDecideFormatFromContent(true);
  const QByteArray format = reader.format().toLower();
  RecordImageFormat out;
  if (format == "jpeg" || format == "jpg") out = {QStringLiteral("jpg"), QStringLiteral("image/jpeg")};
  else if (format == "png") out = {QStringLiteral("png"), QStringLiteral("image/png")};
  else if (format == "webp") out = {QStringLiteral("webp"), QStringLiteral("image/webp")};
  else return std::nullopt;
  // A valid header over broken data is not a picture anyone can view.
  if (reader.read().isNull()) return std::nullopt;
  return out;
}

// Type 7, record 42 and time 5000 with "png" give "<workspace>/records/7/42/image_5000.png";
// without a record, "new" stands in place of 42. The single arg() call fills all the places in one
// pass, so a "%2" inside a value is not replaced.
QString recordImagePath(const QString& workspaceId, qint64 typeId, std::optional<qint64> recordId, qint64 msecs,
                        const QString& extension) {
  return QStringLiteral("%1/records/%2/%3/image_%4.%5")
      .arg(workspaceId, QString::number(typeId), recordId ? QString::number(*recordId) : QStringLiteral("new"),
           QString::number(msecs), extension);
}

// Neither the client nor the clock is owned; both must outlive the service. A null client is
// accepted here and refused in upload().
RecordImageService::RecordImageService(supabase::Client* client, Clock& clock, QObject* parent)
    : QObject(parent), m_client(client), m_clock(clock) {}

QCoro::Task<QString> RecordImageService::upload(QString workspaceId, qint64 typeId, std::optional<qint64> recordId,
                                                QByteArray bytes) {
  // Exactly 1048576 bytes still pass. Testing the size first spares decoding a huge file.
  if (bytes.size() > kMaxBytes)
    throw AppError(AppError::Kind::InvalidInput, QStringLiteral("Imagem muito grande. O limite é 1 MB por imagem."));
  // The id names the top folder: empty, or with a slash or a dot, it would write elsewhere.
  static const QRegularExpression kFolderName(QStringLiteral("^[A-Za-z0-9_-]+$"));
  if (!kFolderName.match(workspaceId).hasMatch())
    throw AppError(AppError::Kind::InvalidInput,
                   QStringLiteral("Espaço de trabalho desconhecido; a imagem não foi enviada."));
  const auto format = detectRecordImageFormat(bytes);
  if (!format)
    throw AppError(AppError::Kind::InvalidInput, QStringLiteral("O arquivo não é uma imagem JPG, PNG ou WEBP."));
  if (!m_client) throw AppError::notSignedIn();
  const QString path =
      recordImagePath(workspaceId, typeId, recordId, m_clock.now().toMSecsSinceEpoch(), format->extension);
  supabase::UploadOptions options;
  options.contentType = format->mimeType;
  options.cacheControl = QStringLiteral("3600");
  // An object already at this path is replaced instead of the upload being refused.
  options.upsert = true;
  // The bucket is named: the upload runs on it after this statement.
  const supabase::StorageBucket bucket = m_client->storage().from(kBucket);
  auto upload = bucket.upload(path, bytes, options);
  co_await backend::call(std::move(upload));
  co_return path;
}

}  // namespace brivanta
