/*
 * Adds documents up and applies fees, splits and ratios in whole cents, leaving most of the
 * rounding to the functions of utils/money. documentFigures runs in a fixed sequence: fields with
 * their fees, stock lines, subtotal, surcharges, then discounts, each stage reading the sums of
 * the one before. The text readers at the end turn stored surcharges and discounts into the
 * Adjustment values that it takes.
 */
#include "utils/money_ops.h"


#include <cmath>
#include <limits>

#include "utils/money.h"

namespace brivanta::money {

QList<qint64> splitCents(qint64 total, int parts) {
  QList<qint64> shares;
  if (parts < 1) return shares;
  const qint64 share = total / parts;  // toward zero, so the last share carries the rest
  shares.fill(share, parts);
  // The shares must add up to `total` exactly: -100 in 3 gives -33, -33 and -34.
  shares.last() = total - share * (parts - 1);
  return shares;
}

qint64 scaleCents(qint64 cents, double ratio) {
  if (!std::isfinite(ratio)) return 0;
  // Long double keeps cents × ratio exact enough for amounts far beyond any ledger.
  return static_cast<qint64>(std::llround(static_cast<long double>(cents) * static_cast<long double>(ratio)));
}

qint64 percentOfCents(qint64 cents, double percent) { return percentCents(cents, percent); }

qint64 mulDivCents(qint64 cents, qint64 num, qint64 den) {
  return roundHalfAwayFromZero(static_cast<__int128>(cents) * num, den);
}

std::optional<qint64> centsFromJson(const QJsonValue& value) {
  if (const auto m = Money::fromJson(value)) return m->cents();
  return std::nullopt;
}

QJsonValue centsToJson(qint64 cents) { return Money::fromCents(cents).toJson(); }

qint64 withFee(qint64 amountCents, const Fee& fee) {
  return addCents(amountCents, fee.percent ? percentOfCents(amountCents, fee.percentValue) : fee.fixedCents);
}

qint64 priceWithFeesCents(qint64 baseCents, qint64 fixedCents, double percent) {
  const qint64 gross = addCents(baseCents, fixedCents);
  // At 100 % the divisor below would be zero, and beyond it the price would turn negative.
  if (!std::isfinite(percent) || percent >= 100.0) return gross;
  // A base of 9500 with no fixed fee and 5 % gives 9500 / 0.95 = 10000, of which 5 % is 500.
  const long double price = static_cast<long double>(gross) / (1.0L - static_cast<long double>(percent) / 100.0L);
  if (price >= static_cast<long double>(std::numeric_limits<qint64>::max())) return std::numeric_limits<qint64>::max();
  if (price <= static_cast<long double>(std::numeric_limits<qint64>::min())) return std::numeric_limits<qint64>::min();
  return static_cast<qint64>(std::llround(price));
}

DocumentFigures documentFigures(const DocumentInput& input) {
  DocumentFigures f;
  for (const DocumentAmount& a : input.amounts) {
    // A fee rides on an amount charged: an empty field carries none, as the launch reads it.
    const Money amount = a.fee && a.amount.cents() != 0 ? Money::fromCents(withFee(a.amount.cents(), *a.fee)) : a.amount;
    f.amounts.append(amount);
    f.fieldsTotal += amount;
  }
  for (const DocumentLine& l : input.lines) {
    const Money line = l.unitPrice.times(l.quantity);
    f.lines.append(line);
    f.stockSum += line;
  }
  f.subtotal = f.fieldsTotal + f.stockSum;
  // Percentages are taken on the finished subtotal and rounded one by one, so surcharges do not
  // compound and their order does not matter.
  for (const Adjustment& a : input.surcharges) f.surcharge += a.isPercent ? f.subtotal.percent(a.percent) : a.amount;
  f.withSurcharge = f.subtotal + f.surcharge;
  // The base already includes the surcharges: 100,00 plus 10 % is 110,00, and a 10 % discount
  // takes 11,00, leaving 99,00.
  for (const Adjustment& a : input.discounts) f.discount += a.isPercent ? f.withSurcharge.percent(a.percent) : a.amount;
  f.total = f.withSurcharge - f.discount;
  return f;
}

Adjustment readSurchargeText(const QString& stored) {
  const QString text = stored.trimmed();
  // A bare number is a percentage here, whereas readDiscountText takes a bare number as an amount.
  // Exchanging the two readers would change what "10" means.
  if (text.startsWith(QLatin1String("R$")) || text.startsWith(QLatin1String("-R$")))
    return Adjustment::ofAmount(Money::fromStoredText(text).value_or(Money()));
  return Adjustment::ofPercent(readStoredPercent(text).value_or(0));
}

QString surchargeAmountText(Money amount) {
  // The minus is written before "R$", so the one toDecimalText adds is removed.
  return (amount.cents() < 0 ? QStringLiteral("-R$ ") : QStringLiteral("R$ ")) + toDecimalText(amount.cents()).remove(QLatin1Char('-'));
}

Adjustment readDiscountText(const QString& stored) {
  const QString text = stored.trimmed();
  if (text.endsWith(QLatin1Char('%'))) return Adjustment::ofPercent(readStoredPercent(text).value_or(0));
  return Adjustment::ofAmount(Money::fromStoredText(text).value_or(Money()));
}

}  // namespace brivanta::money
