/*
 * Expands a recurrence rule into the occurrences that overlap a window, and converts between an
 * occurrence's start and its index in the series. expandRecurrence generates candidate starts in
 * ascending order and hands each to a Collector, which applies the rule's limits, the window, the
 * cancellations and the cap, and says when to stop. The index functions run the same expansion
 * without cancellations, so a cancelled occurrence still holds its number. Dates are stepped in
 * local time, which keeps the wall-clock hour across clock changes.
 */
#include "services/calendar/calendar_recurrence.h"

#include <QSet>

#include <climits>

#include <algorithm>

namespace brivanta::calendar {

// Weeks start on Sunday: dayOfWeek() is 7 there and the remainder 0, while a Wednesday (3) goes
// back three days.
QDate startOfWeek(const QDate& date) { return date.addDays(-(date.dayOfWeek() % 7)); }

QDateTime localAt(const QDate& date, const QTime& time) {
  QDateTime t(date, time);
  // A local time skipped by a clock change can be invalid; later times are tried in half-hour
  // steps, up to three hours on. An invalid date is returned as invalid, which ends a series in
  // Collector::offer.
  for (int minutes = 30; !t.isValid() && date.isValid() && minutes <= 180; minutes += 30)
    t = QDateTime(date, time.addSecs(60 * minutes));
  return t;
}

namespace {

// The date of step `k` (already multiplied by the interval) from the series' first date.
QDate stepDate(const QDate& first, RecurrenceFrequency frequency, qint64 k) {
  switch (frequency) {
    case RecurrenceFrequency::none:
    case RecurrenceFrequency::daily:
      return first.addDays(k);
    case RecurrenceFrequency::weekly:
      return first.addDays(7 * k);
    case RecurrenceFrequency::monthly:
      // Counting from the first date rather than from the previous occurrence keeps month ends
      // from drifting: 31 January 2024 gives 29 February for k = 1 but 31 March again for k = 2.
      return k > INT_MAX ? QDate() : first.addMonths(int(k));
    case RecurrenceFrequency::yearly:
      return k > INT_MAX ? QDate() : first.addYears(int(k));
  }
  return QDate();
}

// A step count (a multiple of the interval) whose occurrence starts before `target`, close to it.
qint64 stepsBefore(const QDate& first, RecurrenceFrequency frequency, int interval, const QDate& target) {
  qint64 units = 0;
  switch (frequency) {
    case RecurrenceFrequency::none:
    case RecurrenceFrequency::daily:
      units = first.daysTo(target);
      break;
    case RecurrenceFrequency::weekly:
      units = first.daysTo(target) / 7;
      break;
    case RecurrenceFrequency::monthly:
      units = (target.year() - first.year()) * 12LL + (target.month() - first.month());
      break;
    case RecurrenceFrequency::yearly:
      units = target.year() - first.year();
      break;
  }
  // Every 2 weeks from 1 January 2024 with target 4 March: 63 days are 9 weeks, 9 / 2 - 1 = 3
  // steps, and the result is 3 * 2 = 6 weeks, 12 February. Multiplying back by the interval keeps
  // the series in phase.
  const qint64 steps = units / interval - 1;  // one step of slack for clamped month ends
  return std::max<qint64>(0, steps) * interval;
}

// Filters the candidates of one series. They must be offered in ascending order, because the first
// one past a limit ends the walk.
class Collector {
 public:
  Collector(const QDateTime& start, const QDateTime& end, const RecurrenceRuleRow& rule,
            const QList<QDateTime>& cancelled, const DateWindow& window, int cap)
      : m_window(window),
        m_cap(cap),
        m_dayOffset(start.date().daysTo(end.date())),
        m_endTime(end.time()),
        m_duration(start.msecsTo(end)) {
    if (rule.count) m_limit = *rule.count;
    // Only the local date is kept, so an occurrence at any hour of the last day still belongs to
    // the series.
    if (rule.until) m_untilDate = rule.until->toLocalTime().date();
    // Compared as instants, so the time zone a cancelled start is expressed in does not matter.
    for (const QDateTime& c : cancelled) m_cancelled.insert(c.toMSecsSinceEpoch());
  }

  // False once nothing later can be added.
  bool offer(const QDateTime& candidate) {
    if (!candidate.isValid()) return false;
    if (m_untilDate && candidate.date() > *m_untilDate) return false;
    if (m_limit && m_counted >= *m_limit) return false;
    if (candidate > m_window.to) return false;
    // Counted before the window and cancellation tests: with a count of 5 and one cancelled, four
    // come out, not a fifth replaced by a sixth.
    ++m_counted;
    const QDateTime end = endFor(candidate);
    if (end >= m_window.from && !m_cancelled.contains(candidate.toMSecsSinceEpoch())) {
      m_out.append({candidate, end});
      // The cap limits the occurrences kept, not the candidates walked.
      if (m_out.size() >= m_cap) return false;
    }
    return true;
  }

  // When true, the walk must begin at the first occurrence, since those before the window use up
  // the count too.
  bool counts() const { return m_limit.has_value(); }
  QList<Occurrence> take() { return std::move(m_out); }

