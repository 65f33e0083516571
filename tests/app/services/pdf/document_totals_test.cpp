// One document, three readers: the record editor's total, the PDF's totals and the value index
// of the launch dialogs must add the same document up to the same cents, line by line.
#include <QtTest>

#include "models/custom_field.h"
#include "pdf_fixtures.h"
#include "screens/finance_launch/launch_transaction_state.h"
#include "screens/record_editor/record_form_logic.h"
#include "screens/record_editor/record_form_model.h"
#include "services/field_value_index.h"
#include "services/pdf/document_totals.h"
#include "services/pdf/document_values.h"
#include "utils/money.h"
#include "utils/money_ops.h"
#include "test_main.h"

using namespace brivanta;
using namespace brivanta::pdf;
using namespace brivanta::record_editor;

namespace {

// A stock line as typed: quantity and unit price in reais.
struct Line {
  double quantity;
  double price;
};
using Lines = QList<Line>;
// A money field as typed, with the fee (a workspace_fees row id) the document chose, if any.
struct Amount {
  QString text;
  QString feeId;
};
using Amounts = QList<Amount>;

constexpr qint64 kItemsField = 900;
constexpr qint64 kReferencedType = 77;

QList<QJsonObject> workspaceFees() {
  return {QJsonObject{{"id", "p10"}, {"name", "Cartão"}, {"value", 10}, {"fee_type", "percentual"}},
          QJsonObject{{"id", "p3"}, {"name", "Maquininha"}, {"value", "3,5"}},
          QJsonObject{{"id", "f"}, {"name", "Frete"}, {"value", 12.34}, {"fee_type", "fixo"}}};
}

}  // namespace

Q_DECLARE_METATYPE(Lines)
Q_DECLARE_METATYPE(Amounts)

class DocumentTotalsTest : public QObject {
  Q_OBJECT

 private slots:
  void sameCentsEverywhere_data() {
    QTest::addColumn<Amounts>("amounts");
    QTest::addColumn<Lines>("lines");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("0.3 x 19,95 rounds its own line half away") << Amounts{} << Lines{{0.3, 19.95}} << qint64(599);
    QTest::newRow("each line rounds on its own")
        << Amounts{} << Lines{{0.3, 19.95}, {0.3, 19.95}, {0.3, 19.95}} << qint64(1797);
    QTest::newRow("3 x 33,33") << Amounts{} << Lines{{3, 33.33}} << qint64(9999);
    QTest::newRow("a third of a unit") << Amounts{} << Lines{{1.0 / 3.0, 100}} << qint64(3333);
    // A captured price is a cent amount first (0,125 is 0,13), then the line is rounded.
    QTest::newRow("money fields and lines") << Amounts{{"1.234,56", {}}, {"0,01", {}}} << Lines{{2, 0.125}}
                                            << qint64(123457 + 26);
    QTest::newRow("percentage fee, half away") << Amounts{{"0,05", "p10"}} << Lines{} << qint64(6);
    QTest::newRow("fee given as text") << Amounts{{"100,00", "p3"}} << Lines{} << qint64(10350);
    QTest::newRow("fixed fee") << Amounts{{"100,00", "f"}} << Lines{{1.5, 3.33}} << qint64(11234 + 500);
    QTest::newRow("a fee no longer offered counts nothing") << Amounts{{"50,00", "gone"}} << Lines{} << qint64(5000);
  }

  void sameCentsEverywhere() {
    QFETCH(Amounts, amounts);
    QFETCH(Lines, lines);
    QFETCH(qint64, expected);
    const QList<QJsonObject> fees = workspaceFees();

    // The document as the PDF and the launch dialogs read it.
    QList<SbCustomField> sbFields;
    QHash<qint64, QString> values;
    for (qsizetype i = 0; i < amounts.size(); ++i) {
      sbFields << pdf_fixtures::field(10 + i, "Valor " + QString::number(i), SbFieldType::valor);
      values.insert(10 + i, amounts[i].text);
    }
    sbFields << pdf_fixtures::multiple(kItemsField, "Itens");
    QList<std::tuple<qint64, double, double>> stockLines;
    for (qsizetype i = 0; i < lines.size(); ++i) stockLines.append({i + 1, lines[i].price, lines[i].quantity});
    const SbCustomEntity type = pdf_fixtures::type(1, "Orçamento", sbFields);
    SbEntityInstance doc = pdf_fixtures::record(1, type, values, {pdf_fixtures::items(kItemsField, stockLines)});
    for (qsizetype i = 0; i < amounts.size(); ++i)
      if (!amounts[i].feeId.isEmpty()) doc.fieldFeeSelections.insert(10 + i, amounts[i].feeId);
    QCOMPARE(computeTotals(doc, SbPdfSettings(), DocumentValues(), fees).total, expected);

    // The same document in the record editor's form.
    RecordTypeInfo info;
    for (qsizetype i = 0; i < amounts.size(); ++i) {
      CustomField f;
      f.id = 10 + i;
      f.type = FieldType::valor;
      info.fields << f;
    }
    CustomField itemsField;
    itemsField.id = kItemsField;
    itemsField.type = FieldType::relacionamento;
    itemsField.selectionType = QStringLiteral("multipla");
    itemsField.referencedEntityId = kReferencedType;
    info.fields << itemsField;
    info.referencedHasStock = {{kReferencedType, true}};
    info.derive();
    RecordFormModel form;
    form.reset(info, false);
    for (qsizetype i = 0; i < amounts.size(); ++i) {
      form.setAmount(10 + i, money::parseMoneyCents(amounts[i].text));
      if (!amounts[i].feeId.isEmpty()) form.setFieldFeeSelection(10 + i, amounts[i].feeId);
    }
    QList<RelatedItemWithValue> items;
    for (qsizetype i = 0; i < lines.size(); ++i) items.append({i + 1, lines[i].quantity, lines[i].price});
    form.setValue(kItemsField, items);
    QCOMPARE(form.calculateTotalCents(info, fees), expected);

    // The launch dialogs' index takes no fees: without them it must agree too.
    const bool anyFee = std::any_of(amounts.begin(), amounts.end(), [](const Amount& a) { return !a.feeId.isEmpty(); });
    if (!anyFee) QCOMPARE(FieldValueIndex::build(type, doc, {{kReferencedType, true}}).documentTotalCents(), expected);
  }

