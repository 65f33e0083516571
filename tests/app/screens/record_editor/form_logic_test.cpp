// The record form's rules without a backend: the money input, the summary figures, fees,
// pricing, stock costs, option changes and the checks of the typed kinds.
#include <QApplication>
#include <QTest>

#include "fee_fixture.h"
#include "screens/record_editor/money_line_edit.h"
#include "screens/record_editor/record_form_logic.h"
#include "screens/record_editor/record_form_model.h"
#include "test_main.h"
#include "utils/money.h"

using namespace brivanta;
using namespace brivanta::record_editor;

// QTest keeps the cells of a data table through Qt's metatype system, so a type used in addColumn
// and QFETCH that Qt doesn't know itself has to be declared here, outside any namespace and before
// the first table that uses it.
Q_DECLARE_METATYPE(brivanta::record_editor::PricingFocus)
Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(brivanta::WorkspaceFee)

namespace {

// The tables are written in reais for reading, while the code under test counts in cents. Rounding
// instead of truncating matters: 100 / 0.7 is 142.857…, which becomes 14286, and a product such as
// 9.9 * 100 can't lose a cent to its binary fraction.
qint64 toCents(double reais) { return qRound64(reais * 100); }

// The id becomes text because fee links are kept as text: fee(5, …) is the one that
// setFieldFeeSelection(1, "5") finds. An empty type stands for a stored fee without one.
WorkspaceFee fee(qint64 id, const QString& name, double value, const QString& type) {
  return testing::storedFee(QString::number(id), name, value, type);
}

}  // namespace

// Runs the form's calculations and text checks directly, with no window, apart from the bare money
// input. QTest pairs each function ending in _data with the test of the same name and calls that
// test once per row. The class has no fields: whatever model or type description a test needs it
// builds itself, so tests can be run alone or in any order. Amounts are compared as whole cents,
// so a difference of one cent fails.
class FormLogicTest : public QObject {
  Q_OBJECT

 private slots:
  // --- the money input (typing and pasting: number_inputs_test) ---------------------------

  void moneySetValue() {
    // A new input already reads as zero money and isn't empty, so code that reads its text never
    // meets a blank at the start.
    MoneyLineEdit edit;
    QCOMPARE(edit.text(), QStringLiteral("R$ 0,00"));
    // Setting cents must survive the formatting: 123450 is shown with a point for thousands and a
    // comma for decimals, and reads back as the same 123450.
    edit.setCents(123450);
    QCOMPARE(edit.text(), QStringLiteral("R$ 1.234,50"));
    QCOMPARE(edit.cents(), qint64(123450));
    // A plain space after the symbol, never the locale's no-break space.
    QVERIFY(!edit.text().contains(QChar(0x00A0)));
  }

  // --- the summary --------------------------------------------------------------------------

