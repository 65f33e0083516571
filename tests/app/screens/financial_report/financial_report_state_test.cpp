// The financial report screen's period without widgets: the range picker's two clicks on one
// calendar, where it opens, and what a picked range does to the period.
#include <QtTest>

#include "screens/financial_report/financial_report_state.h"

using namespace brivanta;

class FinancialReportStateTest : public QObject {
  Q_OBJECT

 private slots:
  // Each row: clicks on the calendar in order, then the range "OK" would apply.
  void rangeClicks_data() {
    QTest::addColumn<QList<QDate>>("clicks");
    QTest::addColumn<QDate>("start");
    QTest::addColumn<QDate>("end");
    QTest::addColumn<bool>("awaitingEnd");
    const QDate d5(2025, 3, 5), d20(2025, 3, 20), d2(2025, 3, 2), apr(2025, 4, 10);
    QTest::newRow("no click keeps the period") << QList<QDate>{} << QDate(2025, 3, 1) << QDate(2025, 3, 31) << false;
    QTest::newRow("one click: that day alone, end awaited") << QList<QDate>{d20} << d20 << d20 << true;
    QTest::newRow("two clicks: start and end") << QList<QDate>{d5, d20} << d5 << d20 << false;
    QTest::newRow("same day twice: one day") << QList<QDate>{d5, d5} << d5 << d5 << false;
    QTest::newRow("second before first starts again") << QList<QDate>{d20, d2} << d2 << d2 << true;
    QTest::newRow("restart then end") << QList<QDate>{d20, d2, d5} << d2 << d5 << false;
    QTest::newRow("third click starts a new range") << QList<QDate>{d5, d20, apr} << apr << apr << true;
    QTest::newRow("across months") << QList<QDate>{d20, apr} << d20 << apr << false;
    QTest::newRow("an invalid day is ignored") << QList<QDate>{d5, QDate(), d20} << d5 << d20 << false;
  }
  void rangeClicks() {
    QFETCH(QList<QDate>, clicks);
    QFETCH(QDate, start);
    QFETCH(QDate, end);
    QFETCH(bool, awaitingEnd);
    PeriodRangeSelection range(QDate(2025, 3, 1), QDate(2025, 3, 31));
    for (const QDate& d : clicks) range.click(d);
    QCOMPARE(range.start(), start);
    QCOMPARE(range.effectiveEnd(), end);
    QCOMPARE(range.awaitingEnd(), awaitingEnd);
    QVERIFY(range.contains(start));
    QVERIFY(range.contains(end));
    QVERIFY(!range.contains(start.addDays(-1)));
    QVERIFY(!range.contains(end.addDays(1)));
  }

  // The picker opens on the period, held inside 2020-01-01 .. 2099-01-01, never ending before
  // it starts; the month arrows may take the period outside that range.
  void rangePickerOpensInsideItsRange_data() {
    QTest::addColumn<QDate>("today");
    QTest::addColumn<int>("monthSteps");
    QTest::addColumn<QDate>("start");
    QTest::addColumn<QDate>("end");
    QTest::newRow("this month") << QDate(2025, 3, 15) << 0 << QDate(2025, 3, 1) << QDate(2025, 3, 31);
    QTest::newRow("leap February") << QDate(2024, 2, 10) << 0 << QDate(2024, 2, 1) << QDate(2024, 2, 29);
    QTest::newRow("before the range") << QDate(2020, 1, 20) << -1 << QDate(2020, 1, 1) << QDate(2020, 1, 1);
    QTest::newRow("after the range") << QDate(2099, 1, 20) << 1 << QDate(2099, 1, 1) << QDate(2099, 1, 1);
    QTest::newRow("opened in December 2019") << QDate(2019, 12, 20) << 0 << QDate(2020, 1, 1) << QDate(2020, 1, 1);
  }
  void rangePickerOpensInsideItsRange() {
    QFETCH(QDate, today);
    QFETCH(int, monthSteps);
    QFETCH(QDate, start);
    QFETCH(QDate, end);
    FinancialReportState state(QStringLiteral("ws"), QStringLiteral("Oficina"), std::nullopt, nullptr, today);
    if (monthSteps) state.period().setMonth(monthSteps);
    const PeriodRangeSelection initial = state.period().rangePickerInitial();
    QCOMPARE(initial.start(), start);
    QCOMPARE(initial.effectiveEnd(), end);
    QVERIFY(!initial.awaitingEnd());
  }

  // A picked range sets both ends at once, in order, and the label follows; one change signal.
  void pickedRangeSetsThePeriod() {
    FinancialReportState state(QStringLiteral("ws"), QStringLiteral("Oficina"), std::nullopt, nullptr,
                               QDate(2025, 3, 15));
    QSignalSpy changed(&state, &FinancialReportState::changed);
    state.period().setPeriod(QDate(2025, 1, 10), QDate(2025, 3, 3));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(state.period().periodStart(), QDate(2025, 1, 10));
    QCOMPARE(state.period().periodEnd(), QDate(2025, 3, 3));
    QCOMPARE(state.period().periodLabel(), QStringLiteral("10/01/2025 – 03/03/2025"));
    QCOMPARE(state.reportConfig().periodStart, QDate(2025, 1, 10));
    QCOMPARE(state.reportConfig().periodEnd, QDate(2025, 3, 3));
    // "Próximo mês" on that range gives the whole month after its start's month.
    state.period().setMonth(1);
    QCOMPARE(state.period().periodStart(), QDate(2025, 2, 1));
    QCOMPARE(state.period().periodEnd(), QDate(2025, 2, 28));
    // Given reversed, the range is put in order; an invalid end changes nothing.
    state.period().setPeriod(QDate(2025, 5, 20), QDate(2025, 5, 5));
    QCOMPARE(state.period().periodStart(), QDate(2025, 5, 5));
    QCOMPARE(state.period().periodEnd(), QDate(2025, 5, 20));
    state.period().setPeriod(QDate(2025, 6, 1), QDate());
    QCOMPARE(state.period().periodStart(), QDate(2025, 5, 5));
    // Days 5 to 20 of one month read as the month.
    QVERIFY(state.period().periodLabel().contains(QStringLiteral("2025")));
    QVERIFY(!state.period().periodLabel().contains(QStringLiteral("/")));
  }
};

QTEST_GUILESS_MAIN(FinancialReportStateTest)
#include "financial_report_state_test.moc"
