#include "utils/money.h"

#include <QLocale>
#include <QRegularExpression>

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

Decimal readDecimal(const QString& text) {
  Decimal d;
  const auto m = decimalPattern().match(text);
  if (!m.hasMatch()) return d;
  QString intDigits = m.captured(2);
  QString fracDigits = m.captured(3);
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
      intDigits = huge ? QStringLiteral("9").repeated(30) : QString();
      fracDigits.clear();
    } else if (exponent < -400) {
      intDigits.clear();
      fracDigits.clear();
    } else if (exponent > 0) {
      intDigits += fracDigits.left(exponent).leftJustified(exponent, QLatin1Char('0'));
      fracDigits = fracDigits.mid(exponent);
    } else if (exponent < 0) {
      const int shift = -exponent;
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
  const qint64 whole = d.integer.isEmpty() ? 0 : d.integer.toLongLong();
  const QString frac = d.fraction.leftJustified(3, QLatin1Char('0'));
  qint64 cents = whole * 100 + frac.left(2).toLongLong();
  if (frac.at(2) >= QLatin1Char('5')) ++cents;  // half away from zero: applied to the magnitude
  return d.negative ? -cents : cents;
}

double decimalValue(const QString& text) {
  if (!readDecimal(text).valid) return 0;
  bool ok = false;
  const double value = text.toDouble(&ok);
  return ok && std::isfinite(value) ? value : 0;
}

// The money rule's normal form: a plain decimal text with a point, or empty.
QString normaliseMoneyText(const QString& text) {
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

double parseMoney(const QString& text) {
  const QString s = normaliseMoneyText(text);
  return s.isEmpty() ? 0 : decimalValue(s);
}

double parsePercent(const QString& text) {
  QString s = text.trimmed();
  s.remove(QLatin1Char('%'));
  s.replace(QLatin1Char(','), QLatin1Char('.'));
  s = s.trimmed();
  return decimalValue(s);
}

qint64 parseMoneyCents(const QString& text) { return decimalToCents(readDecimal(normaliseMoneyText(text))); }

qint64 toCents(double value) {
  if (!std::isfinite(value)) return 0;
  return decimalToCents(readDecimal(QString::number(value, 'g', QLocale::FloatingPointShortest)));
}

QString formatAmount(qint64 cents) {
  // Work on the magnitude as unsigned so that the most negative value has one too.
  const quint64 magnitude = cents < 0 ? quint64(0) - quint64(cents) : quint64(cents);
  const QString whole = brazil().toString(qulonglong(magnitude / 100));
  const QString fraction = QStringLiteral("%1").arg(uint(magnitude % 100), 2, 10, QLatin1Char('0'));
  return (cents < 0 ? QStringLiteral("-") : QString()) + whole + QLatin1Char(',') + fraction;
}

QString formatMoney(qint64 cents) {
  const QString amount = formatAmount(cents);
  if (cents < 0) return QStringLiteral("-R$ ") + amount.mid(1);
  return QStringLiteral("R$ ") + amount;
}

QString toDecimalText(qint64 cents) {
  const quint64 magnitude = cents < 0 ? quint64(0) - quint64(cents) : quint64(cents);
  QString text = QString::number(magnitude / 100);
  const uint rest = uint(magnitude % 100);
  if (rest != 0) {
    text += QLatin1Char('.') + QStringLiteral("%1").arg(rest, 2, 10, QLatin1Char('0'));
    if (text.endsWith(QLatin1Char('0'))) text.chop(1);
  }
  return (cents < 0 ? QStringLiteral("-") : QString()) + text;
}

QString formatPercent(double value, int decimals) {
  if (!std::isfinite(value)) value = 0;
  QString text = brazil().toString(value, 'f', qMax(0, decimals));
  if (text.contains(QLatin1Char(','))) {
    while (text.endsWith(QLatin1Char('0'))) text.chop(1);
    if (text.endsWith(QLatin1Char(','))) text.chop(1);
  }
  if (text == QLatin1String("-0")) text = QStringLiteral("0");
  return text + QLatin1Char('%');
}

}  // namespace brivanta::money