  void summary_data() {
    // The values of a row are matched to the columns by position, so a new column has to be added
    // at the same place in each row. The columns r, w, d, t and shown are what the test expects of
    // rateAmount, withRate, discount, total and shownTotal, in reais.
    QTest::addColumn<double>("subtotal");
    QTest::addColumn<QString>("rateMode");  // "", "pct" or "amount"
    QTest::addColumn<QString>("rateText");
    // Counts only in the "amount" mode; in "pct" the surcharge comes from rateText, which is why
    // the percentage rows leave this at 0.
    QTest::addColumn<double>("rateAmount");
    QTest::addColumn<QString>("discountMode");  // "", "amount" or "pct"
    QTest::addColumn<double>("discountValue");
    QTest::addColumn<double>("r");
    QTest::addColumn<QString>("label");
    QTest::addColumn<double>("w");
    QTest::addColumn<double>("d");
    QTest::addColumn<double>("t");
    QTest::addColumn<double>("shown");
    // With no surcharge the label is still a figure, "0,00%", and not an empty text.
    QTest::newRow("no surcharge, no discount")
        << 100.0 << ""
        << "" << 0.0 << "" << 0.0 << 0.0 << "0,00%" << 100.0 << 0.0 << 100.0 << 100.0;
    QTest::newRow("10% of 90")
        << 90.0 << "pct"
        << "10" << 0.0 << "" << 0.0 << 9.0 << "10,00%" << 99.0 << 0.0 << 99.0 << 99.0;
    QTest::newRow("150% is taken whole, as the PDF and the launch take it")
        << 90.0 << "pct"
        << "150" << 0.0 << "" << 0.0 << 135.0 << "150,00%" << 225.0 << 0.0 << 225.0 << 225.0;
    // The label of a surcharge given as an amount is worked back from the subtotal: 5 / 200 = 2.5
    // %.
    QTest::newRow("R$ 5 on 200 reads 2,50%")
        << 200.0 << "amount"
        << "" << 5.0 << "" << 0.0 << 5.0 << "2,50%" << 205.0 << 0.0 << 205.0 << 205.0;
    // The order of the steps shows here: 90 + 10 % = 99, and 10 % of 99 is 9.90, leaving 89.10.
    // Taking the discount from the bare subtotal would give 9.00 and a total of 90.00.
    QTest::newRow("10% discount taken from the surcharged total")
        << 90.0 << "pct"
        << "10" << 0.0 << "pct" << 10.0 << 9.0 << "10,00%" << 99.0 << 9.9 << 89.1 << 89.1;
    QTest::newRow("amount discount without surcharge")
        << 100.0 << ""
        << "" << 0.0 << "amount" << 30.0 << 0.0 << "0,00%" << 100.0 << 30.0 << 70.0 << 70.0;
    // The total isn't held at zero: 50 - 80 = -30, and shownTotal() passes the negative figure on
    // as it is.
    QTest::newRow("discount above the total goes negative")
        << 50.0 << ""
        << "" << 0.0 << "amount" << 80.0 << 0.0 << "0,00%" << 50.0 << 80.0 << -30.0 << -30.0;
    // Stored as the amount typed, it is that amount even with nothing else to charge.
    QTest::newRow("surcharge as amount on no subtotal")
        << 0.0 << "amount"
        << "" << 5.0 << "" << 0.0 << 5.0 << "0,00%" << 5.0 << 0.0 << 5.0 << 5.0;
  }
  void summary() {
    QFETCH(double, subtotal);
    QFETCH(QString, rateMode);
    QFETCH(QString, rateText);
    QFETCH(double, rateAmount);
    QFETCH(QString, discountMode);
    QFETCH(double, discountValue);
    QFETCH(double, r);
    QFETCH(double, w);
    QFETCH(double, d);
    QFETCH(double, t);
    QFETCH(double, shown);
    // The flags in second place have opposite senses: true means an amount for the surcharge but a
    // percentage for the discount. Both structures are filled by position, so swapping or
    // inserting a member would compile and calculate something else.
    RateInput rate{!rateMode.isEmpty(), rateMode == "amount", rateText, toCents(rateAmount)};
    // One column feeds both the cents and the percentage text, and the second flag decides which
    // is used. For the "pct" row with 10 the structure holds 1000 cents as well as "10", and the
    // expected 9.90 shows that the cents are ignored. The text gets a decimal comma, as typed
    // input has.
    DiscountInput discount{!discountMode.isEmpty(), discountMode == "pct", toCents(discountValue),
                           QString::number(discountValue).replace('.', ',')};
    const SummaryFigures f = computeSummary(toCents(subtotal), rate, discount);
    QCOMPARE(f.rateAmount, toCents(r));
    // QTEST compares with the named column of the current row by itself, so "label" needs no
    // QFETCH above.
    QTEST(f.rateLabel, "label");
    QCOMPARE(f.withRate, toCents(w));
    QCOMPARE(f.discount, toCents(d));
    QCOMPARE(f.total, toCents(t));
    QCOMPARE(f.shownTotal(), toCents(shown));
  }

