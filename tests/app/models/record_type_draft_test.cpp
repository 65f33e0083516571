// The record type a save writes: the type, field and tag rows and the display order, compared
// text for text with the rows stored data already holds.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include "models/custom_entity.h"
#include "models/custom_field.h"
#include "models/record_type_draft.h"
#include "models/rows/record_rows.h"
#include "test_main.h"

using namespace brivanta;

namespace {

// QJsonObject keeps its keys sorted, so the compact text doesn't depend on the order in which a
// row sets them. The text still tells a null value from an absent key and shows every digit of an
// integer, so a comparison catches those differences too.
QByteArray text(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }
QByteArray text(const QJsonArray& a) { return QJsonDocument(a).toJson(QJsonDocument::Compact); }

// Stops the whole test run on a fixture that doesn't parse or whose top level isn't an object.
// Without this check doc.object() would quietly return an empty object, and the failure would show
// up later as a puzzling row mismatch.
QJsonObject obj(const QByteArray& json) {
  const QJsonDocument doc = QJsonDocument::fromJson(json);
  if (!doc.isObject()) qFatal("bad fixture JSON: %s", json.constData());
  return doc.object();
}

// Sets only the id, name and type. Every other setting keeps the default of CustomField, so the
// expected rows below also pin those defaults as they are written, such as financial_type "nenhum"
// and is_required false.
CustomField field(qint64 id, const QString& name, FieldType type) {
  CustomField f;
  f.id = id;
  f.name = name;
  f.type = type;
  return f;
}

// A document type holding every field kind, both blocks, statuses and tags, as the designer
// hands it over when editing a stored type.
RecordTypeDraft fullDraft() {
  RecordTypeDraft d;
  d.workspaceId = QStringLiteral("ws-1");
  d.name = QStringLiteral("Ordem de Serviço");
  d.description = QStringLiteral("Serviços prestados");
  d.iconName = QStringLiteral("build");
  d.templateType = TemplateType::documento;
  d.hasStock = true;
  d.isService = true;
  d.sigla = QStringLiteral("OS");
  d.entityCategory = EntityCategory::documento;
  // The second status has no colour. Its row is expected to leave the color key out, not to write
  // it as null.
  d.documentStatuses = QList<DocumentStatusRow>{{QStringLiteral("Aberto"), 0, QStringLiteral("#1E88E5")},
                                               {QStringLiteral("Fechado"), 1, std::nullopt}};
  d.existingId = 7;
  // The counter runs in step with allFieldTypes(), so the expected ids and rows follow the order
  // of that list: valor is 100, texto 101, and so on up to imagem at 116. Adding or reordering a
  // kind shifts the ids and means updating the expected texts.
  qint64 nextId = 100;
  for (FieldType type : allFieldTypes()) {
    CustomField f = field(nextId++, fieldTypeName(type), type);
    if (type == FieldType::texto) {
      f.isRequired = true;
      f.isIdentifier = true;
      // Set to false on purpose: a text field that says it is short is stored as false, while the
      // fields that leave this unset are stored as null.
      f.isLongText = false;
    } else if (type == FieldType::selecao) {
      f.options = QStringList{QStringLiteral("Loja"), QStringLiteral("Site")};
      f.selectionType = QStringLiteral("multipla");
    } else if (type == FieldType::relacionamento) {
      // The counter has already moved past 109 for this field, so 109 never shows up in the
      // display order and the next kind still gets 110.
      f.id = kUnsavedId;  // added since the type was opened
      f.selectionType = QStringLiteral("unica");
      // This is 2^53 + 1, which a double can't hold; it would come back as 9007199254740992. The
      // expected row therefore fails if the id passes through floating point on its way to JSON.
      f.referencedEntityId = Q_INT64_C(9007199254740993);
      f.referencedEntity = QStringLiteral("Cliente");  // shown only, never stored
    } else if (type == FieldType::valor) {
      f.financialType = QStringLiteral("entrada");
      f.contributesToTotal = true;
      f.discountType = QStringLiteral("percentual");  // the editor's, never stored
    }
    d.layoutItems.append(f);
    // Placing the stock block straight after the first field, not at an end of the layout, shows
    // that its marker -1 keeps its position: the order begins 100, -1, 101.
    if (type == FieldType::valor) d.layoutItems.append(LayoutStockBlock{});
  }
  // Unlike the other settings given to this field, isRequired does survive: its expected row has
  // is_required true, with is_long_text null, no options and financial_type "nenhum".
  CustomField street = field(200, QStringLiteral("Rua / Avenida"), FieldType::texto);
  street.isRequired = true;
  street.isLongText = true;                           // an address field keeps neither
  street.options = QStringList{QStringLiteral("x")};  // of these settings
  street.financialType = QStringLiteral("saida");
  // The block mixes a stored field with an unsaved one. Both come last in the rows to write, after
  // the 17 plain fields, and the block adds the closing -2 to the display order.
  d.layoutItems.append(LayoutAddressBlock{{street, field(kUnsavedId, QStringLiteral("CEP"), FieldType::telefone)}});
  Tag stored;
  stored.id = 11;
  stored.name = QStringLiteral("Promo");
  stored.iconName = QStringLiteral("star");
  // Opaque blue as an unsigned 32-bit value, written as 4278190335. It is above the signed 32-bit
  // maximum, so a signed conversion would turn it negative in the row.
  stored.colorValue = 0xFF0000FFu;
  Tag fresh;
  // Only the name is set, so the expected tag row shows the defaults: icon "label_outline" and
  // colour 4280391411, which is 0xFF2196F3.
  fresh.name = QStringLiteral("Nova");
  d.tags = {stored, fresh};
  return d;
}

}  // namespace

