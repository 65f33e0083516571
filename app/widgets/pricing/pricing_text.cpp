/*
 * Turns cents and quantities into display text by handing them to the money and number helpers,
 * adding only the decimal counts and the default quantity.
 */
#include "widgets/pricing/pricing_text.h"

#include <cmath>

#include "utils/money.h"
#include "utils/number_input.h"

namespace brivanta::pricing {

QString currencyText(qint64 cents) { return money::formatCurrency(cents); }

QString plainMoneyText(qint64 cents) { return money::formatMoney(cents); }

QString quantityText(std::optional<double> quantity) { return numbers::plainNumber(quantity.value_or(1.0), 3); }

QString twoDecimals(double value) { return numbers::formatFixed(value, 2); }

}  // namespace brivanta::pricing
