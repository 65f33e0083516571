// Recurrence expansion as a pure function. Registered twice: under a DST zone of the northern
// hemisphere and under São Paulo, whose 2018 clocks jumped at midnight.
#include <QtTest>

#include "services/calendar/calendar_recurrence.h"
#include "test_main.h"

using namespace brivanta;
using namespace brivanta::calendar;

namespace {

// Checks how a recurrence rule and a first occurrence expand into a list of occurrences within a
// date window. Tests write times as local wall-clock text, build a rule, call expandRecurrence and
// compare the starts as text again, so one table holds in different time zones. A result without a
// value means the rule was refused, which differs from an empty list. Between them the cases fix
// what bounds a series: its count, its last day, the window and a cap.
QDateTime at(const QString& text) { return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm")); }

// Leaving out both count and until gives an open series, which only the window or the cap can end.
// An empty weekday list leaves the weekday to the start date.
RecurrenceRuleRow rule(RecurrenceFrequency f, int interval = 1, QList<int> days = {}, std::optional<int> count = {},
                      std::optional<QDateTime> until = {}) {
  RecurrenceRuleRow r;
  r.frequency = f;
  r.interval = interval;
  r.byDays = days;
  r.count = count;
  r.until = until;
  return r;
}

// Covers starts only; lengths and ends need their own checks, as in expands().
QStringList starts(const QList<Occurrence>& list) {
  QStringList out;
  for (const Occurrence& o : list) out << o.start.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
  return out;
}

// Wide enough that count or until ends the series, not the window. It is built before main runs,
// so it uses the time zone the process starts with.
const DateWindow kWide{at(QStringLiteral("2000-01-01 00:00")), at(QStringLiteral("2100-01-01 00:00"))};

}  // namespace

// Lets a rule be stored in a test table column. The macro has to stand outside any namespace and
// take the fully qualified name.
Q_DECLARE_METATYPE(brivanta::RecurrenceRuleRow)

class CalendarRecurrenceTest : public QObject {
  Q_OBJECT

 private slots:
  void expands_data() {
    QTest::addColumn<QString>("start");
    QTest::addColumn<RecurrenceRuleRow>("rule");
    QTest::addColumn<QStringList>("expected");
    using F = RecurrenceFrequency;

    // 6 March 2024 is a Wednesday; clocks move on 10 March (New York) and 4 November 2018 (São Paulo).
    const QStringList monWed{"2024-03-06 10:00", "2024-03-11 10:00", "2024-03-13 10:00", "2024-03-18 10:00",
                             "2024-03-20 10:00"};
    // Weekdays are numbered from Sunday as 0. Monday 4 March belongs to the first week but lies
    // before the start, so it is neither listed nor counted, and the fifth occurrence is 20 March.
    QTest::newRow("weekly Mon+Wed from a Wednesday") << "2024-03-06 10:00" << rule(F::weekly, 1, {1, 3}, 5) << monWed;
    // The repeated 3 must not produce Wednesday twice or use up the count.
    QTest::newRow("weekday order does not matter") << "2024-03-06 10:00" << rule(F::weekly, 1, {3, 1, 3}, 5) << monWed;
    QTest::newRow("every other Monday") << "2024-03-04 09:30" << rule(F::weekly, 2, {1}, 3)
                                        << QStringList{"2024-03-04 09:30", "2024-03-18 09:30", "2024-04-01 09:30"};
    QTest::newRow("weekly on Sunday, the week's first day")
        << "2024-03-05 08:00" << rule(F::weekly, 1, {0, 2}, 3)
        << QStringList{"2024-03-05 08:00", "2024-03-10 08:00", "2024-03-12 08:00"};
    QTest::newRow("weekly without weekdays steps seven days")
        << "2024-03-06 10:00" << rule(F::weekly, 1, {}, 3)
        << QStringList{"2024-03-06 10:00", "2024-03-13 10:00", "2024-03-20 10:00"};
    // Each month is worked out from the original day 31, not from the previous occurrence;
    // otherwise the series would stay on the 29th after February.
    QTest::newRow("monthly from the 31st keeps the 31st")
        << "2024-01-31 10:00" << rule(F::monthly, 1, {}, 5)
        << QStringList{"2024-01-31 10:00", "2024-02-29 10:00", "2024-03-31 10:00", "2024-04-30 10:00",
                       "2024-05-31 10:00"};
    QTest::newRow("yearly from 29 February") << "2024-02-29 12:00" << rule(F::yearly, 1, {}, 5)
                                             << QStringList{"2024-02-29 12:00", "2025-02-28 12:00", "2026-02-28 12:00",
                                                            "2027-02-28 12:00", "2028-02-29 12:00"};
    // In New York these starts are 23 hours apart over the change. Adding 86400 seconds would give
    // 11:00 on the 10th, so days must be added on the calendar.
    QTest::newRow("daily keeps its hour over a DST change")
        << "2024-03-09 10:00" << rule(F::daily, 1, {}, 3)
        << QStringList{"2024-03-09 10:00", "2024-03-10 10:00", "2024-03-11 10:00"};
    QTest::newRow("daily over São Paulo's 2018 change")
        << "2018-11-03 10:00" << rule(F::daily, 1, {}, 3)
        << QStringList{"2018-11-03 10:00", "2018-11-04 10:00", "2018-11-05 10:00"};
    // São Paulo had no midnight on 4 November 2018; the series goes on past it.
    QTest::newRow("daily at midnight over a missing midnight")
        << "2018-11-03 00:00" << rule(F::daily, 1, {}, 3)
        << QStringList{"2018-11-03 00:00",
                       QDateTime(QDate(2018, 11, 4), QTime(0, 0)).isValid() ? "2018-11-04 00:00" : "2018-11-04 01:00",
                       "2018-11-05 00:00"};
    // The opposite shift: seven times 86400 seconds would land at 06:15 in New York.
    QTest::newRow("weekly over the autumn change")
        << "2024-10-28 07:15" << rule(F::weekly, 1, {1}, 2) << QStringList{"2024-10-28 07:15", "2024-11-04 07:15"};
    // The limit is compared by day: midnight on 5 March still admits the occurrence at 10:00 that
    // day.
    QTest::newRow("until includes its own day")
        << "2024-03-01 10:00" << rule(F::daily, 1, {}, {}, at("2024-03-05 00:00"))
        << QStringList{"2024-03-01 10:00", "2024-03-02 10:00", "2024-03-03 10:00", "2024-03-04 10:00",
                       "2024-03-05 10:00"};
    QTest::newRow("until at the start gives the start only")
        << "2024-03-01 10:00" << rule(F::daily, 1, {}, {}, at("2024-03-01 10:00")) << QStringList{"2024-03-01 10:00"};
    QTest::newRow("weekly until mid-week")
        << "2024-03-04 10:00" << rule(F::weekly, 1, {1, 5}, {}, at("2024-03-11 00:00"))
        << QStringList{"2024-03-04 10:00", "2024-03-08 10:00", "2024-03-11 10:00"};
    // The count includes the first occurrence, so three means two steps: 30 December, 2 January, 5
    // January.
    QTest::newRow("every third day, count 3")
        << "2024-12-30 18:00" << rule(F::daily, 3, {}, 3)
        << QStringList{"2024-12-30 18:00", "2025-01-02 18:00", "2025-01-05 18:00"};
    QTest::newRow("every two months across the year")
        << "2024-11-30 08:00" << rule(F::monthly, 2, {}, 3)
        << QStringList{"2024-11-30 08:00", "2025-01-30 08:00", "2025-03-30 08:00"};
  }

