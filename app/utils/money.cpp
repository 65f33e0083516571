/*
 * Reads stored money and percentages, computes on whole cents and writes the results as text.
 * Stored amounts and doubles become a Decimal, a sign with two digit strings, so rounding sees
 * decimal digits and not binary fractions. Products go through scaleByDecimal and
 * roundHalfAwayFromZero in 128-bit integers, and the Money members are thin wrappers over the free
 * functions. The only shared state is the function-local constant locale and patterns.
 */
#include "utils/money.h"

#include <QLocale>
#include <QRegularExpression>

#include <charconv>
#include <cmath>
#include <limits>

namespace brivanta::money {

namespace {

constexpr qint64 kMaxCents = std::numeric_limits<qint64>::max();

const QLocale& brazil() {
  static const QLocale locale(QLocale::Portuguese, QLocale::Brazil);
  return locale;
}

// A plain decimal number: sign, digits with at most one point, optional exponent.
const QRegularExpression& decimalPattern() {
  static const QRegularExpression re(QStringLiteral("^([+-]?)(\\d*)(?:\\.(\\d*))?(?:[eE]([+-]?\\d+))?$"));
  return re;
}

struct Decimal {
  bool valid = false;
  bool negative = false;
  QString integer;   // digits before the point, no leading zeros
  QString fraction;  // digits after the point
};

// Splits the text into digit strings and then moves the point by the exponent, so no digit passes
// through a double. The result stays invalid when the text does not match.
Decimal readDecimal(const QString& text) {
  Decimal d;
  const auto m = decimalPattern().match(text);
  if (!m.hasMatch()) return d;
  QString intDigits = m.captured(2);
  QString fracDigits = m.captured(3);
  // The pattern also matches "", "." and a lone sign, which hold no digits and must not read as
  // zero.
  if (intDigits.isEmpty() && fracDigits.isEmpty()) return d;
  d.valid = true;
  d.negative = m.captured(1) == QLatin1String("-");
  if (!m.captured(4).isEmpty()) {
    const QString expText = m.captured(4);
    bool ok = false;
    const int exponent = expText.toInt(&ok);
    if (!ok || exponent > 400) {
      // Beyond any amount: saturate later (a negative one reads as nothing at all).
      const bool huge = !expText.startsWith(QLatin1Char('-'));
      // Thirty digits are more than decimalToCents accepts, which makes it saturate.
      intDigits = huge ? QStringLiteral("9").repeated(30) : QString();
      fracDigits.clear();
    } else if (exponent < -400) {
      intDigits.clear();
      fracDigits.clear();
    } else if (exponent > 0) {
      // The point moves right: "1.5e3" takes "5" padded to "500", giving integer "1500" and an
      // empty fraction.
      intDigits += fracDigits.left(exponent).leftJustified(exponent, QLatin1Char('0'));
      fracDigits = fracDigits.mid(exponent);
    } else if (exponent < 0) {
      const int shift = -exponent;
      // The point moves left: "1.5e-3" pads "1" to "001", so the fraction becomes "0015" and the
      // integer part is empty.
      const QString padded = intDigits.rightJustified(shift, QLatin1Char('0'));
      fracDigits = padded.right(shift) + fracDigits;
      intDigits = padded.left(padded.size() - shift);
    }
  }
  int firstNonZero = 0;
  while (firstNonZero < intDigits.size() && intDigits[firstNonZero] == QLatin1Char('0')) ++firstNonZero;
  d.integer = intDigits.mid(firstNonZero);
  d.fraction = fracDigits;
  return d;
}

qint64 decimalToCents(const Decimal& d) {
  if (!d.valid) return 0;
  // 17 integer digits can exceed the range of cents; saturate instead of wrapping.
  if (d.integer.size() > 16) return d.negative ? -kMaxCents : kMaxCents;
  // Sixteen digits times 100 stay below 10^18, so neither toLongLong nor the product overflows.
  const qint64 whole = d.integer.isEmpty() ? 0 : d.integer.toLongLong();
  // Three places guarantee that left(2) and at(2) exist. "0.125" gives 12 cents and a third digit
  // of 5, so 13; later digits cannot change a half-up decision.
  const QString frac = d.fraction.leftJustified(3, QLatin1Char('0'));
  qint64 cents = whole * 100 + frac.left(2).toLongLong();
  if (frac.at(2) >= QLatin1Char('5')) ++cents;  // half away from zero: applied to the magnitude
  return d.negative ? -cents : cents;
}

std::optional<double> decimalValue(const QString& text) {
  if (!readDecimal(text).valid) return std::nullopt;
  bool ok = false;
  const double value = text.toDouble(&ok);
  if (!ok || !std::isfinite(value)) return std::nullopt;
  return value;
}

// The money rule's normal form: a plain decimal text with a point, or empty.
QString normaliseMoneyText(const QString& text) {
  // "R$ 1.234,56" becomes "1234.56". Without a comma the point stays decimal, so "1.234" is 1.234
  // and ends as 123 cents. Two commas leave two points, which readDecimal refuses.
  QString s = text.trimmed();
  s.remove(QStringLiteral("R$"));
  s.remove(QLatin1Char(' '));
  s.remove(QChar(0x00A0));  // the locale's own currency text uses a non-breaking space
  s = s.trimmed();
  if (s.contains(QLatin1Char(','))) {
    s.remove(QLatin1Char('.'));
    s.replace(QLatin1Char(','), QLatin1Char('.'));
  }
  return s;
}

}  // namespace

std::optional<double> readStoredPercent(const QString& text) {
  QString s = text.trimmed();
  s.remove(QLatin1Char('%'));
  // Points are not removed first, so a grouped "1.234,5" turns into "1.234.5" and gives nothing.
  s.replace(QLatin1Char(','), QLatin1Char('.'));
  return decimalValue(s.trimmed());
}


qint64 readStoredCents(const QString& text) { return decimalToCents(readDecimal(normaliseMoneyText(text))); }

qint64 toCents(double value) {
  if (!std::isfinite(value)) return 0;
  // The shortest form may carry an exponent, such as "1e+21", which readDecimal resolves.
  return decimalToCents(readDecimal(QString::number(value, 'g', QLocale::FloatingPointShortest)));
}

qint64 roundHalfAwayFromZero(__int128 numerator, __int128 denominator) {
  if (denominator == 0) return 0;
  const bool negative = (numerator < 0) != (denominator < 0);
  const __int128 n = numerator < 0 ? -numerator : numerator;
  const __int128 d = denominator < 0 ? -denominator : denominator;
  __int128 q = n / d;
  // Works on magnitudes, so halves move away from zero on both sides: -5 / 2 has quotient 2 and
  // remainder 1, and becomes -3.
  if ((n % d) * 2 >= d) ++q;
  if (q > kMaxCents) q = kMaxCents;
  return negative ? -static_cast<qint64>(q) : static_cast<qint64>(q);
}

namespace {

// cents x factor / 10^shift, the factor taken on its shortest decimal form so that the product
// is exact and rounded once.
qint64 scaleByDecimal(qint64 cents, double factor, int shift) {
  if (!std::isfinite(factor) || cents == 0) return 0;
  const Decimal q = readDecimal(QString::number(factor, 'g', QLocale::FloatingPointShortest));
  const QString digits = q.integer + q.fraction;
  // Eighteen digits fit a qint64, and their product with any qint64 amount fits 128 bits, as does
  // 10^30. Raising either limit needs that sum done again.
  if (!q.valid || digits.size() > 18 || q.fraction.size() + shift > 30) {
    // Beyond exact integer work: a factor this large or this fine is no till's.
    long double exact = static_cast<long double>(factor) * cents;
    for (int i = 0; i < shift; ++i) exact /= 10;
    // The bounds are tested before llround, whose result is unspecified when the value does not
    // fit.
    if (exact >= static_cast<long double>(kMaxCents)) return kMaxCents;
    if (exact <= -static_cast<long double>(kMaxCents)) return -kMaxCents;
    return static_cast<qint64>(std::llround(exact));
  }
  const __int128 product = static_cast<__int128>(digits.isEmpty() ? 0 : digits.toLongLong()) * cents;
  __int128 scale = 1;
  for (qsizetype i = 0; i < q.fraction.size() + shift; ++i) scale *= 10;
  return roundHalfAwayFromZero(q.negative ? -product : product, scale);
}

}  // namespace

qint64 lineTotalCents(double quantity, qint64 unitCents) { return scaleByDecimal(unitCents, quantity, 0); }

qint64 percentCents(qint64 cents, double percent) { return scaleByDecimal(cents, percent, 2); }

qint64 addCents(qint64 a, qint64 b) {
  qint64 sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  // Addition overflows only when both operands have the same sign, so the sign of `a` tells which
  // end was passed.
  return a < 0 ? std::numeric_limits<qint64>::min() : kMaxCents;
}

QString formatAmount(qint64 cents) {
  // Work on the magnitude as unsigned so that the most negative value has one too.
  const quint64 magnitude = cents < 0 ? quint64(0) - quint64(cents) : quint64(cents);
  const QString whole = brazil().toString(qulonglong(magnitude / 100));
  // Padding to two places keeps 5 cents as "05" and not "5".
  const QString fraction = QStringLiteral("%1").arg(uint(magnitude % 100), 2, 10, QLatin1Char('0'));
  return (cents < 0 ? QStringLiteral("-") : QString()) + whole + QLatin1Char(',') + fraction;
}

QString formatMoney(qint64 cents) {
  const QString amount = formatAmount(cents);
  // formatAmount puts its minus first; mid(1) drops it because the sign must stand before "R$".
  if (cents < 0) return QStringLiteral("-R$ ") + amount.mid(1);
  return QStringLiteral("R$ ") + amount;
}

QString formatCurrency(qint64 cents) {
  const QString sign = QStringLiteral("R$") + QChar(0x00A0);
  const QString amount = formatAmount(cents);
  if (cents < 0) return QLatin1Char('-') + sign + amount.mid(1);
  return sign + amount;
}

QString toDecimalText(qint64 cents) {
  const quint64 magnitude = cents < 0 ? quint64(0) - quint64(cents) : quint64(cents);
  QString text = QString::number(magnitude / 100);
  const uint rest = uint(magnitude % 100);
  if (rest != 0) {
    text += QLatin1Char('.') + QStringLiteral("%1").arg(rest, 2, 10, QLatin1Char('0'));
    // `rest` is not zero here, so at most one zero can trail: 1250 gives "12.50" and then "12.5",
    // while 105 stays "1.05".
    if (text.endsWith(QLatin1Char('0'))) text.chop(1);
  }
  return (cents < 0 ? QStringLiteral("-") : QString()) + text;
}

QString valueText(double amount) {
  // Negative zero also compares equal to 0.0, so it never shows a minus.
  if (!std::isfinite(amount) || amount == 0.0) return QStringLiteral("0.0");
  // to_chars in fixed notation gives the shortest digits that round-trip, never an exponent.
  char buffer[400];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, amount, std::chars_format::fixed);
  QString text = QString::fromLatin1(buffer, static_cast<int>(result.ptr - buffer));
  if (!text.contains(QLatin1Char('.'))) text += QStringLiteral(".0");
  return text;
}

