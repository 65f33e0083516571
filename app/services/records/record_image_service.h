#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

#include "utils/clock.h"

namespace supabase {
class Client;
}

namespace brivanta {

// What the bytes of a picked picture are, read by decoding them, never from the file name.
struct RecordImageFormat {
  QString extension;  // "jpg", "png", "webp"
  QString mimeType;   // "image/jpeg", "image/png", "image/webp"
  bool operator==(const RecordImageFormat&) const = default;
};
std::optional<RecordImageFormat> detectRecordImageFormat(const QByteArray& bytes);

// "<workspace>/records/<type>/<record or new>/image_<ms>.<ext>": built from ids, the time and
// the detected extension only, so nothing the user named reaches the path.
QString recordImagePath(const QString& workspaceId, qint64 typeId, std::optional<qint64> recordId, qint64 msecs,
                        const QString& extension);

// The pictures of image fields in the private bucket "record-images". Removing a picture from
// a field never deletes the object: a duplicated record shares its paths.
class RecordImageService : public QObject {
  Q_OBJECT

 public:
  static constexpr qint64 kMaxBytes = 1048576;
  static constexpr int kMaxImages = 3;
  static const QString kBucket;

  explicit RecordImageService(supabase::Client* client, Clock& clock = Clock::system(), QObject* parent = nullptr);

  // Stores the picture and answers its path. AppError (InvalidInput) for a picture over the
  // limit, bytes that are not a JPEG, PNG or WEBP picture, or a workspace that is not known;
  // the backend's refusal otherwise.
  virtual QCoro::Task<QString> upload(QString workspaceId, qint64 typeId, std::optional<qint64> recordId,
                                      QByteArray bytes);

 private:
  supabase::Client* m_client;
  Clock& m_clock;
};

}  // namespace brivanta
