// The designer's and the hub's state without a backend: how a stored type is laid out on the
// canvas, how stored statuses read, what the save hands over, option renames, the hub's
// category key and search.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include "models/custom_entity.h"
#include "screens/designer/my_objects_screen.h"
#include "screens/designer/my_objects_state.h"
#include "screens/records_hub_state.h"
#include "test_main.h"

using namespace brivanta;
using namespace brivanta::screens;

namespace {

// A custom_fields row in the shape the backend sends, with only the keys the layout tests need.
QJsonObject field(qint64 id, const QString& name, const QString& type = QStringLiteral("texto")) {
  return QJsonObject{{"id", id}, {"name", name}, {"type", type}};
}

// "A" for the address block, "S" for the stock block, else the field's name; "|" between.
QString describe(const QList<CanvasItem>& items) {
  // The fields of an address block are written with their ids, because two fields may share a
  // name: "A(CEP#8,Cidade#9)" tells which CEP was taken.
  QStringList out;
  for (const CanvasItem& item : items) {
    if (const auto* f = std::get_if<CustomField>(&item)) out << f->name;
    else if (const auto* a = std::get_if<AddressBlock>(&item)) {
      QStringList names;
      for (const CustomField& af : a->fields) names << QStringLiteral("%1#%2").arg(af.name).arg(af.id);
      out << "A(" + names.join(',') + ")";
    } else out << "S";
  }
  return out.join('|');
}

// Text that is not valid JSON gives an empty object rather than an error, so a typo in a row shows
// up as missing values.
QJsonObject parse(const char* json) { return QJsonDocument::fromJson(json).object(); }

// Without a templateRow the state starts a new type; tests of stored types add the row to these
// arguments.
MyObjectsState::Args newType(TemplateType type, EntityCategory category = EntityCategory::geral) {
  MyObjectsState::Args a;
  a.workspaceId = "w1";
  a.templateType = type;
  a.category = category;
  return a;
}

}  // namespace

// The states are built with a null gateway, so the tests check what is there right after
// construction or after a direct call, with no waiting.
class MyObjectsStateTest : public QObject {
  Q_OBJECT

 private slots:
  // Which canvas items a stored row gives, and in what order: first those the field order names,
  // then whatever it leaves out.
  void loadingOrder_data() {
    QTest::addColumn<QJsonObject>("row");
    QTest::addColumn<QString>("expected");
    // The ids are out of order on purpose to tell row order from id order. Of the two CEP fields
    // the later one, 8, goes into the address block; 7 is on the canvas nowhere.
    const QJsonArray fields{field(5, "Nome"), field(7, "CEP", "telefone"), field(3, "Preço"), field(9, "Cidade"),
                            field(8, "CEP", "telefone")};
    QTest::newRow("no field order: address, stock, fields in row order")
        << QJsonObject{{"has_stock", true}, {"custom_fields", fields}} << "A(CEP#8,Cidade#9)|S|Nome|Preço";
    QTest::newRow("empty field order, no stock")
        << QJsonObject{{"field_order", QJsonArray()}, {"custom_fields", fields}} << "A(CEP#8,Cidade#9)|Nome|Preço";
    // Here -1 is the stock block and -2 the address block. 3 gives Preço, 404 matches no field and
    // is dropped, then come stock and address. Nome, id 5, is not in the order and goes last.
    QTest::newRow("order with unknown ids and a missing field")
        << QJsonObject{{"has_stock", true}, {"field_order", QJsonArray{3, 404, -1, -2}}, {"custom_fields", fields}}
        << "Preço|S|A(CEP#8,Cidade#9)|Nome";
    QTest::newRow("stock key without has_stock is skipped")
        << QJsonObject{{"field_order", QJsonArray{-1, 5}}, {"custom_fields", QJsonArray{field(5, "Nome")}}} << "Nome";
    // The second 5 adds nothing. The rows list B first, so "A|B" also shows that the field order
    // wins over row order.
    QTest::newRow("a repeated key is placed once")
        << QJsonObject{{"field_order", QJsonArray{5, 5, 3}},
                       {"custom_fields", QJsonArray{field(3, "B"), field(5, "A")}}}
        << "A|B";
    // An empty row gives an empty canvas, not the items of a new type.
    QTest::newRow("no fields at all") << QJsonObject{} << "";
  }
  void loadingOrder() {
    QFETCH(QJsonObject, row);
    QFETCH(QString, expected);
    QCOMPARE(describe(loadCanvasItems(row).items), expected);
  }