  // Builds a type with two money fields and a list of related stock items, then checks that the
  // subtotal is the sum of three parts: each amount with its linked fee, and the items' worth.
  void formSubtotalCountsFeesAndStockItems() {
    RecordTypeInfo info;
    CustomField a;
    a.id = 1;
    a.type = FieldType::valor;
    // Copying keeps the money type, so only the id has to differ.
    CustomField b = a;
    b.id = 2;
    CustomField items;
    items.id = 3;
    items.type = FieldType::relacionamento;
    items.selectionType = QStringLiteral("multipla");
    items.referencedEntityId = 77;
    info.fields = {a, b, items};
    // The related items count towards the subtotal because entity 77 is marked as having stock.
    // The flags and the fields are set before derive(), and derive() runs before the form is reset
    // with the type; the other tests keep this order too.
    info.referencedHasStock = {{77, true}};
    info.derive();
    RecordFormModel form;
    form.reset(info, false);
    form.setAmount(1, 10000);
    form.setAmount(2, 10000);
    // Fees 5 and 6 both add R$ 10,00 to an amount of R$ 100,00, one as 10 % and one as a fixed
    // sum. Fee 7 has no type.
    const QList<WorkspaceFee> fees{fee(5, "Cartão", 10, "percentual"), fee(6, "Frete", 10, "fixo"),
                                   fee(7, "Antiga", 3, "")};
    form.setFieldFeeSelection(1, QStringLiteral("5"));
    form.setFieldFeeSelection(2, QStringLiteral("6"));
    // Two items at R$ 15,50 make 3100 cents. The second item has a quantity of 3 but no value, and
    // adds nothing instead of failing.
    form.setValue(3, QList<RelatedItemWithValue>{{1, 2.0, money::Money::fromCents(1550)}, {2, 3.0, std::nullopt}});
    QCOMPARE(form.calculateTotalCents(info, fees), qint64(11000 + 11000 + 3100));
    // A link to a fee no longer in the list counts nothing; an absent type reads as percentage.
    form.setFieldFeeSelection(1, QStringLiteral("99"));
    QCOMPARE(form.calculateTotalCents(info, fees), qint64(10000 + 11000 + 3100));
    form.setFieldFeeSelection(1, QStringLiteral("7"));
    // Fee 7 is read as 3 %, so 10000 becomes 10300; read as a fixed R$ 3,00 it would have become
    // the same figure on this amount, and feeForms tells the two readings apart.
    QCOMPARE(form.calculateTotalCents(info, fees), qint64(10300 + 11000 + 3100));
  }

  // --- fees ---------------------------------------------------------------------------------

  void feeForms_data() {
    QTest::addColumn<WorkspaceFee>("fee");
    QTest::addColumn<QString>("shortForm");
    QTest::addColumn<QString>("label");
    QTest::addColumn<double>("on200");
    // A percentage is written without padding zeros ("2,5%"), while the fixed rows below always
    // carry two decimals ("R$ 2,00"). On R$ 200,00, 2.5 % is R$ 5,00.
    QTest::newRow("percentage") << fee(1, "ISS", 2.5, "percentual") << "2,5%"
                                << "ISS 2,5%" << 5.0;
    QTest::newRow("absent type is a percentage") << fee(1, "Cartão", 3.5, "") << "3,5%"
                                                 << "Cartão 3,5%" << 7.0;
    QTest::newRow("fixed") << fee(1, "Frete", 2, "fixo") << "R$ 2,00"
                           << "Frete R$ 2,00" << 2.0;
    QTest::newRow("fixed of 10") << fee(1, "Taxa", 10, "fixo") << "R$ 10,00"
                                 << "Taxa R$ 10,00" << 10.0;
  }
  void feeForms() {
    // The fetched variable takes the name of its column and so hides the helper function fee() for
    // the rest of this test.
    QFETCH(WorkspaceFee, fee);
    QTEST(feeShortForm(fee), "shortForm");
    QTEST(feeLabel(fee), "label");
    QFETCH(double, on200);
    QCOMPARE(feeAmount(fee, 20000), toCents(on200));
  }

  // A surcharge holds either a percentage text or an amount in cents. The steps run on one model
  // without resetting it, so each also shows that the preset before it leaves nothing behind.
  void ratePresets() {
    RecordTypeInfo info;
    CustomField rate;
    rate.id = 4;
    rate.type = FieldType::taxa;
    info.fields = {rate};
    info.derive();
    RecordFormModel form;
    form.reset(info, false);
    // A fixed fee switches the field to an amount: 12.5 becomes 1250 cents, the percentage text
    // stays empty, and the fee's id is kept as the link.
    applyRatePreset(form, 4, fee(9, "Frete", 12.5, "fixo"));
    QCOMPARE(form.rateMode(4), QStringLiteral("valor"));
    QCOMPARE(form.rateAmount(4), 1250);
    QCOMPARE(form.text(4), QString());
    QCOMPARE(form.ratePreset(4), std::optional<QString>("9"));
    // Going from a fixed preset to a percentage has to zero the 1250 cents as well as write "2,5";
    // otherwise the old amount would return when the mode changes.
    applyRatePreset(form, 4, fee(8, "ISS", 2.5, "percentual"));
    QCOMPARE(form.rateMode(4), QStringLiteral("porcentagem"));
    QCOMPARE(form.text(4), QStringLiteral("2,5"));
    QCOMPARE(form.rateAmount(4), 0);
    // "Sem preset" clears the inputs and keeps the mode.
    applyRatePreset(form, 4, std::nullopt);
    QCOMPARE(form.rateMode(4), QStringLiteral("porcentagem"));
    QCOMPARE(form.text(4), QString());
    QVERIFY(!form.ratePreset(4));
    // Switching the mode starts from nothing and unlinks the preset.
    applyRatePreset(form, 4, fee(8, "ISS", 2.5, "percentual"));
    // The field is in percentage mode with "2,5" here, so the switch goes to "valor" and the old
    // number isn't carried over as an amount.
    switchRateMode(form, 4);
    QCOMPARE(form.rateMode(4), QStringLiteral("valor"));
    QCOMPARE(form.text(4), QString());
    QVERIFY(!form.ratePreset(4));
  }