  void expands() {
    QFETCH(QString, start);
    // This local variable hides the rule() helper for the rest of the body.
    QFETCH(RecurrenceRuleRow, rule);
    QFETCH(QStringList, expected);
    const QDateTime s = at(start);
    QVERIFY(s.isValid());
    const auto result = expandRecurrence(s, s.addSecs(3600), rule, {}, kWide);
    // QVERIFY leaves the test on failure, so the dereferences below are reached only with a value.
    QVERIFY(result.has_value());
    QCOMPARE(starts(*result), expected);
    // Matters most where midnight is missing: a start moved from 00:00 to 01:00 must take its end
    // along to 02:00, as an end left at 01:00 would give a length of zero.
    for (const Occurrence& o : *result) QCOMPARE(o.start.secsTo(o.end), 3600);
  }

  void refusesANonPositiveInterval_data() {
    QTest::addColumn<int>("interval");
    QTest::newRow("zero") << 0;
    QTest::newRow("negative") << -2;
  }

  // A step of zero would never move forward and a negative one would run backwards, so the answer
  // is no value at all rather than an empty list.
  void refusesANonPositiveInterval() {
    QFETCH(int, interval);
    for (auto f : {RecurrenceFrequency::daily, RecurrenceFrequency::weekly, RecurrenceFrequency::monthly}) {
      const auto r = rule(f, interval, f == RecurrenceFrequency::weekly ? QList<int>{1} : QList<int>{});
      QVERIFY(!expandRecurrence(at("2024-03-01 10:00"), at("2024-03-01 11:00"), r, {}, kWide).has_value());
    }
  }

