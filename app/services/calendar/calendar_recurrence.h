#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>

#include <optional>

#include "models/rows/calendar.h"

namespace brivanta::calendar {

struct Occurrence {
  QDateTime start;
  QDateTime end;
  bool operator==(const Occurrence& o) const { return start == o.start && end == o.end; }
};

// The span of time whose occurrences are wanted, both ends inclusive.
struct DateWindow {
  QDateTime from;
  QDateTime to;
};

// The most occurrences one event yields inside a window.
constexpr int kMaxOccurrencesPerEvent = 1500;

// The Sunday on or before `date`.
QDate startOfWeek(const QDate& date);

// That local wall-clock time, or the first valid one after it when a DST change skipped it
// (São Paulo's 2018 clocks had no midnight on 4 November).
QDateTime localAt(const QDate& date, const QTime& time);

// The occurrences of a series that overlap `window`, ascending. Occurrence k is computed from the
// series start (calendar days and months in local time, so the wall-clock hour survives DST and
// a 31st comes back after a short month); `count` and `until` are counted from the start and
// `until` includes its own local day. Occurrences whose start is in `cancelled` are left out but
// still count. Nothing (std::nullopt) when the rule cannot be expanded: an interval below 1.
std::optional<QList<Occurrence>> expandRecurrence(const QDateTime& start, const QDateTime& end,
                                                  const RecurrenceRuleRow& rule, const QList<QDateTime>& cancelled,
                                                  const DateWindow& window, int cap = kMaxOccurrencesPerEvent);

// The place (0 for the first) of the occurrence that starts at `at`, counted as the series
// counts them; none when no occurrence starts there. Exceptions of a series are matched by this
// place, so they follow an edit of the series' time, first day or end.
std::optional<qint64> occurrenceIndex(const QDateTime& start, const QDateTime& end, const RecurrenceRuleRow& rule,
                                      const QDateTime& at);

// The start of the occurrence at `index`; none past the series' end or for a rule that cannot
// be expanded.
std::optional<QDateTime> occurrenceStart(const QDateTime& start, const QDateTime& end, const RecurrenceRuleRow& rule,
                                         qint64 index);

}  // namespace brivanta::calendar