  // How single keys of a stored row reach the layout, including a field type the designer does not
  // know.
  void loadingReadsFields() {
    const QJsonObject row = parse(R"({"has_stock": true, "is_service": true, "custom_fields": [
      {"id": 4, "name": "Valor", "type": "valor", "financial_type": "entrada", "contributes_to_total": true},
      {"id": 6, "name": "Estranho", "type": "nada"}]})");
    const LoadedLayout layout = loadCanvasItems(row);
    QVERIFY(layout.isService);
    // Index 0 is the stock block, which goes before the fields when the row has no field order; so
    // Valor is at 1 and Estranho at 2.
    const auto& valor = std::get<CustomField>(layout.items.at(1));
    QCOMPARE(valor.financialType, QStringLiteral("entrada"));
    QVERIFY(valor.contributesToTotal);
    // The unknown type "nada" reads as plain text instead of dropping the field.
    QCOMPARE(std::get<CustomField>(layout.items.at(2)).type, FieldType::texto);
  }

  // A stored value that yields no named status falls back to the three defaults, whatever its
  // shape.
  void statuses_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("expected");
    // Name and colour are joined without a separator; the "#" belongs to the colour.
    const QString defaults = "Não iniciado#64748B|Em andamento#3B82F6|Concluído#10B981";
    QTest::newRow("absent") << "null" << defaults;
    QTest::newRow("empty list") << "[]" << defaults;
    QTest::newRow("not a list") << R"({"name": "X"})" << defaults;
    QTest::newRow("only nameless") << R"([{"order": 1}, {"name": ""}])" << defaults;
    // The number 7 and nothing else is skipped. Z has no order and comes before A with 1 and B
    // with 2. Only B has a colour, so only B shows one.
    QTest::newRow("sorted by order, non-maps skipped, colour optional")
        << R"([{"name": "B", "order": 2, "color": "#111111"}, 7, {"name": "A", "order": 1}, {"name": "Z"}])"
        << "Z|A|B#111111";
  }
  void statuses() {
    QFETCH(QString, stored);
    QFETCH(QString, expected);
    // QJsonDocument takes only an object or a list at the top level, so a bare null is wrapped
    // under a key and read back out.
    const QJsonValue value = QJsonDocument::fromJson(("{\"v\": " + stored + "}").toUtf8()).object().value("v");
    QStringList out;
    for (const DocumentStatus& s : readDocumentStatuses(value)) out << s.name + s.color.value_or(QString());
    QCOMPARE(out.join('|'), expected);
  }

  // What a new type of each kind starts with. The enums travel through the table as int and are
  // cast back in the test.
  void newTypeContent_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("category");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("items");
    QTest::addColumn<int>("statuses");
    QTest::newRow("contact") << int(TemplateType::entidade) << int(EntityCategory::contato) << "person"
                             << "Nome" << 0;
    QTest::newRow("catalogue") << int(TemplateType::entidade) << int(EntityCategory::catalogo) << "inventory_2"
                               << "Nome" << 0;
    QTest::newRow("general") << int(TemplateType::entidade) << int(EntityCategory::geral) << "category"
                             << "Nome" << 0;
    // Without a backend the client type is unknown: the field falls back to "Cliente".
    QTest::newRow("document") << int(TemplateType::documento) << int(EntityCategory::contato) << "article"
                              << "Cliente" << 3;
  }
  void newTypeContent() {
    QFETCH(int, type);
    QFETCH(int, category);
    QFETCH(QString, icon);
    QFETCH(QString, items);
    QFETCH(int, statuses);
    // No event loop runs between this line and the checks, so the starting content has to be set
    // by the constructor.
    MyObjectsState state(nullptr, newType(TemplateType(type), EntityCategory(category)));
    QCOMPARE(state.inputs().iconName(), icon);
    QCOMPARE(describe(state.canvas().fieldItems()), items);
    QCOMPARE(state.statuses().list().size(), statuses);
    // Each kind starts with a field the user must fill in and that has no row yet.
    const auto& first = std::get<CustomField>(state.canvas().fieldItems().first());
    QVERIFY(first.isRequired);
    QVERIFY(isUnsavedId(first.id));
    // Only an entity's first field identifies the record; a document's client field does not.
    QCOMPARE(first.isIdentifier, TemplateType(type) == TemplateType::entidade);
  }

  // The save arguments of a new document, checked down to the JSON that is written for its
  // statuses.
  void saveArgumentsOfADocument() {
    MyObjectsState state(nullptr, newType(TemplateType::documento, EntityCategory::contato));
    state.inputs().setName("  ");
    // The prefix is trimmed and put in capitals on the way to the save, so " os " becomes "OS".
    // The name is handed over as typed, blanks included.
    state.inputs().setSigla(" os ");
    QVERIFY(state.inputs().nameError().isEmpty());  // blanks are a name
    QVERIFY(state.inputs().siglaError().isEmpty());
    state.statuses().setList(
        {{"Aberto", QStringLiteral("#FF0000"), std::nullopt}, {"Fechado", std::nullopt, std::nullopt}});
    const EntityTemplateSave s = state.saveArguments();
    QCOMPARE(s.name, QStringLiteral("  "));
    QCOMPARE(s.sigla, std::optional<QString>("OS"));
    // The state was opened with the category contato, but a document is always saved under
    // documento.
    QCOMPARE(s.entityCategory, EntityCategory::documento);
    QCOMPARE(s.templateType, TemplateType::documento);
    // The order written is the position in the list, 0 and 1. A status without a colour gets no
    // color key at all, rather than a null.
    QCOMPARE(QJsonDocument(s.typeRow().value("document_statuses").toArray()).toJson(QJsonDocument::Compact),
             QByteArray(R"([{"color":"#FF0000","name":"Aberto","order":0},{"name":"Fechado","order":1}])"));
    QVERIFY(!s.existingId);
    const CustomField client = std::get<CustomField>(s.layoutItems.at(0));
    QVERIFY(isUnsavedId(client.id));
    QCOMPARE(client.type, FieldType::relacionamento);
    QCOMPARE(client.selectionType, std::optional<QString>("unica"));
    // The link stays open because no gateway was there to look up the client type.
    QVERIFY(!client.referencedEntityId);
  }

  // An empty name is refused, and so is a prefix of blanks alone. This differs from the name,
  // where blanks pass.
  void validation_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("sigla");
    QTest::addColumn<bool>("nameOk");
    QTest::addColumn<bool>("siglaOk");
    QTest::newRow("empty name") << ""
                                << "OS" << false << true;
    QTest::newRow("blank prefix") << "Ordem"
                                  << "   " << true << false;
    QTest::newRow("both fine") << "Ordem"
                               << "OS" << true << true;
  }
  void validation() {
    QFETCH(QString, name);
    QFETCH(QString, sigla);
    QFETCH(bool, nameOk);
    QFETCH(bool, siglaOk);
    MyObjectsState state(nullptr, newType(TemplateType::documento));
    state.inputs().setName(name);
    state.inputs().setSigla(sigla);
    QCOMPARE(state.inputs().nameError().isEmpty(), nameOk);
    QCOMPARE(state.inputs().siglaError().isEmpty(), siglaOk);
    if (!nameOk) QCOMPARE(state.inputs().nameError(), QStringLiteral("Obrigatório"));
  }

  // A stored entity is loaded, changed on the canvas and turned into save arguments; each part of
  // the result is then checked against the row it came from.
  void saveArgumentsOfAStoredEntity() {
    MyObjectsState::Args args = newType(TemplateType::entidade, EntityCategory::catalogo);
    // The row holds keys that an entity does not write back, the prefix and the statuses, to show
    // that the save drops them. The CEP field lands in the address block, the -2 of the field
    // order.
    args.templateRow = parse(R"({"id": 42, "name": "Peças", "sigla": "XX", "has_stock": true, "is_service": true,
      "document_statuses": [{"name": "velho"}], "field_order": [-1, 2, -2],
      "custom_fields": [{"id": 2, "name": "Cor", "type": "selecao", "options": ["A"], "selection_type": "multipla"},
                        {"id": 3, "name": "CEP", "type": "telefone"}],
      "tags": [{"id": 11, "name": "Promo", "color_value": 4278190335}]})");
    MyObjectsState state(nullptr, args);
    QVERIFY(state.isEditing());
    // The prefix is still loaded into the input; it is left out only when saving.
    QCOMPARE(state.inputs().sigla(), QStringLiteral("XX"));
    // The service block is swapped for a stock block: saved as stock, not as a service.
    state.canvas().setIsService(false);
    Tag fresh;
    fresh.name = "Nova";
    QList<Tag> tags = state.tags().list();
    tags << fresh;
    state.tags().setList(tags);
    // The unsaved id has no row to delete, so only 9 is left in fieldIdsToDelete below.
    state.canvas().addDeletedFieldIds({9, kUnsavedId});
    EntityTemplateSave s = state.saveArguments();
    QCOMPARE(s.entityCategory, EntityCategory::catalogo);
    QVERIFY(!s.sigla);  // written empty for an entity type
    QVERIFY(!s.documentStatuses);
    // The stock block is still on the canvas, so has_stock stays true although the service flag
    // was cleared.
    QVERIFY(s.hasStock);
    QVERIFY(!s.isService);
    QCOMPARE(s.existingId, std::optional<qint64>(42));
    QCOMPARE(s.fieldIdsToDelete, QList<qint64>{9});
    // The layout as stored: the stock block, the selection field, the address block.
    QCOMPARE(s.layoutItems.size(), 3);
    QVERIFY(std::holds_alternative<LayoutStockBlock>(s.layoutItems.at(0)));
    // Keys without a value are written as null, so an update also clears them. QJsonObject keeps
    // its keys sorted, hence the alphabetical order of the expected text.
    QCOMPARE(
        QJsonDocument(customFieldRow(42, std::get<CustomField>(s.layoutItems.at(1)))).toJson(QJsonDocument::Compact),
        QByteArray(R"({"contributes_to_total":false,"entity_id":42,"financial_type":"nenhum","is_identifier":false,)"
                   R"("is_long_text":null,"is_required":false,"name":"Cor","options":["A"],)"
                   R"("referenced_entity_id":null,"selection_type":"multipla","type":"selecao"})"));
    // The address block is opened up into its fields and the stock block has none, so three layout
    // items give two rows: Cor, then CEP with id 3.
    const QList<CustomField> written = s.fieldsToWrite();
    QCOMPARE(written.size(), 2);
    QCOMPARE(written.at(1).id, 3);
    QCOMPARE(written.at(1).type, FieldType::telefone);
    // Takes the ids of the written fields in the order of fieldsToWrite(). 3 belongs to the
    // address block and is covered by its key, so the result is [-1, 2, -2], the order that was
    // loaded.
    QCOMPARE(s.fieldOrder({2, 3}), (QJsonArray{kStockBlockOrderId, 2, kAddressBlockOrderId}));
    // The tag rows carry no id. Promo keeps its stored colour, while Nova gets the default colour,
    // and both get the default icon name.
    QCOMPARE(QJsonDocument(QJsonArray{s.tagRow(42, s.tags.at(0)), s.tagRow(42, s.tags.at(1))})
                 .toJson(QJsonDocument::Compact),
             QByteArray(R"([{"color_value":4278190335,"entity_id":42,"icon_name":"label_outline","name":"Promo",)"
                        R"("workspace_id":"w1"},{"color_value":4280391411,"entity_id":42,"icon_name":"label_outline",)"
                        R"("name":"Nova","workspace_id":"w1"}])"));
    // The id stays on the tag itself and tells the stored tag from the new one.
    QCOMPARE(s.tags.at(0).id, 11);
    QVERIFY(isUnsavedId(s.tags.at(1).id));
    // Without the stock block a type is never a service.
    state.canvas().setIsService(true);
    // Keeps only the selection field at index 1, so the stock block is gone while the canvas still
    // has its service flag set.
    state.canvas().setFieldItems({state.canvas().fieldItems().at(1)});
    s = state.saveArguments();
    QVERIFY(!s.hasStock);
    QVERIFY(!s.isService);
  }

  // Successive reports of one field are folded into a map from the stored text to the current one,
  // since the records still hold the stored text.
  void optionRenames_data() {
    QTest::addColumn<QStringList>("reports");  // "old>new" in order
    QTest::addColumn<QString>("expected");     // "stored>current" sorted
    // The records hold A, and its text is now C; B was never stored and must not show up.
    QTest::newRow("chain A>B>C") << QStringList{"A>B", "B>C"} << "A>C";
    // The second report leads back to the stored text, so nothing is left to rename.
    QTest::newRow("renamed back") << QStringList{"A>B", "B>A"} << "";
    // A becomes T, B becomes A, then T becomes B. The last report must follow stored A, not the
    // option now called A, which gives A>B and B>A.
    QTest::newRow("swap through a third text") << QStringList{"A>T", "B>A", "T>B"} << "A>B,B>A";
    QTest::newRow("two options") << QStringList{"A>X", "B>Y"} << "A>X,B>Y";
  }
  void optionRenames() {
    QFETCH(QStringList, reports);
    QFETCH(QString, expected);
    MyObjectsState state(nullptr, newType(TemplateType::entidade));
    // Each report is split at ">" into the old and the new text. 7 stands for a field that has a
    // row.
    for (const QString& r : reports) state.canvas().reportOptionRename(7, r.section('>', 0, 0), r.section('>', 1));
    state.canvas().reportOptionRename(kUnsavedId, "A", "B");  // fields without a row have no records
    QStringList out;
    const auto renames = state.canvas().optionRenames().value(7);
    for (auto it = renames.cbegin(); it != renames.cend(); ++it) out << it.key() + '>' + it.value();
    QCOMPARE(out.join(','), expected);
    QVERIFY(!state.canvas().optionRenames().contains(kUnsavedId));
    // When the renames cancel out, the field itself leaves the map, so a save finds no work for
    // it.
    QCOMPARE(state.canvas().optionRenames().contains(7), !expected.isEmpty());
  }

  // After a reset the state is a new type of the same category: the row, the pending deletions and
  // the typed name are gone.
  void resetKeepsKindAndDropsTheRow() {
    MyObjectsState::Args args = newType(TemplateType::entidade, EntityCategory::contato);
    args.templateRow = parse(R"({"id": 5, "name": "Pessoas", "custom_fields": [{"id": 1, "name": "X"}]})");
    MyObjectsState state(nullptr, args);
    state.canvas().addDeletedFieldIds({1});
    state.canvas().reportOptionRename(1, "a", "b");
    state.reset();
    QVERIFY(!state.isEditing());
    QVERIFY(state.inputs().name().isEmpty());
    QVERIFY(state.canvas().deletedFieldIds().isEmpty());
    // The stored field X is replaced by the starting field, and the icon again follows the
    // category contato.
    QCOMPARE(describe(state.canvas().fieldItems()), QStringLiteral("Nome"));
    QCOMPARE(state.inputs().iconName(), QStringLiteral("person"));
    QVERIFY(!state.saveArguments().existingId);
  }

  // A row without the flag can be deleted; only an explicit false forbids it.
  void canDelete_data() {
    QTest::addColumn<QString>("row");
    QTest::addColumn<bool>("deletable");
    QTest::newRow("no flag") << R"({"id": 1})" << true;
    QTest::newRow("deletable") << R"({"id": 1, "is_deletable": true})" << true;
    QTest::newRow("required") << R"({"id": 1, "is_deletable": false})" << false;
  }
  void canDelete() {
    QFETCH(QString, row);
    QFETCH(bool, deletable);
    MyObjectsState::Args args = newType(TemplateType::entidade);
    args.templateRow = QJsonDocument::fromJson(row.toUtf8()).object();
    QCOMPARE(MyObjectsState(nullptr, args).canDelete(), deletable);
    // A new type has no row, so there is nothing to delete.
    QVERIFY(!MyObjectsState(nullptr, newType(TemplateType::entidade)).canDelete());
  }

  void kindLabels() {
    // The category plays no part in a document's label.
    QCOMPARE(designerKindLabel(TemplateType::documento, EntityCategory::contato), QStringLiteral("Documento"));
    QCOMPARE(designerKindLabel(TemplateType::entidade, EntityCategory::contato), QStringLiteral("Contato"));
    QCOMPARE(designerKindLabel(TemplateType::entidade, EntityCategory::catalogo), QStringLiteral("Item do Catálogo"));
    QCOMPARE(designerKindLabel(TemplateType::entidade, EntityCategory::geral), QStringLiteral("Registro"));
  }

  // Nothing is said for a type without records; the text has a singular and a plural form.
  void removalWarning() {
    QCOMPARE(fieldRemovalWarning(0), QString());
    QCOMPARE(fieldRemovalWarning(1),
             QStringLiteral("Este template possui 1 registro. Remover este campo pode afetar dados existentes."));
    QCOMPARE(fieldRemovalWarning(2),
             QStringLiteral("Este template possui 2 registros. Remover este campo pode afetar dados existentes."));
    // A count that could not be read is no reason to stay silent.
    QCOMPARE(fieldRemovalWarning(std::nullopt),
             QStringLiteral("Não foi possível ler quantos registros este template possui. Remover este campo pode "
                            "afetar dados existentes."));
  }

  // The key decides the hub section of a type. The document kind goes first, then the stored
  // category, and geral where there is none.
  void hubCategoryKey_data() {
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("key");
    QTest::newRow("document whatever its category") << R"({"template_type": "documento", "entity_category": "contato"})"
                                                    << "documento";
    QTest::newRow("entity category") << R"({"template_type": "entidade", "entity_category": "catalogo"})"
                                     << "catalogo";
    QTest::newRow("no template type") << R"({"entity_category": "contato"})"
                                      << "contato";
    QTest::newRow("no category") << R"({"template_type": "entidade"})"
                                 << "geral";
    // An unknown category is handed on unchanged rather than turned into geral.
    QTest::newRow("unknown category kept") << R"({"entity_category": "outro"})"
                                           << "outro";
  }
  void hubCategoryKey() {
    QFETCH(QString, row);
    QFETCH(QString, key);
    // The slot has the same name and hides the function inside the class, so the call has to be
    // qualified.
    QCOMPARE(screens::hubCategoryKey(QJsonDocument::fromJson(row.toUtf8()).object()), key);
  }

  void hubPresentation() {
    // A key the hub does not know still gets a label to show.
    QCOMPARE(hubCategoryMeta("outro").label, QStringLiteral("Registros"));
    QCOMPARE(hubCategoryMeta("catalogo").color, QColor::fromRgba(0xFF6B4FA0));
    QCOMPARE(recordCountText(0), QStringLiteral("Nenhum registro"));
    QCOMPARE(recordCountText(1), QStringLiteral("1 registro"));
    QCOMPARE(recordCountText(2500), QStringLiteral("2500 registros"));
  }
};

BRIVANTA_TEST_MAIN(MyObjectsStateTest)
#include "my_objects_state_test.moc"
