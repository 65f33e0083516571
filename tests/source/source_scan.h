// Helpers of the source scans: blank what must not match, and tell matches by line.
#pragma once

#include <QList>
#include <QRegularExpression>
#include <QString>

namespace source_scan {

// `source` with every match of `noise` blanked to spaces; line breaks stay, so lines keep
// their numbers.
inline QString blanked(const QString& source, const QRegularExpression& noise) {
  QString out = source;
  for (auto it = noise.globalMatch(source); it.hasNext();) {
    const auto m = it.next();
    for (qsizetype i = m.capturedStart(); i < m.capturedEnd(); ++i)
      if (out[i] != u'\n') out[i] = u' ';
  }
  return out;
}

inline QString withoutComments(const QString& source) {
  static const QRegularExpression comment(QStringLiteral("//[^\\n]*|/\\*.*?\\*/"),
                                          QRegularExpression::DotMatchesEverythingOption);
  return blanked(source, comment);
}

// The 1-based line of every match of `pattern` in `source`.
inline QList<int> matchLines(const QString& source, const QRegularExpression& pattern) {
  QList<int> lines;
  for (auto it = pattern.globalMatch(source); it.hasNext();)
    lines << int(source.left(it.next().capturedStart()).count(u'\n')) + 1;
  return lines;
}

}  // namespace source_scan
