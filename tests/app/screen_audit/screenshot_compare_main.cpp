// screenshot_compare <dirA> <dirB> <out>: compares two captures of the screens, file by file
// (see scripts/compare-screenshots). Writes one line per file to stdout and to <out>/report.txt,
// a diff picture per differing file to <out>, and exits 1 when any file differs or is missing
// on one side, 2 on wrong use.
#include <QDir>
#include <QFile>
#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

#include "screenshot_diff.h"

using namespace brivanta::shots;

int main(int argc, char* argv[]) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <dirA> <dirB> <out>\n", argv[0]);
    return 2;
  }
  // Pictures are only read and written: no window system is needed.
  QCoreApplication app(argc, argv);
  const QString dirA = QString::fromLocal8Bit(argv[1]), dirB = QString::fromLocal8Bit(argv[2]);
  const QString out = QString::fromLocal8Bit(argv[3]);
  for (const QString& dir : {dirA, dirB})
    if (!QDir(dir).exists()) {
      std::fprintf(stderr, "no such folder: %s\n", qPrintable(dir));
      return 2;
    }
  const QList<FileResult> results = compareFolders(dirA, dirB, out);
  QStringList lines;
  int equal = 0, differing = 0, missing = 0, unreadable = 0;
  for (const FileResult& r : results) {
    lines << describe(r);
    switch (r.outcome) {
      case Outcome::Equal: ++equal; break;
      case Outcome::Differs: ++differing; break;
      case Outcome::OnlyInA:
      case Outcome::OnlyInB: ++missing; break;
      case Outcome::Unreadable: ++unreadable; break;
    }
  }
  lines << QStringLiteral("%1 files: %2 equal, %3 differing, %4 missing on one side, %5 unreadable")
               .arg(results.size()).arg(equal).arg(differing).arg(missing).arg(unreadable);
  QDir().mkpath(out);
  QFile report(QDir(out).filePath(QStringLiteral("report.txt")));
  if (report.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
    QTextStream(&report) << lines.join(QLatin1Char('\n')) << '\n';
  QTextStream(stdout) << lines.join(QLatin1Char('\n')) << '\n';
  return results.isEmpty() || equal != results.size() ? 1 : 0;
}