// QTest runs each private slot as a test, apart from the _data slot, which supplies the rows for
// the slot of the same name without the suffix. Each test builds its own draft or row, so none
// depends on another having run first.
class RecordTypeDraftTest : public QObject {
  Q_OBJECT

 private slots:
  // Every row the save writes for the full type, and the display order from the ids the
  // fields received, as the stored data has them.
  void fullTypeWritesTheStoredRows() {
    const RecordTypeDraft d = fullDraft();
    // The draft edits type 7, yet the expected row holds no id, and neither the fields, the layout
    // nor the tags appear in it.
    QCOMPARE(text(d.typeRow()),
             QByteArray(R"({"description":"Serviços prestados","document_statuses":[{"color":"#1E88E5",)"
                        R"("name":"Aberto","order":0},{"name":"Fechado","order":1}],"entity_category":"documento",)"
                        R"("has_stock":true,"icon_name":"build","is_service":true,"name":"Ordem de Serviço",)"
                        R"("sigla":"OS","template_type":"documento","workspace_id":"ws-1"})"));

    QJsonArray fieldRows;
    QList<qint64> ids;
    // ids must stay parallel to fieldsToWrite(), one id per field in the same order, because
    // fieldOrder() gets the ids on their own and has only their position to tie them to unsaved
    // fields.
    for (const CustomField& f : d.fieldsToWrite()) {
      fieldRows.append(customFieldRow(7, f));
      // Stands in for the id an insert would return. Nine ids precede the relacionamento field, so
      // it becomes 900 + 9 = 909, the value seen between 108 and 110 in the display order. The
      // unsaved address field, at position 18, becomes 918 and must not appear there.
      ids.append(isUnsavedId(f.id) ? 900 + ids.size() : f.id);
    }
    // One row per field in writing order, the two address fields last. The rows carry no field id,
    // so a stored field and an unsaved one look alike here. Within a row the keys must stay in
    // sorted order and without spaces, or the text can't match.
    const QByteArray expectedFields =
        R"([{"contributes_to_total":true,"entity_id":7,"financial_type":"entrada","is_identifier":false,)"
        R"("is_long_text":null,"is_required":false,"name":"valor","options":[],"referenced_entity_id":null,)"
        R"("selection_type":null,"type":"valor"},)"
        R"({"contributes_to_total":false,"entity_id":7,"financial_type":"nenhum","is_identifier":true,)"
        R"("is_long_text":false,"is_required":true,"name":"texto","options":[],"referenced_entity_id":null,)"
        R"("selection_type":null,"type":"texto"},)"
        R"({"contributes_to_total":false,"entity_id":7,"financial_type":"nenhum","is_identifier":false,)"
        R"("is_long_text":null,"is_required":false,"name":"taxa","options":[],"referenced_entity_id":null,)"
        R"("selection_type":null,"type":"taxa"},)"
        R"({"contributes_to_total":false,"entity_id":7,"financial_type":"nenhum","is_identifier":false,)"
        R"("is_long_text":null,"is_required":false,"name":"desconto","options":[],"referenced_entity_id":null,)"
        R"("selection_type":null,"type":"desconto"},)"
        R"({"contributes_to_total":false,"entity_id":7,"financial_type":"nenhum","is_identifier":false,)"
        R"("is_long_text":null,"is_required":false,"name":"data","options":[],"referenced_entity_id":null,)"
        R"("selection_type":null,"type":"data"},)"
        R"({"contributes_to_total":false,"entity_id":7,"financial_type":"nenhum","is_identifier":false,)"
        R"("is_long_text":null,"is_required":false,"name":"estoque","options":[],"referenced_entity_id":null,)"
        R"("selection_type":null,"type":"estoque"},)"
        R"({"contributes_to_total":false,"entity_id":7,"financial_type":"nenhum","is_identifier":false,)"
        R"("is_long_text":null,"is_required":false,"name":"endereco","options":[],"referenced_entity_id":null,)"
        R"("selection_type":null,"type":"endereco"},)"
        R"({"contributes_to_total":false,"entity_id":7,"financial_type":"nenhum","is_identifier":false,)"
        R"("is_long_text":null,"is_required":false,"name":"telefone","options":[],"referenced_entity_id":null,)"
        R"("selection_type":null,"type":"telefone"},)"
        R"({"contributes_to_total":false,"entity_id":7,"financial_type":"nenhum","is_identifier":false,)"
        R"("is_long_text":null,"is_required":false,"name":"selecao","options":["Loja","Site"],)"
        R"("referenced_entity_id":null,"selection_type":"multipla","type":"selecao"},)"
        R"({"contributes_to_total":false,"entity_id":7,"financial_type":"nenhum","is_identifier":false,)"
        R"("is_long_text":null,"is_required":false,"name":"relacionamento","options":[],)"
        R"("referenced_entity_id":9007199254740993,"selection_type":"unica","type":"relacionamento"},)"
        R"({"contributes_to_total":false,"entity_id":7,"financial_type":"nenhum","is_identifier":false,)"
        R"("is_long_text":null,"is_required":false,"name":"numerico","options":[],"referenced_entity_id":null,)"
        R"("selection_type":null,"type":"numerico"},)"
        R"({"contributes_to_total":false,"entity_id":7,"financial_type":"nenhum","is_identifier":false,)"
        R"("is_long_text":null,"is_required":false,"name":"cpfCnpj","options":[],"referenced_entity_id":null,)"
        R"("selection_type":null,"type":"cpfCnpj"},)"
        R"({"contributes_to_total":false,"entity_id":7,"financial_type":"nenhum","is_identifier":false,)"
        R"("is_long_text":null,"is_required":false,"name":"email","options":[],"referenced_entity_id":null,)"
        R"("selection_type":null,"type":"email"},)"
        R"({"contributes_to_total":false,"entity_id":7,"financial_type":"nenhum","is_identifier":false,)"
        R"("is_long_text":null,"is_required":false,"name":"url","options":[],"referenced_entity_id":null,)"
        R"("selection_type":null,"type":"url"},)"
        R"({"contributes_to_total":false,"entity_id":7,"financial_type":"nenhum","is_identifier":false,)"
        R"("is_long_text":null,"is_required":false,"name":"hora","options":[],"referenced_entity_id":null,)"
        R"("selection_type":null,"type":"hora"},)"
        R"({"contributes_to_total":false,"entity_id":7,"financial_type":"nenhum","is_identifier":false,)"
        R"("is_long_text":null,"is_required":false,"name":"booleano","options":[],"referenced_entity_id":null,)"
        R"("selection_type":null,"type":"booleano"},)"
        R"({"contributes_to_total":false,"entity_id":7,"financial_type":"nenhum","is_identifier":false,)"
        R"("is_long_text":null,"is_required":false,"name":"imagem","options":[],"referenced_entity_id":null,)"
        R"("selection_type":null,"type":"imagem"},)"
        R"({"contributes_to_total":false,"entity_id":7,"financial_type":"nenhum","is_identifier":false,)"
        R"("is_long_text":null,"is_required":true,"name":"Rua / Avenida","options":[],"referenced_entity_id":null,)"
        R"("selection_type":null,"type":"texto"},)"
        R"({"contributes_to_total":false,"entity_id":7,"financial_type":"nenhum","is_identifier":false,)"
        R"("is_long_text":null,"is_required":false,"name":"CEP","options":[],"referenced_entity_id":null,)"
        R"("selection_type":null,"type":"telefone"}])";
    QCOMPARE(text(fieldRows), expectedFields);

    // The address fields are written but listed by the block's marker alone; the stock
    // block follows the field it was placed after.
    QCOMPARE(text(d.fieldOrder(ids)),
             QByteArray("[100,-1,101,102,103,104,105,106,107,108,909,110,111,112,113,114,115,116,-2]"));

    // The workspace comes from the draft and the type id from the argument. The stored tag's own
    // id, 11, isn't part of its row.
    QCOMPARE(text(QJsonArray{d.tagRow(7, d.tags.at(0)), d.tagRow(7, d.tags.at(1))}),
             QByteArray(R"([{"color_value":4278190335,"entity_id":7,"icon_name":"star","name":"Promo",)"
                        R"("workspace_id":"ws-1"},{"color_value":4280391411,"entity_id":7,)"
                        R"("icon_name":"label_outline","name":"Nova","workspace_id":"ws-1"}])"));
  }

