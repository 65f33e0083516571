#pragma once

#include <QString>

#include <optional>

// Number and money texts shared by the pricing controls.
namespace brivanta::pricing {

// "R$", a no-break space, "1.234,56".
QString currencyText(qint64 cents);
// "R$ 1234,56".
QString plainMoneyText(qint64 cents);
// A quantity as typed into a field: the shortest text that reads back as the same number,
// at least one decimal, a comma ("1,0", "2,5", "0,25"); a missing quantity reads "1,0".
QString quantityText(std::optional<double> quantity);
// Two decimals with a point ("3.50").
QString twoDecimals(double value);

}  // namespace brivanta::pricing
