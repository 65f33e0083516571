/*
 * Reads typed values and timestamps out of JSON and writes a few compact JSON texts. The opt
 * readers test for absence first and type second, so a missing key gives nothing while a wrong
 * type ends in wrongType; the Or variants are built on them. Timestamps go through two stages:
 * zonedUtcMsecs handles the common zoned form by fixed positions, and whatever it declines passes
 * to Qt's ISO reader. It must therefore decline any text it would read differently from that
 * second stage.
 */
#include "models/json_read.h"

#include <QJsonDocument>

#include <algorithm>
#include <cmath>
#include <limits>

#include "models/model_error.h"

namespace brivanta::json {

namespace {

// Marked noreturn so that callers can use the value right after their check. Both arguments go
// into one arg call, so a "%2" inside the key is not replaced.
[[noreturn]] void wrongType(const QString& key, const char* expected) {
  throw ModelError(QStringLiteral("Valor inválido em \"%1\": esperado %2.").arg(key, QString::fromLatin1(expected)));
}

}  // namespace

namespace {

// `count` ASCII digits at `at`; false when any is not one or the text is too short.
bool readDigits(QStringView s, qsizetype at, int count, int* out) {
  // The caller's number is written only on success. Counts here go up to nine digits, which still
  // fit an int.
  if (at + count > s.size()) return false;
  int value = 0;
  for (qsizetype i = at; i < at + count; ++i) {
    const char16_t c = s[i].unicode();
    if (c < u'0' || c > u'9') return false;
    value = value * 10 + (c - u'0');
  }
  *out = value;
  return true;
}

// QChar::isDigit also accepts digits of other scripts, which readDigits refuses.
bool isAsciiDigit(QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }

constexpr qint64 kMsecsPerDay = 86'400'000;
constexpr qint64 kEpochJulianDay = 2'440'588;

}  // namespace

std::optional<qint64> zonedUtcMsecs(QStringView s, Fraction fraction) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // The length test comes first because it guards the indexing after it: 19 characters reach
  // through the seconds, and the twentieth must start a fraction or a zone.
  if (s.size() < 20 || s[4] != u'-' || s[7] != u'-' || (s[10] != u'T' && s[10] != u' ') || s[13] != u':' ||
      s[16] != u':')
    return std::nullopt;
  if (!readDigits(s, 0, 4, &year) || !readDigits(s, 5, 2, &month) || !readDigits(s, 8, 2, &day) ||
      !readDigits(s, 11, 2, &hour) || !readDigits(s, 14, 2, &minute) || !readDigits(s, 17, 2, &second))
    return std::nullopt;
  // Hour 24 and leap seconds are the general reader's.
  if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
  qsizetype at = 19;
  int msec = 0;
  // parseTimestamp cuts only after a dot; a comma is the general reader's (which rounds).
  if (s[at] == u'.' || (s[at] == u',' && fraction == Fraction::Round)) {
    const qsizetype start = ++at;
    while (at < s.size() && isAsciiDigit(s[at])) ++at;
    const qsizetype digits = at - start;
    if (digits == 0) return std::nullopt;
    if (fraction == Fraction::Cut) {
      int first = 0;
      // The result can go unchecked, since the loop above has already established that these
      // characters are digits.
      readDigits(s, start, int(std::min<qsizetype>(digits, 3)), &first);
      // Pads short fractions to milliseconds: ".5" gives 5, then 50, then 500, while ".123456" has
      // already been cut to 123.
      for (qsizetype i = digits; i < 3; ++i) first *= 10;
      msec = first;
    } else {
      // Ten digits could overflow the int below.
      if (digits > 9) return std::nullopt;
      int value = 0;
      readDigits(s, start, int(digits), &value);
      // The scale is ten to the number of digits. ".1235" gives value 1235 and scale 10000, so
      // (1235000 + 5000) / 10000 = 124; ".9996" comes to 1000 and is declined.
      qint64 scale = 1;
      for (qsizetype i = 0; i < digits; ++i) scale *= 10;
      // Half up to the millisecond, as the general reader rounds; a carry into the next second
      // is left to it.
      msec = int((value * 1000LL + scale / 2) / scale);
      if (msec > 999) return std::nullopt;
    }
  }
  if (at >= s.size()) return std::nullopt;  // no zone: local time, the general reader's
  int offset = 0;
  if (s[at] == u'Z') {
    ++at;
  } else if (s[at] == u'+' || s[at] == u'-') {
    const int sign = s[at] == u'-' ? -1 : 1;
    int hours = 0, minutes = 0;
    if (!readDigits(s, at + 1, 2, &hours)) return std::nullopt;
    at += 3;
    // The colon and the minutes are optional, so "-03", "-0300" and "-03:00" all give -10800
    // seconds.
    if (at < s.size() && s[at] == u':') ++at;
    if (at < s.size()) {
      if (!readDigits(s, at, 2, &minutes)) return std::nullopt;
      at += 2;
    }
    if (hours > 23 || minutes > 59) return std::nullopt;
    offset = sign * (hours * 3600 + minutes * 60);
  } else {
    return std::nullopt;
  }
  // Text left over after the zone means another form, so it is declined rather than ignored.
  if (at != s.size()) return std::nullopt;
  const QDate date(year, month, day);
  // The digit checks let through days such as 30 February; QDate rejects them.
  if (!date.isValid()) return std::nullopt;
  const qint64 ofDay = ((hour * 60 + minute) * 60 + second) * 1000 + msec;
  // A zone ahead of UTC has a positive offset, so it is subtracted. 1970-01-02T01:00:00+03:00
  // gives 86,400,000 + 3,600,000 - 10,800,000 = 79,200,000, which is 22:00 UTC on the day before.
  return (date.toJulianDay() - kEpochJulianDay) * kMsecsPerDay + ofDay - offset * 1000LL;
}

