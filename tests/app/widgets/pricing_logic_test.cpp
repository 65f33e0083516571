// The pricing controls' arithmetic and texts, without widgets or backend: fees as a share of
// the final price, kit counts, the hourly rate, and the long-text counter.
#include <QSignalSpy>
#include <QtTest>

#include "utils/money.h"
#include "widgets/pricing/applied_fees_state.h"
#include "widgets/pricing/hourly_rate_calculator.h"
#include "widgets/pricing/kit_composition_state.h"
#include "widgets/pricing/measure_converter.h"
#include "widgets/pricing/pricing_text.h"
#include "widgets/pricing/resizable_text_field.h"
#include "test_main.h"

using namespace brivanta;
using namespace brivanta::pricing;

namespace {

// The no-break space that previewChipText puts between "R$" and the amount. An ordinary space
// looks the same in a failure message but would not compare equal.
const QString kNbsp = QString(QChar(0x00A0));

// "f5,p10": a fixed fee of 5 and a percentage fee of 10.
QList<AppliedFeeSnapshot> fees(const QString& spec) {
  // The first letter alone decides the type: "f" is fixed and anything else a percentage. An empty
  // spec gives an empty list, because empty parts are skipped.
  QList<AppliedFeeSnapshot> out;
  for (const QString& part : spec.split(u',', Qt::SkipEmptyParts)) {
    const bool fixed = part.startsWith(u'f');
    const QString number = part.mid(1);
    // The spec part serves as both id and name. A bare "p" or "f" has no number and becomes a fee
    // without a value, which is not the same as "p0".
    out.append(AppliedFeeSnapshot{part, part,
                                  number.isEmpty() ? std::nullopt : std::optional<double>(number.toDouble()),
                                  fixed ? QStringLiteral("fixo") : QStringLiteral("percentual")});
  }
  return out;
}

// Builds a fee through setTypedValue, with the number written the way QString::number does, with a
// point: 12.5 goes in as "12.5". The id doubles as the name, so tests can find a fee by either.
WorkspaceFee workspaceFee(const QString& id, double value, FeeType type) {
  WorkspaceFee f;
  f.id = id;
  f.workspaceId = QStringLiteral("w");
  f.name = id;
  f.setTypedValue(type, QString::number(value));
  return f;
}

// "111.11" from cents.
QString reais(qint64 v) { return QString::number(v / 100) + u'.' + QString::number(qAbs(v % 100)).rightJustified(2, u'0'); }

}  // namespace

// Tests the pricing functions and state objects directly, passing null pointers or empty callbacks
// for the collaborators a test does not need. Amounts are whole cents in qint64, so comparisons
// are exact. Most tables live in a _data slot that QtTest runs before the slot of the same name,
// once per row; the state tests instead make a series of changes to one object, where the order of
// the calls matters.
class PricingLogicTest : public QObject {
  Q_OBJECT

