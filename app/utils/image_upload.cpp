#include "utils/image_upload.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

namespace brivanta {

std::optional<QByteArray> toUploadPng(const QByteArray& bytes) {
  QBuffer source;
  source.setData(bytes);
  source.open(QIODevice::ReadOnly);
  QImageReader reader(&source);
  // Camera photos are stored sideways with an EXIF orientation; the PNG keeps no such tag, so
  // the turn is applied to the pixels here.
  reader.setAutoTransform(true);
  QImage image = reader.read();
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
