#include "utils/image_upload.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

namespace brivanta {

QImage readImageUpright(const QByteArray& bytes, const char* format) {
  QBuffer source;
  source.setData(bytes);
  source.open(QIODevice::ReadOnly);
  QImageReader reader(&source, format);
  if (!format) reader.setDecideFormatFromContent(true);
  // Camera photos are stored sideways with an EXIF orientation tag.
  reader.setAutoTransform(true);
  return reader.read();
}

std::optional<QByteArray> toUploadPng(const QByteArray& bytes) {
  // The PNG keeps no orientation tag, so the turn is applied to the pixels here.
  QImage image = readImageUpright(bytes);
  if (image.isNull()) return std::nullopt;
  if (image.width() > kUploadImageMaxSide || image.height() > kUploadImageMaxSide)
    image = image.scaled(kUploadImageMaxSide, kUploadImageMaxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) return std::nullopt;
  return png;
}

}  // namespace brivanta