QDateTime isoInstant(const QString& text) {
  if (const auto msecs = zonedUtcMsecs(text, Fraction::Round)) return QDateTime::fromMSecsSinceEpoch(*msecs, Qt::UTC);
  return QDateTime::fromString(text, Qt::ISODateWithMs);
}

std::optional<QDateTime> parseTimestamp(const QString& text) {
  if (const auto msecs = zonedUtcMsecs(QStringView(text).trimmed(), Fraction::Cut))
    return QDateTime::fromMSecsSinceEpoch(*msecs, Qt::UTC);
  QString t = text.trimmed();
  // Ten characters can hold just a date, so a text of that length which is no date fails here.
  // Local midnight may fall on a neighbouring day once turned into UTC.
  if (t.size() == 10) {
    const QDate date = QDate::fromString(t, Qt::ISODate);
    if (!date.isValid()) return std::nullopt;
    return QDateTime(date, QTime(0, 0)).toUTC();
  }
  t.replace(QLatin1Char(' '), QLatin1Char('T'));
  // The backend writes microseconds; Qt reads at most milliseconds, so the fraction is cut.
  const int dot = t.indexOf(QLatin1Char('.'), 19);
  // A fraction counts only directly after the seconds, at index 19.
  if (dot == 19) {
    int end = dot + 1;
    while (end < t.size() && t.at(end).isDigit()) ++end;
    QString fraction = t.mid(dot + 1, end - dot - 1).left(3);
    while (fraction.size() < 3) fraction += QLatin1Char('0');
    // Keeps whatever follows the digits, so ".123456+00" becomes ".123+00" and the zone survives
    // for the next step.
    t = t.left(dot + 1) + fraction + t.mid(end);
  }
  // A zone written as "+00" lacks its minutes.
  const int timeStart = t.indexOf(QLatin1Char('T'));
  // The sign must stand beyond hours and minutes, which keeps the date's own hyphens from passing
  // as a zone. In "2024-01-02T03:04:05+00" it is at 19, past 10 + 5, and ":00" is added; "+00:00"
  // has a colon at that place and stays as it is.
  if (timeStart > 0 && t.size() - 3 > timeStart + 5 &&
      (t.at(t.size() - 3) == QLatin1Char('+') || t.at(t.size() - 3) == QLatin1Char('-')))
    t += QStringLiteral(":00");
  const QDateTime parsed = QDateTime::fromString(t, Qt::ISODateWithMs);
  if (!parsed.isValid()) return std::nullopt;
  return parsed.toUTC();
}

std::optional<QDateTime> optTimestamp(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if (isAbsent(v)) return std::nullopt;
  // A value that is not a string and a string that does not parse both end as nothing, and so give
  // the same error.
  const auto parsed = v.isString() ? parseTimestamp(v.toString()) : std::nullopt;
  if (!parsed) wrongType(key, "uma data e hora");
  return parsed;
}

QDateTime requireTimestamp(const QJsonObject& o, const QString& key) {
  const auto time = optTimestamp(o, key);
  // Handles absent and null; a mistyped value has already thrown inside optTimestamp.
  if (!time) wrongType(key, "uma data e hora");
  return *time;
}

bool isAbsent(const QJsonValue& v) { return v.isUndefined() || v.isNull(); }

