// Labels of linked records and the readings of the stock items field, over plain rows.
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include "models/relation_labels.h"
#include "utils/money.h"
#include "test_main.h"

using namespace brivanta::relations;
using brivanta::CustomEntityRow;
using brivanta::CustomFieldRow;
using brivanta::EntityInstanceRow;

// Pins down the texts shown for linked records, the slot of a client link, and how quantities,
// units and money are written and typed. Most checks are table driven: a slot ending in _data
// fills named columns and Qt Test then runs the slot of the same name once for each row, where
// QFETCH reads the columns back by name and exact type. Inputs are literals or rows parsed from
// small JSON objects, and the class holds no fields, so the slots share no state and can run in
// any order.
class RelationLabelsTest : public QObject {
  Q_OBJECT

 private slots:
  // Values are trimmed before they are judged empty, and the second part is the first non-empty
  // one of positions 1 and 2. So ["Ana", "", "Centro"] skips position 1 and gives "Ana · Centro",
  // while a blank position 0 drops the whole list and leaves prefix plus id, even when "Rua 1"
  // follows.
  void simpleAndChipLabels_data() {
    QTest::addColumn<QJsonArray>("values");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("chip");
    QTest::newRow("name and district skip an empty second value") << QJsonArray{"Ana", "", "Centro"} << "Ana · Centro"
                                                                  << "Ana · Centro";
    QTest::newRow("second value wins") << QJsonArray{" Ana ", "Rua 1", "Centro"} << "Ana · Rua 1"
                                       << "Ana · Rua 1";
    QTest::newRow("only the first value") << QJsonArray{"Ana"} << "Ana"
                                          << "Ana";
    QTest::newRow("values past position 2 are not looked at") << QJsonArray{"Ana", " ", "", "Longe"} << "Ana"
                                                              << "Ana";
    QTest::newRow("empty first value falls back whatever follows") << QJsonArray{"  ", "Rua 1"} << "Registro #42"
                                                                   << "#42";
    QTest::newRow("no values") << QJsonArray{} << "Registro #42"
                               << "#42";
    QTest::newRow("numbers read as text") << QJsonArray{7, 2.5} << "7 · 2.5"
                                          << "7 · 2.5";
  }
  void simpleAndChipLabels() {
    QFETCH(QJsonArray, values);
    QFETCH(QString, label);
    QFETCH(QString, chip);
    // Label and chip come from the same function and differ only in the prefix, which shows up
    // solely in the fallback: id 42 gives "Registro #42" or "#42".
    QCOMPARE(simpleLabel(values, 42, QStringLiteral("Registro #")), label);
    QCOMPARE(simpleLabel(values, 42, QStringLiteral("#")), chip);
  }

  // The number decides the form. With one, the label is sigla, else name, else DOC, then a dash
  // and the number padded to four digits, so 7 becomes 0007. Without one the type is ignored: the
  // trimmed first value is used, and the record id only when that is empty.
  void documentBaseLabels_data() {
    QTest::addColumn<QJsonObject>("record");
    QTest::addColumn<QJsonObject>("type");
    QTest::addColumn<QString>("label");
    const QJsonObject os{{"sigla", "OS"}, {"name", "Ordem"}};
    QTest::newRow("sigla and padded number") << QJsonObject{{"id", 9}, {"document_number", 7}} << os << "OS-0007";
    QTest::newRow("long numbers stay whole") << QJsonObject{{"id", 9}, {"document_number", 1234}} << os << "OS-1234";
    QTest::newRow("empty sigla takes the name") << QJsonObject{{"id", 9}, {"document_number", 7}}
                                                << QJsonObject{{"sigla", ""}, {"name", "Orçamento"}} << "Orçamento-0007";
    QTest::newRow("neither gives DOC") << QJsonObject{{"id", 9}, {"document_number", 7}} << QJsonObject{} << "DOC-0007";
    QTest::newRow("no number: first value")
        << QJsonObject{{"id", 9}, {"field_values", QJsonArray{" Rascunho "}}} << os << "Rascunho";
    QTest::newRow("no number, no value: # and id")
        << QJsonObject{{"id", 9}, {"field_values", QJsonArray{""}}} << os << "#9";
  }
  void documentBaseLabels() {
    QFETCH(QJsonObject, record);
    QFETCH(QJsonObject, type);
    QFETCH(QString, label);
    QCOMPARE(documentBaseLabel(EntityInstanceRow::fromJson(record), CustomEntityRow::fromJson(type)), label);
  }

  // A stock items field with a lower id than the client field holds no slot, so the client
  // sits at slot 0; a record that kept the field in its stock values is read the same way.
  void clientSlotSkipsStockItemFields() {
    // The list is deliberately out of id order, because slots follow ascending id. Among the links
    // that is 10, 20, 25: with 10 skipped, field 20 takes slot 0; with 10 counted, it takes slot
    // 1. In list order 20 would come before 10 and the second check would give 0. Field 25 points
    // to entity 5 as well, so the lowest matching id has to win.
    const QJsonArray fields{
        QJsonObject{{"id", 30}, {"type", "texto"}},
        QJsonObject{{"id", 20}, {"type", "relacionamento"}, {"selection_type", "unica"}, {"referenced_entity_id", 5}},
        QJsonObject{
            {"id", 10}, {"type", "relacionamento"}, {"selection_type", "multipla"}, {"referenced_entity_id", 8}},
        QJsonObject{{"id", 25}, {"type", "relacionamento"}, {"selection_type", "unica"}, {"referenced_entity_id", 5}}};
    const QJsonObject record{
        {"stockable_relationship_values", QJsonArray{QJsonObject{{"fieldId", 10}, {"items", QJsonArray{}}}}}};
    QList<CustomFieldRow> typed;
    for (const QJsonValue& f : std::as_const(fields)) typed << CustomFieldRow::fromJson(f.toObject());
    QCOMPARE(clientSlot(typed, 5, stockableFieldIdsOf(EntityInstanceRow::fromJson(record))), std::optional<int>(0));
    // Without that knowledge the multiple field holds slot 0 and the client slot 1.
    QCOMPARE(clientSlot(typed, 5, {}), std::optional<int>(1));
    // An entity that no field refers to gives an empty optional, which must not be confused with
    // the valid slot 0.
    QVERIFY(!clientSlot(typed, 99, {}));
  }

