#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// Money and percentages as people type them in Brazil, and money as the app shows it.
//
// Reading: "R$" and blanks are dropped; when a comma is present, dots are thousands separators
// and the comma is the decimal point, otherwise a point is the decimal point; text that does not
// read as a number counts as 0. Percentages drop "%" and read a comma as a point.
// Computation happens in integer cents, rounded half away from zero.
namespace brivanta::money {

double parseMoney(const QString& text);
double parsePercent(const QString& text);
// The same readings, telling unreadable text (nothing) from empty text (0 for money).
std::optional<double> readMoney(const QString& text);
std::optional<double> readPercent(const QString& text);

// The same reading as parseMoney, straight to cents without going through a double, so that
// "0,125" gives 13 and "1.005" gives 101.
qint64 parseMoneyCents(const QString& text);

// Cents of a double, rounded half away from zero on its shortest decimal form (1.005 -> 101).
// Non-finite values give 0; values beyond the range saturate.
qint64 toCents(double value);

// A till's line: quantity x unit price, rounded half away from zero to the cent, computed on
// the quantity's shortest decimal form so that 0.3 x R$ 19,95 is 5,99 and never 5,98.
qint64 lineTotalCents(double quantity, qint64 unitCents);
// a + b, saturating instead of wrapping.
qint64 addCents(qint64 a, qint64 b);

// "R$ 1.234,56", "-R$ 0,50".
QString formatMoney(qint64 cents);
// "R$", a no-break space, "1.234,56": the panels and pickers that must not wrap the sign.
QString formatCurrency(qint64 cents);
// "R$ 1234,56": two decimals, no thousands separator; a minus stays after "R$ ".
QString formatPlainMoney(qint64 cents);
// "1.234,56" (no currency sign).
QString formatAmount(qint64 cents);
// The plain decimal text the backend stores: "1234.56", "-0.5", "12".
QString toDecimalText(qint64 cents);
// The `valor` text of record values: the shortest decimal text that reads back as the same
// double, with a point, no exponent and always a fractional part ("1234.5", "10.0").
QString valueText(double amount);

// "12,5%": pt_BR decimal comma, at most `decimals` decimals, trailing zeros dropped.
QString formatPercent(double value, int decimals = 2);

}  // namespace brivanta::money
