/*
 * Pins how money and percentages are read from text, scaled, rounded and written back. Each slot
 * takes its rows from the data function of the same name, apart from moneyArithmetic, which holds
 * its cases directly. Amounts are whole cents throughout, halves round away from zero, and results
 * too large for 64 bits stop at the limit instead of wrapping. Several rows use decimals that
 * binary floating point cannot hold exactly, so they fail if a calculation works on the raw
 * double. The formatting test also reads its own output back, which ties the writers to the
 * parser.
 */
#include <QtTest>

#include <limits>

#include "models/value_text.h"
#include "utils/money.h"
#include "test_main.h"

using namespace brivanta;

class MoneyTest : public QObject {
  Q_OBJECT

 private slots:
  void parseMoney_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<qint64>("cents");
    QTest::newRow("sign, blank, thousands dot, decimal comma") << "R$ 1.234,56" << true << qint64(123456);
    QTest::newRow("plain point decimal") << "1234.56" << true << qint64(123456);
    // Without a comma a single dot is always the decimal point, so this is R$ 1,23 and not one
    // thousand two hundred and thirty-four reais.
    QTest::newRow("dot without comma is the decimal point") << "1.234" << true << qint64(123);
    // Once a comma is present it marks the decimals and the dots are only grouping.
    QTest::newRow("several thousands dots") << "R$1.234.567,8" << true << qint64(123456780);
    QTest::newRow("blanks inside and around") << "  R$  12 345,5 " << true << qint64(1234550);
    QTest::newRow("locale text with non-breaking space") << QString::fromUtf8("R$\u00a01.000,00") << true << qint64(100000);
    QTest::newRow("negative") << "-R$ 0,50" << true << qint64(-50);
    QTest::newRow("negative after sign") << "R$ -7,25" << true << qint64(-725);
    QTest::newRow("half up at the third decimal") << "0,125" << true << qint64(13);
    QTest::newRow("below half") << "0,124" << true << qint64(12);
    QTest::newRow("half away from zero when negative") << "-0,125" << true << qint64(-13);
    // The double nearest to 1.005 lies just below it and would round to 100 cents; reading the
    // decimal digits gives 101.
    QTest::newRow("float trap 1.005") << "1.005" << true << qint64(101);
    QTest::newRow("leading decimal point") << ",5" << true << qint64(50);
    QTest::newRow("trailing decimal point") << "12." << true << qint64(1200);
    QTest::newRow("exponent") << "1.5e3" << true << qint64(150000);
    // Empty text is a readable zero, unlike "abc" below, which also gives 0 cents but counts as
    // unreadable.
    QTest::newRow("empty") << "" << true << qint64(0);
    QTest::newRow("only the sign") << "R$" << true << qint64(0);
    QTest::newRow("letters") << "abc" << false << qint64(0);
    QTest::newRow("two commas") << "1,2,3" << false << qint64(0);
    QTest::newRow("two points without comma") << "1.2.3" << false << qint64(0);
    QTest::newRow("number then letters") << "12abc" << false << qint64(0);
    QTest::newRow("not a number word") << "NaN" << false << qint64(0);
    QTest::newRow("infinity word") << "Infinity" << false << qint64(0);
    // Too large is still readable: the result stops at the largest qint64.
    QTest::newRow("overflowing exponent") << "1e999" << true << std::numeric_limits<qint64>::max();
  }
  void parseMoney() {
    QFETCH(QString, text);
    QFETCH(bool, readable);
    QFETCH(qint64, cents);
    // This reader has no way to signal failure, so unreadable text has to come out as 0.
    QCOMPARE(money::readStoredCents(text), readable ? cents : 0);
    // The money type and the stored-value reader are the same parser; they tell unreadable text apart.
    const std::optional<money::Money> typed = money::Money::fromStoredText(text);
    QCOMPARE(typed.has_value(), readable);
    if (typed) QCOMPARE(typed->cents(), cents);
    QCOMPARE(value_text::readStoredMoneyCents(text), readable ? std::optional<qint64>(cents) : std::nullopt);
  }

  void lineTotalCents_data() {
    QTest::addColumn<double>("quantity");
    QTest::addColumn<qint64>("unitCents");
    QTest::addColumn<qint64>("cents");
    QTest::newRow("whole quantity") << 3.0 << qint64(1999) << qint64(5997);
    // 0.3 x 1995 is 598,5 cents and rounds to 599. The double for 0.3 is slightly less than 0.3,
    // so its exact product would fall below the half and give 598.
    QTest::newRow("0.3 is read as written, not as 0.2999...") << 0.3 << qint64(1995) << qint64(599);
    QTest::newRow("half a cent rounds up") << 0.5 << qint64(1) << qint64(1);
    QTest::newRow("half a cent rounds away from zero") << -0.5 << qint64(1) << qint64(-1);
    QTest::newRow("negative price") << 2.0 << qint64(-101) << qint64(-202);
    QTest::newRow("fine quantity") << 0.125 << qint64(1000) << qint64(125);
    QTest::newRow("zero") << 0.0 << qint64(999) << qint64(0);
    // A quantity that is not a number gives a line of zero, so it cannot spoil a sum.
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << qint64(100) << qint64(0);
    QTest::newRow("saturates") << 1e300 << qint64(100) << std::numeric_limits<qint64>::max();
  }
  void lineTotalCents() {
    QFETCH(double, quantity);
    QFETCH(qint64, unitCents);
    QFETCH(qint64, cents);
    QCOMPARE(money::lineTotalCents(quantity, unitCents), cents);
  }

  // The money type scales once, on the exact decimal product, half away from zero.
  void moneyScaling_data() {
    QTest::addColumn<qint64>("cents");
    QTest::addColumn<double>("percent");
    QTest::addColumn<qint64>("expected");
    // 10599 x 4.5 / 100 is 476,955, rounded to 477.
    QTest::newRow("4,5 % of R$ 105,99") << qint64(10599) << 4.5 << qint64(477);
    QTest::newRow("12,35 % is read as written") << qint64(20000) << 12.35 << qint64(2470);
    QTest::newRow("half a cent away from zero") << qint64(10) << 5.0 << qint64(1);
    QTest::newRow("negative half a cent") << qint64(-10) << 5.0 << qint64(-1);
    QTest::newRow("a third") << qint64(100000) << 100.0 / 3 << qint64(33333);
    // 12345678 x 0.0081 / 100 is 999,999918, rounded to 1000. Cutting the percentage to two
    // decimals, 0.01, would give 1235.
    QTest::newRow("a fine share") << qint64(12345678) << 0.0081 << qint64(1000);
    QTest::newRow("not a number") << qint64(100) << std::numeric_limits<double>::quiet_NaN() << qint64(0);
  }
  void moneyScaling() {
    QFETCH(qint64, cents);
    QFETCH(double, percent);
    QFETCH(qint64, expected);
    QCOMPARE(money::Money::fromCents(cents).percent(percent).cents(), expected);
  }

  void moneyArithmetic() {
    using money::Money;
    // Adding past either end of the range must stay at that end, since signed overflow is
    // undefined behaviour in C++.
    const Money max = Money::fromCents(std::numeric_limits<qint64>::max());
    QCOMPARE((max + Money::fromCents(1)).cents(), std::numeric_limits<qint64>::max());
    QCOMPARE((Money::fromCents(std::numeric_limits<qint64>::min()) - Money::fromCents(1)).cents(),
             std::numeric_limits<qint64>::min());
    // 101 / 2 is 50,5 and goes to 51; the negative twin on the next line goes to -51.
    QCOMPARE(Money::fromCents(101).mulDiv(1, 2).cents(), 51);
    QCOMPARE(Money::fromCents(-101).mulDiv(1, 2).cents(), -51);
    // Three times the largest value does not fit in 64 bits although the final result does, so the
    // product needs a wider intermediate.
    QCOMPARE(Money::fromCents(max.cents()).mulDiv(3, 3).cents(), max.cents());
    // A zero divisor gives zero instead of a division fault.
    QCOMPARE(Money::fromCents(5).mulDiv(1, 0).cents(), 0);
    QVERIFY(Money::fromCents(1) > Money());
    QCOMPARE(Money::fromCents(123456).format(), QStringLiteral("R$ 1.234,56"));
    QCOMPARE(Money::fromJson(QJsonValue(1.005)), std::optional(Money::fromCents(101)));
    QCOMPARE(Money::fromJson(QJsonValue(QStringLiteral("19.95"))), std::optional(Money::fromCents(1995)));
    // A boolean gives no amount at all, so it can be told apart from a real zero.
    QCOMPARE(Money::fromJson(QJsonValue(true)), std::nullopt);
    QCOMPARE(Money::fromCents(1995).toJson(), QJsonValue(19.95));
  }

  void readStoredPercent_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::newRow("comma decimal with sign") << "12,5%" << 12.5;
    QTest::newRow("blanks around") << " 7 % " << 7.0;
    QTest::newRow("point decimal") << "3.75" << 3.75;
    QTest::newRow("negative") << "-2,5%" << -2.5;
    // Unlike money texts, percentages accept no grouping dot beside a comma.
    QTest::newRow("thousands dot and comma do not read") << "1.234,5%" << 0.0;
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("only the sign") << "%" << 0.0;
    QTest::newRow("letters") << "dez%" << 0.0;
  }
  void readStoredPercent() {
    QFETCH(QString, text);
    QFETCH(double, value);
    // value_or(0) folds unreadable text into zero, so these rows do not tell a refusal from a
    // percentage of zero.
    QCOMPARE(money::readStoredPercent(text).value_or(0), value);
  }

  void toCents_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<qint64>("cents");
    QTest::newRow("exact") << 1234.56 << qint64(123456);
    QTest::newRow("1.005 rounds up, not down") << 1.005 << qint64(101);
    // The double for 2.675 lies slightly below it, so multiplying by 100 and rounding its exact
    // value would give 267.
    QTest::newRow("2.675") << 2.675 << qint64(268);
    QTest::newRow("negative half") << -2.675 << qint64(-268);
    // The sum is a little above 0.3 in binary and must still be 30 cents.
    QTest::newRow("0.1 + 0.2") << (0.1 + 0.2) << qint64(30);
    QTest::newRow("tiny") << 1e-9 << qint64(0);
    QTest::newRow("large") << 1e12 << qint64(100000000000000);
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << qint64(0);
    // Infinity becomes zero, while a finite value beyond the range, as in the next row, stops at
    // the limit. The negative limit here is minus the maximum, one above the smallest qint64.
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << qint64(0);
    QTest::newRow("beyond range saturates") << -1e30 << -std::numeric_limits<qint64>::max();
  }
  void toCents() {
    QFETCH(double, value);
    QFETCH(qint64, cents);
    QCOMPARE(money::toCents(value), cents);
  }

  void format_data() {
    // money is the text shown to the user; decimal is the plain one with a point, no grouping and
    // no trailing zeros, so 10 cents are "R$ 0,10" and "0.1".
    QTest::addColumn<qint64>("cents");
    QTest::addColumn<QString>("money");
    QTest::addColumn<QString>("decimal");
    QTest::newRow("thousands") << qint64(123456) << "R$ 1.234,56"
                               << "1234.56";
    QTest::newRow("zero") << qint64(0) << "R$ 0,00"
                          << "0";
    QTest::newRow("one cent") << qint64(1) << "R$ 0,01"
                              << "0.01";
    QTest::newRow("ten cents") << qint64(10) << "R$ 0,10"
                               << "0.1";
    QTest::newRow("whole") << qint64(1200) << "R$ 12,00"
                           << "12";
    QTest::newRow("negative") << qint64(-50) << "-R$ 0,50"
                              << "-0.5";
    QTest::newRow("millions") << qint64(123456789012) << "R$ 1.234.567.890,12"
                              << "1234567890.12";
    // The smallest qint64 has no positive counterpart, so a formatter that simply negates the
    // cents would overflow on this row.
    QTest::newRow("most negative") << std::numeric_limits<qint64>::min() << "-R$ 92.233.720.368.547.758,08"
                                   << "-92233720368547758.08";
  }
  void format() {
    QFETCH(qint64, cents);
    QFETCH(QString, money);
    QFETCH(QString, decimal);
    QCOMPARE(money::formatMoney(cents), money);
    QCOMPARE(money::toDecimalText(cents), decimal);
    // What the app shows reads back to the same cents.
    if (cents != std::numeric_limits<qint64>::min()) {
      QCOMPARE(money::readStoredCents(money), cents);
      QCOMPARE(money::readStoredCents(decimal), cents);
    }
  }

  void formatPercent_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("text");
    QTest::newRow("one decimal") << 12.5 << 2 << "12,5%";
    QTest::newRow("whole") << 7.0 << 2 << "7%";
    QTest::newRow("rounded") << 33.3333 << 2 << "33,33%";
    QTest::newRow("no decimals") << 12.6 << 0 << "13%";
    QTest::newRow("thousands") << 1234.5 << 1 << "1.234,5%";
    // Rounds to zero at two decimals, and the minus sign has to go with it.
    QTest::newRow("negative zero") << -0.001 << 2 << "0%";
  }
  void formatPercent() {
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(QString, text);
    QCOMPARE(money::formatPercent(value, decimals), text);
  }
};

BRIVANTA_TEST_GUILESS_MAIN(MoneyTest)
#include "money_test.moc"