  void priceWithFeesEmbedsThem() {
    const QList<AppliedFeeSnapshot> fees{
        {QStringLiteral("1"), QStringLiteral("Frete"), 5.0, QStringLiteral("fixo")},
        {QStringLiteral("2"), QStringLiteral("Cartão"), 10.0, QStringLiteral("percentual")}};
    // The fixed fee is added first and the percentage is then taken out of the final price: (100 +
    // 5) / (1 - 0.10) = 116.67. Of that price 10 % is 11.67, which leaves the 105 needed. Adding
    // 10 % on top of 105 would give only 115.50.
    QCOMPARE(priceWithFeesCents(10000, fees), qint64(11667));
    const QList<AppliedFeeSnapshot> all{
        {QStringLiteral("3"), QStringLiteral("Tudo"), 100.0, QStringLiteral("percentual")}};
    QCOMPARE(priceWithFeesCents(10000, all), qint64(10000));  // the divisor stays 1 at 100 %
  }

  // Figures that doubles got a cent wrong, each worked by hand in cents, half away from zero
  // per step: the summary's rows must add up to what they show.
  void centsWhereDoublesSlipped_data() {
    // Unlike the summary table, this one holds cents already, so no conversion from a double can
    // blur the half cents it is about.
    QTest::addColumn<qint64>("subtotal");
    QTest::addColumn<QString>("ratePercent");  // "" for no surcharge
    QTest::addColumn<QString>("discountPercent");
    QTest::addColumn<qint64>("withRate");
    QTest::addColumn<qint64>("discount");
    QTest::addColumn<qint64>("total");
    // 0,5 cent rounds up: a double read 0,005 as 0,00499… and its total as 0,045 -> 0,05.
    QTest::newRow("10% off R$ 0,05") << qint64(5) << "" << "10" << qint64(5) << qint64(1) << qint64(4);
    // 10 % of 105 is 10.5, rounded up to 11, and the total is what remains: 94.
    QTest::newRow("10% off R$ 1,05") << qint64(105) << "" << "10" << qint64(105) << qint64(11) << qint64(94);
    QTest::newRow("25% off R$ 0,10") << qint64(10) << "" << "25" << qint64(10) << qint64(3) << qint64(7);
    // 15 % of 10 is 1.5, which rounds to 2. The text "15,0" also shows that a trailing zero
    // doesn't change how the percentage is read.
    QTest::newRow("15% off R$ 0,10") << qint64(10) << "" << "15,0" << qint64(10) << qint64(2) << qint64(8);
    // 10 % of 1995 = 199,5 -> 200; 15 % of 2195 = 329,25 -> 329.
    QTest::newRow("10% on R$ 19,95, then 15% off")
        << qint64(1995) << "10" << "15" << qint64(2195) << qint64(329) << qint64(1866);
    // 3 x 33,33 with 12,5 %: 1249,875 -> 1250.
    QTest::newRow("12,5% on R$ 99,99") << qint64(9999) << "12,5" << "" << qint64(11249) << qint64(0) << qint64(11249);
  }
  void centsWhereDoublesSlipped() {
    QFETCH(qint64, subtotal);
    QFETCH(QString, ratePercent);
    QFETCH(QString, discountPercent);
    RateInput rate{!ratePercent.isEmpty(), false, ratePercent, 0};
    DiscountInput discount{!discountPercent.isEmpty(), true, 0, discountPercent};
    const SummaryFigures f = computeSummary(subtotal, rate, discount);
    QTEST(f.withRate, "withRate");
    QTEST(f.discount, "discount");
    QTEST(f.total, "total");
    // The total is the difference of two figures already rounded, not a third rounding: 2195 - 329
    // = 1866.
    QCOMPARE(f.total, f.withRate - f.discount);

    // The stored discount text is the same cents the summary shows, never a fraction of one.
    RecordTypeInfo info;
    // From here the same row goes through a form with a money, a surcharge and a discount field,
    // so that the form's way to the figures can't drift from computeSummary's.
    CustomField value;
    value.id = 1;
    value.type = FieldType::valor;
    CustomField surcharge;
    surcharge.id = 2;
    surcharge.type = FieldType::taxa;
    CustomField off;
    off.id = 3;
    off.type = FieldType::desconto;
    info.fields = {value, surcharge, off};
    info.derive();
    RecordFormModel form;
    form.reset(info, false);
    form.setAmount(1, subtotal);
    // The surcharge's mode isn't set, so this relies on a freshly reset field reading its text as
    // a percentage; the discount's mode is set explicitly below.
    form.setText(2, ratePercent);
    form.setDiscountMode(3, QStringLiteral("porcentagem"));
    form.setDiscountPercent(3, discountPercent);
    QCOMPARE(formSummary(info, form, {}).total, f.total);
    // Rows without a discount have no stored discount to compare. For the others the percentage is
    // stored as money: 10 % off 5 cents has to read back as 1 cent.
    if (!discountPercent.isEmpty())
      QCOMPARE(money::readStoredCents(form.fieldValueText(info, off, subtotal)), f.discount);
  }

