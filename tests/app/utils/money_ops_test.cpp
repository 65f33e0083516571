// Cent arithmetic of the finance screens, the dialogs' amount rule and series dates.
#include <QtTest>

#include <numeric>

#include "utils/money.h"
#include "utils/money_ops.h"
#include "utils/transaction_series.h"
#include "test_main.h"

using namespace brivanta;

using CentsList = QList<qint64>;

// Each data function feeds the slot of the same name. The tables hold the rounding rule, halves
// away from zero, as well as the readings that must be refused.
class MoneyOpsTest : public QObject {
  Q_OBJECT

 private slots:
  void split_data() {
    QTest::addColumn<qint64>("total");
    QTest::addColumn<int>("parts");
    QTest::addColumn<CentsList>("shares");
    // 100000 / 3 is 33333 with one cent left, and the last share takes it, so the shares still add
    // up to the total.
    QTest::newRow("R$ 1.000,00 in 3, remainder last") << qint64(100000) << 3 << CentsList{33333, 33333, 33334};
    QTest::newRow("exact") << qint64(100000) << 10 << CentsList(10, 10000);
    QTest::newRow("one part") << qint64(12345) << 1 << CentsList{12345};
    // The division gives 0 for each part, so the last share carries both cents.
    QTest::newRow("fewer cents than parts") << qint64(2) << 3 << CentsList{0, 0, 2};
    // The shares truncate toward zero, -33 each, and the last becomes -34 to reach -100.
    QTest::newRow("negative total") << qint64(-100) << 3 << CentsList{-33, -33, -34};
    QTest::newRow("no parts") << qint64(100) << 0 << CentsList{};
  }
  void split() {
    QFETCH(qint64, total);
    QFETCH(int, parts);
    QFETCH(CentsList, shares);
    const CentsList got = money::splitCents(total, parts);
    QCOMPARE(got, shares);
    // With no parts the list is empty and cannot add up to the total, so the sum is checked only
    // for one part or more.
    if (parts > 0) QCOMPARE(std::accumulate(got.begin(), got.end(), qint64(0)), total);
  }

  // ratio and percent state the same factor twice, 0.125 and 12.5, because the two functions under
  // test must agree on a single expected result.
  void scale_data() {
    QTest::addColumn<qint64>("cents");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<double>("percent");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("a third") << qint64(100000) << 1.0 / 3 << 100.0 / 3 << qint64(33333);
    QTest::newRow("half a cent rounds away from zero") << qint64(25) << 0.5 << 50.0 << qint64(13);
    QTest::newRow("negative half away from zero") << qint64(-25) << 0.5 << 50.0 << qint64(-13);
    // 1005 x 0.1 is exactly half way at 100,5 cents, so the row fails if the binary error of 0.1
    // decides the rounding.
    QTest::newRow("a tenth of 1.005 reais") << qint64(1005) << 0.1 << 10.0 << qint64(101);
    // 99999 x 0.125 is 12499,875 cents, which rounds to 12500.
    QTest::newRow("12.5 percent") << qint64(99999) << 0.125 << 12.5 << qint64(12500);
    QTest::newRow("zero") << qint64(123456) << 0.0 << 0.0 << qint64(0);
  }
  void scale() {
    QFETCH(qint64, cents);
    QFETCH(double, ratio);
    QFETCH(double, percent);
    QFETCH(qint64, expected);
    QCOMPARE(money::scaleCents(cents, ratio), expected);
    QCOMPARE(money::percentOfCents(cents, percent), expected);
  }

  // A surcharge or a discount reads back in the mode it was typed in, whatever form stored it.
  void storedAdjustments_data() {
    // Selects the reader, and the same text can mean different things to each: a bare number is a
    // percentage for "taxa" but an amount in reais for "desconto".
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("isPercent");
    QTest::addColumn<double>("percent");
    QTest::addColumn<qint64>("cents");
    // With no currency sign, a surcharge is read as a percentage, with either a comma or a point.
    QTest::newRow("surcharge typed as 10,5") << "taxa" << "10,5" << true << 10.5 << qint64(0);
    QTest::newRow("surcharge stored as 12.50") << "taxa" << "12.50" << true << 12.5 << qint64(0);
    QTest::newRow("surcharge typed as R$ 7,77") << "taxa" << "R$ 7.77" << false << 0.0 << qint64(777);
    // Uses the text the app itself writes for an amount, so writer and reader are held to each
    // other.
    QTest::newRow("surcharge amount round trip") << "taxa" << money::surchargeAmountText(money::Money::fromCents(123456))
                                                 << false << 0.0 << qint64(123456);
    // An empty surcharge counts as 0 percent, not as an amount of zero.
    QTest::newRow("empty surcharge") << "taxa" << "" << true << 0.0 << qint64(0);
    QTest::newRow("discount amount") << "desconto" << "25.0" << false << 0.0 << qint64(2500);
    QTest::newRow("older discount text") << "desconto" << "R$ 1.234,56" << false << 0.0 << qint64(123456);
    // The percent sign is what turns a discount into a percentage; without it, "25.0" above is R$
    // 25,00.
    QTest::newRow("discount written as 10%") << "desconto" << "10%" << true << 10.0 << qint64(0);
    QTest::newRow("discount written as 2,5 %") << "desconto" << "2,5 %" << true << 2.5 << qint64(0);
  }
  void storedAdjustments() {
    QFETCH(QString, kind);
    QFETCH(QString, stored);
    QFETCH(bool, isPercent);
    QFETCH(double, percent);
    QFETCH(qint64, cents);
    const money::Adjustment a = kind == "taxa" ? money::readSurchargeText(stored) : money::readDiscountText(stored);
    QCOMPARE(a.isPercent, isPercent);
    // Both halves are compared in every row, so the one that does not apply has to be zero: a
    // percentage leaves the amount at 0 and an amount leaves the percentage at 0.
    QCOMPARE(a.percent, percent);
    QCOMPARE(a.amount.cents(), cents);
  }