  void shortUnits_data() {
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("shortUnit");
    QTest::newRow("parentheses") << "Quilograma (kg)"
                                 << "kg";
    QTest::newRow("unit") << "Unidade (un)"
                          << "un";
    QTest::newRow("first pair only") << "Metro (m) (linear)"
                                     << "m";
    // With no parentheses the first word is taken and lowercased, so "Caixa grande" gives "caixa";
    // blank text falls back to "un".
    QTest::newRow("no parentheses") << "Caixa grande"
                                    << "caixa";
    QTest::newRow("empty") << ""
                           << "un";
    QTest::newRow("blank") << "  "
                           << "un";
  }
  void shortUnits() {
    QFETCH(QString, unit);
    QFETCH(QString, shortUnit);
    // The full qualification is needed because QFETCH declares a local QString named shortUnit,
    // which hides the function.
    QCOMPARE(brivanta::relations::shortUnit(unit), shortUnit);
  }

  void quantityTexts_data() {
    QTest::addColumn<double>("quantity");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stock");
    // The input's text has no thousands points; what the user reads has them ("Estoque: 12.345").
    QTest::newRow("whole") << 1.0 << "1" << "1";
    QTest::newRow("half") << 2.5 << "2,5" << "2,5";
    QTest::newRow("zero") << 0.0 << "0" << "0";
    QTest::newRow("three decimals") << 12.345 << "12,345" << "12,345";
    QTest::newRow("twelve thousand") << 12345.0 << "12345" << "12.345";
    QTest::newRow("large") << 1234567.0 << "1234567" << "1.234.567";
    // 0.0005 is half a thousandth and must round up to 0,001; rounding half to even would show 0.
    QTest::newRow("beyond three decimals, half away") << 0.0005 << "0,001" << "0,001";
  }
  void quantityTexts() {
    QFETCH(double, quantity);
    QFETCH(QString, text);
    QFETCH(QString, stock);
    QCOMPARE(quantityText(quantity), text);
    QCOMPARE(stockText(quantity), stock);
  }

  void typedQuantities_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<double>>("quantity");
    QTest::newRow("comma decimal") << "2,5" << std::optional<double>(2.5);
    QTest::newRow("point decimal") << "0.333" << std::optional<double>(0.333);
    // A point is read in two ways: 12.345 is grouped thousands and gives 12345, while 0.333, with
    // only a zero before the point, stays a fraction. Text put in the input must therefore use the
    // comma for decimals, as quantityText does, or 12.345 would come back a thousand times larger.
    QTest::newRow("thousands point") << "12.345" << std::optional<double>(12345.0);
    QTest::newRow("two commas are refused") << "1,2,3" << std::optional<double>();
    // Empty text is a valid zero, whereas refused text gives no value, so a caller has to keep the
    // two apart.
    QTest::newRow("empty") << "" << std::optional<double>(0.0);
    QTest::newRow("letters are refused") << "abc" << std::optional<double>();
    QTest::newRow("negative is refused") << "-1" << std::optional<double>();
    QTest::newRow("a fourth decimal is refused") << "1,2345" << std::optional<double>();
    QTest::newRow("whole") << "3" << std::optional<double>(3.0);
  }
  void typedQuantities() {
    QFETCH(QString, text);
    QFETCH(std::optional<double>, quantity);
    QCOMPARE(typedQuantity(text), quantity);
  }

  void moneyHasANoBreakSpace() {
    QCOMPARE(centsText(123450), QStringLiteral("R$\u00A01.234,50"));
    QCOMPARE(centsText(0), QStringLiteral("R$\u00A00,00"));
    // Half away from zero on the cent.
    QCOMPARE(centsText(brivanta::money::toCents(10.0 / 0.95)), QStringLiteral("R$\u00A010,53"));
  }

  void multisetsIgnoreOrderButCountRepeats() {
    QVERIFY(sameMultiset({5, 3}, {3, 5}));
    // Both lists have two entries and each entry of the first occurs in the second, so comparing
    // sizes and membership alone would wrongly accept them.
    QVERIFY(!sameMultiset({5, 5}, {5, 3}));
    QVERIFY(!sameMultiset({5}, {5, 5}));
    QVERIFY(sameMultiset({}, {}));
  }

  // Only the id is passed in, so the text cannot depend on any value of the record.
  void removedRecords() { QCOMPARE(removedLabel(5), QStringLiteral("#5 (removido)")); }
};

BRIVANTA_TEST_GUILESS_MAIN(RelationLabelsTest)
#include "relation_labels_test.moc"
