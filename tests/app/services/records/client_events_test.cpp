// Reading dates and times typed in record fields, yearly dates and the titles of dated records.
#include <QtTest>

#include "services/calendar/client_events.h"
#include "test_main.h"

using namespace brivanta;

// Table-driven checks of functions that depend on their arguments alone. An invalid QDate or QTime
// in an expected column stands for no result.
class ClientEventsTest : public QObject {
  Q_OBJECT

 private slots:
  // Slashed dates are read as day, month, year, so "05/03/2024" is 5 March. A date that does not
  // exist gives nothing; it is not shifted to a neighbouring day.
  void parseFieldDate_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("expected");  // invalid: nothing
    QTest::newRow("iso") << "2024-03-05" << QDate(2024, 3, 5);
    QTest::newRow("day first") << "05/03/2024" << QDate(2024, 3, 5);
    // Blanks around the text and words after the date are ignored.
    QTest::newRow("day first, text after") << " 05/03/2024 às 10h " << QDate(2024, 3, 5);
    QTest::newRow("single digits") << "5/3/2024" << QDate(2024, 3, 5);
    QTest::newRow("iso date-time") << "2024-03-05T14:30:00Z" << QDate(2024, 3, 5);
    QTest::newRow("basic form") << "20240305" << QDate(2024, 3, 5);
    QTest::newRow("leap day") << "29/02/1992" << QDate(1992, 2, 29);
    // Rolling a month 25 into a later year would invent a date nobody typed.
    QTest::newRow("month out of range") << "12/25/2024" << QDate();
    QTest::newRow("day out of range") << "32/01/2024" << QDate();
    QTest::newRow("no leap day") << "29/02/2023" << QDate();
    QTest::newRow("iso month 13") << "2024-13-01" << QDate();
    QTest::newRow("empty") << "   " << QDate();
    QTest::newRow("words") << "amanhã" << QDate();
  }
  void parseFieldDate() {
    QFETCH(QString, text);
    QFETCH(QDate, expected);
    const auto date = client_events::parseFieldDate(text);
    // Turns a missing result into an invalid date, so that both kinds of row can share one
    // comparison.
    QCOMPARE(date.value_or(QDate()), expected);
  }

  void parseFieldTime_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QTime>("expected");
    QTest::newRow("7h30") << "7h30" << QTime(7, 30);
    QTest::newRow("colon") << "14:05" << QTime(14, 5);
    QTest::newRow("capital H") << "às 9H15" << QTime(9, 15);
    // On the 12-hour clock 12 am is hour 0 and 12 pm stays 12, while other pm hours gain 12, as in
    // 3:00 p.m. giving 15:00.
    QTest::newRow("12:15 am") << "12:15 am" << QTime(0, 15);
    QTest::newRow("12:15 pm") << "12:15 pm" << QTime(12, 15);
    QTest::newRow("3:00 p.m.") << "3:00 p.m." << QTime(15, 0);
    // Out-of-range hours and minutes give nothing; 10:75 is not carried over to 11:15.
    QTest::newRow("25:00") << "25:00" << QTime();
    QTest::newRow("minute 75") << "10:75" << QTime();
    QTest::newRow("no time") << "manhã" << QTime();
    QTest::newRow("empty") << "" << QTime();
  }
  void parseFieldTime() {
    QFETCH(QString, text);
    QFETCH(QTime, expected);
    QCOMPARE(client_events::parseFieldTime(text).value_or(QTime()), expected);
  }

  void annualOccurrence_data() {
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QDateTime>("expected");
    // Someone born on 29 February is given 28 February in all years, leap years included, so the
    // date does not jump between years.
    const QDateTime leap(QDate(1992, 2, 29), QTime(0, 0));
    // By 10 March 2026 the 28 February of that year has passed, so the next one is in 2027.
    QTest::newRow("29/02 after February") << leap << QDate(2026, 3, 10) << QDateTime(QDate(2027, 2, 28), QTime(0, 0));
    QTest::newRow("29/02 before the 28th") << leap << QDate(2026, 1, 5) << QDateTime(QDate(2026, 2, 28), QTime(0, 0));
    QTest::newRow("29/02 in a leap year stays the 28th")
        << leap << QDate(2028, 1, 5) << QDateTime(QDate(2028, 2, 28), QTime(0, 0));
    // Only the dates are compared, so an occurrence on the current day is kept whatever its hour;
    // the hour itself is carried over from the start.
    QTest::newRow("today stays today, hour passed")
        << QDateTime(QDate(1990, 12, 16), QTime(8, 0)) << QDate(2026, 12, 16)
        << QDateTime(QDate(2026, 12, 16), QTime(8, 0));
    QTest::newRow("yesterday moves a year")
        << QDateTime(QDate(1990, 12, 15), QTime(0, 0)) << QDate(2026, 12, 16)
        << QDateTime(QDate(2027, 12, 15), QTime(0, 0));
  }
  void annualOccurrence() {
    QFETCH(QDateTime, start);
    QFETCH(QDate, today);
    QFETCH(QDateTime, expected);
    // The current day is passed in, so the outcome does not depend on when the test runs.
    QCOMPARE(client_events::nextAnnualOccurrence(start, today), expected);
  }

  // The title is the sigla, a dash and the number padded with zeros to four digits: 42 becomes
  // 0042, while 123456 is wider and stays whole.
  void recordTitle_data() {
    QTest::addColumn<QString>("sigla");
    QTest::addColumn<qint64>("number");  // 0: none
    QTest::addColumn<QString>("expected");
    QTest::newRow("sigla and number") << "OS" << qint64(42) << "OS-0042";
    // A sigla of blanks counts as none, and the type's name takes its place.
    QTest::newRow("blank sigla takes the name") << "  " << qint64(7) << "Ordem de serviço-0007";
    QTest::newRow("wide number") << "OS" << qint64(123456) << "OS-123456";
    QTest::newRow("no number: the client") << "OS" << qint64(0) << "Maria";
  }
  void recordTitle() {
    QFETCH(QString, sigla);
    QFETCH(qint64, number);
    QFETCH(QString, expected);
    CustomEntityRow type;
    type.name = QStringLiteral("Ordem de serviço");
    type.sigla = sigla;
    EntityInstanceRow record;
    // Zero in the data column leaves documentNumber unset, which is the case where the title falls
    // back to the client name passed as the last argument.
    if (number > 0) record.documentNumber = number;
    QCOMPARE(client_events::recordTitle(type, record, QStringLiteral("Maria")), expected);
  }
};

BRIVANTA_TEST_GUILESS_MAIN(ClientEventsTest)
#include "client_events_test.moc"