  void stockFiguresInCents() {
    // Quantity x cost as a till line: 0,3 x 19,95 = 5,985 -> 5,99 (a double made it 5,98).
    QCOMPARE(stockValueCents(0.3, 1995), qint64(599));
    // 2.5 x 35 = 87.5, and the half cent goes up to 88.
    QCOMPARE(stockValueCents(2.5, 35), qint64(88));
    QCOMPARE(stockValueCents(0, 1995), qint64(0));
    // The margin is taken on the price with fees when there is one.
    QCOMPARE(marginPercent(8000, 10000, std::nullopt), 20.0);
    // The same cost gives (100 - 80) / 100 = 20 % on the plain price but (160 - 80) / 160 = 50 %
    // on the price with fees.
    QCOMPARE(marginPercent(8000, 10000, 16000), 50.0);
    // Selling below cost gives a negative margin, -20 %, and isn't cut off at zero.
    QCOMPARE(marginPercent(12000, 10000, std::nullopt), -20.0);
    // A cost of zero means a margin of 0, not the 100 % that the formula would give.
    QCOMPARE(marginPercent(0, 10000, 12000), 0.0);
    // The weighted cost shares the worth of both lots in cents.
    QCOMPARE(computeNewCost("weighted_average", 3, 1995, 0.3, 1000), qint64(1905));
    // With no stock and no quantity the average would be 0 / 0; the result is the new unit cost
    // instead.
    QCOMPARE(computeNewCost("weighted_average", 0, 0, 0, 1000), qint64(1000));
  }

  // --- stock --------------------------------------------------------------------------------

  void newCost_data() {
    QTest::addColumn<QString>("strategy");
    QTest::addColumn<double>("stock");
    QTest::addColumn<double>("cost");
    QTest::addColumn<double>("q");
    QTest::addColumn<double>("u");
    QTest::addColumn<double>("expected");
    // The average is weighted by quantity: (10 x 5 + 10 x 7) / 20 = 6.
    QTest::newRow("weighted average") << "weighted_average" << 10.0 << 5.0 << 10.0 << 7.0 << 6.0;
    QTest::newRow("last price") << "last_price" << 10.0 << 5.0 << 10.0 << 7.0 << 7.0;
    QTest::newRow("manual keeps the cost") << "manual" << 10.0 << 5.0 << 10.0 << 7.0 << 5.0;
    QTest::newRow("negative stock takes the new price") << "weighted_average" << -5.0 << 7.0 << 3.0 << 7.0 << 7.0;
    // A strategy name that isn't recognised is treated as the weighted average: (2 x 10 + 2 x 20)
    // / 4 = 15.
    QTest::newRow("unknown strategy averages") << "other" << 2.0 << 10.0 << 2.0 << 20.0 << 15.0;
  }
  void newCost() {
    QFETCH(QString, strategy);
    QFETCH(double, stock);
    QFETCH(double, cost);
    QFETCH(double, q);
    QFETCH(double, u);
    QFETCH(double, expected);
    // Only the unit costs are turned into cents; quantities stay doubles because they may be
    // fractions.
    QCOMPARE(computeNewCost(strategy, stock, toCents(cost), q, toCents(u)), toCents(expected));
  }

