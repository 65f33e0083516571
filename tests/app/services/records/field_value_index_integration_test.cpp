// FieldValueIndex::load reads the stock flags of linked types from the local backend.
#include <QtTest>

#include <QCoroTask>

#include <supabase/client.h>

#include "backend_fixture.h"
#include "services/records/field_value_index.h"

using namespace brivanta;
using namespace sync_test;

// Works against a live backend: it signs up an owner, stores a document type whose fields link to
// one type with stock and one without, and loads the index twice. The first load has a record that
// lists the stock field, the second has an empty record, so the flag read from the server has to
// decide alone.
class FieldValueIndexIntegrationTest : public QObject {
  Q_OBJECT

 private slots:
  void loadReadsTheLinkedTypesStockFlags() {
    SYNC_REQUIRE_BACKEND(backend);
    User owner = await(signUp(*backend));
    const QString ws = await(createWorkspace(owner, "Estoque"));
    // Hands back the stored row rather than the values sent, because the later inserts need the
    // ids the server assigned.
    auto insertRow = [&](const QString& table, const QJsonObject& values) {
      return await(owner.client->from(table).insert(values).select("*").single()).toObject();
    };
    const QJsonObject catalogue =
        insertRow("custom_entities", {{"workspace_id", ws}, {"name", "Produtos"}, {"has_stock", true}});
    // has_stock is left out here, and the slot expected for this field below shows that such a
    // type counts as keeping no stock.
    const QJsonObject services = insertRow("custom_entities", {{"workspace_id", ws}, {"name", "Serviços"}});
    const QJsonObject document =
        insertRow("custom_entities", {{"workspace_id", ws}, {"name", "Orçamento"}, {"template_type", "documento"}});
    const qint64 docId = document.value("id").toInteger();
    QJsonArray fields;
    // The position in this array is what idOf uses, and the slots follow ascending ids. The rows
    // go in one after another, so the expected slots count on ids that rise in that order.
    fields << insertRow("custom_fields", {{"entity_id", docId}, {"name", "Cliente"}, {"type", "texto"}})
           << insertRow("custom_fields", {{"entity_id", docId},
                                          {"name", "Itens"},
                                          {"type", "relacionamento"},
                                          {"selection_type", "multipla"},
                                          {"referenced_entity_id", catalogue.value("id")}})
           << insertRow("custom_fields", {{"entity_id", docId},
                                          {"name", "Serviços"},
                                          {"type", "relacionamento"},
                                          {"selection_type", "multipla"},
                                          {"referenced_entity_id", services.value("id")}})
           << insertRow("custom_fields", {{"entity_id", docId}, {"name", "Valor Total"}, {"type", "valor"}});
    QJsonObject typeJson = document;
    // fromJson takes the fields nested inside the type, so they are added to the row the server
    // returned.
    typeJson.insert("custom_fields", fields);
    const CustomEntityRow type = CustomEntityRow::fromJson(typeJson);

    EntityInstanceRow record;
    record.fieldValues = {"Maria", "[]", "R$ 10,00"};  // Cliente, Serviços (not stockable), Valor Total
    StockableRelationshipValue items;
    items.fieldId = fields.at(1).toObject().value("id").toInteger();
    RelatedItemWithValue item;
    item.quantity = 2;
    item.capturedPrice = money::Money::fromCents(500);
    items.items << item;
    record.stockableRelationshipValues << items;

    const FieldValueIndex index = await(FieldValueIndex::load(*owner.client, type, record));
    const auto idOf = [&](int i) { return fields.at(i).toObject().value("id").toInteger(); };
    QVERIFY(!index.slotOf(idOf(1)));
    QCOMPARE(index.slotOf(idOf(2)).value_or(-1), 1);
    QCOMPARE(index.rawValueById(idOf(3)), QString("R$ 10,00"));
    // 1000 cents from Valor Total plus 2 x 500 from the item line.
    QCOMPARE(index.documentTotalCents(), qint64(2000));

    // Without the record listing it, the catalogue's flag alone keeps the field out of the slots.
    const FieldValueIndex fresh = await(FieldValueIndex::load(*owner.client, type, EntityInstanceRow()));
    QVERIFY(!fresh.slotOf(idOf(1)));
    // Cliente has slot 0 and Serviços slot 1. Had the flag been missed, Itens would take slot 1
    // and push this field to 3.
    QCOMPARE(fresh.slotOf(idOf(3)).value_or(-1), 2);
  }
};

QTEST_GUILESS_MAIN(FieldValueIndexIntegrationTest)
#include "field_value_index_integration_test.moc"