  void jsonNumbers_data() {
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<qint64>("cents");
    QTest::newRow("number") << QJsonValue(1234.56) << true << qint64(123456);
    // 33333,33 cents round to the nearest cent; extra decimals do not make a number unreadable.
    QTest::newRow("repeating third rounds") << QJsonValue(333.3333333333333) << true << qint64(33333);
    QTest::newRow("half cent away from zero") << QJsonValue(0.125) << true << qint64(13);
    QTest::newRow("negative half cent") << QJsonValue(-0.125) << true << qint64(-13);
    // Text is accepted with blanks around it, but only with a decimal point. "12,5" below is
    // refused rather than read as 12 or 125.
    QTest::newRow("point text") << QJsonValue(QStringLiteral(" 12.5 ")) << true << qint64(1250);
    QTest::newRow("comma text") << QJsonValue(QStringLiteral("12,5")) << false << qint64(0);
    QTest::newRow("word") << QJsonValue(QStringLiteral("doze")) << false << qint64(0);
    QTest::newRow("bool") << QJsonValue(true) << false << qint64(0);
    QTest::newRow("null") << QJsonValue() << false << qint64(0);
  }
  void jsonNumbers() {
    QFETCH(QJsonValue, value);
    QFETCH(bool, readable);
    QFETCH(qint64, cents);
    const auto got = money::centsFromJson(value);
    QCOMPARE(got.has_value(), readable);
    // The cents column means nothing in refused rows, and the optional is dereferenced only once
    // it is known to hold a value.
    if (readable) QCOMPARE(*got, cents);
  }

  void jsonRoundTrip() {
    for (qint64 cents : {qint64(0), qint64(1), qint64(10), qint64(123456), qint64(-50), qint64(99999999999)}) {
      const QJsonValue v = money::centsToJson(cents);
      QCOMPARE(money::centsFromJson(v), std::optional<qint64>(cents));
    }
    // Pins the written form: reais as a plain JSON number, not cents and not a text.
    QCOMPARE(QJsonDocument(QJsonArray{money::centsToJson(123456)}).toJson(QJsonDocument::Compact),
             QByteArray("[1234.56]"));
  }

  void addMonths_data() {
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<int>("months");
    QTest::addColumn<QDateTime>("expected");
    const QTime t(14, 20, 35, 789);
    // Results are expected without milliseconds, so the start times carry 789 ms to show that they
    // are dropped.
    const QTime tNoMs(14, 20, 35);
    QTest::newRow("back into the year before")
        << QDateTime(QDate(2025, 1, 15), t) << -1 << QDateTime(QDate(2024, 12, 15), tNoMs);
    // February has no 31st, so the day falls back to the last one of the month, the 29th in 2024.
    QTest::newRow("31 March - 1 is leap 29 Feb")
        << QDateTime(QDate(2024, 3, 31), t) << -1 << QDateTime(QDate(2024, 2, 29), tNoMs);
    QTest::newRow("30 Nov + 3 is 28 Feb")
        << QDateTime(QDate(2024, 11, 30), t) << 3 << QDateTime(QDate(2025, 2, 28), tNoMs);
    // 25 months are two years and one month, which leads from May 2025 to April 2023.
    QTest::newRow("whole years back") << QDateTime(QDate(2025, 5, 10), t) << -25
                                      << QDateTime(QDate(2023, 4, 10), tNoMs);
    QTest::newRow("zero keeps the day, drops ms")
        << QDateTime(QDate(2025, 5, 10), t) << 0 << QDateTime(QDate(2025, 5, 10), tNoMs);
  }
  void addMonths() {
    QFETCH(QDateTime, start);
    QFETCH(int, months);
    QFETCH(QDateTime, expected);
    QCOMPARE(series::addMonths(start, months), expected);
    // The overload for plain dates must land on the same day as the one with a time.
    QCOMPARE(series::addMonths(start.date(), months), expected.date());
  }

  void fixedSeriesFromThe31st() {
    // Computed from the first date each time: the 31st comes back after short months.
    const QDate first(2025, 1, 31);
    QList<QDate> dates;
    // Stepping from the previous date instead would stay on the 28th after February and give 28
    // March.
    for (int i = 0; i < 12; ++i) dates << series::addMonths(first, i);
    QCOMPARE(dates.at(1), QDate(2025, 2, 28));
    QCOMPARE(dates.at(2), QDate(2025, 3, 31));
    QCOMPARE(dates.at(3), QDate(2025, 4, 30));
    QCOMPARE(dates.at(11), QDate(2025, 12, 31));
  }

  void recurrenceIdsAreUuids() {
    const QString a = series::newRecurrenceId();
    const QString b = series::newRecurrenceId();
    QVERIFY(a != b);
    QVERIFY(!QUuid::fromString(a).isNull());
    // 36 characters are 32 hex digits and four hyphens. QUuid::fromString also accepts the form in
    // braces, so only the length rules that one out.
    QCOMPARE(a.size(), 36);
  }
};

BRIVANTA_TEST_GUILESS_MAIN(MoneyOpsTest)
#include "money_ops_test.moc"
