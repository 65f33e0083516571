#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

// Dates and ids of transaction series (installment plans and fixed monthly series).
namespace brivanta::series {

// The date `months` calendar months on: the day is kept, or limited to the last day of the
// target month (31 Jan + 1 -> 28/29 Feb); the time of day is kept to the second. Each date of a
// series is computed from the first date, so a series started on the 31st returns to the 31st.
QDateTime addMonths(const QDateTime& date, int months);
QDate addMonths(const QDate& date, int months);

// A fresh recurrence id shared by every row of one new series: a random UUID text.
QString newRecurrenceId();

}  // namespace brivanta::series
