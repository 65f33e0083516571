/*
 * Checks on in-memory rows how a record's flat value list is matched to the fields of its type,
 * and how a document's total is added up. A value's slot is its field's rank by ascending id,
 * after leaving out multiple relationships whose linked type keeps stock or which the record
 * itself lists as stockable. Most cases share one document type, built afresh by documentType(),
 * and vary the stock flags and the record passed to FieldValueIndex::build. The layout cases also
 * compare the index with ValueLayout built from the same rows, and the total cases add money
 * fields to item lines in whole cents.
 */
#include <QtTest>

#include "models/custom_field.h"
#include "models/value_layout.h"
#include "services/records/field_value_index.h"
#include "test_main.h"

using namespace brivanta;
using StockFlags = QHash<qint64, bool>;
using Items = QList<QPair<double, double>>;  // quantity, captured price

namespace {

// Selection and linked type stay unset for plain fields; a relationship needs both, since together
// they decide whether it can drop out of the slots.
CustomFieldRow field(qint64 id, const QString& name, FieldType type, std::optional<QString> selection = std::nullopt,
                    std::optional<qint64> linkedType = std::nullopt) {
  CustomFieldRow f;
  f.id = id;
  f.name = name;
  f.type = type;
  f.selectionType = selection;
  f.referencedEntityId = linkedType;
  return f;
}

// A document type: fields listed out of id order, as a designer may return them. Field 9 is a
// multiple relationship to type 70 (a catalogue); 11 a multiple relationship to type 71;
// 13 a single relationship to type 70.
CustomEntityRow documentType() {
  // By ascending id the order is 5, 9, 11, 12, 13, 20, 21, which gives slots 0 to 6 when nothing
  // is stockable. The expected slots in the tests below are counted from this order, so a field
  // added or renumbered here shifts them.
  CustomEntityRow e;
  e.id = 40;
  e.name = "Orçamento";
  e.customFields = {
      field(12, "Valor Total", FieldType::valor),
      field(5, "Cliente", FieldType::texto),
      field(9, "Itens", FieldType::relacionamento, "multipla", 70),
      field(11, "Serviços", FieldType::relacionamento, "multipla", 71),
      field(13, "Fornecedor", FieldType::relacionamento, "unica", 70),
      field(20, "Frete", FieldType::valor),
      field(21, "Valor total", FieldType::texto),  // same name, later in the field order
  };
  return e;
}

// A missing quantity or price stays unset instead of becoming 0, so that documentTotal can test
// lines that lack one of them.
RelatedItemWithValue item(std::optional<double> quantity, std::optional<double> price) {
  RelatedItemWithValue i;
  i.instanceId = 1;
  i.quantity = quantity;
  if (price) i.capturedPrice = money::Money::fromJson(QJsonValue(*price));
  return i;
}

// The editor model of a row field, converted the way the designer's models carry it.
CustomField editorField(const CustomFieldRow& f) {
  CustomField c;
  c.id = f.id;
  c.name = f.name;
  // Every type except a relationship becomes texto. The layouts can then agree only if a slot
  // depends on id, selection and linked type, and not on the kind of plain field, such as the
  // endereco field in addressType().
  c.type = f.type == FieldType::relacionamento ? FieldType::relacionamento : FieldType::texto;
  c.selectionType = f.selectionType;
  c.referencedEntityId = f.referencedEntityId;
  return c;
}

// Record types for the layout agreement: with and without stock, with an address block, and
// after fields were deleted.
QList<CustomFieldRow> addressType() {
  return {
      field(31, "Nome", FieldType::texto),        field(33, "Rua / Avenida", FieldType::endereco),
      field(34, "Número", FieldType::texto),      field(32, "Telefone", FieldType::telefone),
      field(35, "Bairro", FieldType::texto),      field(36, "Cidade", FieldType::texto),
      field(37, "Estado", FieldType::texto),      field(38, "CEP", FieldType::texto),
      field(39, "Complemento", FieldType::texto), field(40, "Peças", FieldType::relacionamento, "multipla", 70)};
}

}  // namespace

class FieldValueIndexTest : public QObject {
  Q_OBJECT

