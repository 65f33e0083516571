#pragma once

#include <QString>

#include <optional>

// How a number typed or pasted into a field is read, one rule per kind of value, and how each
// kind is written back for the user. This is the one reader of what a person types, in every
// field of every screen and dialog (widgets::NumberField puts a field under it and shows its
// refusals). The readers of stored texts (record values, JSON) are named readStored… and never
// see typed text.
//
// The rule is the Brazilian one: a comma is the decimal mark and points group thousands. Text
// without a comma may carry one point: followed by exactly three digits after one to three
// leading digits, the first not 0, it groups thousands; otherwise it is the decimal mark, as in
// text pasted from a spreadsheet. Two or more points without a comma all group thousands.
// "R$" (money) or "%" (percentages) and blanks may surround the number. Anything else is
// refused with a message, never guessed at, and never counts as 0:
//   "1.500", "3.000", "1.234"  -> 1500, 3000, 1234 (never 1,5: a Brazilian means thousands)
//   "1.234.567"                -> 1234567
//   "1.234,56", "R$ 5.000,00"  -> 1234,56 and 5000
//   "1.5", "12.5", "0.500"     -> 1,5, 12,5 and 0,5
//   "1.2345", "1234.567"       -> 1,2345 and 1234,567 (where the kind holds that many decimals;
//                                 money refuses "1.2345": more than two decimals)
//   "12,5"                     -> 12,5
//   "abc", "1,2,3", "1.2.3,4,5" -> refused
//   more than twelve whole digits ("1000000000000") -> refused: "Número grande demais."
// (The lone point read as the decimal mark in every case, as once described, would store
// "1.500" as 1,5: that reading is not taken.)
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
// The reading as a value of the kind (reais for money): `whenEmpty` for empty text, nothing for
// refused text.
std::optional<double> readTypedValue(Kind kind, const QString& text, std::optional<double> whenEmpty = 0.0);
// The reading as units of the kind (cents for money), the same way.
std::optional<qint64> readTypedUnits(Kind kind, const QString& text, std::optional<qint64> whenEmpty = 0);
// A count typed as a whole number ("12", "1.000"), capped to the range of int; nothing when the
// text is empty or refused.
std::optional<int> readTypedCount(const QString& text);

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
