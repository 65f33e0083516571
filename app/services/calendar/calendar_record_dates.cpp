/*
 * Reads dates and times out of free-text field values and builds calendar entries and titles from
 * them. The parsers give nothing for text they cannot read, and their results have the types that
 * recordOccurrences takes. Entry times are built with localAt, so they are local wall-clock times.
 */
#include "services/calendar/calendar_record_dates.h"

#include <QRegularExpression>

#include "models/record_label.h"
#include "services/calendar/calendar_recurrence.h"

namespace brivanta::calendar {

namespace {

// The group numbers say where year, month and day stand in the pattern, so one pattern can be read
// in two orders. A match that is no real date gives nothing, which lets the caller try the next
// reading.
std::optional<QDate> matchDate(const QString& text, const QRegularExpression& re, int yearGroup, int monthGroup,
                               int dayGroup) {
  const auto m = re.match(text);
  if (!m.hasMatch()) return std::nullopt;
  const QDate date(m.captured(yearGroup).toInt(), m.captured(monthGroup).toInt(), m.captured(dayGroup).toInt());
  return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
}

}  // namespace

std::optional<QDate> parseFieldDate(const QString& raw) {
  const QString text = raw.trimmed();
  if (text.isEmpty()) return std::nullopt;
  static const QRegularExpression slashed(QStringLiteral("^(\\d{1,2})/(\\d{1,2})/(\\d{4})"));
  static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})"));
  // Day first wins whenever it gives a real date: 03/04/2024 is 3 April. Only when it fails is the
  // month-first reading below reached, so 12/25/2024 becomes 25 December, while 31/02/2024 fails
  // both ways.
  if (auto d = matchDate(text, slashed, 3, 2, 1)) return d;
  // A full timestamp starting with a valid date also ends here, so its date is taken as written,
  // with no time zone conversion.
  if (auto d = matchDate(text, iso, 1, 2, 3)) return d;
  if (auto d = matchDate(text, slashed, 3, 1, 2)) return d;
  QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
  if (!dt.isValid()) dt = QDateTime::fromString(text, Qt::ISODate);
  if (dt.isValid()) return dt.toLocalTime().date();
  return std::nullopt;
}

std::optional<QTime> parseFieldTime(const QString& raw) {
  const QString text = raw.trimmed();
  if (text.isEmpty()) return std::nullopt;
  static const QRegularExpression pattern(QStringLiteral("(\\d{1,2})[:hH](\\d{2})"));
  const auto m = pattern.match(text);
  if (!m.hasMatch()) return std::nullopt;
  int hour = m.captured(1).toInt();
  const int minute = m.captured(2).toInt();
  const QString lower = text.toLower();
  // "2:30 pm" gives 14:30 and "12:10 am" gives 0:10. An hour already past 12 is left alone, so
  // "14:30 pm" stays 14:30.
  if ((lower.contains(QLatin1String("pm")) || lower.contains(QLatin1String("p.m"))) && hour < 12) hour += 12;
  else if ((lower.contains(QLatin1String("am")) || lower.contains(QLatin1String("a.m"))) && hour == 12) hour = 0;
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59) return std::nullopt;
  return QTime(hour, minute);
}

QList<RecordOccurrence> recordOccurrences(const QDate& date, std::optional<QDate> endDate, std::optional<QTime> time,
                                          bool annual, int currentYear) {
  static const QTime kLastMinute(23, 59);
  QList<RecordOccurrence> out;
  if (annual) {
    for (int year = currentYear - 1; year <= currentYear + 2; ++year) {
      const QDate monthStart(year, date.month(), 1);
      // The day is cut to the month's length: for 29 February in 2025, min(29, 28) gives the 28th.
      const QDate day(year, date.month(), std::min(date.day(), monthStart.daysInMonth()));
      if (time) {
        const QDateTime start = localAt(day, *time);
        out.append({start, start.addSecs(3600), false});
      } else {
        out.append({localAt(day, QTime(0, 0)), localAt(day, kLastMinute), true});
      }
    }
    return out;
  }
  // An end date before the start is ignored, as if there were none.
  const QDate last = endDate && *endDate >= date ? *endDate : date;
  if (!time) {
    out.append({localAt(date, QTime(0, 0)), localAt(last, kLastMinute), true});
    return out;
  }
  const QDateTime start = localAt(date, *time);
  QDateTime end = localAt(last, *time);
  // Without a later last day both times are equal, so the entry gets one hour. From 10 May to 12
  // May at 14:00 it runs until 14:00 on the 12th instead.
  if (end <= start) end = start.addSecs(3600);
  out.append({start, end, false});
  return out;
}

QString recordTitle(const std::optional<QString>& prefix, const std::optional<QString>& documentNumber, qint64 recordId,
                    const QString& name, bool isDocument) {
  // Stays false without a document number or when its text is not a whole number. Then the base is
  // "#" with the record id or with the text as given: "A-7" becomes "#A-7".
  bool whole = false;
  const qint64 number = documentNumber ? documentNumber->trimmed().toLongLong(&whole) : 0;
  QString base;
  if (prefix && whole) base = documentLabel(*prefix, number);
  else if (!documentNumber) base = QStringLiteral("#%1").arg(recordId);
  else base = QLatin1Char('#') + *documentNumber;
  // Other records show their name alone; the number stands in only when the name is empty.
  if (!isDocument) return name.isEmpty() ? base : name;
  QString title = base;
  if (!name.isEmpty()) title += QStringLiteral(" - ") + name;
  return title;
}

}  // namespace brivanta::calendar