 private slots:
  // The record gateway, the editor models and this index all take their slots from one
  // layout computation; each row checks every field id of the type in all three.
  void layoutAgreement_data() {
    // Each row gives the type's fields, the stock flag by linked type id, the field ids the record
    // already holds as stockable, and the number of slots left after the stockable fields are
    // taken out.
    QTest::addColumn<QList<CustomFieldRow>>("fields");
    QTest::addColumn<StockFlags>("hasStock");
    QTest::addColumn<QList<qint64>>("storedAsStockable");
    QTest::addColumn<int>("slotCount");
    const QList<CustomFieldRow> doc = documentType().customFields;
    QTest::newRow("no stock anywhere") << doc << StockFlags{} << QList<qint64>{} << 7;
    // Fields 9 and 11 drop out, leaving 5 of 7. Field 13 also links to type 70 but is a single
    // relationship, so it keeps its slot.
    QTest::newRow("both linked types keep stock") << doc << StockFlags{{70, true}, {71, true}} << QList<qint64>{} << 5;
    QTest::newRow("one keeps stock") << doc << StockFlags{{70, true}, {71, false}} << QList<qint64>{} << 6;
    // Type 70 has no entry at all, which counts as no stock: field 9 keeps its slot and only 11
    // drops out.
    QTest::newRow("linked type unreadable") << doc << StockFlags{{71, true}} << QList<qint64>{} << 6;
    QTest::newRow("address block") << addressType() << StockFlags{} << QList<qint64>{} << 10;
    // Only field 40 links to type 70, so the ten slots become nine and the address fields are
    // untouched.
    QTest::newRow("address block, stock parts") << addressType() << StockFlags{{70, true}} << QList<qint64>{} << 9;
    QList<CustomFieldRow> deleted = doc;
    // Fields 9, 12, 13, 20 and 21 remain. With 9 stockable, the other four close up to slots 0 to
    // 3, so a deleted id leaves no hole.
    deleted.removeIf([](const CustomFieldRow& f) { return f.id == 5 || f.id == 11; });
    QTest::newRow("after deleting two fields") << deleted << StockFlags{{70, true}} << QList<qint64>{} << 4;
    // The record was written while type 70 kept stock: it is read that way, by both.
    QTest::newRow("record written as stockable") << doc << StockFlags{{70, false}} << QList<qint64>{9} << 6;
  }
  void layoutAgreement() {
    QFETCH(QList<CustomFieldRow>, fields);
    QFETCH(StockFlags, hasStock);
    QFETCH(QList<qint64>, storedAsStockable);
    QFETCH(int, slotCount);
    CustomEntityRow type;
    type.customFields = fields;
    EntityInstanceRow record;
    for (qint64 id : storedAsStockable) {
      // The entry has no items: being listed in the record is enough to take the field out of the
      // slots.
      StockableRelationshipValue v;
      v.fieldId = id;
      record.stockableRelationshipValues << v;
    }
    const FieldValueIndex index = FieldValueIndex::build(type, record, hasStock);
    const QSet<qint64> stored(storedAsStockable.begin(), storedAsStockable.end());
    // The record's stockable ids go in as a set here, while the index works them out from the
    // record; both must reach the same count.
    const ValueLayout rows = ValueLayout::build(fields, hasStock, stored);
    QCOMPARE(rows.slotCount(), slotCount);
    QCOMPARE(index.layout().slotCount(), slotCount);
    QList<CustomField> editor;
    for (const CustomFieldRow& f : fields) editor << editorField(f);
    // The editor layout is built without a record, so it knows the flags but not which fields were
    // stored as stockable.
    const ValueLayout editorLayout = ValueLayout::build(editor, hasStock);
    QList<qint64> ids;
    for (const CustomFieldRow& f : fields) ids << f.id;
    // The fields may be listed in any order, so the ids are sorted before the slots are checked as
    // a rising sequence.
    std::sort(ids.begin(), ids.end());
    int expected = 0;
    for (qint64 id : ids) {
      const auto slot = index.slotOf(id);
      QCOMPARE(slot, rows.slotOf(id));
      // Skipped when the record lists stockable fields. In the last row the editor would still
      // give field 9 a slot, because the flag of type 70 is false, while the index gives it none.
      if (storedAsStockable.isEmpty()) QCOMPARE(editorLayout.slotOf(id), slot);
      // Slots run in ascending id order with no gaps.
      if (slot) QCOMPARE(*slot, expected++);
    }
  }

