#pragma once

#include <QJsonValue>
#include <QString>
#include <QStringView>

#include <compare>
#include <optional>

// Money and percentages as the app stores them, and money as the app shows it. What a person
// types is read by utils/number_input (numbers::readTyped), never here.
//
// Reading stored text: "R$" and blanks are dropped; when a comma is present, dots are thousands separators
// and the comma is the decimal point, otherwise a point is the decimal point; text that does not
// read as a number counts as 0. Percentages drop "%" and read a comma as a point.
// Computation happens in integer cents, rounded half away from zero.
namespace brivanta::money {

// An amount of money: whole cents inside, never a double. It is built only from cents, from a
// stored numeric (a JSON number or its decimal text) or from stored text by the reading rule
// above; scaling by a quantity, a percentage or a ratio of whole numbers rounds once, half away
// from zero, on the exact decimal product. Sums saturate instead of wrapping.
class Money {
 public:
  constexpr Money() = default;
  static constexpr Money fromCents(qint64 cents) {
    Money m;
    m.m_cents = cents;
    return m;
  }
  // A numeric column as the backend sends it; anything else gives nothing.
  static std::optional<Money> fromJson(const QJsonValue& value);
  // Stored text ("R$ 1.234,56", "1234.56"); empty text is zero, unreadable text nothing.
  static std::optional<Money> fromStoredText(const QString& text);

  constexpr qint64 cents() const { return m_cents; }
  // The JSON number a numeric column takes (at most two decimals).
  QJsonValue toJson() const;
  // "R$ 1.234,56", "-R$ 0,50".
  QString format() const;

  // Quantity x this amount, the quantity read on its shortest decimal form (0.3 is 3/10).
  Money times(double quantity) const;
  // `percent` % of this amount (12.5 is an eighth), the percentage read like a quantity.
  Money percent(double percent) const;
  // This amount x num / den; a zero denominator gives zero.
  Money mulDiv(qint64 num, qint64 den) const;

  Money operator+(Money other) const;
  Money operator-(Money other) const;
  Money operator-() const { return fromCents(-m_cents); }
  Money& operator+=(Money other) { return *this = *this + other; }
  Money& operator-=(Money other) { return *this = *this - other; }
  constexpr auto operator<=>(const Money&) const = default;

 private:
  qint64 m_cents = 0;
};

// The one rounding of money: numerator / denominator to the nearest whole, a half going away
// from zero. The result saturates at the range of cents.
qint64 roundHalfAwayFromZero(__int128 numerator, __int128 denominator);

// A stored percentage ("12,5%", "3.75"); nothing for unreadable or empty text.
std::optional<double> readStoredPercent(const QString& text);

// A stored amount straight to cents, never through a double, so that "0,125" gives 13 and
// "1.005" gives 101; unreadable text is 0.
qint64 readStoredCents(const QString& text);

// Cents of a double, rounded half away from zero on its shortest decimal form (1.005 -> 101).
// Non-finite values give 0; values beyond the range saturate.
qint64 toCents(double value);

// A till's line: quantity x unit price, rounded half away from zero to the cent, computed on
// the quantity's shortest decimal form so that 0.3 x R$ 19,95 is 5,99 and never 5,98.
qint64 lineTotalCents(double quantity, qint64 unitCents);
// `percent` % of cents, exact on the percentage's shortest decimal form and rounded once.
qint64 percentCents(qint64 cents, double percent);
// a + b, saturating instead of wrapping.
qint64 addCents(qint64 a, qint64 b);

// "R$ 1.234,56", "-R$ 0,50".
QString formatMoney(qint64 cents);
// "R$", a no-break space, "1.234,56": the panels and pickers that must not wrap the sign.
QString formatCurrency(qint64 cents);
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