  void strategyLabels() {
    QCOMPARE(strategyLabel("weighted_average"), QStringLiteral("Custo Médio Ponderado"));
    QCOMPARE(strategyLabel("last_price"), QStringLiteral("Último Preço"));
    QCOMPARE(strategyLabel("manual"), QStringLiteral("Manual (sem alteração)"));
    // An empty strategy is labelled as the weighted average, in line with the calculation's
    // fallback for unknown names.
    QCOMPARE(strategyLabel(QString()), QStringLiteral("Custo Médio Ponderado"));
  }

  // Each row gives the pricing mode, the figures and the field being edited, and expects which of
  // the other figures is rewritten. The focus matters because cost, sale and margin depend on one
  // another.
  void pricing_data() {
    QTest::addColumn<bool>("marginMode");
    QTest::addColumn<bool>("kit");
    QTest::addColumn<double>("cost");
    QTest::addColumn<double>("sale");
    QTest::addColumn<double>("margin");
    QTest::addColumn<PricingFocus>("focus");
    QTest::addColumn<std::optional<double>>("newSale");
    QTest::addColumn<std::optional<QString>>("marginText");
    QTest::addColumn<bool>("deferred");
    // An absent value means "leave the field as it is". That differs from an empty margin text,
    // which clears the field, so the two must not be merged.
    const std::optional<double> noSale;
    const std::optional<QString> noMargin;
    // The margin is a share of the sale, not a markup on the cost: 100 / (1 - 0.30) = 142.86,
    // where a markup would give 130.
    QTest::newRow("margin 30 on cost 100") << true << false << 100.0 << 0.0 << 30.0 << PricingFocus::Margin
                                           << std::optional<double>(100.0 / 0.7) << noMargin << false;
    // At 100 % the divisor 1 - 1 would be zero, so the sale that is there stays untouched.
    QTest::newRow("margin 100 leaves the sale")
        << true << false << 100.0 << 142.86 << 100.0 << PricingFocus::Margin << noSale << noMargin << false;
    QTest::newRow("margin mode, nothing focused")
        << true << false << 100.0 << 50.0 << 30.0 << PricingFocus::None << noSale << noMargin << false;
    // (125 - 100) / 125 = 20 %, written as text with two decimals because it goes into an input.
    QTest::newRow("manual sale 125 on cost 100") << false << false << 100.0 << 125.0 << 0.0 << PricingFocus::Sale
                                                 << noSale << std::optional<QString>("20,00") << false;
    QTest::newRow("manual sale below cost empties the margin")
        << false << false << 100.0 << 80.0 << 0.0 << PricingFocus::Sale << noSale << std::optional<QString>("")
        << false;
    // A loss is handled by which field caused it: editing the sale below cost clears the margin,
    // as in the row above, but raising the cost above the sale leaves the margin alone.
    QTest::newRow("manual cost 150 above sale 125 leaves the margin")
        << false << false << 150.0 << 125.0 << 20.0 << PricingFocus::Cost << noSale << noMargin << false;
    QTest::newRow("manual cost below sale rewrites the margin")
        << false << false << 75.0 << 125.0 << 20.0 << PricingFocus::Cost << noSale << std::optional<QString>("40,00")
        << false;
    // A kit in margin mode is recalculated even with nothing focused: 80 / (1 - 0.20) = 100.
    QTest::newRow("kit, margin 20, any focus") << true << true << 80.0 << 0.0 << 20.0 << PricingFocus::None
                                               << std::optional<double>(100.0) << noMargin << false;
    // Only the flag is set here and no sale is returned, so the caller has to do the delayed step
    // itself. The margin is a plain number, and 0 takes the place of an empty one.
    QTest::newRow("kit, manual, empty margin: sale follows a frame later")
        << false << true << 42.0 << 0.0 << 0.0 << PricingFocus::None << noSale << noMargin << true;
    QTest::newRow("kit, manual, margin 10: sale untouched")
        << false << true << 42.0 << 0.0 << 10.0 << PricingFocus::None << noSale << noMargin << false;
    QTest::newRow("no cost changes nothing")
        << true << false << 0.0 << 10.0 << 30.0 << PricingFocus::Margin << noSale << noMargin << false;
  }
  void pricing() {
    QFETCH(bool, marginMode);
    QFETCH(bool, kit);
    QFETCH(double, cost);
    QFETCH(double, sale);
    QFETCH(double, margin);
    QFETCH(PricingFocus, focus);
    QFETCH(std::optional<double>, newSale);
    QFETCH(std::optional<QString>, marginText);
    QFETCH(bool, deferred);
    const PricingResult r = computePricing(PricingInput{marginMode, kit, toCents(cost), toCents(sale), margin, focus});
    // Whether a sale is returned is checked before its value, so an absent one is never
    // dereferenced.
    QCOMPARE(r.sale.has_value(), newSale.has_value());
    if (newSale) QCOMPARE(*r.sale, toCents(*newSale));
    QCOMPARE(r.marginText, marginText);
    QCOMPARE(r.deferredKitSale, deferred);
  }

