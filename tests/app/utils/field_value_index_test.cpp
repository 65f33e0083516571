/*
 * Builds an index from a document type, a record and the stock flags of linked types, then asks it
 * where values sit. Fields are numbered in id order, those that hold stockable items are skipped,
 * and the number is the position in the record's fieldValues. One wrongly skipped or counted field
 * would shift the value of every later one, which is why whole slot layouts are compared. Look-up
 * by name and the document total are checked on the same index.
 */
#include <QtTest>

#include "utils/field_value_index.h"

using namespace brivanta;
using StockFlags = QHash<qint64, bool>;

namespace {

// Leaving out the last two arguments gives a plain field; a relationship needs both its selection
// type and the id of the type it links to.
SbCustomField field(qint64 id, const QString& name, SbFieldType type, std::optional<QString> selection = std::nullopt,
                    std::optional<qint64> linkedType = std::nullopt) {
  SbCustomField f;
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
SbCustomEntity documentType() {
  SbCustomEntity e;
  e.id = 40;
  e.name = "Orçamento";
  e.customFields = {
      field(12, "Valor Total", SbFieldType::valor),
      field(5, "Cliente", SbFieldType::texto),
      field(9, "Itens", SbFieldType::relacionamento, "multipla", 70),
      field(11, "Serviços", SbFieldType::relacionamento, "multipla", 71),
      field(13, "Fornecedor", SbFieldType::relacionamento, "unica", 70),
      field(20, "Frete", SbFieldType::valor),
      field(21, "Valor total", SbFieldType::texto),  // same name, later in the field order
  };
  return e;
}

// Either number may be absent, which differs from zero in the record but adds nothing to the
// total.
SbStockableItem item(std::optional<double> quantity, std::optional<double> price) {
  SbStockableItem i;
  i.instanceId = 1;
  i.quantity = quantity;
  i.capturedPrice = price;
  return i;
}

}  // namespace

class FieldValueIndexTest : public QObject {
  Q_OBJECT

