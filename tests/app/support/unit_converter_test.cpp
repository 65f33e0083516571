/*
 * Checks how a unit is recognised in free text, which units are offered beside it, and how
 * quantities are converted and written. Text goes through parse(), which yields an entry of a
 * fixed table or nothing; find() looks up the same table by symbol alone. The conversions rest on
 * factors within one kind of measure, such as mass or volume. No backend or event loop takes part.
 */
#include <QtTest>

#include "support/unit_converter.h"
#include "test_main.h"

using brivanta::UnitConverter;
using brivanta::UnitDef;

class UnitConverterTest : public QObject {
  Q_OBJECT

 private slots:
  void parse_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("symbol");  // empty: no unit
    QTest::newRow("label") << QStringLiteral("Quilograma (kg)") << "kg";
    QTest::newRow("bare") << "kg"
                          << "kg";
    QTest::newRow("capitals and blanks") << "  KG "
                                         << "kg";
    QTest::newRow("parentheses only") << "(kg)"
                                      << "kg";
    // Case is ignored in the lookup, but the result carries the table's spelling: "ml" comes back
    // as "mL".
    QTest::newRow("lower-case millilitre") << "Mililitro (ml)"
                                           << "mL";
    QTest::newRow("litre") << "Litro (L)"
                           << "L";
    QTest::newRow("tonne") << "Tonelada (t)"
                           << "t";
    // Units that cannot be converted, such as a count or an area, are not in the table and read as
    // no unit.
    QTest::newRow("unit of count") << "Unidade (un)"
                                   << "";
    QTest::newRow("square metre") << QStringLiteral(u"Metro Quadrado (m²)") << "";
    // Without parentheses the whole text is taken as a symbol, and a name is not one.
    QTest::newRow("name alone") << "Quilograma"
                                << "";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("empty parentheses") << "Quilograma ()"
                                       << "";
    // The first pair of parentheses decides. "cx" is not in the table, so the result is no unit,
    // even though "kg" follows.
    QTest::newRow("only the first part counts") << "Caixa (cx) (kg)"
                                                << "";
  }
  void parse() {
    QFETCH(QString, text);
    QFETCH(QString, symbol);
    const auto unit = UnitConverter::parse(text);
    // No unit is turned into an empty text so that one comparison covers both outcomes.
    QCOMPARE(unit ? unit->symbol : QString(), symbol);
  }

  void parseAbsent() { QVERIFY(!UnitConverter::parse(std::nullopt)); }

  void findIsCaseInsensitiveOnSymbolsOnly() {
    QCOMPARE(UnitConverter::find(QStringLiteral("ML"))->symbol, QStringLiteral("mL"));
    QCOMPARE(UnitConverter::find(QStringLiteral("l"))->symbol, QStringLiteral("L"));
    QVERIFY(!UnitConverter::find(QStringLiteral("Litro")));
    // Thirteen is five masses, four volumes and four lengths, the same units that the lists of
    // compatible units below are drawn from. A new unit changes this count and the list of its
    // kind.
    QCOMPARE(UnitConverter::units().size(), 13);
  }

  void compatible_data() {
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QStringList>("offered");
    // The unit itself is left out, and the others keep the order of the table.
    QTest::newRow("kilogram") << "kg" << QStringList{"g", "mg", "t", "lb"};
    QTest::newRow("litre") << "L" << QStringList{"mL", "cL", "dL"};
    QTest::newRow("millilitre") << "ml" << QStringList{"L", "cL", "dL"};
    QTest::newRow("metre") << "m" << QStringList{"cm", "mm", "km"};
  }
  void compatible() {
    QFETCH(QString, symbol);
    QFETCH(QStringList, offered);
    QStringList symbols;
    // The lookup is dereferenced unchecked, so each symbol in the data has to be one the table
    // knows.
    for (const UnitDef& u : UnitConverter::compatible(*UnitConverter::find(symbol))) symbols << u.symbol;
    QCOMPARE(symbols, offered);
  }

  void formatDecimal_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("whole") << 1500.0 << "1500";
    QTest::newRow("thousand, no separator") << 1000000.0 << "1000000";
    QTest::newRow("half") << 0.5 << "0,5";
    QTest::newRow("milli") << 0.001 << "0,001";
    QTest::newRow("micro") << 0.000001 << "0,000001";
    // Eight decimals are kept. This value rounds to zero at the eighth and is written as a bare
    // "0", without a comma or trailing zeros.
    QTest::newRow("below eight decimals") << 0.000000001 << "0";
    // Rounded to eight decimals this is 0,30000000, and dropping the trailing zeros leaves "0,3".
    QTest::newRow("float noise") << 0.30000000000000004 << "0,3";
    // 1 / 0.453592 = 2.204624420..., cut to eight decimals by rounding.
    QTest::newRow("kilogram in pounds") << 1 / 0.453592 << "2,20462442";
  }
  void formatDecimal() {
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(UnitConverter::formatDecimal(value), text);
  }

  void conversions_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<double>("quantity");
    QTest::addColumn<double>("expected");
    QTest::newRow("1 kg in grams") << "kg"
                                   << "g" << 1.0 << 1000.0;
    QTest::newRow("500 g in kg") << "g"
                                 << "kg" << 500.0 << 0.5;
    // 2 * 0.453592 = 0.907184.
    QTest::newRow("2 lb in kg") << "lb"
                                << "kg" << 2.0 << 0.907184;
    QTest::newRow("1 lb in kg") << "lb"
                                << "kg" << 1.0 << 0.453592;
    QTest::newRow("1 g in kg") << "g"
                               << "kg" << 1.0 << 0.001;
    QTest::newRow("1000 t in kg") << "t"
                                  << "kg" << 1000.0 << 1000000.0;
    QTest::newRow("250 mL in L") << "mL"
                                 << "L" << 250.0 << 0.25;
    QTest::newRow("3 km in m") << "km"
                               << "m" << 3.0 << 3000.0;
  }
  void conversions() {
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(double, quantity);
    QFETCH(double, expected);
    const double got = UnitConverter::convert(quantity, *UnitConverter::find(from), *UnitConverter::find(to));
    // The factors are not all exact in binary, so the result is compared within 1e-9. On failure
    // the value is printed with 17 digits, enough to tell any two doubles apart.
    QVERIFY2(qAbs(got - expected) < 1e-9, qPrintable(QString::number(got, 'g', 17)));
  }

  void labelsKeepTheTableSpelling() {
    // The label is built from the table entry and not from the parsed text, so "(ml)" comes back
    // as "(mL)".
    QCOMPARE(UnitConverter::parse(QStringLiteral("Mililitro (ml)"))->label(), QStringLiteral("Mililitro (mL)"));
    QCOMPARE(UnitConverter::find(QStringLiteral("km"))->label(), QStringLiteral(u"Quilômetro (km)"));
    QVERIFY(*UnitConverter::find(QStringLiteral("KG")) == *UnitConverter::find(QStringLiteral("kg")));
  }
};

BRIVANTA_TEST_APPLESS_MAIN(UnitConverterTest)
#include "unit_converter_test.moc"
