// Shapes kept as pictures paint what painting them in place paints: at whole and fractional
// positions and pixel ratios, again from the cache, and never another look's picture.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>

#include "theme/app_theme.h"
#include "theme/painted_cache.h"
#include "test_main.h"

using namespace brivanta::theme;

namespace {

QImage canvas(qreal ratio) {
  QImage image(QSize(260, 140) * ratio, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(QColor(0xF0, 0xF1, 0xF2));
  return image;
}

// The largest difference of any channel of any pixel.
int largestDifference(const QImage& a, const QImage& b) {
  int worst = 0;
  for (int y = 0; y < a.height(); ++y) {
    const auto* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const auto* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x)
      worst = std::max({worst, std::abs(qRed(ra[x]) - qRed(rb[x])), std::abs(qGreen(ra[x]) - qGreen(rb[x])),
                        std::abs(qBlue(ra[x]) - qBlue(rb[x])), std::abs(qAlpha(ra[x]) - qAlpha(rb[x]))});
  }
  return worst;
}

}  // namespace

class PaintedCacheTest : public QObject {
  Q_OBJECT

 private slots:
  void pictureMatchesPaintingInPlace_data() {
    QTest::addColumn<QPointF>("origin");
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("whole pixels") << QPointF(20, 16) << 1.0;
    QTest::newRow("fractional position") << QPointF(20.5, 16.25) << 1.0;
    QTest::newRow("pixel ratio 2") << QPointF(20.5, 16.75) << 2.0;
    QTest::newRow("pixel ratio 1.5") << QPointF(21.25, 15.5) << 1.5;
  }
  void pictureMatchesPaintingInPlace() {
    QFETCH(QPointF, origin);
    QFETCH(qreal, ratio);
    const QRectF box(origin, QSizeF(180, 60));
    const auto draw = [&box](QPainter& p) {
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(0, 0, 0, 40));
      p.drawRoundedRect(box.translated(0, 3).adjusted(-4, -4, 4, 4), 16, 16);
      p.setBrush(Qt::white);
      p.setPen(QPen(QColor(0, 0, 0, 60), 1));
      p.drawRoundedRect(box, 12, 12);
    };
    QImage inPlace = canvas(ratio);
    {
      QPainter p(&inPlace);
      draw(p);
    }
    const QRectF bounds = box.adjusted(-10, -10, 10, 12);
    for (int pass = 0; pass < 2; ++pass) {  // the first paints the picture, the second reuses it
      QImage cached = canvas(ratio);
      QPainter p(&cached);
      paintCached(p, bounds, QStringLiteral("test shape"), draw);
      p.end();
      QVERIFY2(largestDifference(cached, inPlace) <= 2, qPrintable(QStringLiteral("pass %1").arg(pass)));
    }
  }

  // A frame stretched from its one picture paints what the rounded frame painted in place
  // paints, short and wide or tall and narrow, at whole and doubled pixel ratios.
  void frameMatchesPaintingInPlace_data() {
    QTest::addColumn<QRect>("bounds");
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("wide") << QRect(10, 12, 230, 90) << 1.0;
    QTest::newRow("narrow") << QRect(40, 4, 60, 130) << 1.0;
    QTest::newRow("pixel ratio 2") << QRect(10, 12, 230, 90) << 2.0;
    QTest::newRow("pixel ratio 1.5") << QRect(40, 4, 60, 130) << 1.5;
  }
  void frameMatchesPaintingInPlace() {
    QFETCH(QRect, bounds);
    QFETCH(qreal, ratio);
    const QColor fill(0xE8, 0xEA, 0xF0);
    const QPen pen(QColor(0x50, 0x60, 0x90), 1);
    QImage inPlace = canvas(ratio);
    {
      QPainter p(&inPlace);
      p.setRenderHint(QPainter::Antialiasing);
      p.setBrush(fill);
      p.setPen(pen);
      p.drawRoundedRect(QRectF(bounds).adjusted(1, 1, -1, -1), 10, 10);
    }
    for (int pass = 0; pass < 2; ++pass) {
      QImage framed = canvas(ratio);
      QPainter p(&framed);
      p.setRenderHint(QPainter::Antialiasing);
      paintCachedFrame(p, bounds, 1, 10, fill, pen);
      p.end();
      QVERIFY2(largestDifference(framed, inPlace) <= 2, qPrintable(QStringLiteral("pass %1").arg(pass)));
    }
  }

  // Two decorations that differ in one colour each paint their own.
  void decorationsDifferingInOneColourPaintTheirOwn() {
    BoxDecoration a;
    a.color = Qt::white;
    a.radius = 12;
    a.shadows = {BoxShadow{QColor(0, 0, 0, 40), 12, QPointF(0, 3)}};
    BoxDecoration b = a;
    b.shadows.first().color = QColor(200, 0, 0, 40);
    BoxDecoration c = a;
    c.borderColor = QColor(0, 0, 200);
    c.borderWidth = 1;
    const auto paint = [](const BoxDecoration& d) {
      QImage image = canvas(1);
      QPainter p(&image);
      d.paint(p, QRectF(40, 30, 180, 60));
      return image;
    };
    const QImage first = paint(a);
    QCOMPARE(paint(a), first);
    QVERIFY(paint(b) != first);
    QVERIFY(paint(c) != first);
  }
};

BRIVANTA_TEST_MAIN(PaintedCacheTest)
#include "painted_cache_test.moc"
