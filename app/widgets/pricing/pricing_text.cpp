#include "widgets/pricing/pricing_text.h"

#include <cmath>

#include "utils/money.h"
#include "utils/number_input.h"

namespace brivanta::pricing {

std::optional<double> tryReadDecimal(const QString& text) {
  QString t = text.trimmed();
  t.replace(QLatin1Char(','), QLatin1Char('.'));
  bool ok = false;
  const double v = t.toDouble(&ok);
  if (!ok || !std::isfinite(v)) return std::nullopt;
  return v;
}

double readDecimal(const QString& text) { return tryReadDecimal(text).value_or(0.0); }

QString currencyText(qint64 cents) { return money::formatCurrency(cents); }

QString plainMoneyText(qint64 cents) { return money::formatMoney(cents); }

QString quantityText(std::optional<double> quantity) { return numbers::plainNumber(quantity.value_or(1.0), 3); }

QString twoDecimals(double value) { return numbers::formatFixed(value, 2); }

}  // namespace brivanta::pricing