  // A new entity type leaves out what it does not have: no description, no prefix, no
  // statuses (an edit that leaves them out keeps the stored ones).
  void entityTypeLeavesOutWhatItHasNot() {
    RecordTypeDraft d;
    d.workspaceId = QStringLiteral("ws-2");
    d.name = QStringLiteral("Peças");
    d.iconName = QStringLiteral("category");
    d.entityCategory = EntityCategory::catalogo;
    // The two kinds of absence differ: description and sigla are written as null, while
    // document_statuses is missing as a key. The template type and both flags aren't set here, so
    // "entidade" and false are the draft's defaults.
    QCOMPARE(text(d.typeRow()), QByteArray(R"({"description":null,"entity_category":"catalogo","has_stock":false,)"
                                           R"("icon_name":"category","is_service":false,"name":"Peças","sigla":null,)"
                                           R"("template_type":"entidade","workspace_id":"ws-2"})"));
    QVERIFY(d.fieldsToWrite().isEmpty());
    // With no layout items the order is an empty array, not null.
    QCOMPARE(text(d.fieldOrder({})), QByteArray("[]"));
  }

  // A stored field row read into the record model and written back is the same text, for
  // every kind: the designer reopening a type and saving it changes nothing stored.
  void storedFieldRowRoundTrips_data() {
    QTest::addColumn<QByteArray>("row");
    // Ends in a comma, ready for the remaining keys, which each row must add in sorted order and
    // without spaces since the row is also the expected output. The entity_id of 7 has to match
    // the one passed to customFieldRow() in the test.
    const QByteArray head = R"({"contributes_to_total":false,"entity_id":7,"financial_type":"nenhum",)";
    for (FieldType type : allFieldTypes()) {
      QTest::addRow("%s", qPrintable(fieldTypeName(type)))
          << head +
                 R"("is_identifier":false,"is_long_text":null,"is_required":false,"name":"Campo","options":[],)"
                 R"("referenced_entity_id":null,"selection_type":null,"type":)" +
                 '"' + fieldTypeName(type).toLatin1() + "\"}";
    }
    QTest::newRow("long text, required identifier")
        << head + R"("is_identifier":true,"is_long_text":true,"is_required":true,"name":"Obs","options":[],)"
                  R"("referenced_entity_id":null,"selection_type":null,"type":"texto"})";
    // Guards the difference between false and null for is_long_text; folding one into the other
    // would change a stored row on a plain reopen and save.
    QTest::newRow("short text said so") << head + R"("is_identifier":false,"is_long_text":false,"is_required":false,)"
                                                  R"("name":"Obs","options":[],"referenced_entity_id":null,)"
                                                  R"("selection_type":null,"type":"texto"})";
    // Also covers the order of the options and a non-ASCII one, which must come back as the same
    // UTF-8 bytes.
    QTest::newRow("multiple selection")
        << head + R"("is_identifier":false,"is_long_text":null,"is_required":false,"name":"Cor",)"
                  R"("options":["Azul","Verde","Ação"],"referenced_entity_id":null,"selection_type":"multipla",)"
                  R"("type":"selecao"})";
    QTest::newRow("link past 2^53")
        << head + R"("is_identifier":false,"is_long_text":null,"is_required":false,"name":"Cliente","options":[],)"
                  R"("referenced_entity_id":9007199254740993,"selection_type":"unica","type":"relacionamento"})";
    // Spelled out in full because head already fixes contributes_to_total and financial_type, the
    // two values this row changes.
    QTest::newRow("money in, counted in the total")
        << QByteArray(R"({"contributes_to_total":true,"entity_id":7,"financial_type":"entrada",)"
                      R"("is_identifier":false,"is_long_text":null,"is_required":true,"name":"Valor","options":[],)"
                      R"("referenced_entity_id":null,"selection_type":null,"type":"valor"})");
    QTest::newRow("money out") << QByteArray(
        R"({"contributes_to_total":false,"entity_id":7,"financial_type":"saida","is_identifier":false,)"
        R"("is_long_text":null,"is_required":false,"name":"Custo","options":[],"referenced_entity_id":null,)"
        R"("selection_type":null,"type":"valor"})");
  }
  void storedFieldRowRoundTrips() {
    QFETCH(QByteArray, row);
    // The row goes from JSON to CustomFieldRow to CustomField and back. A key that either step
    // drops or defaults differently shows up as a text difference.
    const CustomField f = CustomField::fromRow(CustomFieldRow::fromJson(obj(row)));
    QCOMPARE(text(customFieldRow(7, f)), row);
  }

