// The comparison that shows two captures of the screens equal: differing pixels counted and
// marked where they are, size changes counted, and files paired by name across the folders.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "screenshot_diff.h"
#include "test_main.h"

using namespace brivanta::shots;

namespace {

QImage filled(QSize size, QRgb colour) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

QImage withPixels(QImage image, const QList<QPoint>& points, QRgb colour) {
  for (const QPoint& p : points) image.setPixel(p, colour);
  return image;
}

const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kRed = qRgb(255, 0, 0);

}  // namespace

class ScreenshotDiffTest : public QObject {
  Q_OBJECT

 private slots:
  void countsDifferingPixels_data() {
    QTest::addColumn<QImage>("a");
    QTest::addColumn<QImage>("b");
    QTest::addColumn<qint64>("differing");
    QTest::addColumn<QList<QPoint>>("marked");
    const QImage base = filled({40, 30}, kWhite);
    QTest::newRow("equal") << base << base << qint64(0) << QList<QPoint>{};
    // The smallest change a refactor could make: one channel of one pixel off by one.
    QTest::newRow("one pixel, one step") << base << withPixels(base, {{39, 29}}, qRgb(255, 255, 254)) << qint64(1)
                                         << QList<QPoint>{{39, 29}};
    QTest::newRow("pixels apart") << withPixels(base, {{0, 0}}, qRgb(0, 0, 0))
                                  << withPixels(base, {{5, 7}, {20, 1}}, qRgb(10, 20, 30)) << qint64(3)
                                  << QList<QPoint>{{0, 0}, {5, 7}, {20, 1}};
    // Same pixels held in another format are the same picture.
    QTest::newRow("same pixels, other format") << base << base.convertToFormat(QImage::Format_ARGB32) << qint64(0)
                                               << QList<QPoint>{};
    // A dialog a few pixels taller: the rows only one picture has all differ.
    QTest::newRow("taller") << base << filled({40, 32}, kWhite) << qint64(80) << QList<QPoint>{{0, 30}, {39, 31}};
    QTest::newRow("narrower") << filled({41, 30}, kWhite) << base << qint64(30) << QList<QPoint>{{40, 0}, {40, 29}};
  }

  void countsDifferingPixels() {
    QFETCH(QImage, a);
    QFETCH(QImage, b);
    QFETCH(qint64, differing);
    QFETCH(QList<QPoint>, marked);
    const PixelDiff d = diffImages(a, b);
    QCOMPARE(d.differing, differing);
    QCOMPARE(diffImages(b, a).differing, differing);
    if (differing == 0) {
      QVERIFY(d.picture.isNull());
      return;
    }
    QCOMPARE(d.picture.size(), a.size().expandedTo(b.size()));
    for (const QPoint& p : marked) QCOMPARE(d.picture.pixel(p), kRed);
    // Everything else stays in the picture, faded, never red.
    qint64 red = 0;
    for (int y = 0; y < d.picture.height(); ++y)
      for (int x = 0; x < d.picture.width(); ++x) red += d.picture.pixel(x, y) == kRed;
    QCOMPARE(red, differing);
  }

  void pairsFilesByName() {
    QTemporaryDir root;
    const QString a = root.filePath("a"), b = root.filePath("b"), out = root.filePath("out");
    QDir().mkpath(a);
    QDir().mkpath(b);
    const QImage base = filled({20, 10}, qRgb(30, 30, 30));
    auto put = [](const QString& dir, const QString& name, const QImage& image) {
      QVERIFY(image.save(QDir(dir).filePath(name), "PNG"));
    };
    put(a, "same.png", base);
    put(b, "same.png", base);
    put(a, "changed.png", base);
    put(b, "changed.png", withPixels(base, {{3, 4}, {4, 4}}, kWhite));
    put(a, "gone.png", base);
    put(b, "new.png", base);
    put(a, "broken.png", base);
    QFile broken(QDir(b).filePath("broken.png"));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();
    // Only PNG files are captures.
    QFile notes(QDir(a).filePath("notes.txt"));
    QVERIFY(notes.open(QIODevice::WriteOnly));
    notes.close();

    const QList<FileResult> results = compareFolders(a, b, out);
    QHash<QString, FileResult> byName;
    for (const FileResult& r : results) byName.insert(r.name, r);
    QCOMPARE(byName.size(), 5);
    QCOMPARE(byName.value("same.png").outcome, Outcome::Equal);
    QCOMPARE(byName.value("changed.png").outcome, Outcome::Differs);
    QCOMPARE(byName.value("changed.png").differing, qint64(2));
    QCOMPARE(byName.value("gone.png").outcome, Outcome::OnlyInA);
    QCOMPARE(byName.value("new.png").outcome, Outcome::OnlyInB);
    QCOMPARE(byName.value("broken.png").outcome, Outcome::Unreadable);

    // The one differing file has its diff picture, marked where it changed; no other is written.
    const QImage diff(byName.value("changed.png").diffPath);
    QCOMPARE(diff.size(), base.size());
    QCOMPARE(diff.pixel(3, 4), kRed);
    QCOMPARE(QDir(out).entryList(QDir::Files), QStringList{"changed.png"});
    QVERIFY(describe(byName.value("changed.png")).contains("2 pixels"));
  }
};

BRIVANTA_TEST_GUILESS_MAIN(ScreenshotDiffTest)
#include "screenshot_diff_test.moc"