  // A quote with a money field (and the fee linked to it), a surcharge and a discount, filled in
  // the record form, stored as the form stores it, then read back by the launch dialog and the
  // PDF: all three show the same subtotal, surcharge, discount and total. The surcharge is its
  // percentage of the subtotal everywhere (the form once grossed it up, a cent or more apart).
  void surchargeAndDiscountAgree_data() {
    QTest::addColumn<qint64>("amount");
    QTest::addColumn<QString>("feeId");
    QTest::addColumn<QString>("rate");      // percentage typed, or "R$ <cents>" typed as an amount
    QTest::addColumn<QString>("discount");  // "<cents>" as an amount, "<p>%" as a percentage
    QTest::addColumn<qint64>("subtotal");
    QTest::addColumn<qint64>("surcharge");
    QTest::addColumn<qint64>("discountCents");
    QTest::addColumn<qint64>("total");
    // 5 % of R$ 375,00 = 18,75; less R$ 10,00. Grossed up it was 394,74 - 10 = 384,74.
    QTest::newRow("5 % and R$ 10,00 off") << qint64(37500) << QString() << "5" << "1000" << qint64(37500)
                                          << qint64(1875) << qint64(1000) << qint64(38375);
    QTest::newRow("10 % of R$ 19,95 rounds half away") << qint64(1995) << QString() << "10" << QString()
                                                       << qint64(1995) << qint64(200) << qint64(0) << qint64(2195);
    QTest::newRow("12,5 % typed with a comma") << qint64(9999) << QString() << "12,5" << QString() << qint64(9999)
                                               << qint64(1250) << qint64(0) << qint64(11249);
    // Cartão 10 % on the field: 110,00; 3,5 % of it 3,85; 5 cents off.
    QTest::newRow("field fee, surcharge and discount") << qint64(10000) << "p10" << "3,5" << "5" << qint64(11000)
                                                       << qint64(385) << qint64(5) << qint64(11380);
    // Frete R$ 12,34 on R$ 0,05: 12,39; 20 % of it 2,478 -> 2,48.
    QTest::newRow("fixed field fee") << qint64(5) << "f" << "20" << QString() << qint64(1239) << qint64(248)
                                     << qint64(0) << qint64(1487);
    // Typed as R$ 18,75 it is stored as 5.00 % and reads back as the same amount.
    QTest::newRow("surcharge typed as an amount") << qint64(37500) << QString() << "R$ 1875" << QString()
                                                  << qint64(37500) << qint64(1875) << qint64(0) << qint64(39375);
    // A whole 100 % doubles the total (it cannot be grossed up, which left it at nothing).
    QTest::newRow("100 % surcharge") << qint64(5000) << QString() << "100" << QString() << qint64(5000)
                                     << qint64(5000) << qint64(0) << qint64(10000);
    // 10 % off 200 + 20 % is stored as 24.0 (the gross-up made it 25.0).
    QTest::newRow("percentage discount on the surcharged total") << qint64(20000) << QString() << "20" << "10%"
                                                                 << qint64(20000) << qint64(4000) << qint64(2400)
                                                                 << qint64(21600);
  }
  void surchargeAndDiscountAgree() {
    QFETCH(qint64, amount);
    QFETCH(QString, feeId);
    QFETCH(QString, rate);
    QFETCH(QString, discount);
    QFETCH(qint64, subtotal);
    QFETCH(qint64, surcharge);
    QFETCH(qint64, discountCents);
    QFETCH(qint64, total);
    const QList<QJsonObject> fees = workspaceFees();
    constexpr qint64 kValue = 10, kRate = 20, kDiscount = 30;

    // The record form, as the user fills it.
    auto field = [](qint64 id, const QString& name, FieldType type) {
      CustomField f;
      f.id = id;
      f.name = name;
      f.type = type;
      return f;
    };
    RecordTypeInfo info;
    info.fields = {field(kValue, "Serviço", FieldType::valor), field(kRate, "Juros", FieldType::taxa),
                   field(kDiscount, "Desconto", FieldType::desconto)};
    info.derive();
    RecordFormModel form;
    form.reset(info, false);
    form.setAmount(kValue, amount);
    if (!feeId.isEmpty()) form.setFieldFeeSelection(kValue, feeId);
    if (rate.startsWith("R$ ")) {
      form.setRateMode(kRate, QStringLiteral("valor"));
      form.setRateAmount(kRate, rate.mid(3).toLongLong());
    } else {
      form.setText(kRate, rate);
    }
    if (discount.endsWith('%')) {
      form.setDiscountMode(kDiscount, QStringLiteral("porcentagem"));
      form.setDiscountPercent(kDiscount, discount.chopped(1));
    } else {
      form.setDiscountMode(kDiscount, QStringLiteral("valor"));
      form.setAmount(kDiscount, discount.toLongLong());
    }
    const SummaryFigures summary = formSummary(info, form, fees);
    QCOMPARE(summary.subtotal, subtotal);
    QCOMPARE(summary.rateAmount, surcharge);
    QCOMPARE(summary.discount, discountCents);
    QCOMPARE(summary.shownTotal(), total);

    // What the form saves is what the other two read.
    QHash<qint64, QString> stored;
    for (const CustomField& f : info.fields) stored.insert(f.id, form.fieldValueText(info, f, summary.subtotal));

    // The launch dialog, every line of the document switched on.
    finance_launch::LaunchInputs in;
    in.record.id = 1;
    in.recordType.name = "Orçamento";
    in.recordType.fieldOrder = {kValue, kRate, kDiscount};
    in.fields = info.fields;
    in.record.fieldValues = {stored.value(kValue), stored.value(kRate), stored.value(kDiscount)};
    in.feeRows = fees;
    if (!feeId.isEmpty()) in.feeLinks.insert(kValue, feeId);
    finance_launch::LaunchTransactionState launch(in, nullptr);
    launch.setLoaded({}, 0, {}, std::nullopt);
    for (int i = 0; i < launch.lines().size(); ++i) launch.setSelected(i, true);
    QCOMPARE(launch.subtotal(), subtotal);
    QCOMPARE(launch.taxTotal(), surcharge);
    QCOMPARE(launch.discountTotal(), discountCents);
    QCOMPARE(launch.total(), total);

    // The PDF's totals block: its last row is the total to pay.
    const SbCustomEntity type =
        pdf_fixtures::type(1, "Orçamento",
                           {pdf_fixtures::field(kValue, "Serviço", SbFieldType::valor),
                            pdf_fixtures::field(kRate, "Juros", SbFieldType::taxa),
                            pdf_fixtures::field(kDiscount, "Desconto", SbFieldType::desconto)});
    SbEntityInstance doc = pdf_fixtures::record(1, type, stored);
    if (!feeId.isEmpty()) doc.fieldFeeSelections.insert(kValue, feeId);
    const DocumentTotals pdf = computeTotals(doc, SbPdfSettings(), DocumentValues(), fees);
    QCOMPARE(pdf.total, subtotal);
    QCOMPARE(pdf.surcharge, surcharge);
    QCOMPARE(pdf.discount, discountCents);
    QVERIFY(!pdf.rows.isEmpty());
    QCOMPARE(pdf.rows.last().cents, total);
  }

  void priceWithFees_data() {
    QTest::addColumn<qint64>("base");
    QTest::addColumn<qint64>("fixed");
    QTest::addColumn<double>("percent");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("fixed then grossed up") << qint64(10000) << qint64(500) << 10.0 << qint64(11667);
    QTest::newRow("no fees") << qint64(1995) << qint64(0) << 0.0 << qint64(1995);
    QTest::newRow("a hundred percent cannot gross up") << qint64(10000) << qint64(500) << 100.0 << qint64(10500);
    QTest::newRow("cent rounding half away") << qint64(1) << qint64(0) << 50.0 << qint64(2);
  }
  void priceWithFees() {
    QFETCH(qint64, base);
    QFETCH(qint64, fixed);
    QFETCH(double, percent);
    QFETCH(qint64, expected);
    QCOMPARE(money::priceWithFeesCents(base, fixed, percent), expected);
  }
};

BRIVANTA_TEST_GUILESS_MAIN(DocumentTotalsTest)
#include "document_totals_test.moc"
