// One document, three readers: the record editor's total, the PDF's totals and the value index
// of the launch dialogs must add the same document up to the same cents, line by line.
#include <QtTest>

#include "models/custom_field.h"
#include "pdf_fixtures.h"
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
