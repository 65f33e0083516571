// Pixel comparison of two captures of the same screens (two folders of PNG files, paired by
// file name), for showing that a change of code left every picture as it was.
#pragma once

#include <QImage>
#include <QList>
#include <QString>

namespace brivanta::shots {

struct PixelDiff {
  // Pixels whose colour differs, and those only one picture covers when the sizes differ.
  qint64 differing = 0;
  // The second picture faded to grey with the differing pixels in red, over both sizes; null
  // when the pictures are equal.
  QImage picture;
};

PixelDiff diffImages(const QImage& a, const QImage& b);

enum class Outcome { Equal, Differs, OnlyInA, OnlyInB, Unreadable };

struct FileResult {
  QString name;  // the file name, the same in both folders
  Outcome outcome = Outcome::Equal;
  qint64 differing = 0;
  QString diffPath;  // the diff picture written for a file that differs
};

// Every PNG file of either folder, by name; a diff picture per differing file goes to `out`
// (created if needed), named after the file.
QList<FileResult> compareFolders(const QString& dirA, const QString& dirB, const QString& out);

// One line of the report: "equal x.png", "differs x.png: 120 pixels (diff: out/x.png)" ...
QString describe(const FileResult& result);

}  // namespace brivanta::shots
