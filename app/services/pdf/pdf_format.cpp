/*
 * Turns stored texts into the form a document prints. Input that does not match the expected
 * pattern comes back unchanged instead of raising an error.
 */
#include "services/pdf/pdf_format.h"

#include <QDate>
#include <QDateTime>
#include <QStringList>

#include "models/record_label.h"

namespace brivanta::pdf {

QString formatDate(const QString& stored) {
  QDate date;
  if (stored.contains(QLatin1Char('/'))) {
    const QStringList parts = stored.trimmed().split(QLatin1Char('/'));
    if (parts.size() == 3) {
      bool okD = false, okM = false, okY = false;
      const int d = parts[0].toInt(&okD), m = parts[1].toInt(&okM), y = parts[2].toInt(&okY);
      // QDate rejects impossible days, so "31/2/2024" stays invalid and is printed as stored.
      if (okD && okM && okY) date = QDate(y, m, d);
    }
  } else {
    date = QDate::fromString(stored.trimmed(), Qt::ISODate);
    if (!date.isValid()) date = QDateTime::fromString(stored.trimmed(), Qt::ISODateWithMs).date();
  }
  return date.isValid() ? date.toString(QStringLiteral("dd/MM/yyyy")) : stored;
}

QString documentNumberText(const QString& prefix, std::optional<qint64> number) {
  if (number) return documentLabel(prefix, *number);
  // The empty second argument means no type name is offered as a source for the prefix.
  return documentPrefix(prefix, QString()) + QStringLiteral("-????");
}

QString extractUnitAbbr(const QString& unit) {
  const qsizetype open = unit.indexOf(QLatin1Char('('));
  if (open >= 0) {
    const qsizetype close = unit.indexOf(QLatin1Char(')'), open + 1);
    // One test covers a missing ")" (close is -1) and empty brackets. For "Metro (m)" open is 6
    // and close 8, which leaves one character.
    if (close > open + 1) return unit.mid(open + 1, close - open - 1);
  }
  return unit;
}

}  // namespace brivanta::pdf