  // The stored type read into the record model and handed back as a draft writes its type
  // row and display order as they were.
  void storedTypeRoundTrips() {
    // Fields 33 and 34 are in custom_fields but not in field_order, where -2 stands for the
    // address block that holds them. There are no document_statuses, and the draft below leaves
    // them unset to match.
    const QJsonObject stored = obj(R"({"id": 7, "workspace_id": "ws-1", "name": "Pedido", "description": null,
      "icon_name": "receipt", "template_type": "documento", "has_stock": true, "is_service": false, "sigla": "PD",
      "entity_category": "documento", "field_order": [31, -1, 32, -2],
      "custom_fields": [{"id": 31, "name": "Cliente", "type": "relacionamento", "selection_type": "unica",
                         "referenced_entity_id": 5},
                        {"id": 32, "name": "Valor", "type": "valor", "financial_type": "entrada",
                         "contributes_to_total": true},
                        {"id": 33, "name": "Rua / Avenida", "type": "texto"},
                        {"id": 34, "name": "CEP", "type": "telefone"}]})");
    const CustomEntity type = CustomEntity::fromRow(CustomEntityRow::fromJson(stored));
    RecordTypeDraft d;
    d.workspaceId = QStringLiteral("ws-1");
    d.name = type.name;
    d.description = type.description;
    d.iconName = type.iconName;
    d.templateType = type.templateType;
    d.hasStock = type.hasStock;
    d.isService = type.isService;
    d.sigla = type.sigla;
    // Given as a constant, not read from the loaded type, so it has to agree with entity_category
    // in the fixture above.
    d.entityCategory = EntityCategory::documento;
    d.existingId = type.id;
    // The items follow the stored field_order one for one: 31, stock block for -1, 32, address
    // block for -2. The lookups are dereferenced unchecked, so all four ids must exist in the
    // fixture.
    d.layoutItems = {*type.fieldById(31), LayoutStockBlock{}, *type.fieldById(32),
                     LayoutAddressBlock{{*type.fieldById(33), *type.fieldById(34)}}};
    // A copy, so that removing keys from it leaves field_order in stored for the last comparison.
    QJsonObject expected = stored;
    for (const char* notWritten : {"id", "field_order", "custom_fields"}) expected.remove(QLatin1String(notWritten));
    QCOMPARE(text(d.typeRow()), text(expected));
    QList<qint64> ids;
    // Every field here already has an id, so the ids are used as they are. The address block's
    // fields are expected after the plain ones, in block order.
    for (const CustomField& f : d.fieldsToWrite()) ids.append(f.id);
    // The extra parentheses keep the commas in the braces from being read as separate macro
    // arguments.
    QCOMPARE(ids, (QList<qint64>{31, 32, 33, 34}));
    QCOMPARE(d.fieldOrder(ids), stored.value(QStringLiteral("field_order")).toArray());
  }
};

// The test class has Q_OBJECT and is defined in a .cpp, so the .moc file included after this line
// is needed to supply its meta-object code; without it the program doesn't link.
BRIVANTA_TEST_GUILESS_MAIN(RecordTypeDraftTest)
#include "record_type_draft_test.moc"
