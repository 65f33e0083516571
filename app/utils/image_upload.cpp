#include "utils/image_upload.h"

#include <QBuffer>
#include <QImage>

namespace brivanta {

std::optional<QByteArray> toUploadPng(const QByteArray& bytes) {
  QImage image = QImage::fromData(bytes);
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