  // A series started long ago is shown today and after: the window, not the series start,
  // bounds the expansion.
  void oldOpenSeriesReachesTheWindow() {
    // Read once, so the start, the window and the expected text agree even if midnight passes
    // during the test.
    const QDate today = QDate::currentDate();
    const QDateTime start(today.addYears(-3), QTime(9, 0));
    const DateWindow window{QDateTime(today, QTime(0, 0)), QDateTime(today.addDays(1), QTime(23, 59))};
    const auto daily = expandRecurrence(start, start.addSecs(1800), rule(RecurrenceFrequency::daily), {}, window);
    QVERIFY(daily);
    QCOMPARE(starts(*daily), (QStringList{QDateTime(today, QTime(9, 0)).toString("yyyy-MM-dd HH:mm"),
                                          QDateTime(today.addDays(1), QTime(9, 0)).toString("yyyy-MM-dd HH:mm")}));

    const DateWindow far{at("2031-01-01 00:00"), at("2031-01-31 23:59")};
    const auto weekly = expandRecurrence(at("2020-01-06 10:00"), at("2020-01-06 11:00"),
                                         rule(RecurrenceFrequency::weekly, 1, {1, 4}), {}, far);
    QVERIFY(weekly);
    // Five Thursdays (2, 9, 16, 23, 30) and four Mondays (6, 13, 20, 27).
    QCOMPARE(weekly->size(), 9);  // Mondays and Thursdays of January 2031
    QCOMPARE(weekly->first().start, at("2031-01-02 10:00"));
    const auto monthly =
        expandRecurrence(at("2020-01-31 10:00"), at("2020-01-31 11:00"), rule(RecurrenceFrequency::monthly), {}, far);
    // 132 months on, past many shorter ones, the day is still the 31st.
    QCOMPARE(starts(*monthly), QStringList{"2031-01-31 10:00"});
  }

  // count and until count from the series start even when the window starts later.
  void countIsFromTheStartNotTheWindow() {
    // Five daily occurrences from 1 March end on the 5th, and the window leaves the last two.
    // Counting from the window would run on to 8 March.
    const DateWindow window{at("2024-03-04 00:00"), at("2024-03-31 00:00")};
    const auto r = expandRecurrence(at("2024-03-01 10:00"), at("2024-03-01 11:00"),
                                    rule(RecurrenceFrequency::daily, 1, {}, 5), {}, window);
    QCOMPARE(starts(*r), (QStringList{"2024-03-04 10:00", "2024-03-05 10:00"}));
  }

  // The cancelled date is given as the exact start of the occurrence. Count 4 covers 1 to 4 May,
  // so dropping the 2nd leaves three, and 5 May is not added to make up for it.
  void cancelledOccurrenceIsSkippedButCounts() {
    const QDateTime s = at("2024-05-01 10:00");
    const auto r = expandRecurrence(s, s.addSecs(3600), rule(RecurrenceFrequency::daily, 1, {}, 4),
                                    {at("2024-05-02 10:00")}, kWide);
    QCOMPARE(starts(*r), (QStringList{"2024-05-01 10:00", "2024-05-03 10:00", "2024-05-04 10:00"}));
  }

  void multiDayOccurrenceOverlappingTheWindowIsKept() {
    // Friday 20:00 to Monday 08:00, weekly; the window opens on a Sunday.
    const auto r = expandRecurrence(at("2024-03-01 20:00"), at("2024-03-04 08:00"), rule(RecurrenceFrequency::weekly),
                                    {}, {at("2024-03-10 00:00"), at("2024-03-10 23:59")});
    // The start lies two days before the window, so testing starts alone would lose it; what
    // counts is that the occurrence is still running on the 10th.
    QCOMPARE(starts(*r), QStringList{"2024-03-08 20:00"});
    // The first occurrence lasts 60 hours. Adding 60 hours to 8 March 20:00 in New York would end
    // at 09:00.
    QCOMPARE(r->first().end, at("2024-03-11 08:00"));  // same wall-clock end across the DST change
  }

  // With neither count nor until, the window to 2100 would admit over 27,000 days, so the last
  // argument stops the list at 50. Start and end are equal here, and occurrences of no length are
  // still kept.
  void capBoundsAnOpenSeries() {
    const auto r = expandRecurrence(at("2024-01-01 10:00"), at("2024-01-01 10:00"), rule(RecurrenceFrequency::daily),
                                    {}, kWide, 50);
    QCOMPARE(r->size(), 50);
    QCOMPARE(r->first().start, r->first().end);
  }

  // A Sunday maps to itself and a Saturday goes back six days. The dates sit on or beside clock
  // changes, where stepping back in hours could reach the wrong day.
  void startOfWeekIsTheSunday_data() {
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QDate>("sunday");
    QTest::newRow("sunday itself") << QDate(2018, 11, 4) << QDate(2018, 11, 4);
    QTest::newRow("saturday") << QDate(2018, 11, 10) << QDate(2018, 11, 4);
    QTest::newRow("monday after a change") << QDate(2024, 3, 11) << QDate(2024, 3, 10);
  }

  void startOfWeekIsTheSunday() {
    QFETCH(QDate, date);
    QFETCH(QDate, sunday);
    QCOMPARE(startOfWeek(date), sunday);
  }
};

BRIVANTA_TEST_GUILESS_MAIN(CalendarRecurrenceTest)
#include "calendar_recurrence_test.moc"
