// Pictures are read upright, and picked avatars and logos become upright PNGs of bounded size.
#include <QtTest>

#include <QBuffer>
#include <QImage>

#include "exif_jpeg.h"
#include "utils/image_upload.h"
#include "test_main.h"

using namespace brivanta;
using testing::jpegWithOrientation;

namespace {

// Left half red, right half blue.
QImage halves(int width, int height) {
  // All blue first, then the left width / 2 columns in red: at width 80 those are x 0 to 39.
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::blue);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width / 2; ++x) image.setPixelColor(x, y, Qt::red);
  return image;
}

// JPEG is lossy, so colours come back slightly changed. A tolerance under 40 per channel absorbs
// that and still keeps red and blue apart, as they differ by 255 in two channels.
bool near(const QColor& a, const QColor& b) {
  return qAbs(a.red() - b.red()) < 40 && qAbs(a.green() - b.green()) < 40 && qAbs(a.blue() - b.blue()) < 40;
}

}  // namespace

class ImageUploadTest : public QObject {
  Q_OBJECT

 private slots:
  void exifOrientationIsApplied_data() {
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("redAt");
    QTest::addColumn<QPoint>("blueAt");
    // 80 x 40, red on the left: after the turn the red half lies where the tag says.
    QTest::newRow("upright") << 1 << QSize(80, 40) << QPoint(10, 20) << QPoint(70, 20);
    // A clockwise quarter turn brings the left edge to the top, so red is looked for at y 10 and
    // the sides swap. Tag 8 turns the other way and puts red at the bottom.
    QTest::newRow("rotate-90") << 6 << QSize(40, 80) << QPoint(20, 10) << QPoint(20, 70);
    QTest::newRow("rotate-180") << 3 << QSize(80, 40) << QPoint(70, 20) << QPoint(10, 20);
    QTest::newRow("rotate-270") << 8 << QSize(40, 80) << QPoint(20, 70) << QPoint(20, 10);
  }
  void exifOrientationIsApplied() {
    QFETCH(int, orientation);
    QFETCH(QSize, size);
    QFETCH(QPoint, redAt);
    QFETCH(QPoint, blueAt);
    // The stored pixels are the same in each row and only the tag differs, so a reader that
    // ignores the tag passes the upright row alone.
    const QByteArray jpeg = jpegWithOrientation(halves(80, 40), quint16(orientation));
    const QImage read = readImageUpright(jpeg);
    QCOMPARE(read.size(), size);
    QVERIFY2(near(read.pixelColor(redAt), Qt::red), qPrintable(read.pixelColor(redAt).name()));
    const std::optional<QByteArray> png = toUploadPng(jpeg);
    QVERIFY(png);
    QVERIFY(png->startsWith("\x89PNG"));
    const QImage out = QImage::fromData(*png, "PNG");
    QCOMPARE(out.size(), size);
    QVERIFY2(near(out.pixelColor(redAt), Qt::red), qPrintable(out.pixelColor(redAt).name()));
    QVERIFY2(near(out.pixelColor(blueAt), Qt::blue), qPrintable(out.pixelColor(blueAt).name()));
  }

  void largeImagesAreBoundedAndJunkRefused() {
    // Upright, this picture is 1500 x 3000. Its height is brought down to the limit, and the kept
    // 1:2 shape makes the width half of that, 512.
    const std::optional<QByteArray> png = toUploadPng(jpegWithOrientation(halves(3000, 1500), 6));
    QVERIFY(png);
    QCOMPARE(QImage::fromData(*png, "PNG").size(), QSize(512, kUploadImageMaxSide));
    // Bytes that cannot be decoded, or no bytes, give no result instead of an empty PNG.
    QVERIFY(!toUploadPng(QByteArray("not an image")));
    QVERIFY(!toUploadPng(QByteArray()));
  }
};

BRIVANTA_TEST_MAIN(ImageUploadTest)
#include "image_upload_test.moc"