QString formatPercent(double value, int decimals) {
  if (!std::isfinite(value)) value = 0;
  QString text = brazil().toString(value, 'f', qMax(0, decimals));
  // Zeros are dropped only behind a comma; otherwise "100" would shrink to "1".
  if (text.contains(QLatin1Char(','))) {
    while (text.endsWith(QLatin1Char('0'))) text.chop(1);
    if (text.endsWith(QLatin1Char(','))) text.chop(1);
  }
  // A tiny negative value rounds to "-0,00", which the trimming above turns into "-0".
  if (text == QLatin1String("-0")) text = QStringLiteral("0");
  return text + QLatin1Char('%');
}

std::optional<Money> Money::fromJson(const QJsonValue& value) {
  if (value.isDouble()) return fromCents(toCents(value.toDouble()));
  if (value.isString()) {
    // Currency signs, commas and exponents are refused here. Without this check readStoredCents
    // would turn unreadable text into 0 instead of nothing.
    static const QRegularExpression plain(QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)\\s*$"));
    if (plain.match(value.toString()).hasMatch()) return fromCents(readStoredCents(value.toString().trimmed()));
  }
  return std::nullopt;
}

std::optional<Money> Money::fromStoredText(const QString& text) {
  const Decimal d = readDecimal(normaliseMoneyText(text));
  if (!d.valid) {
    // Blank text, or a bare "R$", normalises to nothing and counts as zero; other unreadable text
    // must stay distinguishable from it.
    if (normaliseMoneyText(text).isEmpty()) return Money();
    return std::nullopt;
  }
  return fromCents(decimalToCents(d));
}

QJsonValue Money::toJson() const { return QJsonValue(static_cast<double>(m_cents) / 100.0); }

QString Money::format() const { return formatMoney(m_cents); }

Money Money::times(double quantity) const { return fromCents(lineTotalCents(quantity, m_cents)); }

Money Money::percent(double percent) const { return fromCents(percentCents(m_cents, percent)); }

Money Money::mulDiv(qint64 num, qint64 den) const {
  // Widening before the multiplication matters, since two 64-bit factors can need up to 127 bits.
  return fromCents(roundHalfAwayFromZero(static_cast<__int128>(m_cents) * num, den));
}

Money Money::operator+(Money other) const { return fromCents(addCents(m_cents, other.m_cents)); }

Money Money::operator-(Money other) const {
  qint64 diff = 0;
  if (!__builtin_sub_overflow(m_cents, other.m_cents, &diff)) return fromCents(diff);
  // Subtraction overflows only with operands of opposite sign, so a negative `other` means the
  // upper end was passed.
  return fromCents(other.m_cents < 0 ? kMaxCents : std::numeric_limits<qint64>::min());
}

}  // namespace brivanta::money