bool isWholeNumber(const QJsonValue& v) {
  // toInteger is exact for whole numbers (also those beyond 2^53); it returns the default
  // for anything else, so two different defaults tell "0" from "not whole".
  return v.isDouble() && (v.toInteger(0) != 0 || v.toInteger(1) != 1);
}

qint64 toInt64(const QJsonValue& v) {
  // Whole numbers leave before the detour through double, which would lose digits beyond 2^53.
  if (isWholeNumber(v)) return v.toInteger();
  const double d = v.toDouble();
  if (!std::isfinite(d)) return 0;
  const double t = std::trunc(d);
  // The bound is 2^63 as a double. Casting a value at or above it to qint64 is undefined, so
  // out-of-range numbers are clamped first; -2.7 simply truncates to -2.
  if (t >= 9.2233720368547758e18) return std::numeric_limits<qint64>::max();
  if (t <= -9.2233720368547758e18) return std::numeric_limits<qint64>::min();
  return static_cast<qint64>(t);
}

std::optional<qint64> optInt64(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if (isAbsent(v)) return std::nullopt;
  if (!v.isDouble()) wrongType(key, "um número");
  return toInt64(v);
}

std::optional<double> optDouble(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if (isAbsent(v)) return std::nullopt;
  if (!v.isDouble()) wrongType(key, "um número");
  return v.toDouble();
}

std::optional<money::Money> optMoney(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if (isAbsent(v)) return std::nullopt;
  // The money type decides what counts as an amount, so there is no isDouble test as in optDouble.
  const std::optional<money::Money> amount = money::Money::fromJson(v);
  if (!amount) wrongType(key, "um número");
  return amount;
}

std::optional<QString> optString(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if (isAbsent(v)) return std::nullopt;
  if (!v.isString()) wrongType(key, "um texto");
  return v.toString();
}

std::optional<bool> optBool(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if (isAbsent(v)) return std::nullopt;
  if (!v.isBool()) wrongType(key, "verdadeiro ou falso");
  return v.toBool();
}

qint64 int64Or(const QJsonObject& o, const QString& key, qint64 fallback) {
  // The fallback replaces an absent or null value, not a mistyped one, which still throws.
  return optInt64(o, key).value_or(fallback);
}
double doubleOr(const QJsonObject& o, const QString& key, double fallback) {
  return optDouble(o, key).value_or(fallback);
}
QString stringOr(const QJsonObject& o, const QString& key, const QString& fallback) {
  return optString(o, key).value_or(fallback);
}
bool boolOr(const QJsonObject& o, const QString& key, bool fallback) { return optBool(o, key).value_or(fallback); }

QString requireString(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  // Undefined and null are not strings either, so one test covers missing and mistyped keys.
  if (!v.isString()) wrongType(key, "um texto");
  return v.toString();
}

double requireDouble(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if (!v.isDouble()) wrongType(key, "um número");
  return v.toDouble();
}

QJsonValue orNull(const std::optional<qint64>& v) { return v ? QJsonValue(*v) : QJsonValue(); }
QJsonValue orNull(const std::optional<double>& v) { return v ? QJsonValue(*v) : QJsonValue(); }
QJsonValue orNull(const std::optional<money::Money>& v) { return v ? v->toJson() : QJsonValue(); }
QJsonValue orNull(const std::optional<QString>& v) { return v ? QJsonValue(*v) : QJsonValue(); }
QJsonValue orNull(const std::optional<bool>& v) { return v ? QJsonValue(*v) : QJsonValue(); }
QJsonValue orNull(const std::optional<int>& v) { return v ? QJsonValue(*v) : QJsonValue(); }

QString compactText(const QJsonArray& a) { return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact)); }

namespace {
// A value's compact text: a one-element array reuses the library's escaping and number form.
QByteArray valueText(const QJsonValue& v) {
  const QByteArray a = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
  // Drops the array's brackets: "[5]" has three bytes, and one byte from index 1 leaves "5".
  return a.mid(1, a.size() - 2);
}
}  // namespace

QByteArray quoted(const QString& text) { return valueText(QJsonValue(text)); }

// Members are joined by hand in list order, so b = 1 before a = 2 gives {"b":1,"a":2}. An empty
// list gives "{}", and a repeated key is written each time it occurs.
QByteArray orderedText(const OrderedMembers& members) {
  QByteArray out = "{";
  for (qsizetype i = 0; i < members.size(); ++i) {
    if (i) out += ',';
    out += quoted(members[i].first) + ':' + valueText(members[i].second);
  }
  return out + '}';
}

}  // namespace brivanta::json