 private slots:
  // The price must still cover the base and the fixed fees after the percentages are taken out of
  // the price itself: (base + fixed) / (1 - percentages / 100). The "rows" column holds the amount
  // shown for each fee, and "embedded" what the fees add to the base.
  void suggestedPrice_data() {
    QTest::addColumn<double>("base");
    QTest::addColumn<QString>("applied");
    QTest::addColumn<QString>("suggested");
    QTest::addColumn<QString>("embedded");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<bool>("warns");
    // 100 / 0.9 = 111.11, and 10% of that is 11.11. Taking the 10% from the base instead would
    // give 110.
    QTest::newRow("one percentage") << 100.0 << "p10"
                                    << "111.11"
                                    << "11.11" << QStringList{"11.11"} << false;
    // (100 + 5) / 0.9 = 116.67. The percentage row is 10% of 116.67, so 5.00 + 11.67 equals the
    // 16.67 embedded.
    QTest::newRow("fixed and percentage") << 100.0 << "f5,p10"
                                          << "116.67"
                                          << "16.67" << QStringList{"5.00", "11.67"} << false;
    // At 100% the divisor is zero and no price can satisfy the fees, so the price stays at the
    // base and nothing is embedded. The rows still show their share of that price, so here they do
    // not add up to the embedded amount.
    QTest::newRow("percentages at 100") << 100.0 << "p60,p40"
                                        << "100.00"
                                        << "0.00" << QStringList{"60.00", "40.00"} << true;
    // Past 100% the divisor would turn negative, so only the fixed fee is added: 105.00. The
    // percentage row is still worked out as 120% of 105.00, which is 126.00.
    QTest::newRow("percentages above 100 keep the fixed part") << 100.0 << "f5,p120"
                                                               << "105.00"
                                                               << "5.00" << QStringList{"5.00", "126.00"} << true;
    QTest::newRow("a fee without value counts 0") << 50.0 << "p,f"
                                                  << "50.00"
                                                  << "0.00" << QStringList{"0.00", "0.00"} << false;
    QTest::newRow("no fees") << 80.0 << ""
                             << "80.00"
                             << "0.00" << QStringList{} << false;
  }
  void suggestedPrice() {
    QFETCH(double, base);
    QFETCH(QString, applied);
    QFETCH(QString, suggested);
    QFETCH(QString, embedded);
    QFETCH(QStringList, rows);
    QFETCH(bool, warns);
    // Rounds to cents rather than truncating, since a decimal amount times 100 may land just under
    // the whole number in a double.
    AppliedFeesState state(QStringLiteral("w"), qRound64(base * 100), fees(applied), {}, nullptr, nullptr);
    QCOMPARE(reais(state.suggestedPrice()), suggested);
    QCOMPARE(reais(state.totalFeesAmount()), embedded);
    QStringList amounts;
    // A row's amount is computed from the final price, not from the base, so it has to be read
    // after the suggested price is known.
    for (const AppliedFeeSnapshot& f : state.appliedFees()) amounts << reais(feeRowAmount(f, state.suggestedPrice()));
    QCOMPARE(amounts, rows);
    QCOMPARE(state.percentagesReachHundred(), warns);
  }

  // Percentages are shown with two decimals and a comma, and the preview shows the price that the
  // fee alone would give on the base passed in cents.
  void rowAndPreviewTexts() {
    QCOMPARE(feeRowSubtitle(fees(QStringLiteral("p3.5")).first()), QStringLiteral("3,50% do preço final"));
    QCOMPARE(feeRowSubtitle(fees(QStringLiteral("f3.5")).first()), QStringLiteral("Valor fixo"));
    QCOMPARE(previewChipText(workspaceFee("a", 5, FeeType::fixo), 10000),
             "Fixo R$" + kNbsp + "5,00 → preço: R$" + kNbsp + "105,00");
    QCOMPARE(previewChipText(workspaceFee("b", 10, FeeType::percentual), 10000),
             "10,00% → preço: R$" + kNbsp + "111,11 (+R$" + kNbsp + "11,11)");
    // A fee of 100% has no valid price, so the preview falls back to the base of 1.234,50 and an
    // increase of zero, as the suggested price does.
    QCOMPARE(previewChipText(workspaceFee("c", 100, FeeType::percentual), 123450),
             "100,00% → preço: R$" + kNbsp + "1.234,50 (+R$" + kNbsp + "0,00)");
    QCOMPARE(feeValueText(workspaceFee("d", 12.5, FeeType::percentual)), QStringLiteral("12,50%"));
  }

