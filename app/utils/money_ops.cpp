#include "utils/money_ops.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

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

qint64 withFee(qint64 amountCents, const Fee& fee) {
  return addCents(amountCents, fee.percent ? percentOfCents(amountCents, fee.percentValue) : fee.fixedCents);
}

Fee feeOfRow(const QJsonObject& row) {
  const QJsonValue type = row.value(QStringLiteral("fee_type"));
  const QJsonValue v = row.value(QStringLiteral("value"));
  const double value = v.isDouble() ? v.toDouble() : v.isString() ? parsePercent(v.toString()) : 0.0;
  Fee fee;
  fee.percent = !type.isString() || type.toString() == QLatin1String("percentual");
  if (fee.percent) fee.percentValue = value;
  else fee.fixedCents = toCents(value);
  return fee;
}

qint64 priceWithFeesCents(qint64 baseCents, qint64 fixedCents, double percent) {
  const qint64 gross = addCents(baseCents, fixedCents);
  if (!std::isfinite(percent) || percent >= 100.0) return gross;
  const long double price = static_cast<long double>(gross) / (1.0L - static_cast<long double>(percent) / 100.0L);
  if (price >= static_cast<long double>(std::numeric_limits<qint64>::max())) return std::numeric_limits<qint64>::max();
  if (price <= static_cast<long double>(std::numeric_limits<qint64>::min())) return std::numeric_limits<qint64>::min();
  return static_cast<qint64>(std::llround(price));
}

DocumentTotals documentTotals(const QList<DocumentAmount>& amounts, const QList<DocumentLine>& lines) {
  DocumentTotals t;
  for (const DocumentAmount& a : amounts) t.fieldsTotal = addCents(t.fieldsTotal, a.fee ? withFee(a.cents, *a.fee) : a.cents);
  for (const DocumentLine& l : lines) t.stockSum = addCents(t.stockSum, lineTotalCents(l.quantity, l.unitCents));
  t.total = addCents(t.fieldsTotal, t.stockSum);
  return t;
}

}  // namespace brivanta::money
