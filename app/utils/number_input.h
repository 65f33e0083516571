#pragma once

#include <QString>

#include <optional>

// How a number typed or pasted into a field is read, one rule per kind of value, and how each
// kind is written back for the user. Stored texts (record values, JSON) keep their own lenient
// readers in utils/money: this rule is for what a person types.
//
// The rule is the Brazilian one: a comma is the decimal mark and points group thousands. Text
// without a comma may carry one point: followed by exactly three digits after one to three
// leading digits ("2.500", "12.345") it groups thousands, otherwise ("12.5", "0.333") it is the
// decimal mark, as in text pasted from a spreadsheet. "R$" (money) or "%" (percentages) and
// blanks may surround the number. Anything else is refused with a message, never guessed at.
namespace brivanta::numbers {

enum class Kind { Money, Percent, Quantity, Whole, Decimal };

// Decimals each kind holds: money 2, percentages 4, quantities 3, whole numbers 0, others 6.
int decimalsOf(Kind kind);

struct Reading {
  // The value in units of 10^-decimalsOf(kind) (cents for money); none when nothing was typed.
  std::optional<qint64> units;
  // Why the text was refused, in the user's words; empty when it reads.
  QString error;
  bool refused() const { return !error.isEmpty(); }
};

Reading readTyped(Kind kind, const QString& text);

// The value as the field shows it once typed: "R$ 1.234,56", "12,5", "1.234,567", "1.234".
QString displayText(Kind kind, qint64 units);
// The value as a field holds it while it is being edited: the same without thousands points, so
// that a digit typed between others never meets a point the user did not type.
QString editingText(Kind kind, qint64 units);
// The text a record stores for a field of the kind: the editing text without "R$"
// ("1234,5"), which every reader of stored values reads back as the same number.
QString storedText(Kind kind, qint64 units);
// A number a record or a form keeps as text ("10,5", "12.50", "1000"): a comma or a point as the
// decimal mark, no thousands points, as every stored number of this app has been written.
std::optional<double> readStoredNumber(const QString& text);

// A stored or computed number as units of the kind, rounded half away from zero.
qint64 unitsOf(Kind kind, double value);
double valueOf(Kind kind, qint64 units);

// --- formatters: every number the user reads -----------------------------------------------

// pt-BR digits with thousands points and at most `maxDecimals` decimals, trailing zeros
// dropped: 12345 -> "12.345", 2.5 -> "2,5", 0.3333 with 3 -> "0,333" (half away from zero).
QString formatNumber(double value, int maxDecimals);
// The same without thousands points, as a field holds it for typing: 1234.5 -> "1234,5".
QString plainNumber(double value, int maxDecimals);
// A stock quantity as printed and shown: every decimal it has, up to three ("1,234", "0,5", "12").
QString formatQuantity(double quantity);
// Exactly `decimals` decimals: 10 with 2 -> "10,00", 1234.5 with 1 -> "1.234,5".
QString formatFixed(double value, int decimals);
// A percentage with exactly `decimals` decimals: "10,00%", "3,5%".
QString formatPercentFixed(double value, int decimals);
// A whole count: "12.345".
QString formatWhole(qint64 value);
// The dashboard's short amounts: three significant digits and a scale word, "R$ 999",
// "R$ 1,23 mil", "R$ 12,3 mi", "-R$ 5" (no-break spaces; 999,95 says "R$ 1 mil").
QString formatCompactMoney(qint64 cents);
// The short figure under a chart column, whole reais or one decimal and "k"/"M": "999",
// "1,5k", "2,5M".
QString formatShortAmount(qint64 cents);

}  // namespace brivanta::numbers