  void unitCatalogueHasFiveGroupsOfThirty() {
    // Thirty is the sum over the five groups, not the size of each.
    int units = 0;
    for (const UnitGroup& g : unitCatalogue()) units += static_cast<int>(g.units.size());
    QCOMPARE(unitCatalogue().size(), 5);
    QCOMPARE(units, 30);
    QCOMPARE(unitCatalogue().first().units.first(), QStringLiteral("Unidade (un)"));
  }

  // --- options ------------------------------------------------------------------------------

  void optionChange_data() {
    // Before, newText and after use an invalid QVariant for "nothing", which a plain string column
    // couldn't tell from an empty text.
    QTest::addColumn<bool>("multi");
    QTest::addColumn<QVariant>("before");  // QString, QStringList or invalid (none)
    QTest::addColumn<QString>("oldText");
    QTest::addColumn<QVariant>("newText");  // invalid: removal
    QTest::addColumn<QVariant>("after");    // invalid: unchanged; "<none>": cleared
    QTest::newRow("multi rename moves to the end")
        << true << QVariant(QStringList{"A", "B"}) << "A" << QVariant("C") << QVariant(QStringList{"B", "C"});
    // Renaming A to a text the value already holds leaves one B, not two.
    QTest::newRow("multi rename onto a held text")
        << true << QVariant(QStringList{"A", "B"}) << "A" << QVariant("B") << QVariant(QStringList{"B"});
    // Removal takes out each occurrence: A is held twice and neither is left.
    QTest::newRow("multi removal") << true << QVariant(QStringList{"A", "B", "A"}) << "A" << QVariant()
                                   << QVariant(QStringList{"B"});
    QTest::newRow("multi without the option")
        << true << QVariant(QStringList{"B"}) << "A" << QVariant("C") << QVariant();
    QTest::newRow("single rename") << false << QVariant("A") << "A" << QVariant("C") << QVariant("C");
    // A cleared value needs its own mark, since an invalid cell in this column already means that
    // nothing changed.
    QTest::newRow("single removal clears") << false << QVariant("A") << "A" << QVariant() << QVariant("<none>");
    QTest::newRow("single other value") << false << QVariant("B") << "A" << QVariant("C") << QVariant();
    QTest::newRow("case counts") << false << QVariant("a") << "A" << QVariant("C") << QVariant();
    QTest::newRow("no value") << false << QVariant() << "A" << QVariant("C") << QVariant();
  }
  void optionChange() {
    QFETCH(bool, multi);
    QFETCH(QVariant, before);
    QFETCH(QString, oldText);
    QFETCH(QVariant, newText);
    QFETCH(QVariant, after);
    FormValue value;
    // The exact type is asked because a QVariant holding a single string would also convert to a
    // list. With neither branch taken, the value stays in its empty first state.
    if (before.typeId() == QMetaType::QStringList) value = before.toStringList();
    else if (before.isValid()) value = before.toString();
    const std::optional<QString> renamed = newText.isValid() ? std::optional(newText.toString()) : std::nullopt;
    const auto result = applyOptionChangeToFormValue(value, oldText, renamed, multi);
    // The function returns a value only when the option was held; a record without it therefore
    // gives its caller nothing to write.
    QCOMPARE(result.has_value(), after.isValid());
    if (!result) return;
    if (after.typeId() == QMetaType::QStringList) QCOMPARE(std::get<QStringList>(*result), after.toStringList());
    else if (after.toString() == "<none>") QVERIFY(std::holds_alternative<std::monostate>(*result));
    else QCOMPARE(std::get<QString>(*result), after.toString());
  }

  // --- typed kinds --------------------------------------------------------------------------