 private:
  // Same wall-clock end, same number of days after the start; the plain duration when the end
  // would fall before the start (a DST change inside a short event).
  QDateTime endFor(const QDateTime& start) const {
    QDateTime end = localAt(start.date().addDays(m_dayOffset), m_endTime);
    // The equality test applies only to events with a length, so a zero-length event keeps its end
    // equal to its start.
    if (!end.isValid() || end < start || (m_duration > 0 && end == start)) end = start.addMSecs(m_duration);
    return end;
  }

  DateWindow m_window;
  int m_cap;
  qint64 m_dayOffset;
  QTime m_endTime;
  qint64 m_duration;
  std::optional<int> m_limit;
  std::optional<QDate> m_untilDate;
  QSet<qint64> m_cancelled;
  qint64 m_counted = 0;
  QList<Occurrence> m_out;
};

}  // namespace

std::optional<QList<Occurrence>> expandRecurrence(const QDateTime& startIn, const QDateTime& endIn,
                                                  const RecurrenceRuleRow& rule, const QList<QDateTime>& cancelled,
                                                  const DateWindow& window, int cap) {
  // The interval is a divisor and the loops' step: zero would divide by zero or never advance.
  if (rule.interval < 1) return std::nullopt;
  const QDateTime start = startIn.toLocalTime();
  const QDateTime end = endIn.toLocalTime();
  Collector collector(start, end, rule, cancelled, window, cap);
  const QDate first = start.date();
  const QTime time = start.time();
  const int interval = rule.interval;
  // Without a count, the steps wholly before the window need not be walked.
  const QDate windowFirst = window.from.toLocalTime().date().addDays(-(first.daysTo(end.date()) + 1));

  QList<int> days;
  for (int d : rule.byDays)
    if (d >= 0 && d <= 6 && !days.contains(d)) days.append(d);
  // Ascending weekdays (0 is Sunday) keep the candidates in the order the collector needs;
  // duplicates were dropped above because each would count as another occurrence.
  std::sort(days.begin(), days.end());

  if (rule.frequency == RecurrenceFrequency::weekly && !days.isEmpty()) {
    const QDate week0 = startOfWeek(first);
    qint64 k = 0;
    if (!collector.counts() && windowFirst > week0)
      k = std::max<qint64>(0, week0.daysTo(windowFirst) / 7 / interval - 1) * interval;
    for (;; k += interval) {
      const QDate weekStart = week0.addDays(7 * k);
      if (!weekStart.isValid()) break;
      for (int d : days) {
        const QDateTime candidate = localAt(weekStart.addDays(d), time);
        // The first week may begin before the series does. With a start on Wednesday and days
        // Monday and Friday, that Monday is skipped uncounted and Friday is occurrence 0; the
        // start itself occurs only if its weekday is listed.
        if (candidate < start) continue;
        if (!collector.offer(candidate)) return collector.take();
      }
    }
    return collector.take();
  }

  const RecurrenceFrequency frequency = rule.frequency;
  // The frequency none steps day by day as daily does, but ignores the interval.
  const int step = frequency == RecurrenceFrequency::none ? 1 : interval;
  qint64 k = 0;
  // windowFirst lies the event's length in days plus one before the window, so an occurrence that
  // began earlier and reaches into the window is not jumped over.
  if (!collector.counts() && windowFirst > first) k = stepsBefore(first, frequency, step, windowFirst);
  for (;; k += step) {
    // The collector's refusal is the only way out of this loop; at the latest it comes with a
    // candidate past the window's end or an invalid date.
    if (!collector.offer(localAt(stepDate(first, frequency, k), time))) break;
  }
  return collector.take();
}

std::optional<qint64> occurrenceIndex(const QDateTime& start, const QDateTime& end, const RecurrenceRuleRow& rule,
                                      const QDateTime& at) {
  if (!at.isValid() || at < start) return std::nullopt;
  // Every occurrence from the first up to `at` overlaps this window.
  const auto occurrences = expandRecurrence(start, end, rule, {}, {start, at}, INT_MAX);
  if (!occurrences) return std::nullopt;
  // Searched from the end because a match can only be among the last starts; a time that is no
  // start of the series gives nothing.
  for (qsizetype i = occurrences->size() - 1; i >= 0; --i)
    if (occurrences->at(i).start == at) return qint64(i);
  return std::nullopt;
}

std::optional<QDateTime> occurrenceStart(const QDateTime& start, const QDateTime& end, const RecurrenceRuleRow& rule,
                                         qint64 index) {
  if (index < 0 || index >= INT_MAX) return std::nullopt;
  const DateWindow unbounded{start, QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59))};
  // The cap stops the expansion at the wanted occurrence: index 2 needs three entries. The bound
  // on the index above keeps this sum within int, and a series that ends sooner gives nothing.
  const auto occurrences = expandRecurrence(start, end, rule, {}, unbounded, int(index) + 1);
  if (!occurrences || occurrences->size() <= index) return std::nullopt;
  return occurrences->at(index).start;
}

}  // namespace brivanta::calendar