 private slots:
  void slotLayout_data() {
    QTest::addColumn<StockFlags>("hasStock");
    QTest::addColumn<QList<qint64>>("stockableInRecord");
    QTest::addColumn<QList<qint64>>("fieldIds");
    QTest::addColumn<QList<int>>("expectedSlots");  // -1: no slot
    // The ids are in ascending order, so each expected list counts up from 0 with a -1 where a
    // stockable field is skipped.
    const QList<qint64> ids{5, 9, 11, 12, 13, 20, 21};
    QTest::newRow("both linked types keep stock")
        << StockFlags{{70, true}, {71, true}} << QList<qint64>{9, 11} << ids << QList<int>{0, -1, -1, 1, 2, 3, 4};
    QTest::newRow("one linked type keeps stock")
        << StockFlags{{70, true}, {71, false}} << QList<qint64>{9} << ids << QList<int>{0, -1, 1, 2, 3, 4, 5};
    // With neither a flag nor a list in the record, even the multiple relationships 9 and 11 take
    // ordinary slots.
    QTest::newRow("no flags known, nothing in the record")
        << StockFlags{} << QList<qint64>{} << ids << QList<int>{0, 1, 2, 3, 4, 5, 6};
    // The record's own list outweighs the false flag. The record was stored without a plain value
    // for field 9, so giving it slot 1 would move fields 11 to 21 one place too far.
    QTest::newRow("linked type stopped keeping stock, record still lists the field")
        << StockFlags{{70, false}} << QList<qint64>{9} << ids << QList<int>{0, -1, 1, 2, 3, 4, 5};
    // Field 13 links to a type that keeps stock and is listed in the record, yet it holds slot 3
    // because its relationship is single. Field 9 loses its slot through the flag alone.
    QTest::newRow("single relationship never stockable")
        << StockFlags{{70, true}} << QList<qint64>{13} << ids << QList<int>{0, -1, 1, 2, 3, 4, 5};
    QTest::newRow("an id of another type") << StockFlags{} << QList<qint64>{} << QList<qint64>{999} << QList<int>{-1};
  }
  void slotLayout() {
    QFETCH(StockFlags, hasStock);
    QFETCH(QList<qint64>, stockableInRecord);
    QFETCH(QList<qint64>, fieldIds);
    QFETCH(QList<int>, expectedSlots);
    SbEntityInstance record;
    for (qint64 id : stockableInRecord) {
      SbStockableRelationshipValue v;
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
    SbEntityInstance record;
    record.fieldValues = {"Maria", "150.5", "7", "30"};  // fields 5, 12, 13, 20 (9, 11 stockable)
    SbStockableRelationshipValue items;
    items.fieldId = 9;
    SbStockableRelationshipValue services;
    services.fieldId = 11;
    record.stockableRelationshipValues = {items, services};
    // No flags are passed, so the two lists in the record are what take fields 9 and 11 out of the
    // numbering.
    const auto index = FieldValueIndex::build(documentType(), record, {});
    QCOMPARE(index.rawValueById(5), QString("Maria"));
    QCOMPARE(index.rawValueById(12), QString("150.5"));
    QCOMPARE(index.rawValueById(13), QString("7"));
    QCOMPARE(index.rawValueById(20), QString("30"));
    QCOMPARE(index.rawValueById(21), QString());   // slot 4, the list has four entries
    QCOMPARE(index.rawValueById(9), QString());    // stockable: no slot
    QCOMPARE(index.rawValueById(999), QString());  // not a field of this type
    // Field 5 stands second in the type's list but has slot 0, so this fails if the list position
    // is used in place of the id order.
    QCOMPARE(index.rawValue(documentType().customFields.at(1)), QString("Maria"));
  }

  void shortListsReadEmpty() {
    SbCustomEntity e;
    e.customFields = {field(1, "a", SbFieldType::texto), field(2, "b", SbFieldType::texto),
                      field(3, "c", SbFieldType::texto), field(4, "d", SbFieldType::texto)};
    SbEntityInstance record;
    record.fieldValues = {"x", "y"};
    const auto index = FieldValueIndex::build(e, record, {});
    // The slot comes from the type alone and may lie past the end of the record's values: field 4
    // has slot 3 while the list holds two. Reading it must give an empty text and not run off the
    // list.
    QCOMPARE(index.slotOf(4).value_or(-1), 3);
    QCOMPARE(index.rawValueById(4), QString());
    QCOMPARE(index.rawValueById(2), QString("y"));
  }

  void fieldByName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("id");  // 0: none
    // Fields 12 and 21 both match once outer blanks and case are ignored; the first in field order
    // wins.
    QTest::newRow("blanks and lower case") << "  valor total " << qint64(12);
    QTest::newRow("exact") << "Cliente" << qint64(5);
    QTest::newRow("accents must match") << "servicos" << qint64(0);
    QTest::newRow("unknown") << "Prazo" << qint64(0);
  }
  void fieldByName() {
    QFETCH(QString, name);
    QFETCH(qint64, id);
    const auto index = FieldValueIndex::build(documentType(), SbEntityInstance(), {});
    const auto found = index.fieldByName(name);
    QCOMPARE(found ? found->id : qint64(0), id);
  }

  void documentTotal() {
    SbEntityInstance record;
    // These are the values of fields 5, 12, 13 and 20. The total has to read both a formatted
    // amount, where the point groups thousands and the comma marks the cents, and a bare number.
    record.fieldValues = {"Maria", "R$ 1.234,56", "", "30"};
    SbStockableRelationshipValue items;
    items.fieldId = 9;
    // Two of these have a quantity and a price, 2 x 10.5 = 21 and 0.5 x 4 = 2; the two with a
    // missing number count as 0.
    items.items = {item(2, 10.5), item(std::nullopt, 99), item(3, std::nullopt), item(0.5, 4)};
    SbStockableRelationshipValue services;
    services.fieldId = 11;
    services.items = {item(1, 100)};
    record.stockableRelationshipValues = {items, services};
    const auto index = FieldValueIndex::build(documentType(), record, {{70, true}, {71, true}});
    // 1234.56 + 30 (valor fields) + 21 + 0 + 0 + 2 + 100 (items)
    QCOMPARE(index.documentTotal(), 1387.56);
  }
};

// A QCoreApplication is enough here, since the cases handle plain values and no widgets.
QTEST_GUILESS_MAIN(FieldValueIndexTest)
#include "field_value_index_test.moc"