  void emails_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    // An empty address passes, so this check alone doesn't make the field required.
    QTest::newRow("empty") << "" << true;
    QTest::newRow("plain") << "ana@empresa.com.br" << true;
    QTest::newRow("dots and hyphens") << "ana.maria-souza@minha-empresa.com" << true;
    QTest::newRow("long top-level domain") << "contato@loja.digital" << true;
    // At least two letters are needed after the last dot, which is why an address ending in ".c"
    // is still invalid while ".com" is being typed.
    QTest::newRow("one-letter top-level domain") << "ana@empresa.c" << false;
    QTest::newRow("no at") << "ana.empresa.com" << false;
    QTest::newRow("blank inside") << "ana maria@empresa.com" << false;
  }
  void emails() {
    QFETCH(QString, text);
    QTEST(isValidEmail(text), "valid");
  }

  void links_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("opened");  // empty: refused
    // The blanks around the text are removed before the scheme is added.
    QTest::newRow("no scheme gets https") << "  loja.com.br/produtos "
                                          << "https://loja.com.br/produtos";
    QTest::newRow("http kept") << "http://loja.com.br"
                               << "http://loja.com.br";
    // Scheme and host come back in lower case, so the comparison can't use the text as typed.
    QTest::newRow("scheme in capitals") << "HTTPS://Loja.com.br"
                                        << "https://loja.com.br";
    QTest::newRow("javascript") << "javascript:alert(1)"
                                << "";
    QTest::newRow("javascript in capitals") << "JavaScript:alert(document.cookie)"
                                            << "";
    QTest::newRow("file") << "file:///etc/passwd"
                          << "";
    QTest::newRow("mail") << "mailto:ana@empresa.com"
                          << "";
    QTest::newRow("blank") << "   "
                           << "";
    // "loja.com.br:" has the form of a URL scheme, so the text before a colon can't simply be
    // taken as one; here 8080 has to be read as the port.
    QTest::newRow("host with a port") << "loja.com.br:8080/x"
                                      << "https://loja.com.br:8080/x";
  }
  void links() {
    QFETCH(QString, text);
    QFETCH(QString, opened);
    const auto url = openableLink(text);
    QCOMPARE(url.has_value(), !opened.isEmpty());
    if (url) QCOMPARE(url->toString(), opened);
  }

  void masksAndTimes() {
    QCOMPARE(maskCep("01310100"), QStringLiteral("01310-100"));
    // Letters and hyphens are dropped, the digits beyond the eighth are cut, and the hyphen is put
    // back after the fifth.
    QCOMPARE(maskCep("01a310-1009"), QStringLiteral("01310-100"));
    // Four digits are too few for a hyphen, so a partly typed code stays plain.
    QCOMPARE(maskCep("0131"), QStringLiteral("0131"));
    QCOMPARE(digitsOnly("12-34 x5"), QStringLiteral("12345"));
    QCOMPARE(timeText(QTime(9, 5)), QStringLiteral("09:05"));
    QCOMPARE(readTimeText(timeText(QTime(21, 30))), std::optional<QTime>(QTime(21, 30)));
    QVERIFY(!readTimeText("9h30"));
    // The text has the right shape but hour 25 doesn't exist, so the range is checked as well as
    // the format.
    QVERIFY(!readTimeText("25:00"));
    QCOMPARE(readDateText("31/12/2024"), QDate(2024, 12, 31));
    QVERIFY(!readDateText("2024-12-31").isValid());
  }

  void stockChoicesMarkTheFormChanged() {
    RecordTypeInfo info;
    info.type.hasStock = true;
    info.derive();
    RecordFormModel form;
    form.reset(info, true);
    form.setUnit(QStringLiteral("Quilograma (kg)"));
    QVERIFY(form.hasUnsavedChanges());
    // The flag is cleared between the steps so that each setter has to raise it again by itself.
    form.setUnsavedChanges(false);
    form.setUsesMarginPercentage(true);
    QVERIFY(form.hasUnsavedChanges());
    form.setUnsavedChanges(false);
    // The member is written directly, past the setter, so that setIsKit(false) below is a real
    // change from true to false.
    form.isKit = true;
    form.setIsKit(false);
    QVERIFY(form.hasUnsavedChanges());
  }
};

// The class is declared in a .cpp and uses Q_OBJECT, so Qt's generated meta-object code has to be
// included below, after the class is complete.
BRIVANTA_TEST_MAIN(FormLogicTest)
#include "form_logic_test.moc"
