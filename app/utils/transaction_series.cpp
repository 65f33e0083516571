/*
 * Shifts dates by whole months through a zero-based month count, clamping the day, and makes
 * random ids; the date-time overload leaves its date part to the date one.
 */
#include "utils/transaction_series.h"

#include <QUuid>

namespace brivanta::series {

QDate addMonths(const QDate& date, int months) {
  if (!date.isValid()) return date;
  // 64-bit, so neither this sum nor the negation below can overflow.
  const qint64 t = qint64(date.month() - 1) + months;
  // Floor division: month -1 of January is December of the year before.
  const qint64 yearShift = t >= 0 ? t / 12 : -((-t + 11) / 12);
  // November plus 3: t is 13, yearShift 1, month 2.
  const int month = int(t - yearShift * 12) + 1;
  const int year = int(date.year() + yearShift);
  const int day = qMin(date.day(), QDate(year, month, 1).daysInMonth());
  return QDate(year, month, day);
}

QDateTime addMonths(const QDateTime& date, int months) {
  if (!date.isValid()) return date;
  QDateTime result = date;
  const QTime time = date.time();
  result.setDate(addMonths(date.date(), months));
  // Rebuilt without milliseconds, which are dropped.
  result.setTime(QTime(time.hour(), time.minute(), time.second()));
  return result;
}

QString newRecurrenceId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

}  // namespace brivanta::series
