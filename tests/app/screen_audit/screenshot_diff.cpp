/*
 * Pairs the PNG files of two folders by name and compares each pair pixel by pixel. compareFolders
 * builds one sorted list of names, gives each name an outcome and calls diffImages only when both
 * files load. A pair that differs gets its marked picture saved under the same name in the output
 * folder, and describe turns a result into a report line.
 */
#include "screenshot_diff.h"

#include <QDir>
#include <QImageReader>
#include <QSet>

#include <algorithm>

namespace brivanta::shots {

namespace {

QRgb faded(QRgb c) {
  // Light grey keeps the screen recognisable behind the red marks.
  const int g = 255 - (255 - qGray(c)) / 4;
  return qRgb(g, g, g);
}

}  // namespace

PixelDiff diffImages(const QImage& a, const QImage& b) {
  // One common 32-bit layout lets pixels be compared as whole QRgb values, alpha included.
  const QImage x = a.convertToFormat(QImage::Format_ARGB32);
  const QImage y = b.convertToFormat(QImage::Format_ARGB32);
  // The picture spans the larger width and height, so a pixel lacking in either image counts as
  // differing: 10x10 against 10x12 gives 20.
  const int width = std::max(x.width(), y.width());
  const int height = std::max(x.height(), y.height());
  PixelDiff diff;
  QImage picture(width, height, QImage::Format_RGB32);
  for (int row = 0; row < height; ++row) {
    const QRgb* lineA = row < x.height() ? reinterpret_cast<const QRgb*>(x.constScanLine(row)) : nullptr;
    const QRgb* lineB = row < y.height() ? reinterpret_cast<const QRgb*>(y.constScanLine(row)) : nullptr;
    auto* out = reinterpret_cast<QRgb*>(picture.scanLine(row));
    for (int col = 0; col < width; ++col) {
      const bool inA = lineA && col < x.width();
      const bool inB = lineB && col < y.width();
      if (inA && inB && lineA[col] == lineB[col]) {
        out[col] = faded(lineB[col]);
        continue;
      }
      ++diff.differing;
      out[col] = qRgb(255, 0, 0);
    }
  }
  // Equal images leave the picture null, so callers check the count first.
  if (diff.differing > 0) diff.picture = picture;
  return diff;
}

QList<FileResult> compareFolders(const QString& dirA, const QString& dirB, const QString& out) {
  const QStringList filter{QStringLiteral("*.png")};
  const QStringList inA = QDir(dirA).entryList(filter, QDir::Files);
  const QStringList inB = QDir(dirB).entryList(filter, QDir::Files);
  QStringList names = inA;
  for (const QString& n : inB)
    if (!names.contains(n)) names << n;
  // Names found only in B were appended last; sorting merges them in.
  std::sort(names.begin(), names.end());
  const QSet<QString> setA(inA.cbegin(), inA.cend()), setB(inB.cbegin(), inB.cend());

  QList<FileResult> results;
  for (const QString& name : names) {
    FileResult r;
    r.name = name;
    if (!setB.contains(name)) r.outcome = Outcome::OnlyInA;
    else if (!setA.contains(name)) r.outcome = Outcome::OnlyInB;
    else {
      const QImage a(QDir(dirA).filePath(name)), b(QDir(dirB).filePath(name));
      if (a.isNull() || b.isNull()) {
        r.outcome = Outcome::Unreadable;
      } else {
        const PixelDiff d = diffImages(a, b);
        // With a count of 0 no outcome is assigned, so the result keeps FileResult's initial one.
        r.differing = d.differing;
        if (d.differing > 0) {
          r.outcome = Outcome::Differs;
          QDir().mkpath(out);
          r.diffPath = QDir(out).filePath(name);
          d.picture.save(r.diffPath, "PNG");
        }
      }
    }
    results << r;
  }
  return results;
}

QString describe(const FileResult& r) {
  switch (r.outcome) {
    case Outcome::Equal: return QStringLiteral("equal      %1").arg(r.name);
    case Outcome::Differs:
      return QStringLiteral("DIFFERS    %1: %2 pixels (diff: %3)").arg(r.name).arg(r.differing).arg(r.diffPath);
    case Outcome::OnlyInA: return QStringLiteral("ONLY IN A  %1 (missing in B)").arg(r.name);
    case Outcome::OnlyInB: return QStringLiteral("ONLY IN B  %1 (missing in A)").arg(r.name);
    case Outcome::Unreadable: return QStringLiteral("UNREADABLE %1").arg(r.name);
  }
  return r.name;
}

}  // namespace brivanta::shots
