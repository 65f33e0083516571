#include "utils/money_ops.h"

#include <QRegularExpression>

#include <cmath>

#include "utils/money.h"

namespace brivanta::money {

QList<qint64> splitCents(qint64 total, int parts) {
  QList<qint64> shares;
  if (parts < 1) return shares;
  const qint64 share = total / parts;  // toward zero, so the last share carries the rest
  shares.fill(share, parts);
  shares.last() = total - share * (parts - 1);
  return shares;
}

qint64 scaleCents(qint64 cents, double ratio) {
  if (!std::isfinite(ratio)) return 0;
  // Long double keeps cents × ratio exact enough for amounts far beyond any ledger.
  return static_cast<qint64>(std::llround(static_cast<long double>(cents) * static_cast<long double>(ratio)));
}

qint64 percentOfCents(qint64 cents, double percent) {
  if (!std::isfinite(percent)) return 0;
  return static_cast<qint64>(
      std::llround(static_cast<long double>(cents) * static_cast<long double>(percent) / 100.0L));
}

std::optional<qint64> parseDigitsCommaCents(const QString& text) {
  QString kept;
  bool digit = false;
  for (const QChar c : text) {
    if (c.isDigit() && c.unicode() < 128) {
      kept += c;
      digit = true;
    } else if (c == QLatin1Char(',')) {
      kept += c;
    }
  }
  if (!digit || kept.count(QLatin1Char(',')) > 1) return std::nullopt;
  return parseMoneyCents(kept);
}

std::optional<qint64> centsFromJson(const QJsonValue& value) {
  if (value.isDouble()) return toCents(value.toDouble());
  if (value.isString()) {
    static const QRegularExpression plain(QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)\\s*$"));
    if (plain.match(value.toString()).hasMatch()) return parseMoneyCents(value.toString().trimmed());
  }
  return std::nullopt;
}

QJsonValue centsToJson(qint64 cents) { return QJsonValue(static_cast<double>(cents) / 100.0); }

}  // namespace brivanta::money