  // Totals are summed in cents, each line rounded half away from zero as a till would.
  void documentTotalInCents_data() {
    // The test gives stock to both linked types, so fields 9 and 11 have no slot and the five
    // remaining fields fill the list. Only entries 1 and 3 are money, and a shorter list leaves
    // the rest empty.
    QTest::addColumn<QStringList>("values");  // fields 5, 12 (valor), 13, 20 (valor), 21
    QTest::addColumn<Items>("items");         // quantity, captured price
    QTest::addColumn<qint64>("cents");
    QTest::newRow("0.1 + 0.2") << QStringList{"", "0.1", "", "0.2"} << Items{} << qint64(30);
    QTest::newRow("19.99 x 3") << QStringList{} << Items{{3, 19.99}} << qint64(5997);
    // 0.3 x 1995 cents is 598.5, which goes up to 599.
    QTest::newRow("0.3 x 19.95 rounds up") << QStringList{} << Items{{0.3, 19.95}} << qint64(599);
    // Each line is half a cent and becomes 1, making 2. Rounding after adding the lines would give
    // 1.
    QTest::newRow("half a cent per line, away from zero")
        << QStringList{} << Items{{0.5, 0.01}, {0.5, 0.01}} << qint64(2);
    // Three amounts of 100,000,000,000 cents each, far above what 32 bits hold. It also mixes a
    // plain number with one typed as currency.
    QTest::newRow("1e9 sums") << QStringList{"", "1000000000", "", "R$ 1.000.000.000,00"} << Items{{1e6, 1000}}
                              << qint64(300000000000);
    // The price 1.005 has to become 101 cents before the quantity applies: -1050 + 225 - 202 =
    // -1027. Multiplying first would give -201 for the line and -1026 in all.
    QTest::newRow("negative values") << QStringList{"", "-10,50", "", "2.25"} << Items{{-2, 1.005}} << qint64(-1027);
    QTest::newRow("empty and unreadable count 0") << QStringList{"", "", "", "abc"} << Items{} << qint64(0);
  }
  void documentTotalInCents() {
    QFETCH(QStringList, values);
    QFETCH(Items, items);
    QFETCH(qint64, cents);
    EntityInstanceRow record;
    record.fieldValues = values;
    StockableRelationshipValue picked;
    picked.fieldId = 9;
    for (const auto& [quantity, price] : items) picked.items << item(quantity, price);
    // Field 9 is listed even when the row has no items, so the slots are the same in every row.
    record.stockableRelationshipValues = {picked};
    const auto index = FieldValueIndex::build(documentType(), record, {{70, true}, {71, true}});
    QCOMPARE(index.documentTotalCents(), cents);
  }

  void slotLayout_data() {
    QTest::addColumn<StockFlags>("hasStock");
    QTest::addColumn<QList<qint64>>("stockableInRecord");
    QTest::addColumn<QList<qint64>>("fieldIds");
    QTest::addColumn<QList<int>>("expectedSlots");  // -1: no slot
    // All seven field ids in slot order; expectedSlots runs parallel to this list, one entry per
    // id.
    const QList<qint64> ids{5, 9, 11, 12, 13, 20, 21};
    QTest::newRow("both linked types keep stock")
        << StockFlags{{70, true}, {71, true}} << QList<qint64>{9, 11} << ids << QList<int>{0, -1, -1, 1, 2, 3, 4};
    QTest::newRow("one linked type keeps stock")
        << StockFlags{{70, true}, {71, false}} << QList<qint64>{9} << ids << QList<int>{0, -1, 1, 2, 3, 4, 5};
    QTest::newRow("no flags known, nothing in the record")
        << StockFlags{} << QList<qint64>{} << ids << QList<int>{0, 1, 2, 3, 4, 5, 6};
    // Values written while field 9 was stockable have no entry for it. Following only the current
    // flag would give 9 slot 1 and read every later value one place off.
    QTest::newRow("linked type stopped keeping stock, record still lists the field")
        << StockFlags{{70, false}} << QList<qint64>{9} << ids << QList<int>{0, -1, 1, 2, 3, 4, 5};
    // The record lists field 13, yet it keeps slot 3. Field 9 loses its slot through the flag of
    // type 70, although the record does not list it.
    QTest::newRow("single relationship never stockable")
        << StockFlags{{70, true}} << QList<qint64>{13} << ids << QList<int>{0, -1, 1, 2, 3, 4, 5};
    QTest::newRow("an id of another type") << StockFlags{} << QList<qint64>{} << QList<qint64>{999} << QList<int>{-1};
  }
  void slotLayout() {
    QFETCH(StockFlags, hasStock);
    QFETCH(QList<qint64>, stockableInRecord);
    QFETCH(QList<qint64>, fieldIds);
    QFETCH(QList<int>, expectedSlots);
    EntityInstanceRow record;
    for (qint64 id : stockableInRecord) {
      StockableRelationshipValue v;
      v.fieldId = id;
      record.stockableRelationshipValues << v;
    }
    const auto index = FieldValueIndex::build(documentType(), record, hasStock);
    for (int i = 0; i < fieldIds.size(); ++i) {
      const auto slot = index.slotOf(fieldIds[i]);
      QCOMPARE(slot.value_or(-1), expectedSlots[i]);
    }
  }