  // A refused row has -1 in "stored" and its message in "error"; an accepted row has an empty
  // error. No valid fee is negative, so -1 cannot be taken for a stored value.
  void newFeeValue_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("percent");
    QTest::addColumn<double>("stored");  // -1: refused
    QTest::addColumn<QString>("error");
    const QString fill = QStringLiteral("Preencha nome e valor válidos.");
    const QString below = QStringLiteral("Uma taxa percentual deve ser menor que 100%.");
    QTest::newRow("comma") << "ISS"
                           << "12,5" << true << 12.5 << "";
    QTest::newRow("point") << "ISS"
                           << "12.5" << true << 12.5 << "";
    // A fixed fee is money: read by the money rule, thousands points and all.
    QTest::newRow("fixed with thousands and comma") << "Frete"
                                                    << "1.234,56" << false << 1234.56 << "";
    QTest::newRow("unreadable fixed") << "Frete"
                                      << "1,2,3" << false << -1.0 << fill;
    QTest::newRow("empty value") << "ISS"
                                 << "" << true << -1.0 << fill;
    QTest::newRow("zero") << "ISS"
                          << "0" << true << -1.0 << fill;
    QTest::newRow("blank name") << "   "
                                << "5" << true << -1.0 << fill;
    // The limit is strict: exactly 100% is refused because the price formula would divide by zero.
    QTest::newRow("percentage of 100") << "Tudo"
                                       << "100" << true << -1.0 << below;
    // The 100 limit concerns percentages only, so a fixed 150 is accepted. The spaces around the
    // name check that it is stored trimmed.
    QTest::newRow("fixed above 100") << " Frete "
                                     << "150" << false << 150.0 << "";
  }
  void newFeeValue() {
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(bool, percent);
    QFETCH(double, stored);
    QFETCH(QString, error);
    AddFeeDialogState dialog({}, 100, true);
    dialog.setNewFeeType(percent ? FeeType::percentual : FeeType::fixo);
    const auto read = dialog.readNewFee(QStringLiteral("w"), name, value);
    QCOMPARE(read.error, error);
    // Checks acceptance and refusal alike, so a fee returned together with an error would fail
    // here.
    QCOMPARE(read.fee.has_value(), stored >= 0);
    // Refused rows have no fee to dereference.
    if (read.fee) {
      QCOMPARE(read.fee->valueJson().toDouble(), stored);
      QCOMPARE(read.fee->name, name.trimmed());
      QCOMPARE(read.fee->workspaceId, QStringLiteral("w"));
    }
  }

  // Counts the reports as well as their contents, because a duplicate report would otherwise go
  // unnoticed. Each entry holds the number of fees and the suggested price in cents.
  void panelReportsEachChangeOnce() {
    QList<std::pair<int, qint64>> reports;
    AppliedFeesState state(
        QStringLiteral("w"), 10000, fees(QStringLiteral("p10")),
        [&](QList<AppliedFeeSnapshot> list, qint64 price) {
          reports.append({int(list.size()), price});
        },
        nullptr, nullptr);
    // A new base with fees applied is reported once, after the current frame.
    state.setBasePrice(20000);
    // The report must not arrive inside setBasePrice itself; it comes once the event loop runs,
    // which the next line waits for.
    QVERIFY(reports.isEmpty());
    QTRY_COMPARE(reports.size(), 1);
    // 20000 / 0.9 = 22222.2, rounded to 22222 cents.
    QCOMPARE(reports.last().second, qint64(22222));
    state.addFee(workspaceFee(QStringLiteral("frete"), 5, FeeType::fixo));
    QCOMPARE(state.workspaceFees().size(), 1);  // a fee the list did not hold joins it
    QCOMPARE(state.offeredFees().size(), 0);    // and is not offered again
    // Adding a fee reports at once, without returning to the event loop, unlike a new base.
    QCOMPARE(reports.size(), 2);
    // Removal is by position. After the first call the remaining fee moves to index 0, so the
    // second call removes that one, and each makes its own report.
    state.removeFee(0);
    state.removeFee(0);
    QCOMPARE(reports.size(), 4);
    QCOMPARE(reports.last().first, 0);
    QCOMPARE(reports.last().second, qint64(20000));  // no fees: the base itself
    // With no fees a new base reports nothing.
    state.setBasePrice(30000);
    // A new base reports from the event loop's queue, once the editor has finished its redraw.
    QCoreApplication::sendPostedEvents();
    // The queue was flushed first, so an unchanged count shows that no report was left waiting,
    // not merely that it had yet to arrive.
    QCOMPARE(reports.size(), 4);
  }

  // The last constructor argument says whether this user may create fees: with false,
  // setCreating(true) has no effect.
  void addFeeDialogStartsOnTheFirstFeeAndGuardsCreation() {
    AddFeeDialogState employee({workspaceFee("z", 1, FeeType::fixo), workspaceFee("a", 2, FeeType::fixo)}, 10, false);
    // The first fee in the given order is selected. The ids run "z" then "a", so sorting the list
    // would make this fail.
    QCOMPARE(employee.selectedFee()->id, QStringLiteral("z"));
    employee.setCreating(true);
    QVERIFY(!employee.isCreating());
    AddFeeDialogState owner({}, 10, true);
    // With no fees to choose from there is no selection, so callers must check before using it.
    QVERIFY(!owner.selectedFee());
    owner.setSaving(true);
    owner.setCreating(true);
    QVERIFY(!owner.isCreating());  // no switching while a fee is stored
    owner.setSaving(false);
    owner.setCreating(true);
    QVERIFY(owner.isCreating());
  }

  // The count is the smallest whole number of kits that any limiting component allows, that is
  // stock / needed rounded down.
  void kitQuantity_data() {
    // Each component: "needed/stock", "s" for a service, "?" for a record not known, "-" for
    // a quantity stored without a value (stock after it).
    QTest::addColumn<QStringList>("components");
    QTest::addColumn<QString>("expected");  // "none" when open
    QTest::newRow("no components") << QStringList{} << "0";
    // 10 / 3 allows 3 kits and 5 / 2 allows 2, so the kit is held to 2.
    QTest::newRow("smallest of the components") << QStringList{"3/10", "2/5"} << "2";
    QTest::newRow("a service does not limit") << QStringList{"3/10", "2/5", "7/0s"} << "2";
    // A needed quantity of 0 is left out before dividing, since 0 / 0 has no usable result.
    QTest::newRow("zero quantity does not limit") << QStringList{"0/0", "2/5"} << "2";
    QTest::newRow("short stock") << QStringList{"3/2"} << "0";
    QTest::newRow("2,5 of 10") << QStringList{"2.5/10"} << "4";
    QTest::newRow("9.9 of 1") << QStringList{"1/9.9"} << "9";
    // With nothing to limit the count the answer is 0, not an unlimited number.
    QTest::newRow("only services") << QStringList{"1/0s"} << "0";
    QTest::newRow("missing quantity counts 1") << QStringList{"-/3"} << "3";
    // One unknown record leaves the whole count open, even though the other component alone would
    // allow 10.
    QTest::newRow("unknown record leaves it open") << QStringList{"1/10", "1/5?"} << "none";
  }
  void kitQuantity() {
    QFETCH(QStringList, components);
    QFETCH(QString, expected);
    QList<KitComponent> list;
    QHash<qint64, KitItemInfo> cache;
    qint64 id = 1;
    for (QString c : components) {
      const bool service = c.endsWith(u's');
      const bool unknown = c.endsWith(u'?');
      if (service || unknown) c.chop(1);
      const QStringList parts = c.split(u'/');
      const std::optional<double> needed = parts[0] == u"-" ? std::nullopt : std::optional<double>(parts[0].toDouble());
      list.append(KitComponent{id, needed, money::Money::fromCents(100)});
      // An unknown record is simulated by leaving its id out of the cache. The id still advances
      // afterwards, so later components keep matching their own entries.
      if (!unknown) cache.insert(id, KitItemInfo{QStringLiteral("x"), 1, parts[1].toDouble(), std::nullopt, service});
      ++id;
    }
    const auto count = computeKitQuantity(list, cache);
    QCOMPARE(count ? QString::number(*count) : QStringLiteral("none"), expected);
  }

  void kitValueCountsAMissingQuantityAsOne() {
    // 1 x 10,00 plus 2,5 x 4,00 makes 20,00. The third component has no price and adds nothing.
    const QList<KitComponent> list{{1, std::nullopt, money::Money::fromCents(1000)}, {2, 2.5, money::Money::fromCents(400)}, {3, 3.0, std::nullopt}};
    QCOMPARE(kitValue(list), qint64(2000));
    // Each component is a till line of its own: 0,3 x 19,95 = 5,985 -> 5,99, never 5,98.
    QCOMPARE(kitValue({{1, 0.3, money::Money::fromCents(1995)}}), qint64(599));
    // Each line is 49,5 cents and rounds to 50, which gives 100. Rounding only the sum would give
    // 99.
    QCOMPARE(kitValue({{1, 1.5, money::Money::fromCents(33)}, {2, 1.5, money::Money::fromCents(33)}}), qint64(100));
    QCOMPARE(quantityText(std::nullopt), QStringLiteral("1"));
    QCOMPARE(quantityText(2.5), QStringLiteral("2,5"));
    QCOMPARE(quantityText(0.25), QStringLiteral("0,25"));
    // Quantities are written without a thousands point, unlike amounts of money.
    QCOMPARE(quantityText(1234.5), QStringLiteral("1234,5"));
    // A missing count has two meanings, told apart by the flag: still being calculated, or a
    // component that was not found.
    QCOMPARE(availabilityText(std::nullopt, false), QStringLiteral("Calculando…"));
    QCOMPARE(availabilityText(2.0, false), QStringLiteral("2 kit(s) disponíveis"));
    QCOMPARE(availabilityText(std::nullopt, true), QStringLiteral("Componente não encontrado"));
  }

  void kitRowsKeepTheirTextsAndIgnoreNegatives() {
    QList<QList<KitComponent>> reports;
    KitCompositionState state(
        std::nullopt, QStringLiteral("w"), {{1, 1.0, money::Money::fromCents(200)}, {2, 1.0, money::Money::fromCents(300)}, {3, std::nullopt, money::Money::fromCents(400)}},
        [&](QList<KitComponent> list, qint64, std::optional<double>) { reports.append(list); }, nullptr);
    QCOMPARE(state.quantityTexts(), (QStringList{"1", "1", "1"}));
    state.updateQuantity(2, QStringLiteral("7"));
    QCOMPARE(state.quantityTexts().at(2), QStringLiteral("7"));  // kept as typed
    // The fallback of -1 makes a missing quantity fail the comparison instead of passing as a real
    // value.
    QCOMPARE(reports.last().at(2).quantity.value_or(-1), 7.0);
    // A negative quantity is dropped without a report, so the count stays at the one made by the
    // "7".
    state.updateQuantity(0, QStringLiteral("-1"));
    QCOMPARE(reports.size(), 1);
    // Clearing a box stores 0, whereas a component that arrives without a quantity shows and
    // counts as 1.
    state.updateQuantity(0, QString());  // cleared: 0
    QCOMPARE(reports.last().at(0).quantity.value_or(-1), 0.0);
    // The texts must be removed along with their component. If they were not, the "7" typed for
    // the third component would no longer sit on its row.
    state.remove(1);
    QCOMPARE(state.quantityTexts(), (QStringList{"", "7"}));
    QCOMPARE(reports.last().at(1).instanceId.value_or(-1), qint64(3));
    // The ids still in the kit are excluded. Component 2 has been removed, so its id is no longer
    // among them.
    QCOMPARE(state.excludedIds(), (QSet<qint64>{1, 3}));
  }

  // The result is always in the stock unit, whichever unit the dialog opens on. A null "typed"
  // means the field is not touched, while an empty one means it was cleared and gives 0.
  void measureConverter_data() {
    QTest::addColumn<QString>("stockUnit");
    QTest::addColumn<double>("quantity");
    QTest::addColumn<QString>("opensOn");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("unitIndex");  // -1: keep the first unit
    QTest::addColumn<QString>("typed");  // null: no edit
    QTest::addColumn<double>("result");
    QTest::newRow("kg opens on grams, confirmed as is") << "Quilograma (kg)" << 1.0 << "g"
                                                        << "1000" << -1 << QString() << 1.0;
    QTest::newRow("500 g") << "Quilograma (kg)" << 1.0 << "g"
                           << "1000" << -1 << "500" << 0.5;
    // 2 x 0,453592 kg = 0,907184 kg.
    QTest::newRow("2 lb") << "Quilograma (kg)" << 1.0 << "g"
                          << "1000" << 3 << "2" << 0.907184;
    // Changing the unit does not convert the number in the field: 1000 typed as grams becomes 1000
    // tonnes, or 1000000 kg.
    QTest::newRow("grams to tonnes keeps the number") << "Quilograma (kg)" << 1.0 << "g"
                                                      << "1000" << 2 << "1000" << 1000000.0;
    QTest::newRow("cleared field") << "Quilograma (kg)" << 1.0 << "g"
                                   << "1000" << -1 << "" << 0.0;
    QTest::newRow("comma decimal") << "Quilograma (kg)" << 1.0 << "g"
                                   << "1000" << -1 << "1,5" << 0.0015;
    QTest::newRow("thousands point and comma") << "Quilograma (kg)" << 1.0 << "g"
                                               << "1000" << -1 << "1.000,5" << 1.0005;
    QTest::newRow("refused text reads as 0") << "Quilograma (kg)" << 1.0 << "g"
                                             << "1000" << -1 << "1,2,3" << 0.0;
    // Confirming without an edit must return the original pound, although the field shows it as
    // 0,453592 kg.
    QTest::newRow("pounds open on kilograms") << "Libra (lb)" << 1.0 << "kg"
                                              << "0,453592" << -1 << QString() << 1.0;
    QTest::newRow("grams open on kilograms") << "Grama (g)" << 1.0 << "kg"
                                             << "0,001" << -1 << QString() << 1.0;
  }
  void measureConverter() {
    QFETCH(QString, stockUnit);
    QFETCH(double, quantity);
    QFETCH(QString, opensOn);
    QFETCH(QString, shown);
    QFETCH(int, unitIndex);
    QFETCH(QString, typed);
    QFETCH(double, result);
    // The units in the table must be ones that parse recognises, since its result is dereferenced
    // without a check.
    const UnitDef unit = *UnitConverter::parse(stockUnit);
    MeasureConverterState state(unit, UnitConverter::compatible(unit), quantity);
    QCOMPARE(state.fromUnit().symbol, opensOn);
    QCOMPARE(state.initialText(), shown);
    if (!typed.isNull()) state.setText(typed);
    if (unitIndex >= 0) state.selectUnit(unitIndex);  // the typed number is read in the new unit
    // Conversions go through doubles, so the result is compared within a small tolerance.
    // Seventeen digits in the message are enough to show any difference between two doubles.
    QVERIFY2(qAbs(state.result() - result) < 1e-12, qPrintable(QString::number(state.result(), 'g', 17)));
    QVERIFY(state.canApply());
  }

  void hourlyRate_data() {
    QTest::addColumn<QStringList>("boxes");  // salary, hours/day, days/month, fixed costs, margin
    QTest::addColumn<double>("hours");
    QTest::addColumn<QString>("costTotal");
    QTest::addColumn<QString>("total");
    const QStringList defaults{"3000", "8", "22", "1500", "20"};
    // There are 8 x 22 = 176 hours in the month: 3000 / 176 = 17,05 and 1500 / 176 = 8,52,
    // together 25,57. The margin is a share of the price, so 25,57 / 0,8 = 31,96.
    QTest::newRow("defaults, one hour") << defaults << 1.0 << "R$ 25,57"
                                        << "R$ 31,96";
    // 2,5 h at the R$ 25,57 the dialog shows is 63,925: 63,93.
    QTest::newRow("defaults, 2.5 hours") << defaults << 2.5 << "R$ 63,93"
                                         << "R$ 79,90";
    // A margin of 100 or more leaves no positive divisor, so the price falls back to the cost.
    QTest::newRow("margin of 100") << QStringList{"3000", "8", "22", "1500", "100"} << 1.0 << "R$ 25,57"
                                   << "R$ 25,57";
    QTest::newRow("margin above 100") << QStringList{"3000", "8", "22", "1500", "150"} << 1.0 << "R$ 25,57"
                                      << "R$ 25,57";
    // 25,57 / 1,25 = 20,456: 20,46.
    QTest::newRow("negative margin") << QStringList{"3000", "8", "22", "1500", "-25"} << 1.0 << "R$ 25,57"
                                     << "R$ 20,46";
    // An empty box would make the month 0 hours long. It is counted as 1 hour instead, so the
    // salary of 100 becomes the hourly rate.
    QTest::newRow("empty hours count one month hour") << QStringList{"100", "", "22", "0", "0"} << 1.0 << "R$ 100,00"
                                                      << "R$ 100,00";
    QTest::newRow("a point before three digits groups thousands")
        << QStringList{"3.000", "1", "1", "0", "0"} << 1.0 << "R$ 3.000,00" << "R$ 3.000,00";
    QTest::newRow("a point before two digits is the decimal mark")
        << QStringList{"3.50", "1", "1", "0", "0"} << 1.0 << "R$ 3,50" << "R$ 3,50";
    QTest::newRow("comma decimal") << QStringList{"3000,50", "1", "1", "0", "0"} << 1.0 << "R$ 3.000,50"
                                   << "R$ 3.000,50";
    QTest::newRow("pasted amount") << QStringList{"R$ 5.000,00", "1", "1", "0", "0"} << 1.0 << "R$ 5.000,00"
                                   << "R$ 5.000,00";
  }
  void hourlyRate() {
    QFETCH(QStringList, boxes);
    QFETCH(double, hours);
    QFETCH(QString, costTotal);
    QFETCH(QString, total);
    using B = HourlyRateCalculatorState::Box;
    // Salary and fixed costs are turned into cents, while hours, days and margin stay plain
    // numbers. The boxes are read by position, in the order given in the table.
    const auto f = calcHourlyRate(money::toCents(parseBox(B::Salary, boxes[0])), parseBox(B::HoursPerDay, boxes[1]),
                                  parseBox(B::DaysPerMonth, boxes[2]), money::toCents(parseBox(B::FixedCosts, boxes[3])),
                                  parseBox(B::Margin, boxes[4]), hours);
    QCOMPARE(money::formatMoney(f.costTotal), costTotal);
    QCOMPARE(money::formatMoney(f.total), total);
    // What the dialog shows adds up: the hours at the rate it shows, the rate's parts.
    QCOMPARE(f.costPerHour, f.baseRate + f.overhead);
    // The total is the hours times the already rounded price: 2,5 x 31,96 = 79,90. Multiplying an
    // unrounded rate could differ by a cent from what the user can check.
    QCOMPARE(f.total, money::lineTotalCents(hours, f.suggestedPrice));
  }

  void calculatorStateOpensOnTheConfigurationAndGuardsSaving() {
    // Only two settings are given, so the others must open on their defaults, such as the salary
    // of 3000.
    HourlyRateCalculatorState state(QStringLiteral("w"), QVariantMap{{"hours_per_day", 7.5}, {"margin", 30}}, nullptr,
                                    nullptr);
    QCOMPARE(state.boxText(HourlyRateCalculatorState::HoursPerDay), QStringLiteral("7,5"));
    QCOMPARE(state.boxText(HourlyRateCalculatorState::Salary), QStringLiteral("3000"));
    QCOMPARE(state.boxText(HourlyRateCalculatorState::Margin), QStringLiteral("30"));
    QVERIFY(state.configValid());
    // Saving needs the role as well as a valid configuration; the line above shows that the
    // configuration is not what prevents it.
    QVERIFY(!state.canSave());  // role not known: not an owner or admin
    state.setBoxText(HourlyRateCalculatorState::Salary, QString());
    QVERIFY(!state.configValid());
    state.setBoxText(HourlyRateCalculatorState::Salary, QStringLiteral("abc"));
    QVERIFY(!state.configValid());
    state.setBoxText(HourlyRateCalculatorState::Salary, QStringLiteral("4000"));
    // The salary is made valid again first, so that the zero days are the only reason left for the
    // refusal.
    state.setBoxText(HourlyRateCalculatorState::DaysPerMonth, QStringLiteral("0"));
    QVERIFY(!state.configValid());
    state.setBoxText(HourlyRateCalculatorState::DaysPerMonth, QStringLiteral("20"));
    QVERIFY(state.configValid());
    QCOMPARE(state.configFromBoxes().value("salary").toDouble(), 4000.0);
    // Zero, negative and unreadable hours all leave the calculation at 1 hour.
    for (const QString& keep : {QStringLiteral("0"), QStringLiteral("-2"), QStringLiteral("abc")}) {
      state.setHoursText(keep);
      QCOMPARE(state.hours(), 1.0);
    }
    // The hours are those of a job, not of a day, so 60 is accepted.
    state.setHoursText(QStringLiteral("60"));
    QCOMPARE(state.hours(), 60.0);
    state.setHoursText(QStringLiteral("2,5"));
    QCOMPARE(state.hours(), 2.5);
  }

  void calculatorTexts() {
    // The minus sign goes before the currency symbol, not between it and the number.
    QCOMPARE(plainMoneyText(-1250), QStringLiteral("-R$ 12,50"));
    QCOMPARE(plainMoneyText(123450), QStringLiteral("R$ 1.234,50"));
    QCOMPARE(hoursText(2.5), QStringLiteral("2,5h"));
    QCOMPARE(hoursText(1), QStringLiteral("1,0h"));
    // Equal values take the "above" wording with an extra of zero, so the comparison includes
    // equality.
    QCOMPARE(adequacyText(3196, 3196),
             QStringLiteral("Valor atual (R$ 31,96) está acima do sugerido (R$ 31,96). Margem extra: R$ 0,00."));
    QCOMPARE(adequacyText(2000, 3196),
             QStringLiteral("Valor atual (R$ 20,00) está abaixo do sugerido (R$ 31,96). Déficit: R$ 11,96."));
  }

  // The counter appears from 80% of the limit, inclusive: 0,8 x 20000 = 16000, so 15999 is the
  // last length without it.
  void longTextCounter_data() {
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("atLimit");
    QTest::newRow("below 80%") << 15999 << false << false;
    QTest::newRow("at 80%") << 16000 << true << false;
    QTest::newRow("at the limit") << 20000 << true << true;
  }
  void longTextCounter() {
    QFETCH(int, length);
    QFETCH(bool, shown);
    QFETCH(bool, atLimit);
    // The arguments are the starting height, the lowest and highest heights, and the length limit.
    const ResizableTextFieldState state(120, 80, 400, 20000);
    QCOMPARE(state.counterVisible(length), shown);
    QCOMPARE(state.atLimit(length), atLimit);
    QCOMPARE(state.counterText(length), QStringLiteral("%1/20000").arg(length));
  }

  void longTextDragIsClamped() {
    ResizableTextFieldState state(120, 80, 400, 20000);
    state.drag(500);
    QCOMPARE(state.height(), 400);
    state.drag(-1000);
    QCOMPARE(state.height(), 80);
    // The drag starts from the clamped height: 80 + 25 = 105. If the overshoot were remembered,
    // the height would still be at the lower end.
    state.drag(25);
    QCOMPARE(state.height(), 105);
  }
};

// The class is declared in a .cpp file with Q_OBJECT, so the moc output has to be included after
// it; without that include the test would not link.
BRIVANTA_TEST_MAIN(PricingLogicTest)
#include "pricing_logic_test.moc"
