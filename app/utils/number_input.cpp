/*
 * Reads numbers typed in Brazilian notation and writes them back for display, editing and storage.
 * A value is held as an integer count of units, whose size decimalsOf sets for each kind: 12,5 is
 * 1250 units as Money and 12500 as Quantity. readTyped does the parsing, and the other typed
 * readers only choose what refused or empty input becomes. Most formatters round a double to units
 * through money::lineTotalCents and pass them to decimalText, while the two short money forms at
 * the end do their own scaling.
 */
#include "utils/number_input.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

#include "utils/money.h"

namespace brivanta::numbers {

namespace {

const QLocale& ptBR() {
  static const QLocale locale(QLocale::Portuguese, QLocale::Brazil);
  return locale;
}

// Twelve whole digits: R$ 999.999.999.999,99 and a million-fold margin below qint64 at six decimals.
constexpr int kMaxWholeDigits = 12;

// Callers ask for at most nine places, well inside qint64; zero places give 1.
qint64 pow10(int n) {
  qint64 p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

// True for empty text as well, which lets ",5" and "5," pass with one side missing. Only ASCII
// digits count, not other Unicode ones.
bool allDigits(QStringView s) {
  for (const QChar c : s)
    if (c < u'0' || c > u'9') return false;
  return true;
}

QString refusal(Kind kind) {
  switch (kind) {
    case Kind::Money:
      return QStringLiteral("Valor não reconhecido. Digite como em R$ 1.234,56.");
    case Kind::Percent:
      return QStringLiteral("Porcentagem não reconhecida. Digite como em 12,5.");
    case Kind::Whole:
      return QStringLiteral("Número não reconhecido. Digite um número inteiro, como 1.234.");
    default:
      return QStringLiteral("Número não reconhecido. Digite como em 1.234,5.");
  }
}

QString tooManyDecimals(Kind kind) {
  const int n = decimalsOf(kind);
  if (n == 0) return QStringLiteral("Digite um número inteiro, sem casas decimais.");
  return QStringLiteral("Use no máximo %1 casas decimais.").arg(n);
}

bool signAllowed(Kind kind) { return kind == Kind::Money || kind == Kind::Decimal; }

// Whole digits with thousands points where they belong: "1.234.567".
QString grouped(const QString& digits) {
  QString out;
  const qsizetype n = digits.size();
  for (qsizetype i = 0; i < n; ++i) {
    // A point goes in wherever a multiple of three digits remains: in "1234567" that is before the
    // 2 and before the 5.
    if (i > 0 && (n - i) % 3 == 0) out += QLatin1Char('.');
    out += digits.at(i);
  }
  return out;
}

// units as pt-BR text: trailing zeros dropped down to `minDecimals`.
QString decimalText(qint64 units, int decimals, int minDecimals, bool withGroups) {
  // Negating as unsigned gives even the smallest qint64 a magnitude.
  const quint64 magnitude = units < 0 ? quint64(0) - quint64(units) : quint64(units);
  const quint64 scale = quint64(pow10(decimals));
  const QString whole = QString::number(magnitude / scale);
  // The padding keeps leading zeros: 1050 units at three decimals split into 1 and "050", which
  // trims to "1,05".
  QString fraction = decimals > 0 ? QStringLiteral("%1").arg(magnitude % scale, decimals, 10, QLatin1Char('0')) : QString();
  while (fraction.size() > minDecimals && fraction.endsWith(QLatin1Char('0'))) fraction.chop(1);
  QString text = withGroups ? grouped(whole) : whole;
  if (!fraction.isEmpty()) text += QLatin1Char(',') + fraction;
  return (units < 0 ? QStringLiteral("-") : QString()) + text;
}

}  // namespace

// Sets both the precision accepted and the size of a unit, so changing a number here changes the
// meaning of units already held. With twelve whole digits allowed, six decimals make eighteen
// digits, which still fit a qint64.
int decimalsOf(Kind kind) {
  switch (kind) {
    case Kind::Money:
      return 2;
    case Kind::Percent:
      return 4;
    case Kind::Quantity:
      return 3;
    case Kind::Whole:
      return 0;
    case Kind::Decimal:
      return 6;
  }
  return 0;
}

// Has three outcomes: units, a refusal with its message, or neither when nothing has been entered
// yet. Input with too many decimals is refused, not rounded.
Reading readTyped(Kind kind, const QString& text) {
  QString s;
  for (const QChar c : text)
    if (!c.isSpace()) s += c;  // blanks, the no-break space of "R$ 1,00" included
  if (kind == Kind::Money) s.remove(QStringLiteral("R$"));
  if (kind == Kind::Percent && s.endsWith(QLatin1Char('%'))) s.chop(1);
  bool negative = false;
  if (s.startsWith(QLatin1Char('-'))) {
    negative = true;
    s.remove(0, 1);
  }
  // Nothing but marks is an edit on its way ("-", ","): no number yet.
  if (!s.isEmpty() && s.count(QLatin1Char('.')) + s.count(QLatin1Char(',')) == s.size()) return {};
  if (s.isEmpty()) return {};
  // Tested after the empty cases, so a lone "-" counts as unfinished even for kinds that take no
  // minus.
  if (negative && !signAllowed(kind)) return {std::nullopt, QStringLiteral("Digite um número sem sinal negativo.")};

  QString whole, fraction;
  const qsizetype comma = s.indexOf(QLatin1Char(','));
  if (comma >= 0) {
    // With a comma, the points before it only group thousands.
    whole = s.left(comma);
    whole.remove(QLatin1Char('.'));
    // Later commas or points stay in the fraction and make allDigits fail, so "1,2,3" is refused.
    fraction = s.mid(comma + 1);
  } else if (s.count(QLatin1Char('.')) > 1) {
    // Several points without a comma can only be grouping: "1.234.567" is a whole number.
    whole = s;
    whole.remove(QLatin1Char('.'));
  } else {
    const qsizetype point = s.indexOf(QLatin1Char('.'));
    const QString before = point < 0 ? s : s.left(point);
    const QString after = point < 0 ? QString() : s.mid(point + 1);
    // A single point is ambiguous. Exactly three digits after it and one to three before, not
    // starting with 0, read as grouping, so "1.234" is 1234. "0.125" and "1234.567" keep a decimal
    // point.
    const bool thousands = point >= 0 && after.size() == 3 && before.size() >= 1 && before.size() <= 3 &&
                           !before.startsWith(QLatin1Char('0'));
    whole = thousands ? before + after : before;
    fraction = thousands ? QString() : after;
  }
  if (!allDigits(whole) || !allDigits(fraction)) return {std::nullopt, refusal(kind)};
  const int decimals = decimalsOf(kind);
  while (fraction.size() > decimals && fraction.endsWith(QLatin1Char('0'))) fraction.chop(1);
  // Surplus zeros were already cut above, so as Money "1,500" passes as "1,50" while "1,505" is
  // refused.
  if (fraction.size() > decimals) return {std::nullopt, tooManyDecimals(kind)};
  while (whole.startsWith(QLatin1Char('0'))) whole.remove(0, 1);
  // Leading zeros are gone by now and do not count towards the limit.
  if (whole.size() > kMaxWholeDigits) return {std::nullopt, QStringLiteral("Número grande demais.")};
  // Padding brings the fraction to full units: "12,5" as Money is 12 x 100 + 50 = 1250.
  const qint64 units = (whole.isEmpty() ? 0 : whole.toLongLong()) * pow10(decimals) +
                       (fraction.isEmpty() ? 0 : fraction.leftJustified(decimals, QLatin1Char('0')).toLongLong());
  return {negative ? -units : units, QString()};
}

std::optional<qint64> readTypedUnits(Kind kind, const QString& text, std::optional<qint64> whenEmpty) {
  const Reading r = readTyped(kind, text);
  if (r.refused()) return std::nullopt;
  // Empty input gives `whenEmpty`. If that is nullopt too, the caller cannot tell it from a
  // refusal and needs readTyped itself.
  return r.units ? r.units : whenEmpty;
}

std::optional<int> readTypedCount(const QString& text) {
  const std::optional<qint64> n = readTypedUnits(Kind::Whole, text, std::nullopt);
  if (!n) return std::nullopt;
  // Twelve digits exceed an int, so 5000000000 becomes the largest int instead of wrapping.
  return int(std::clamp<qint64>(*n, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

std::optional<double> readTypedValue(Kind kind, const QString& text, std::optional<double> whenEmpty) {
  const Reading r = readTyped(kind, text);
  if (r.refused()) return std::nullopt;
  // The double is derived from the units, so it carries no more decimals than the kind allows.
  return r.units ? std::optional<double>(valueOf(kind, *r.units)) : whenEmpty;
}

QString displayText(Kind kind, qint64 units) {
  if (kind == Kind::Money) return money::formatMoney(units);
  return decimalText(units, decimalsOf(kind), 0, true);
}

QString editingText(Kind kind, qint64 units) {
  if (kind == Kind::Money) {
    // Groups are left out while editing, so 123450 shows as "R$ 1234,50". The minus is moved in
    // front of "R$" by the next line.
    const QString amount = decimalText(units < 0 ? -units : units, 2, 2, false);
    return (units < 0 ? QStringLiteral("-R$ ") : QStringLiteral("R$ ")) + amount;
  }
  return decimalText(units, decimalsOf(kind), 0, false);
}

QString storedText(Kind kind, qint64 units) {
  // Written with a decimal comma and no thousands points. readStoredNumber depends on that, as it
  // turns commas into points and would fail on a grouped "1.234,5".
  return decimalText(units, decimalsOf(kind), kind == Kind::Money ? 2 : 0, false);
}

std::optional<double> readStoredNumber(const QString& text) {
  bool ok = false;
  const double value = QString(text).replace(QLatin1Char(','), QLatin1Char('.')).trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(value)) return std::nullopt;
  return value;
}

qint64 unitsOf(Kind kind, double value) {
  if (!std::isfinite(value)) return 0;
  // The power of ten stands in for a unit price, which borrows the exact decimal rounding of
  // money: 0.125 as Quantity is 0.125 x 1000 = 125 units.
  return money::lineTotalCents(value, pow10(decimalsOf(kind)));
}

double valueOf(Kind kind, qint64 units) { return double(units) / double(pow10(decimalsOf(kind))); }

QString formatNumber(double value, int maxDecimals) {
  if (!std::isfinite(value)) value = 0;
  // The upper bound keeps pow10 small, and a negative count would make no sense as a width.
  maxDecimals = qBound(0, maxDecimals, 9);
  // Rounding happens before the sign is written, so -0.0001 at three decimals is 0 units and shows
  // "0", not "-0".
  const qint64 units = money::lineTotalCents(value, pow10(maxDecimals));
  return decimalText(units, maxDecimals, 0, true);
}

QString plainNumber(double value, int maxDecimals) {
  if (!std::isfinite(value)) value = 0;
  maxDecimals = qBound(0, maxDecimals, 9);
  return decimalText(money::lineTotalCents(value, pow10(maxDecimals)), maxDecimals, 0, false);
}

QString formatQuantity(double quantity) { return formatNumber(quantity, 3); }

QString formatFixed(double value, int decimals) {
  if (!std::isfinite(value)) value = 0;
  decimals = qBound(0, decimals, 9);
  const qint64 units = money::lineTotalCents(value, pow10(decimals));
  // The minimum equals the maximum, so zeros stay: 5 with two decimals is "5,00".
  return decimalText(units, decimals, decimals, true);
}

QString formatPercentFixed(double value, int decimals) { return formatFixed(value, decimals) + QLatin1Char('%'); }

QString formatWhole(qint64 value) { return decimalText(value, 0, 0, true); }

namespace {

// a / b rounded half away from zero, for non-negative a and positive b.
qint64 roundedDiv(qint64 a, qint64 b) { return (a + b / 2) / b; }

// Zero counts as one digit, so amounts under R$ 1 still get two decimals below.
int digitCount(qint64 n) {
  int d = 1;
  while (n >= 10) {
    n /= 10;
    ++d;
  }
  return d;
}

}  // namespace

QString formatCompactMoney(qint64 cents) {
  using namespace Qt::StringLiterals;
  // Indexed by `scale`, which both loops below hold at 4 or less. The first entry is empty because
  // amounts under a thousand carry no word.
  static const QStringList words{QString(), u"mil"_s, u"mi"_s, u"bi"_s, u"tri"_s};
  const bool negative = cents < 0;
  // Saturate rather than overflow on the magnitude of the smallest value.
  const qint64 units = negative ? (cents == std::numeric_limits<qint64>::min() ? std::numeric_limits<qint64>::max()
                                                                              : -cents)
                                : cents;
  int scale = 0;
  qint64 divisor = 100;  // cents per unit of the scale
  while (scale < 4 && units / divisor >= 1000) {
    ++scale;
    divisor *= 1000;
  }
  QString number;
  for (;;) {
    const int intDigits = digitCount(units / divisor);
    // Keeps about three significant digits. For 123456 cents the divisor is 100000, one whole
    // digit leaves two decimals, and the result is "1,23 mil".
    const int decimals = std::max(0, 3 - intDigits);
    qint64 pow = 1;
    for (int i = 0; i < decimals; ++i) pow *= 10;
    // units * pow / divisor, rounded, without overflow for the magnitudes money reaches.
    const qint64 whole = units / divisor;
    const qint64 rest = units % divisor;
    // Splitting off the remainder avoids multiplying the full amount: `rest` stays under 10^14 and
    // `pow` is at most 100.
    const qint64 scaled = whole * pow + roundedDiv(rest * pow, divisor);
    // 999,95 rounds up to 1000: say it at the next scale ("1 mil", never "1000").
    if (scaled / pow >= 1000 && scale < 4) {
      // The pass repeats because the number of decimals changes too: 99995 cents first round to
      // 1000, then at the next scale to 1,00, shown as "1 mil".
      ++scale;
      divisor *= 1000;
      continue;
    }
    QString intPart = QString::number(scaled / pow);
    // scaled % pow loses leading zeros; 105 at two decimals leaves 5, which must read "05".
    QString frac = decimals > 0 ? QString::number(scaled % pow).rightJustified(decimals, u'0') : QString();
    while (frac.endsWith(u'0')) frac.chop(1);
    number = frac.isEmpty() ? intPart : intPart + u',' + frac;
    break;
  }
  QString out = u"R$\u00A0"_s + number;
  if (scale > 0) out += u'\u00A0' + words[scale];
  if (negative && number != u"0"_s) out.prepend(u'-');
  return out;
}

QString formatShortAmount(qint64 cents) {
  const double v = double(cents) / 100.0;
  // The magnitude picks the suffix while `v` keeps its sign, so -150000 cents give "-1,5k".
  const double a = std::fabs(v);
  if (a >= 1'000'000.0) return ptBR().toString(v / 1'000'000.0, 'f', 1) + QLatin1Char('M');
  if (a >= 1'000.0) return ptBR().toString(v / 1'000.0, 'f', 1) + QLatin1Char('k');
  // Below a thousand the cents are rounded away: 1250 cents are 12.5 and show as "13".
  return ptBR().toString(qlonglong(std::llround(v)));
}

}  // namespace brivanta::numbers