  void rawValuesFollowTheSlots() {
    EntityInstanceRow record;
    record.fieldValues = {"Maria", "150.5", "7", "30"};  // fields 5, 12, 13, 20 (9, 11 stockable)
    StockableRelationshipValue items;
    items.fieldId = 9;
    StockableRelationshipValue services;
    services.fieldId = 11;
    record.stockableRelationshipValues = {items, services};
    // No flags are passed, so the two entries in the record alone take fields 9 and 11 out and let
    // 12 read entry 1.
    const auto index = FieldValueIndex::build(documentType(), record, {});
    QCOMPARE(index.rawValueById(5), QString("Maria"));
    QCOMPARE(index.rawValueById(12), QString("150.5"));
    QCOMPARE(index.rawValueById(13), QString("7"));
    QCOMPARE(index.rawValueById(20), QString("30"));
    QCOMPARE(index.rawValueById(21), QString());   // slot 4, the list has four entries
    QCOMPARE(index.rawValueById(9), QString());    // stockable: no slot
    QCOMPARE(index.rawValueById(999), QString());  // not a field of this type
    // Position 1 in the designer's list is field 5, whose slot is 0. The lookup therefore goes by
    // the field's id and not by its place in the list.
    QCOMPARE(index.rawValue(documentType().customFields.at(1)), QString("Maria"));
  }

  void shortListsReadEmpty() {
    CustomEntityRow e;
    e.customFields = {field(1, "a", FieldType::texto), field(2, "b", FieldType::texto),
                      field(3, "c", FieldType::texto), field(4, "d", FieldType::texto)};
    EntityInstanceRow record;
    record.fieldValues = {"x", "y"};
    const auto index = FieldValueIndex::build(e, record, {});
    // The slot comes from the type alone, so field 4 has one although the record stores just two
    // values; reading it yields empty text instead of running past the list.
    QCOMPARE(index.slotOf(4).value_or(-1), 3);
    QCOMPARE(index.rawValueById(4), QString());
    QCOMPARE(index.rawValueById(2), QString("y"));
  }

  void fieldByName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("id");  // 0: none
    // Matches both 12 and 21 once blanks and case are ignored; the earlier field wins.
    QTest::newRow("blanks and lower case") << "  valor total " << qint64(12);
    QTest::newRow("exact") << "Cliente" << qint64(5);
    QTest::newRow("accents must match") << "servicos" << qint64(0);
    QTest::newRow("unknown") << "Prazo" << qint64(0);
  }
  void fieldByName() {
    QFETCH(QString, name);
    QFETCH(qint64, id);
    const auto index = FieldValueIndex::build(documentType(), EntityInstanceRow(), {});
    const auto found = index.fieldByName(name);
    // 0 can stand for no match because no field in the fixture has that id.
    QCOMPARE(found ? found->id : qint64(0), id);
  }

  void documentTotal() {
    EntityInstanceRow record;
    record.fieldValues = {"Maria", "R$ 1.234,56", "", "30"};
    StockableRelationshipValue items;
    items.fieldId = 9;
    // A line lacking its quantity or its price adds nothing. Taking a missing quantity as 1 would
    // add another 99.00 to the total.
    items.items = {item(2, 10.5), item(std::nullopt, 99), item(3, std::nullopt), item(0.5, 4)};
    StockableRelationshipValue services;
    services.fieldId = 11;
    services.items = {item(1, 100)};
    record.stockableRelationshipValues = {items, services};
    const auto index = FieldValueIndex::build(documentType(), record, {{70, true}, {71, true}});
    // 1234.56 + 30 (valor fields) + 21 + 0 + 0 + 2 + 100 (items)
    QCOMPARE(index.documentTotalCents(), qint64(138756));
  }
};

BRIVANTA_TEST_GUILESS_MAIN(FieldValueIndexTest)
#include "field_value_index_test.moc"
