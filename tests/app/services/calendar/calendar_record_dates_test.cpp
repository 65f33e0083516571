// Record field values as calendar dates, times, occurrences and titles.
#include <QtTest>

#include "services/calendar/calendar_record_dates.h"
#include "test_main.h"

using namespace brivanta::calendar;

// Checks the calendar helpers that turn text field values into dates and times, spread a record's
// date over occurrences, and build its title. Qt Test pairs a slot ending in _data with the slot
// of the same name: the first fills a table, and the second runs once per row and fetches the
// columns by name, so names and types must match on both sides. Null dates and times in the tables
// stand for "no value" and are turned into empty optionals, or matched against them, in the test
// bodies.
class CalendarRecordDatesTest : public QObject {
  Q_OBJECT

 private slots:
  void parsesDates_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("expected");  // null: nothing
    QTest::newRow("brazilian") << "15/03/2024" << QDate(2024, 3, 15);
    // Both readings are valid here, 5 March and 3 May, and day first wins.
    QTest::newRow("padded by spaces, time after") << "  5/3/2024 14:30 " << QDate(2024, 3, 5);
    QTest::newRow("iso date") << "2024-03-15" << QDate(2024, 3, 15);
    // Read day first, this would need a month 31, so the parser falls back to month first and
    // gives 31 December.
    QTest::newRow("month first when day first cannot be") << "12/31/2024" << QDate(2024, 12, 31);
    // Neither order works: February has no 31st and there is no month 31. The result is empty, not
    // a date rolled over into March.
    QTest::newRow("31 February is no date") << "31/02/2024" << QDate();
    QTest::newRow("29 February of a common year") << "29/02/2023" << QDate();
    QTest::newRow("iso timestamp") << "2024-03-15T10:00:00" << QDate(2024, 3, 15);
    QTest::newRow("empty") << "   " << QDate();
    QTest::newRow("words") << "amanhã" << QDate();
  }

  void parsesDates() {
    QFETCH(QString, text);
    QFETCH(QDate, expected);
    const auto got = parseFieldDate(text);
    // The message looks inside the result only when there is one, since an empty optional is the
    // passing case here.
    if (expected.isNull()) QVERIFY2(!got, qPrintable(got ? got->toString(Qt::ISODate) : QString()));
    else QCOMPARE(got.value_or(QDate()), expected);
  }

  // A null QTime is not midnight: QTime(0, 0) is a valid time, so a row expecting 00:00 would
  // still be told apart from one expecting nothing.
  void parsesTimes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QTime>("expected");  // null: nothing
    QTest::newRow("colon") << "14:30" << QTime(14, 30);
    QTest::newRow("h") << "14h30" << QTime(14, 30);
    QTest::newRow("H") << "14H30" << QTime(14, 30);
    QTest::newRow("pm") << "2:30 pm" << QTime(14, 30);
    QTest::newRow("p.m.") << "2:30 P.M." << QTime(14, 30);
    // Twelve is the exception in the 12-hour clock: 12:15 am becomes 00:15 and 12:15 pm stays
    // 12:15, while 2:30 pm gains twelve hours.
    QTest::newRow("12 am") << "12:15 am" << QTime(0, 15);
    QTest::newRow("12 pm stays") << "12:15 pm" << QTime(12, 15);
    QTest::newRow("hour out of range") << "25:00" << QTime();
    QTest::newRow("minutes out of range") << "10:75" << QTime();
    QTest::newRow("no minutes") << "9h" << QTime();
    QTest::newRow("empty") << "" << QTime();
  }

  void parsesTimes() {
    QFETCH(QString, text);
    QFETCH(QTime, expected);
    const auto got = parseFieldTime(text);
    if (expected.isNull()) QVERIFY(!got);
    else QCOMPARE(got.value_or(QTime()), expected);
  }

  void occurrences_data() {
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QDate>("end");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<bool>("annual");
    QTest::addColumn<QStringList>("expected");  // "start|end|allday"
    const QDate d(2024, 3, 15);
    QTest::newRow("all-day") << d << QDate() << QTime() << false << QStringList{"2024-03-15 00:00|2024-03-15 23:59|1"};
    // With a time, the last day ends at that same time; without one, as in the next row, it ends
    // at 23:59.
    QTest::newRow("span with time") << d << QDate(2024, 3, 17) << QTime(14, 30) << false
                                    << QStringList{"2024-03-15 14:30|2024-03-17 14:30|0"};
    QTest::newRow("span all-day") << d << QDate(2024, 3, 17) << QTime() << false
                                  << QStringList{"2024-03-15 00:00|2024-03-17 23:59|1"};
    // An end earlier than the start is dropped, leaving the one-hour length of a timed record with
    // no end: 09:00 to 10:00.
    QTest::newRow("end before start") << d << QDate(2024, 3, 10) << QTime(9, 0) << false
                                      << QStringList{"2024-03-15 09:00|2024-03-15 10:00|0"};
    // The series covers the year before the requested 2025 up to two years after it. Leap year
    // 2024 keeps the 29th, and the other three fall back to 28 February.
    QTest::newRow("annual from 29 February")
        << QDate(2000, 2, 29) << QDate() << QTime() << true
        << QStringList{"2024-02-29 00:00|2024-02-29 23:59|1", "2025-02-28 00:00|2025-02-28 23:59|1",
                       "2026-02-28 00:00|2026-02-28 23:59|1", "2027-02-28 00:00|2027-02-28 23:59|1"};
    QTest::newRow("annual with a time ignores the end")
        << QDate(1990, 7, 4) << QDate(1990, 7, 9) << QTime(8, 0) << true
        << QStringList{"2024-07-04 08:00|2024-07-04 09:00|0", "2025-07-04 08:00|2025-07-04 09:00|0",
                       "2026-07-04 08:00|2026-07-04 09:00|0", "2027-07-04 08:00|2027-07-04 09:00|0"};
  }

  void occurrences() {
    QFETCH(QDate, date);
    QFETCH(QDate, end);
    QFETCH(QTime, time);
    QFETCH(bool, annual);
    QFETCH(QStringList, expected);
    const auto list = recordOccurrences(date, end.isNull() ? std::nullopt : std::optional<QDate>(end),
                                        time.isNull() ? std::nullopt : std::optional<QTime>(time), annual, 2025);
    // Comparing flat strings checks count, order and the all-day flag at once. The format stops at
    // minutes, so seconds in an end time go unnoticed.
    QStringList got;
    for (const auto& o : list)
      got << QStringLiteral("%1|%2|%3")
                 .arg(o.start.toString("yyyy-MM-dd HH:mm"), o.end.toString("yyyy-MM-dd HH:mm"))
                 .arg(o.isAllDay ? 1 : 0);
    QCOMPARE(got, expected);
  }

  void titles_data() {
    QTest::addColumn<QString>("prefix");  // empty: none
    QTest::addColumn<QString>("number");  // empty: none
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("isDocument");
    QTest::addColumn<QString>("expected");
    // The number is padded to four digits after a prefix: 12 becomes 0012.
    QTest::newRow("document with client") << "ORC"
                                          << "12"
                                          << "X" << true << "ORC-0012 - X";
    QTest::newRow("document without client") << "ORC"
                                             << "12"
                                             << "" << true << "ORC-0012";
    // With no number the prefix is dropped too, and the record id 77, passed by the test body,
    // takes its place.
    QTest::newRow("document without number") << "ORC"
                                             << ""
                                             << "X" << true << "#77 - X";
    // Without a prefix the number stands alone behind # and is not padded.
    QTest::newRow("document without prefix") << ""
                                             << "12"
                                             << "" << true << "#12";
    QTest::newRow("contact named") << ""
                                   << ""
                                   << "X" << false << "X";
    QTest::newRow("contact unnamed") << ""
                                     << ""
                                     << "" << false << "#77";
    // Five digits are already wider than the padding, so this row does not tell whether other
    // types are padded.
    QTest::newRow("other type with number") << "PED"
                                            << "12345"
                                            << "" << false << "PED-12345";
  }

  void titles() {
    QFETCH(QString, prefix);
    QFETCH(QString, number);
    QFETCH(QString, name);
    QFETCH(bool, isDocument);
    QFETCH(QString, expected);
    auto opt = [](const QString& s) { return s.isEmpty() ? std::nullopt : std::optional<QString>(s); };
    QCOMPARE(recordTitle(opt(prefix), opt(number), 77, name, isDocument), expected);
  }
};

BRIVANTA_TEST_GUILESS_MAIN(CalendarRecordDatesTest)
#include "calendar_record_dates_test.moc"
