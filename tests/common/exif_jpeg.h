#pragma once

// A JPEG as a phone camera writes it: the pixels as the sensor read them and an EXIF block
// that tells the viewer how to turn them.

#include <QBuffer>
#include <QByteArray>
#include <QImage>

namespace testing {

// A JPEG of `image` with an EXIF block holding only the orientation tag.
inline QByteArray jpegWithOrientation(const QImage& image, quint16 orientation) {
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 95);
  // TIFF header (big endian), one IFD with one SHORT entry: 0x0112 = orientation.
  QByteArray tiff = QByteArray::fromHex("4d4d002a00000008" "0001" "011200030000000100000000" "00000000");
  tiff[18] = char(orientation >> 8);
  tiff[19] = char(orientation & 0xFF);
  const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
  QByteArray app1 = QByteArray::fromHex("ffe1");
  const int length = int(payload.size()) + 2;
  app1.append(char(length >> 8)).append(char(length & 0xFF)).append(payload);
  return jpeg.left(2) + app1 + jpeg.mid(2);  // right after the start-of-image marker
}

}  // namespace testing
