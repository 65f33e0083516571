// The record model: field kinds, value layout, value texts, stock pricing, row models, labels.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <limits>

#include "models/custom_entity.h"
#include "models/entity_instance.h"
#include "models/field_type.h"
#include "models/model_error.h"
#include "models/record_label.h"
#include "models/stock_info.h"
#include "models/rows/record_rows.h"
#include "models/value_layout.h"
#include "models/value_text.h"
#include "models/workspace_fee.h"
#include "test_main.h"
#include "utils/money_ops.h"
#include "utils/number_input.h"

using namespace brivanta;

namespace {

// A fixture that doesn't parse to an object ends the whole run through qFatal. Returning an empty
// object would hide a typo, since "{}" is itself a valid row in several tests here and would
// quietly read as a set of defaults.
QJsonObject obj(const char* text) {
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(text), &error);
  if (!doc.isObject()) qFatal("bad fixture JSON: %s", text);
  return doc.object();
}

// The editor models as the screens get them: the row codec's reading, converted.
CustomEntity typeFromRow(const QJsonObject& row) { return CustomEntity::fromRow(CustomEntityRow::fromJson(row)); }
CustomField fieldFromRow(const QJsonObject& row) { return CustomField::fromRow(CustomFieldRow::fromJson(row)); }
// With no type passed, the record is read the way a caller without type data would get it. Its tag
// then can't be resolved, because the tag is looked up among the type's own tags.
EntityInstance recordFromRow(const QJsonObject& row, std::shared_ptr<const CustomEntity> type = nullptr) {
  return EntityInstance::fromRow(EntityInstanceRow::fromJson(row), std::move(type));
}

// Compares the bytes of the two doubles. The == operator would accept -0.0 for 0.0, and the number
// round trip below has to tell them apart.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

// Qt Test runs each private slot as a test, and a slot named like another plus "_data" fills that
// one's table. QFETCH finds a column by its name and type, so a renamed or retyped addColumn must
// be changed in the matching test too. Nothing is kept in the object between tests, so their order
// doesn't matter.
class RecordsModelTest : public QObject {
  Q_OBJECT

 private slots:
  // A stored kind name as the row codec reads it, and as the editor (the designer's JSON form
  // and a converted row alike) works with it.
  void fieldTypeFromStoredName_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<FieldType>("row");
    QTest::addColumn<FieldType>("editor");
    // Each listed kind must read the same in the row codec and in the editor. That rules numero
    // and desconhecido out of allFieldTypes(), since the rows below expect the editor to turn both
    // into texto.
    for (FieldType kind : allFieldTypes()) {
      // The UTF-8 bytes stay in a local so that the pointer handed to newRow remains valid for the
      // call.
      const QByteArray name = fieldTypeName(kind).toUtf8();
      QTest::newRow(name.constData()) << QString::fromUtf8(name) << kind << kind;
    }
    // The row codec keeps numero as a kind of its own, so a row can be written back unchanged,
    // while the editor works with it as plain text.
    QTest::newRow("older numero") << "numero" << FieldType::numero << FieldType::texto;
    // Names match by exact case: "Valor" isn't valor, so it falls to the same fallback as a name
    // that doesn't exist.
    QTest::newRow("capital letter") << "Valor" << FieldType::desconhecido << FieldType::texto;
    QTest::newRow("unknown name") << "moeda" << FieldType::desconhecido << FieldType::texto;
    QTest::newRow("the fallback's own name") << "desconhecido" << FieldType::desconhecido << FieldType::texto;
    // A null QString marks the case where the row has no "type" key at all. The test checks
    // isNull() before inserting, so an empty string here would test something else.
    QTest::newRow("absent") << QString() << FieldType::desconhecido << FieldType::texto;
  }
  void fieldTypeFromStoredName() {
    QFETCH(QString, stored);
    QFETCH(FieldType, row);
    QFETCH(FieldType, editor);
    QCOMPARE(fieldTypeFromName(stored), row);
    QCOMPARE(editorFieldType(row), editor);
    // One object goes through the row codec and the other through the designer's JSON form. Both
    // spell "id" and "type" alike, so the contents are the same and only the reader differs.
    QJsonObject fieldRow{{QStringLiteral("id"), 5}};
    QJsonObject camel{{QStringLiteral("id"), 5}};
    if (!stored.isNull()) {
      fieldRow.insert(QStringLiteral("type"), stored);
      camel.insert(QStringLiteral("type"), stored);
    }
    const CustomFieldRow read = CustomFieldRow::fromJson(fieldRow);
    QCOMPARE(read.type, row);
    // The two ways into the editor must agree: the row path goes through the codec's kind first,
    // the JSON path reads the stored name directly. If they differed, a field would change kind
    // depending on which screen loaded it.
    QCOMPARE(CustomField::fromRow(read).type, editor);
    QCOMPARE(CustomField::fromJson(camel).type, editor);
    // A row writes back the name it read, except for text outside the kinds.
    if (row != FieldType::desconhecido)
      QCOMPARE(read.toJson().value(QStringLiteral("type")).toString(), stored);
  }

  void everyFieldKindRoundTripsByName() {
    // The count is written out on purpose as a literal, so adding or removing a kind fails here
    // until the number is changed along with the tables.
    QCOMPARE(allFieldTypes().size(), 17);
    for (int i = 0; i < allFieldTypes().size(); ++i) {
      const FieldType type = allFieldTypes().at(i);
      // A kind's enum value is its position in the list, starting at 0 without gaps. Inserting a
      // kind in the middle of only one of the two breaks this check.
      QCOMPARE(int(type), i);
      QCOMPARE(fieldTypeFromName(fieldTypeName(type)), type);
    }
  }

  // The kinds' table holds together: every palette of a category numbers its kinds from 1 without
  // gaps or repeats, only kinds a field can be given are offered, every kind is edited as one a
  // field can be given, and figures that reach the totals never show again among the PDF's fields.
  void kindTableHoldsTogether() {
    // Each of the three columns of offeredAt is one palette, checked on its own.
    for (int column = 0; column < 3; ++column) {
      QList<int> places;
      for (const FieldKindFacts& row : field_kinds::kRows) {
        // Place 0 means the palette doesn't offer the kind, which is why real places begin at 1.
        if (row.offeredAt[column] == 0) continue;
        QVERIFY2(row.assignable, row.name);
        places << row.offeredAt[column];
      }
      // The table may list kinds in any order, so the places are sorted before being compared with
      // 1, 2, 3 and so on. Places {1, 3} fail at index 1, where 3 meets 2, and a repeat {1, 1, 2}
      // fails there too, where 1 meets 2.
      std::sort(places.begin(), places.end());
      for (int i = 0; i < places.size(); ++i) QCOMPARE(places.at(i), i + 1);
    }
    QSet<QString> shown;
    for (const FieldKindFacts& row : field_kinds::kRows) {
      // The kind used for editing must itself be assignable and map to itself. One conversion is
      // then enough: numero becomes texto, and texto stays texto.
      QVERIFY2(fieldKind(row.editorKind).assignable, row.name);
      QCOMPARE(fieldKind(row.editorKind).editorKind, row.editorKind);
      if (row.money != MoneyRole::none) QVERIFY2(row.paper == PaperCell::hidden, row.name);
      shown.insert(QString::fromUtf16(row.displayName));
    }
    // The set drops repeats, so it reaches kFieldKindCount only with that many distinct shown
    // names. Two kinds sharing a name would leave it short, and a user couldn't tell them apart.
    QCOMPARE(shown.size(), kFieldKindCount);
  }

  // The names shown for the kinds keep their accents and read as words, never as stored codes.
  void fieldKindsShowTheirPortugueseNames_data() {
    QTest::addColumn<FieldType>("type");
    QTest::addColumn<QString>("shown");
    QTest::newRow("selection") << FieldType::selecao << QStringLiteral("Seleção");
    QTest::newRow("number") << FieldType::numerico << QStringLiteral("Numérico");
    QTest::newRow("address") << FieldType::endereco << QStringLiteral("Endereço");
    QTest::newRow("tax id") << FieldType::cpfCnpj << QStringLiteral("CPF/CNPJ");
    QTest::newRow("yes or no") << FieldType::booleano << QStringLiteral("Sim/Não");
    QTest::newRow("link") << FieldType::relacionamento << QStringLiteral("Relacionamento");
  }
  void fieldKindsShowTheirPortugueseNames() {
    QFETCH(FieldType, type);
    QFETCH(QString, shown);
    QCOMPARE(fieldTypeDisplayName(type), shown);
  }

  void categoriesAndTemplateTypes() {
    // Category names are matched by exact case, and whatever isn't recognised, a null name
    // included, becomes geral instead of failing the read. The template type further down is
    // stricter.
    QCOMPARE(entityCategoryFromName(QStringLiteral("catalogo")), EntityCategory::catalogo);
    QCOMPARE(entityCategoryFromName(QStringLiteral("Contato")), EntityCategory::geral);
    QCOMPARE(entityCategoryFromName(QString()), EntityCategory::geral);
    QCOMPARE(entityCategoryMeta(EntityCategory::catalogo).label, QStringLiteral("Catálogo"));

    // A category without a list of its own gives nullopt, not an empty list, so a caller has to
    // test the optional before reading it.
    QVERIFY(!allowedFieldTypesFor(EntityCategory::documento).has_value());

    // A missing template_type reads as entidade, but one that is present and unknown throws. The
    // exception comes from the conversion to the editor model: the row codec alone accepts "doc",
    // as the table of strict and tolerant reads shows.
    QCOMPARE(typeFromRow(obj(R"({"id": 1})")).templateType, TemplateType::entidade);
    QCOMPARE(typeFromRow(obj(R"({"template_type": "documento"})")).templateType, TemplateType::documento);
    QVERIFY_THROWS_EXCEPTION(ModelError, typeFromRow(obj(R"({"template_type": "doc"})")));
  }

  // The designer's basic kinds per category: the one list its palette reads, plain text in each.
  void allowedFieldTypes_data() {
    // The lists are compared in order, so these rows pin the order of the kinds as well as which
    // ones are offered. The kinds valor, taxa and desconto appear only for geral, and estoque only
    // for catalogo.
    QTest::addColumn<EntityCategory>("category");
    QTest::addColumn<QStringList>("kinds");
    QTest::newRow("contato") << EntityCategory::contato
                             << QStringList{"texto",    "telefone",       "email",    "cpfCnpj", "selecao",
                                            "data",     "hora",           "booleano", "url",     "numerico",
                                            "endereco", "relacionamento", "imagem"};
    QTest::newRow("catalogo") << EntityCategory::catalogo
                              << QStringList{"texto",    "numerico", "selecao", "data",           "hora",
                                             "booleano", "url",      "imagem",  "relacionamento", "estoque"};
    QTest::newRow("geral") << EntityCategory::geral
                           << QStringList{"texto", "numerico", "valor",   "taxa",           "desconto", "data",
                                          "hora",  "booleano", "selecao", "relacionamento", "email",    "telefone",
                                          "url",   "cpfCnpj",  "imagem",  "endereco"};
  }
  void allowedFieldTypes() {
    QFETCH(EntityCategory, category);
    QFETCH(QStringList, kinds);
    const std::optional<QList<FieldType>> allowed = allowedFieldTypesFor(category);
    // Stops the test before the dereference below if the category has no list.
    QVERIFY(allowed);
    QStringList names;
    // Converted to stored names so that a failed comparison shows readable words in place of enum
    // numbers.
    for (FieldType type : *allowed) names << fieldTypeName(type);
    QCOMPARE(names, kinds);
  }

  // A field reads the same from a `custom_fields` row and from the designer's JSON form.
  void fieldRowAndJsonFormAgree() {
    const CustomField row = fieldFromRow(obj(R"({"id": 7, "name": "Itens", "type": "relacionamento",
        "is_required": true, "is_identifier": true, "is_long_text": false, "options": ["A", 2],
        "selection_type": "multipla", "referenced_entity": "Produto", "referenced_entity_id": 70,
        "financial_type": "saida", "contributes_to_total": true})"));
    QCOMPARE(row.id, qint64(7));
    QVERIFY(row.isRequired && row.isIdentifier && row.contributesToTotal);
    // A stored false differs from a missing value here, so the field holds an optional. Reading it
    // as a plain bool would lose whether the choice was ever made.
    QCOMPARE(row.isLongText, std::optional<bool>(false));
    // Options are texts in the model, so the number 2 in the row comes out as "2".
    QCOMPARE(row.options, std::optional<QStringList>(QStringList{"A", "2"}));
    QCOMPARE(row.referencedEntityId, std::optional<qint64>(70));
    QCOMPARE(row.financialType, QStringLiteral("saida"));

    // Sends the field through the JSON form and back, then compares the whole objects, so a key
    // that toJson() writes and fromJson() fails to read shows up without being listed here.
    const CustomField json = CustomField::fromJson(row.toJson());
    QCOMPARE(json.toJson(), row.toJson());
    // The JSON form keeps the discount type; a row has no such column.
    QCOMPARE(CustomField::fromJson(obj(R"({"discountType": "percentual"})")).discountType,
             std::optional<QString>(QStringLiteral("percentual")));
    // The snake_case key is ignored on the row path even when the row carries it, so the discount
    // type reaches the model through the JSON form only.
    QVERIFY(!fieldFromRow(obj(R"({"discount_type": "percentual"})")).discountType);
    QCOMPARE(fieldFromRow(obj(R"({})")).financialType, QStringLiteral("nenhum"));
  }

  // QJsonObject keeps its keys sorted, so the order wanted here can't come from serialising
  // toJson(). toJsonText() has to write the text in its own order, with id first and systemCode
  // last, and the comparison is byte for byte.
  void recordTypeJsonTextKeepsItsKeyOrder() {
    CustomEntity type;
    type.id = 4;
    type.name = QStringLiteral("Cliente");
    type.systemCode = QStringLiteral("CLIENTE_PADRAO");
    QCOMPARE(type.toJsonText(),
             QByteArray(R"({"id":4,"name":"Cliente","templateType":"entidade","hasStock":false,"fieldOrder":[],)"
                        R"("isDeletable":true,"sigla":null,"nextDocumentNumber":1,"iconName":"category_outlined",)"
                        R"("description":null,"fieldIds":[],"tagIds":[],"systemCode":"CLIENTE_PADRAO"})"));
    // The ordered text and the plain object must hold the same content. A key added to one writer
    // and forgotten in the other fails here.
    QCOMPARE(QJsonDocument::fromJson(type.toJsonText()).object(), type.toJson());
  }

  void defaultsAndUnsavedIds() {
    const CustomEntity entity;
    // The smallest 64-bit value marks an id not yet assigned. Zero isn't the mark, so code must
    // ask isUnsavedId() and not compare with 0.
    QCOMPARE(entity.id, std::numeric_limits<qint64>::min());
    QCOMPARE(entity.nextDocumentNumber, 1);
    QCOMPARE(entity.iconName, QStringLiteral("category_outlined"));
    QVERIFY(entity.isDeletable);
    // An unsaved id is never sent: the writer leaves the backend to assign it.
    QVERIFY(entity.toJson().value(QStringLiteral("id")).isNull());
    // isNull() is true only for an explicit JSON null. A key left out reads as undefined and would
    // fail, so these checks also show that the "id" key is present.
    QVERIFY(CustomField().toJson().value(QStringLiteral("id")).isNull());
    QVERIFY(Tag().toJson().value(QStringLiteral("id")).isNull());
    QVERIFY(EntityInstance().toJson().value(QStringLiteral("id")).isNull());

    const CustomField field;
    QCOMPARE(field.type, FieldType::texto);
    QCOMPARE(field.financialType, QStringLiteral("nenhum"));
    // A new field has no options at all, which isn't the same as an empty list. The difference is
    // kept through the JSON form, as editorFieldFromRow checks.
    QVERIFY(!field.options.has_value());

    // 64-bit ids survive JSON exactly (2^53 + 1 is not a double).
    const QJsonObject row = obj(R"({"id": 9007199254740993, "field_values": ["x"],
                                    "document_number": 12, "created_at": "2026-01-02T03:04:05Z"})");
    const EntityInstance record = recordFromRow(row);
    QCOMPARE(record.id, Q_INT64_C(9007199254740993));
    QCOMPARE(record.toJson().value(QStringLiteral("id")).toInteger(), Q_INT64_C(9007199254740993));
    QCOMPARE(record.createdAt.toUTC(), QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC));
  }

  // Tag equality looks at the id alone. Two tags with another name and colour still compare equal,
  // so == can't be used to detect an edited tag.
  void tagsCompareById() {
    Tag a;
    a.id = 4;
    a.name = QStringLiteral("Urgente");
    Tag b = a;
    b.name = QStringLiteral("Outro");
    b.colorValue = 0xFF000000u;
    QVERIFY(a == b);
    b.id = 5;
    QVERIFY(!(a == b));
    QCOMPARE(Tag().color(), QColor(0x21, 0x96, 0xF3));
    // 4294901760 is 0xFFFF0000, above the signed 32-bit maximum of 2147483647. Reading it through
    // a 32-bit int would lose the value, because the opaque alpha byte sets the top bit.
    QCOMPARE(Tag::fromRow(obj(R"({"id": 1, "name": "x", "color_value": 4294901760})")).colorValue, 0xFFFF0000u);
  }

  void workspaceFeeRows_data() {
    QTest::addColumn<QString>("row");
    QTest::addColumn<bool>("valid");
    // The expected fee type travels as an int and is compared through the same cast in the test.
    // In rows marked invalid, this column and the cents are fillers that the test doesn't reach.
    QTest::addColumn<int>("feeType");
    QTest::addColumn<qint64>("fixedCents");
    QTest::newRow("fixo") << R"({"id":"a","workspace_id":"w","name":"Cartão","value":3,"fee_type":"fixo"})" << true
                          << int(FeeType::fixo) << qint64(300);
    // The amount is in reais and is held in cents: 19.95 becomes 1995.
    QTest::newRow("fixo with cents") << R"({"id":"a","workspace_id":"w","name":"x","value":19.95,"fee_type":"fixo"})"
                                     << true << int(FeeType::fixo) << qint64(1995);
    // A missing kind means a percentage. fixedCents stays 0 for it, even with a value of 3.5, so a
    // percentage can't be mistaken for money.
    QTest::newRow("null type") << R"({"id":"a","workspace_id":"w","name":"x","value":3.5,"fee_type":null})" << true
                               << int(FeeType::percentual) << qint64(0);
    // Only the exact lower-case "fixo" makes a fixed fee. Stock pricing follows the same rule for
    // its applied fees.
    QTest::newRow("FIXO upper case") << R"({"id":"a","workspace_id":"w","name":"x","value":1,"fee_type":"FIXO"})"
                                     << true << int(FeeType::percentual) << qint64(0);
    // A row without a name, or with its value stored as text, is rejected as a whole with
    // ModelError and gets no defaults.
    QTest::newRow("missing name") << R"({"id":"a","workspace_id":"w","value":1})" << false << 0 << qint64(0);
    QTest::newRow("value as text") << R"({"id":"a","workspace_id":"w","name":"x","value":"1"})" << false << 0
                                   << qint64(0);
  }
  void workspaceFeeRows() {
    QFETCH(QString, row);
    QFETCH(bool, valid);
    QFETCH(int, feeType);
    const QJsonObject json = obj(row.toUtf8().constData());
    if (!valid) {
      QVERIFY_THROWS_EXCEPTION(ModelError, WorkspaceFee::fromJson(json));
      // The other columns mean nothing for a rejected row, so the test ends here.
      return;
    }
    const WorkspaceFee fee = WorkspaceFee::fromJson(json);
    QCOMPARE(int(fee.feeType), feeType);
    QTEST(fee.fixedCents, "fixedCents");
    const QJsonObject insert = fee.toJson();
    // toJson() is the form for inserting a row, so it leaves the id key out entirely. The entity
    // models differ here: they write an explicit null.
    QVERIFY(!insert.contains(QStringLiteral("id")));
    // The kind is written from the enum, not copied from the row. A fee read from "FIXO" is
    // therefore stored back under the name of percentual.
    QCOMPARE(insert.value(QStringLiteral("fee_type")).toString(), feeTypeName(fee.feeType));
    // The row is written back with the value it was read with.
    QCOMPARE(insert.value(QStringLiteral("value")), json.value(QStringLiteral("value")));
  }

  // A type with fields 5, 9 and 12; 9 is a multiple relationship to type 70.
  void valueLayout_data() {
    // A multiple link to a stock-keeping type is stored apart from the plain values and takes no
    // slot. With stock on type 70, field 5 has slot 0 and field 12 has slot 1; without it, 5, 9
    // and 12 have slots 0, 1 and 2.
    QTest::addColumn<bool>("linkedHasStock");
    QTest::addColumn<QList<qint64>>("slotIds");
    QTest::addColumn<QList<qint64>>("stockableIds");
    QTest::newRow("stock-keeping link leaves 9 out") << true << QList<qint64>{5, 12} << QList<qint64>{9};
    QTest::newRow("plain link keeps three slots") << false << QList<qint64>{5, 9, 12} << QList<qint64>{};
  }
  void valueLayout() {
    QFETCH(bool, linkedHasStock);
    QFETCH(QList<qint64>, slotIds);
    QFETCH(QList<qint64>, stockableIds);
    // Only f9 gets a kind and a link. The other two keep the default texto, so they hold a slot in
    // both cases.
    CustomField f5, f9, f12;
    f5.id = 5;
    f9.id = 9;
    f9.type = FieldType::relacionamento;
    f9.selectionType = QStringLiteral("multipla");
    f9.referencedEntityId = 70;
    f12.id = 12;
    // Declared out of id order: display order plays no part.
    const ValueLayout layout = ValueLayout::build(QList<CustomField>{f12, f9, f5}, {{70, linkedHasStock}});
    QCOMPARE(layout.slotFieldIds(), slotIds);
    QCOMPARE(layout.stockableFieldIds(), stockableIds);
    // Slots follow ascending field id, so field 5 comes first even though it was declared last.
    // Counting by display order would read old records' values into the wrong fields whenever
    // someone rearranged the form.
    QCOMPARE(layout.slotOf(5), std::optional<int>(0));
    // Field 12 has the highest id and so the last slot: 1 when field 9 is left out, 2 when it
    // isn't.
    QCOMPARE(layout.slotOf(12), std::optional<int>(slotIds.size() - 1));
    QCOMPARE(layout.isStockable(9), linkedHasStock);
    // A record saved before field 12 existed reads it as empty.
    QCOMPARE(layout.valueOf(QStringList{QStringLiteral("a")}, 12), QString());
    // The saved list holds one value. Field 5 at slot 0 finds "a", while field 12 points past the
    // end and must read as empty instead of failing.
    QCOMPARE(layout.valueOf(QStringList{QStringLiteral("a")}, 5), QStringLiteral("a"));
  }

  void layoutOfUnknownLinkedTypeIsNotStockable() {
    CustomFieldRow rel;
    rel.id = 3;
    rel.type = FieldType::relacionamento;
    rel.selectionType = QStringLiteral("multipla");
    rel.referencedEntityId = 99;
    // Type 99 is missing from the map of stock flags. It counts as not keeping stock, so the field
    // keeps its slot and the layout has one.
    QCOMPARE(ValueLayout::build(QList<CustomFieldRow>{rel}, {}).slotCount(), 1);
    // Deleting fields 5 and 6 of {3, 5, 6 (stockable), 8} frees slot 1 alone.
    QList<LayoutField> fields{{3, false, false, {}}, {5, false, false, {}}, {6, true, true, 40}, {8, false, false, {}}};
    const ValueLayout layout = ValueLayout::build(fields, {{40, true}});
    // Fields 3, 5 and 8 hold slots 0, 1 and 2, and field 6 holds none. Asking for {6, 5} therefore
    // gives slot 1 alone, and asking for {6} gives an empty list, not an error.
    QCOMPARE(layout.slotsOf({6, 5}), QList<int>{1});
    QCOMPARE(layout.slotsOf({6}), QList<int>{});
    // These are the linked types whose stock flag matters to the layout. A caller can look up just
    // these before building, here type 40 because of field 6.
    QCOMPARE(ValueLayout::linkedTypesToCheck(fields), QSet<qint64>{40});
  }

  void clientField() {
    CustomField name, clientByName, clientMulti, clientById;
    name.id = 1;
    clientMulti.id = 2;
    clientMulti.type = FieldType::relacionamento;
    clientMulti.selectionType = QStringLiteral("multipla");
    clientMulti.referencedEntityId = 50;
    clientById.id = 8;
    clientById.type = FieldType::relacionamento;
    clientById.referencedEntityId = 50;
    clientByName.id = 6;
    clientByName.type = FieldType::relacionamento;
    clientByName.referencedEntity = QStringLiteral("Cliente");
    // Three relationships compete for the client. Fields 8 and 2 point at type 50 by id, with 2
    // being a multiple link, and field 6 carries only the type's name.
    const QList<CustomField> fields{clientById, name, clientMulti, clientByName};
    // The single link, field 8, is the answer, not the multiple one with the lower id.
    QCOMPARE(clientFieldId(fields, 50), std::optional<qint64>(8));
    // When the type's name is passed as well, a field that matches by name wins over one that
    // matches by id, even though field 6 comes last in the list.
    QCOMPARE(clientFieldId(fields, 50, QStringLiteral("Cliente")), std::optional<qint64>(6));
    QCOMPARE(clientFieldId(fields, 51), std::nullopt);

    // The stored text is trimmed and must then be a number. A null text or a name gives nothing,
    // so older free-text clients aren't mistaken for links.
    QCOMPARE(clientInstanceIdFromText(QStringLiteral(" 42 ")), std::optional<qint64>(42));
    QCOMPARE(clientInstanceIdFromText(QString()), std::nullopt);
    QCOMPARE(clientInstanceIdFromText(QStringLiteral("Ana")), std::nullopt);
  }

  // A stored figure's text: shortest round-trip decimal, a point, no exponent, always a fraction.
  void numberTextRoundTrips_data() {
    // Rows with an empty expected text are checked only by the general rules in the test: no
    // exponent, a fraction after the point, and the same double when read back.
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("expected");
    QTest::newRow("whole") << 10.0 << "10.0";
    QTest::newRow("nothing entered") << 0.0 << "0.0";
    // The sign of zero is dropped, so a figure that cancels out to -0.0 isn't stored or shown as
    // negative.
    QTest::newRow("negative zero") << -0.0 << "0.0";
    QTest::newRow("one decimal") << 1234.5 << "1234.5";
    QTest::newRow("cents") << 19.99 << "19.99";
    // The sum 0.1 + 0.2 is a different double from 0.3. Its text needs all 17 digits, since "0.3"
    // would read back as another number.
    QTest::newRow("binary-inexact sum") << (0.1 + 0.2) << "0.30000000000000004";
    QTest::newRow("tenth") << 0.1 << "0.1";
    QTest::newRow("tiny") << 1e-7 << "0.0000001";
    // Usual number formatting switches to an exponent at this size. The stored text spells out all
    // 22 digits and still adds ".0".
    QTest::newRow("huge") << 1e21 << "1000000000000000000000.0";
    QTest::newRow("2^53 + 2") << 9007199254740994.0 << "9007199254740994.0";
    QTest::newRow("negative") << -1234.56 << "-1234.56";
    // A double can't hold all the digits of the literal. The text is the shortest one that reads
    // back to the same value, so it ends in 12345679.
    QTest::newRow("many digits") << 123456789.123456789 << "123456789.12345679";
    QTest::newRow("third") << (1.0 / 3.0) << "0.3333333333333333";
    // The two ends of the positive range produce hundreds of digits, so no exact text is written
    // here and only the round trip is checked.
    QTest::newRow("smallest denormal") << std::numeric_limits<double>::denorm_min() << QString();
    QTest::newRow("largest") << std::numeric_limits<double>::max() << QString();
  }
  void numberTextRoundTrips() {
    QFETCH(double, amount);
    QFETCH(QString, expected);
    const QString text = value_text::number(amount);
    // An empty expectation skips the exact comparison, and the checks below still run.
    if (!expected.isEmpty()) QCOMPARE(text, expected);
    QVERIFY2(!text.contains(QLatin1Char('e')) && !text.contains(QLatin1Char('E')), qPrintable(text));
    // There must be a point with at least one digit after it, so "10" and "10." both fail.
    QVERIFY2(text.contains(QLatin1Char('.')) && !text.endsWith(QLatin1Char('.')), qPrintable(text));
    const auto back = numbers::readStoredNumber(text);
    QVERIFY(back.has_value());
    // The bits must match, with one exception: a zero of either sign is expected back as +0.0,
    // because the text drops the sign.
    QVERIFY2(sameBits(*back, amount == 0.0 ? 0.0 : amount), qPrintable(text));
  }

  void olderMoneyFormsAreRead_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("expected");
    // Once a comma is present, it is the decimal mark and points are thousands separators, so
    // "1.234,56" is 123456 cents. Without a comma the point is the decimal mark, so "1234.5" two
    // rows down is 123450 cents.
    QTest::newRow("reais with thousands") << "R$ 1.234,56" << qint64(123456);
    QTest::newRow("comma decimal") << "12,5" << qint64(1250);
    QTest::newRow("the stored form") << "1234.5" << qint64(123450);
    // An empty text is an amount of zero, not an unreadable one. Text that can't be read gives
    // nothing instead, as the next test shows.
    QTest::newRow("empty") << "" << qint64(0);
    QTest::newRow("no-break space") << QStringLiteral("R$\u00a01.000,00") << qint64(100000);
  }
  void olderMoneyFormsAreRead() {
    QFETCH(QString, text);
    QFETCH(qint64, expected);
    QCOMPARE(value_text::readStoredMoneyCents(text), std::optional<qint64>(expected));
  }

  // Nothing is returned instead of 0, so a caller can tell a damaged value from an empty one.
  // "inf" needs a refusal of its own, since Qt's text-to-double conversion accepts it, and "12abc"
  // must not be read as 12.
  void unreadableMoneyIsNothing() {
    QCOMPARE(value_text::readStoredMoneyCents(QStringLiteral("abc")), std::nullopt);
    QCOMPARE(value_text::readStoredMoneyCents(QStringLiteral("inf")), std::nullopt);
    QCOMPARE(value_text::readStoredMoneyCents(QStringLiteral("12abc")), std::nullopt);
  }

  // The text each field kind stores, through the writer named in the first column.
  void kindTexts_data() {
    // The writers run while this table is being filled, so the test itself only compares two
    // finished texts.
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("expected");
    using namespace value_text;
    QTest::newRow("valor") << moneyCents(150000) << "1500.0";
    // The sign has to be handled apart from the whole part: -5 / 100 in integer arithmetic is 0,
    // which would lose the minus and give "0.05".
    QTest::newRow("negative cents") << moneyCents(-5) << "-0.05";
    // Surcharge texts carry the currency sign and drop the fraction of a whole amount, giving "R$
    // 25". The row below shows that cents are written with a point, unlike the comma the user
    // types.
    QTest::newRow("taxa typed as R$ 25,00") << money::surchargeAmountText(money::Money::fromCents(2500)) << "R$ 25";
    QTest::newRow("taxa typed as R$ 0,05") << money::surchargeAmountText(money::Money::fromCents(5)) << "R$ 0.05";
    QTest::newRow("data") << date(QDate(2026, 3, 7)) << "07/03/2026";
    // An invalid date is written as an empty text, the same as a field left blank.
    QTest::newRow("data empty") << date(QDate()) << "";
    QTest::newRow("booleano") << boolean(true) << "true";
    // Several choices are stored as one JSON array in text form. Quotes inside an option are
    // escaped, while accents stay as they are.
    QTest::newRow("selecao multipla") << multipleSelection({QStringLiteral("Ação"), QStringLiteral("B \"x\"")})
                                      << "[\"Ação\",\"B \\\"x\\\"\"]";
    QTest::newRow("relacionamento") << relationship(Q_INT64_C(9007199254740993)) << "9007199254740993";
    // The ids are written as JSON integers. 9007199254740993 must keep its last digit, which a
    // pass through double would change.
    QTest::newRow("relacionamento multiplo")
        << multipleRelationship({3, Q_INT64_C(9007199254740993)}) << "[3,9007199254740993]";
    // Even a single image is written as a list. The reader also accepts a bare path, as
    // kindTextsReadBack checks.
    QTest::newRow("imagem") << imagePaths({QStringLiteral("w/records/1/2/image_5.png")})
                            << R"(["w/records/1/2/image_5.png"])";
  }
  void kindTexts() {
    QFETCH(QString, actual);
    QFETCH(QString, expected);
    QCOMPARE(actual, expected);
  }

  void kindTextsReadBack() {
    using namespace value_text;
    QCOMPARE(parseDate(QStringLiteral("07/03/2026")), std::optional<QDate>(QDate(2026, 3, 7)));
    // The ISO form is accepted on reading although date() writes day, month and year with slashes.
    QCOMPARE(parseDate(QStringLiteral("2026-03-07")), std::optional<QDate>(QDate(2026, 3, 7)));
    // A day that doesn't exist gives nothing. It must not roll over to 3 March.
    QCOMPARE(parseDate(QStringLiteral("31/02/2026")), std::nullopt);
    QCOMPARE(parseMultipleSelection(QStringLiteral(R"(["A","B"])")), std::optional<QStringList>({"A", "B"}));
    // Text that isn't a list gives nullopt here, whereas a lone relationship id or image path
    // below is read as a list of one. Callers of parseMultipleSelection must handle the plain-text
    // case themselves.
    QCOMPARE(parseMultipleSelection(QStringLiteral("A")), std::nullopt);
    QCOMPARE(parseRelationshipIds(QStringLiteral("[3,9007199254740993]")),
             (QList<qint64>{3, Q_INT64_C(9007199254740993)}));
    QCOMPARE(parseRelationshipIds(QStringLiteral(" 17 ")), QList<qint64>{17});
    QCOMPARE(parseImagePaths(QStringLiteral("w/records/1/new/image_1.jpg")),
             QStringList{QStringLiteral("w/records/1/new/image_1.jpg")});
    QCOMPARE(parseImagePaths(QStringLiteral(R"(["a.png","b.png"])")), QStringList({"a.png", "b.png"}));
    // Spaces, the percent sign and a decimal comma are all tolerated, so what a user typed years
    // ago still reads as 12.5.
    QCOMPARE(readStoredPercent(QStringLiteral(" 12,5 % ")), std::optional<double>(12.5));
  }

  // Derived prices of the stock block.
  void stockPricing_data() {
    // The base sale price is the first that applies: the stored base when it isn't zero, the cost
    // plus margin when there is a margin, the sale value, and last the cost alone. Fees are then
    // put on top of that base.
    QTest::addColumn<QString>("stockInfo");
    QTest::addColumn<double>("kitCost");
    QTest::addColumn<double>("baseCost");
    QTest::addColumn<double>("baseSale");
    QTest::addColumn<double>("withFees");
    // A stored base of 0 and a margin of 0 count as not set, so the cost of 40 passes through as
    // the price.
    QTest::newRow("cost alone") << R"({"baseSaleValueStored":0,"profitMarginPercentage":0,"acquisitionCost":40})" << 0.0
                                << 40.0 << 40.0 << 40.0;
    // 80 x 1.25 = 100. The sale value of 1 is ignored once a margin is set.
    QTest::newRow("margin on cost") << R"({"acquisitionCost":80,"profitMarginPercentage":25,"saleValue":1})" << 0.0
                                    << 80.0 << 100.0 << 100.0;
    // The margin would give 80 x 1.25 = 100, but the stored base of 120 takes precedence.
    QTest::newRow("stored base wins")
        << R"({"baseSaleValueStored":120,"profitMarginPercentage":25,"acquisitionCost":80})" << 0.0 << 80.0 << 120.0
        << 120.0;
    QTest::newRow("sale value without margin")
        << R"({"saleValue":55.5,"acquisitionCost":10})" << 0.0 << 10.0 << 55.5 << 55.5;
    // The fixed fee is added first, then the total is divided by what is left after the
    // percentages: (100 + 10) / (1 - 0.20) = 137.50. The price is raised so that the percentages,
    // taken from the final amount, still leave 110. Adding 20% of 110 would give only 132.
    QTest::newRow("fixed and percentage fees")
        << R"({"baseSaleValueStored":100,"appliedFees":[{"feeType":"fixo","feeValue":10},
              {"feeType":"percentual","feeValue":5},{"feeType":"percentual","feeValue":15}]})"
        << 0.0 << 0.0 << 100.0 << 137.5;
    // The percentages add up to 110, so the divisor would be 1 - 1.10 = -0.10 and the price
    // negative. From 100% upwards the fees aren't applied and the base stays as the price.
    QTest::newRow("percentages reaching 100")
        << R"({"baseSaleValueStored":100,"appliedFees":[{"feeType":"percentual","feeValue":60},
              {"feeType":"percentual","feeValue":50}]})"
        << 0.0 << 0.0 << 100.0 << 100.0;
    // Read as 20%, it gives 100 / 0.80 = 125. As a fixed fee it would have given 120.
    QTest::newRow("FIXO in capitals is a percentage")
        << R"({"baseSaleValueStored":100,"appliedFees":[{"feeType":"FIXO","feeValue":20}]})" << 0.0 << 0.0 << 100.0
        << 125.0;
    // A component stored without a quantity counts 1, as the kit composition shows it.
    QTest::newRow("kit") << R"({"isKit":true,"acquisitionCost":999,"profitMarginPercentage":100,
                              "kitComponents":[{"quantity":2,"capturedCost":3.5},{"quantity":null,"capturedCost":10}]})"
                         << 17.0 << 17.0 << 34.0 << 34.0;
    // Each line is rounded before adding: 0.3 x 19.95 = 5.985 becomes 5.99, 1.5 x 0.33 = 0.495
    // becomes 0.50, and the sum is 6.49. Rounding only the total of 6.48 would disagree with the
    // lines the user sees.
    QTest::newRow("kit lines each to the cent")
        << R"({"isKit":true,"kitComponents":[{"quantity":0.3,"capturedCost":19.95},{"quantity":1.5,"capturedCost":0.33}]})"
        << 6.49 << 6.49 << 6.49 << 6.49;
    // 0,3 x 19,95 = 5,985 -> 5,99 with the margin on top: 5,99 x 1,1 = 6,589 -> 6,59.
    QTest::newRow("margin on a kit line")
        << R"({"isKit":true,"profitMarginPercentage":10,"kitComponents":[{"quantity":0.3,"capturedCost":19.95}]})"
        << 5.99 << 5.99 << 6.59 << 6.59;
    QTest::newRow("nothing") << "{}" << 0.0 << 0.0 << 0.0 << 0.0;
  }
  void stockPricing() {
    QFETCH(QString, stockInfo);
    QFETCH(double, kitCost);
    QFETCH(double, baseCost);
    QFETCH(double, baseSale);
    QFETCH(double, withFees);
    const StockInfo info = StockInfo::fromJson(obj(stockInfo.toUtf8().constData()));
    // The table holds reais and the model answers in cents. qRound64 absorbs binary error in the
    // product, where a plain cast could drop a cent.
    QCOMPARE(info.kitCompositionCostCents(), qRound64(kitCost * 100));
    // For a kit, the cost of its components replaces the acquisition cost. The "kit" row gives 2 x
    // 3.50 + 1 x 10.00 = 17.00 and ignores the 999, and its margin of 100% then makes the base
    // 34.00.
    QCOMPARE(info.effectiveBaseCostCents(), qRound64(baseCost * 100));
    QCOMPARE(info.baseSaleValueCents(), qRound64(baseSale * 100));
    QCOMPARE(info.computedSaleValueCents(), qRound64(withFees * 100));
  }

  void stockInfoJson() {
    // A value of the wrong JSON type is an error, not a zero: a count stored as text, a flag
    // stored as a number, a component list that is an object. Defaulting them would quietly change
    // stock or prices on the next save.
    QVERIFY_THROWS_EXCEPTION(ModelError, StockInfo::fromJson(obj(R"({"quantityAvailable":"3"})")));
    QVERIFY_THROWS_EXCEPTION(ModelError, StockInfo::fromJson(obj(R"({"isKit":1})")));
    QVERIFY_THROWS_EXCEPTION(ModelError, StockInfo::fromJson(obj(R"({"kitComponents":{}})")));
    // Null counts as absent for the same keys that reject a wrong type.
    const StockInfo lenient = StockInfo::fromJson(obj(R"({"isKit":null,"kitComponents":null,"unit":"kg"})"));
    QVERIFY(!lenient.isKit);
    QVERIFY(lenient.kitComponents.isEmpty());
    // An unknown quantity stays empty, so it can be told apart from a stock of 0.
    QVERIFY(!lenient.quantityAvailable);

    // The stored column: sale value with fees only when fees apply to a positive base.
    StockInfo info = StockInfo::fromJson(obj(R"({"quantityAvailable":4,"baseSaleValueStored":100,"saleValue":1,
               "appliedFees":[{"feeId":"f","feeName":"Cartão","feeType":"percentual","feeValue":20}]})"));
    // The unit is passed in by the caller and written into the same column as the figures.
    QJsonObject column = info.toColumnJson(QStringLiteral("kg"));
    // 100 / (1 - 0.20) = 125. The sale value of 1 that was read is replaced, so the column is
    // computed afresh at each write.
    QCOMPARE(column.value(QStringLiteral("saleValue")).toDouble(), 125.0);
    QCOMPARE(column.value(QStringLiteral("unit")).toString(), QStringLiteral("kg"));
    QCOMPARE(StockInfo::fromJson(column).appliedFees.first().feeName, std::optional<QString>("Cartão"));
    info.appliedFees.clear();
    // Without fees the written sale value is the base of 100, again not the 1 that was read.
    QCOMPARE(info.toColumnJson(std::nullopt).value(QStringLiteral("saleValue")).toDouble(), 100.0);
    // Without a unit, the key is still written with an explicit null. isNull() would be false for
    // a missing key.
    QVERIFY(info.toColumnJson(std::nullopt).value(QStringLiteral("unit")).isNull());
  }

  void stockableValues() {
    // Absent items are none; a value that is no list, or an item that is no object, is an error.
    QVERIFY(StockableRelationshipValue::fromJson(obj(R"({"fieldId":3})")).items.isEmpty());
    QVERIFY(StockableRelationshipValue::fromJson(obj(R"({"fieldId":3,"items":null})")).items.isEmpty());
    QVERIFY_THROWS_EXCEPTION(ModelError, StockableRelationshipValue::fromJson(obj(R"({"items":"x"})")));
    QVERIFY_THROWS_EXCEPTION(ModelError, StockableRelationshipValue::fromJson(obj(R"({"items":[1]})")));
    const auto value = StockableRelationshipValue::fromJson(
        obj(R"({"fieldId":null,"items":[{"instanceId":9007199254740993,"quantity":2,"capturedPrice":null}]})"));
    QVERIFY(!value.fieldId);
    // The id is above 2^53, so it must be read as an integer. Through a double it would come out
    // one lower and point at another record.
    QCOMPARE(value.items.first().instanceId, std::optional<qint64>(Q_INT64_C(9007199254740993)));
    QCOMPARE(value.items.first().quantity, std::optional<double>(2.0));
    // A price that was never captured is written as an explicit null, so it reads back as absent
    // and not as zero.
    QVERIFY(value.toJson()
                .value(QStringLiteral("items"))
                .toArray()
                .first()
                .toObject()
                .value(QStringLiteral("capturedPrice"))
                .isNull());
  }

  void customEntityRowCodec() {
    // moc cannot read a raw string holding '#', hence the plain literal for the colour.
    const CustomEntityRow e = CustomEntityRow::fromJson(obj(
        R"({"id": 4, "field_order": [3, null, 7.0, -1],
            "document_statuses": [{"name": "Aberto"}, "x", {"name": "Feito", "order": 1, "color": )"
        "\"#00FF00\"}],"
        R"(
            "custom_fields": [{"id": 2, "type": "Valor", "options": ["A", 2]}, {"id": 1, "type": "estoque"}]})"));
    // Missing columns take defaults without an error: an empty name here, and a type that may be
    // deleted on the next check.
    QCOMPARE(e.name, QString());
    QVERIFY(e.isDeletable);
    // Null entries are dropped, a whole number written as 7.0 is accepted, and negative entries
    // are kept although they match no field id in the fixture.
    QCOMPARE(e.fieldOrder, (QList<qint64>{3, 7, -1}));
    // The entry "x" isn't an object and is skipped, which leaves two of the three statuses.
    QCOMPARE(e.documentStatuses.size(), 2);
    QCOMPARE(e.documentStatuses.first().order, 0);
    QVERIFY(!e.documentStatuses.first().color);
    // A status without a colour leaves the key out when written, unlike the explicit nulls of the
    // editor models.
    QVERIFY(!e.documentStatuses.first().toJson().contains(QStringLiteral("color")));
    QCOMPARE(e.customFields.first().id, 2);  // backend order kept
    QCOMPARE(e.customFields.first().type, FieldType::desconhecido);
    QCOMPARE(e.customFields.first().options, QStringList({"A", "2"}));
    QCOMPARE(e.customFields.last().type, FieldType::estoque);
    // Written back as "desconhecido", which the editor model reads as texto.
    const QString written = e.customFields.first().toJson().value(QStringLiteral("type")).toString();
    // The unreadable name "Valor" isn't kept, so writing this row back replaces it with the
    // fallback's name.
    QCOMPARE(written, QStringLiteral("desconhecido"));
    QCOMPARE(CustomField::fromRow(CustomFieldRow::fromJson(QJsonObject{{QStringLiteral("type"), written}})).type,
             FieldType::texto);

    // Ids that older writers stored as text read as the numbers they spell; other text does not.
    QCOMPARE(CustomEntityRow::fromJson(obj(R"({"field_order": [1, "2", " 12 ", "-2", null]})")).fieldOrder,
             (QList<qint64>{1, 2, 12, -2}));
    // One unreadable entry fails the whole read, whereas a null is simply dropped. Skipping bad
    // entries would lose part of the order without a trace.
    for (const char* unreadable : {R"({"field_order": [1, "x"]})", R"({"field_order": ["2.5"]})",
                                   R"({"field_order": [""]})", R"({"field_order": [true]})"})
      QVERIFY_THROWS_EXCEPTION(ModelError, CustomEntityRow::fromJson(obj(unreadable)));
    QVERIFY_THROWS_EXCEPTION(ModelError, CustomEntityRow::fromJson(obj(R"({"name": 5})")));
    QCOMPARE(fieldTypeFromName(QStringLiteral("cpfCnpj")), FieldType::cpfCnpj);
    // The older name survives a trip through the enum, so a row that is only read and written back
    // isn't changed to texto.
    QCOMPARE(fieldTypeName(fieldTypeFromName(QStringLiteral("numero"))), QStringLiteral("numero"));
  }

  void entityInstanceRowCodec() {
    const EntityInstanceRow r = EntityInstanceRow::fromJson(obj(
        R"({"id": 10, "template_id": 4, "field_values": ["a", null, 3, 2.5],
            "field_fee_selections": {"12": "fee-1", "x": "fee-2", "13": 5},
            "stock_info": {"unit": "kg"}, "status": "Aberto",
            "stockable_relationship_values": [{"fieldId": 9, "items": [{"instanceId": 1, "quantity": 2}]}],
            "custom_entities": {"id": 4, "name": "OS", "template_type": "documento"}})"));
    // Values are matched to fields by position, so a null must become an empty text. Dropping it
    // would shift the later values into the wrong slots. Numbers are kept as text with the digits
    // they had.
    QCOMPARE(r.fieldValues, QStringList({"a", "", "3", "2.5"}));
    // Only pairs with a numeric key and a text value count: "x" isn't a field id and 5 isn't a fee
    // id, so both are left out and only field 12 remains.
    QCOMPARE(r.fieldFeeSelections.size(), 1);
    QCOMPARE(r.fieldFeeSelections.value(12), QStringLiteral("fee-1"));
    QCOMPARE(r.unit, std::optional<QString>("kg"));
    // The embedded type is tested first, because a record row may come without one.
    QVERIFY(r.customEntity && r.customEntity->isDocument());
    QCOMPARE(r.stockableRelationshipValues.first().items.first().quantity, std::optional<double>(2.0));
    QVERIFY(!EntityInstanceRow::fromJson(obj(R"({"stock_info": null})")).unit);
    // In the row codec a missing id is 0. The editor models use the unsaved mark instead, so the
    // conversion between the two has to translate it.
    QCOMPARE(EntityInstanceRow::fromJson(obj("{}")).id, 0);
  }

  // A stored field as the editor gets it: the row codec's reading through the one conversion.
  // `changed` lists what differs from a default field's JSON form.
  void editorFieldFromRow_data() {
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<QByteArray>("changed");
    QTest::newRow("no id is unsaved") << QByteArray("{}") << QByteArray("{}");
    // Missing options and null options both end as null in the JSON form, so only the id or the
    // type shows up as changed. An empty list, two rows below, stays an empty list.
    QTest::newRow("options absent stay absent")
        << QByteArray(R"({"id": 1, "type": "selecao"})") << QByteArray(R"({"id": 1, "type": "selecao"})");
    QTest::newRow("options null stay null")
        << QByteArray(R"({"id": 1, "options": null})") << QByteArray(R"({"id": 1})");
    QTest::newRow("options empty stay empty")
        << QByteArray(R"({"id": 1, "options": []})") << QByteArray(R"({"id": 1, "options": []})");
    // Numbers become text with every digit kept, and the boolean is dropped, so five entries give
    // four. Field values of a record behave differently: there, true becomes the text "true".
    QTest::newRow("options numbers keep their digits")
        << QByteArray(R"({"id": 1, "options": ["A", 2, 2.5, 9007199254740993, true]})")
        << QByteArray(R"({"id": 1, "options": ["A", "2", "2.5", "9007199254740993"]})");
    // The ids are above 2^53 and odd, so neither could pass through a double unchanged. The row
    // names its columns in snake_case and the expected form in camelCase.
    QTest::newRow("link above 2^53")
        << QByteArray(R"({"id": 9007199254740993, "type": "relacionamento", "selection_type": "multipla",
                         "referenced_entity": "Produto", "referenced_entity_id": 9007199254740995})")
        << QByteArray(R"({"id": 9007199254740993, "type": "relacionamento", "selectionType": "multipla",
                         "referencedEntity": "Produto", "referencedEntityId": 9007199254740995})");
    QTest::newRow("money field")
        << QByteArray(R"({"id": 2, "name": "Custo", "type": "valor", "financial_type": "saida",
                         "contributes_to_total": true, "is_required": true, "is_identifier": true,
                         "is_long_text": false})")
        << QByteArray(R"({"id": 2, "name": "Custo", "type": "valor", "financialType": "saida",
                         "contributesToTotal": true, "isRequired": true, "isIdentifier": true,
                         "isLongText": false})");
    QTest::newRow("older numero is text") << QByteArray(R"({"id": 3, "type": "numero"})")
                                          << QByteArray(R"({"id": 3, "type": "texto"})");
    QTest::newRow("unknown kind is text") << QByteArray(R"({"id": 3, "type": "Valor"})")
                                          << QByteArray(R"({"id": 3, "type": "texto"})");
    QTest::newRow("stock kind kept") << QByteArray(R"({"id": 3, "type": "estoque"})")
                                     << QByteArray(R"({"id": 3, "type": "estoque"})");
  }
  void editorFieldFromRow() {
    QFETCH(QByteArray, row);
    QFETCH(QByteArray, changed);
    // The expectation starts from a default field, and only the listed keys are replaced. A column
    // that changes without being listed therefore fails as well, and a new key in toJson() needs
    // no edits in the table.
    QJsonObject expected = CustomField().toJson();
    const QJsonObject diff = obj(changed.constData());
    for (auto it = diff.begin(); it != diff.end(); ++it) expected.insert(it.key(), it.value());
    const CustomField field = fieldFromRow(obj(row.constData()));
    QCOMPARE(field.toJson(), expected);
    // The designer's JSON form carries the same field on to the save.
    QCOMPARE(CustomField::fromJson(field.toJson()).toJson(), expected);
  }

  // A stored type as the editor gets it, every column and the embedded fields and tags.
  void editorTypeFromRowKeepsEveryColumn() {
    const CustomEntityRow row = CustomEntityRow::fromJson(obj(
        R"({"id": 9007199254740993, "workspace_id": "ws", "name": "Pedido", "template_type": "documento",
            "system_code": "PEDIDO", "has_stock": true, "is_service": true, "field_order": [32, -1, 31, -2],
            "is_deletable": false, "sigla": "PD", "next_document_number": 42, "icon_name": "receipt",
            "description": "Vendas", "entity_category": "geral",
            "custom_fields": [{"id": 32, "name": "Total", "type": "valor", "contributes_to_total": true},
                              {"id": 31, "name": "Cliente", "type": "relacionamento",
                               "referenced_entity_id": 9007199254740995}],
            "tags": [{"id": 5, "name": "Urgente", "icon_name": "flag", "color_value": 4294901760}, "x"]})"));
    // The kind of type decides where the editor shows it and whether a record opens the client panel.
    QCOMPARE(row.entityCategory, std::optional<QString>("geral"));
    const CustomEntity type = CustomEntity::fromRow(row);
    QCOMPARE(type.id, Q_INT64_C(9007199254740993));
    QCOMPARE(type.name, QStringLiteral("Pedido"));
    QVERIFY(type.isDocument());
    QCOMPARE(type.systemCode, std::optional<QString>("PEDIDO"));
    QVERIFY(type.hasStock && type.isService && !type.isDeletable);
    // The negative entries match none of the two embedded fields, yet they must survive in place.
    // Filtering the order by known field ids would lose them.
    QCOMPARE(type.fieldOrder, (QList<qint64>{32, -1, 31, -2}));
    QCOMPARE(type.sigla, std::optional<QString>("PD"));
    QCOMPARE(type.nextDocumentNumber, 42);
    QCOMPARE(type.iconName, QStringLiteral("receipt"));
    QCOMPARE(type.description, std::optional<QString>("Vendas"));
    // Fields in the order the backend gave them.
    QCOMPARE(type.fields.size(), 2);
    QCOMPARE(type.fields.first().id, 32);
    QVERIFY(type.fields.first().contributesToTotal);
    // The link id inside an embedded field is kept exactly too, not just the id of the type
    // itself.
    QCOMPARE(type.fieldById(31)->referencedEntityId, std::optional<qint64>(Q_INT64_C(9007199254740995)));
    // The "x" in the list is no object and is skipped, so one tag remains and the read doesn't
    // fail.
    QCOMPARE(type.tags.size(), 1);
    QCOMPARE(type.tags.first().iconName, QStringLiteral("flag"));
    QCOMPARE(type.tags.first().colorValue, 0xFFFF0000u);

    // What a type row leaves out takes the editor's defaults.
    const CustomEntity bare = typeFromRow(obj("{}"));
    // The empty row has id 0 in the row codec, and the conversion must turn that into the unsaved
    // mark. Otherwise a new type would look like a saved one with id 0.
    QVERIFY(isUnsavedId(bare.id));
    QCOMPARE(bare.templateType, TemplateType::entidade);
    QCOMPARE(bare.nextDocumentNumber, 1);
    QCOMPARE(bare.iconName, QStringLiteral("category_outlined"));
    QVERIFY(bare.isDeletable && bare.fields.isEmpty() && bare.tags.isEmpty());
  }

  // A stored record as the editor gets it: values, links and money kept to the digit.
  void editorRecordFromRowKeepsValues() {
    // The type is shared and const, so records can hold it without copying or changing it. It
    // carries the tags among which the record's tag_id is looked up.
    const auto type = std::make_shared<const CustomEntity>(
        typeFromRow(obj(R"({"id": 4, "tags": [{"id": 8, "name": "VIP"}, {"id": 9, "name": "Novo"}]})")));
    const QJsonObject stored = obj(
        R"({"id": 9007199254740993, "template_id": 4, "tag_id": 8,
            "field_values": ["a", null, 9007199254740993, 2.5, true],
            "stockable_relationship_values": [{"fieldId": 9007199254740995, "items": [
                {"instanceId": 9007199254740997, "quantity": 1.5, "capturedPrice": 19.99},
                {"instanceId": 3, "capturedPrice": "0.10"}]}],
            "stock_info": {"unit": "kg", "quantityAvailable": 3, "saleValue": 12.34, "acquisitionCost": "5.10",
                           "appliedFees": [{"feeName": "Cartão", "feeValue": 3, "feeType": "percentual"}]},
            "document_number": 12, "is_finalized": true, "finalized_at": "2026-02-03T04:05:06Z",
            "created_at": "2026-01-02T03:04:05.123Z", "updated_at": "2026-01-02 03:04:05.123456+00"})");
    const EntityInstance r = recordFromRow(stored, type);
    QCOMPARE(r.id, Q_INT64_C(9007199254740993));
    // The large number keeps its last digit, the null holds its place as an empty text, and the
    // boolean becomes "true".
    QCOMPARE(r.fieldValues, QStringList({"a", "", "9007199254740993", "2.5", "true"}));
    // Only tag_id 8 is stored in the row. The name comes from the type passed in.
    QVERIFY(r.tag && r.tag->name == QStringLiteral("VIP"));
    QCOMPARE(r.stockableRelationshipValues.size(), 1);
    const StockableRelationshipValue& picked = r.stockableRelationshipValues.first();
    QCOMPARE(picked.fieldId, std::optional<qint64>(Q_INT64_C(9007199254740995)));
    QCOMPARE(picked.items.first().instanceId, std::optional<qint64>(Q_INT64_C(9007199254740997)));
    QCOMPARE(picked.items.first().quantity, std::optional<double>(1.5));
    QCOMPARE(picked.items.first().capturedPrice->cents(), 1999);
    // Older writers stored prices as decimal text, so "0.10" must read as 10 cents just as a JSON
    // number would.
    QCOMPARE(picked.items.last().capturedPrice->cents(), 10);
    // A quantity that wasn't stored stays absent in the model. No 0 or 1 is filled in at this
    // stage.
    QVERIFY(!picked.items.last().quantity);
    QVERIFY(r.stockInfo);
    QCOMPARE(r.stockInfo->saleValue->cents(), 1234);
    QCOMPARE(r.stockInfo->acquisitionCost->cents(), 510);
    QCOMPARE(r.stockInfo->appliedFees.first().feeName, std::optional<QString>("Cartão"));
    QCOMPARE(r.documentNumber, std::optional<qint64>(12));
    QVERIFY(r.isFinalized);
    QCOMPARE(r.finalizedAt->toUTC(), QDateTime(QDate(2026, 2, 3), QTime(4, 5, 6), Qt::UTC));
    QCOMPARE(r.createdAt.toUTC(), QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 123), Qt::UTC));
    // The update time stays as the text the backend sent. QDateTime holds milliseconds only, so
    // parsing it would cut .123456 to .123, and the text could no longer be matched exactly
    // against the stored one.
    QCOMPARE(r.updatedAt, QStringLiteral("2026-01-02 03:04:05.123456+00"));
    const QJsonObject written = r.toJson();
    QCOMPARE(written.value(QStringLiteral("templateId")).toInteger(), 4);
    // The tag goes back as its id alone, found again through the tag object that was resolved on
    // reading.
    QCOMPARE(written.value(QStringLiteral("tagId")).toInteger(), 8);
    // The row codec sees the same record.
    const EntityInstanceRow row = EntityInstanceRow::fromJson(stored);
    QCOMPARE(row.unit, std::optional<QString>("kg"));
    // Both readers must give the same list of values, since the position in it decides which field
    // a value belongs to.
    QCOMPARE(row.fieldValues, r.fieldValues);

    // Without its type a record has no tag; without a creation time it reads as made now.
    const EntityInstance loose = recordFromRow(obj(R"({"id": 1, "tag_id": 8})"));
    // The row has a tag_id, but without the type there is no list to look it up in, so the tag is
    // left empty instead of being half filled.
    QVERIFY(!loose.tag);
    QVERIFY(loose.createdAt.isValid());
    QVERIFY(!loose.finalizedAt && !loose.stockInfo);
  }

  // Which malformed rows fail a read and which read around the flaw: the row codec alone, and
  // the editor's reading through it.
  void rowReadsStrictAndTolerant_data() {
    // This flag picks which pair of readers the row goes through: records when true, types when
    // false.
    QTest::addColumn<bool>("record");
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<bool>("rowFails");
    QTest::addColumn<bool>("editorFails");
    // One of the two rows where the readers differ. The codec keeps "doc" as it found it, and the
    // conversion to the editor model is what refuses it.
    QTest::newRow("type kind outside the two") << false << QByteArray(R"({"template_type": "doc"})") << false << true;
    QTest::newRow("id as text in field_order") << false << QByteArray(R"({"field_order": [1, "2"]})") << false
                                               << false;
    QTest::newRow("other text in field_order") << false << QByteArray(R"({"field_order": [1, "b"]})") << true
                                               << true;
    QTest::newRow("field that is no object") << false << QByteArray(R"({"custom_fields": [1]})") << true << true;
    QTest::newRow("field name a number") << false << QByteArray(R"({"custom_fields": [{"name": 5}]})") << true
                                         << true;
    QTest::newRow("tag that is no object") << false << QByteArray(R"({"tags": ["x"]})") << false << false;
    QTest::newRow("status that is no object") << false << QByteArray(R"({"document_statuses": ["x"]})") << false
                                              << false;
    QTest::newRow("fields null") << false << QByteArray(R"({"custom_fields": null})") << false << false;
    // The other row where they differ. The codec takes only the unit out of the stock block, while
    // the editor reads the figures and refuses a quantity given as text. Prices given as text are
    // accepted, as the next row shows.
    QTest::newRow("stock figure as text, from older writers")
        << true << QByteArray(R"({"stock_info": {"quantityAvailable": "3", "unit": "kg"}})") << false << true;
    QTest::newRow("stock price as decimal text") << true << QByteArray(R"({"stock_info": {"saleValue": "12.34"}})")
                                                 << false << false;
    QTest::newRow("stock null") << true << QByteArray(R"({"stock_info": null})") << false << false;
    QTest::newRow("stockable entry no object") << true << QByteArray(R"({"stockable_relationship_values": [1]})")
                                               << true << true;
    QTest::newRow("stockable items no list")
        << true << QByteArray(R"({"stockable_relationship_values": [{"items": "x"}]})") << true << true;
    // A value list of the wrong type is read around and doesn't fail the record, in contrast to
    // the stockable values above.
    QTest::newRow("values no list") << true << QByteArray(R"({"field_values": "x"})") << false << false;
    QTest::newRow("unreadable time") << true << QByteArray(R"({"created_at": "ontem"})") << false << false;
    // The embedded type is read by the same rules as a type row of its own, so its mistyped name
    // fails the whole record.
    QTest::newRow("embedded type mistyped") << true << QByteArray(R"({"custom_entities": {"name": 5}})") << true
                                            << true;
  }
  void rowReadsStrictAndTolerant() {
    QFETCH(bool, record);
    QFETCH(QByteArray, row);
    QFETCH(bool, rowFails);
    QFETCH(bool, editorFails);
    const QJsonObject o = obj(row.constData());
    // The result is thrown away because only the exception matters. As a lambda, the same read can
    // stand in either the throwing or the non-throwing check.
    const auto readRow = [&] {
      if (record) (void)EntityInstanceRow::fromJson(o);
      else (void)CustomEntityRow::fromJson(o);
    };
    // The editor's reading goes through the row codec first, so a row that fails there must fail
    // here as well. No row in the table can have rowFails true with editorFails false.
    const auto readEditor = [&] {
      if (record) (void)recordFromRow(o);
      else (void)typeFromRow(o);
    };
    if (rowFails) QVERIFY_THROWS_EXCEPTION(ModelError, readRow());
    else QVERIFY_THROWS_NO_EXCEPTION(readRow());
    if (editorFails) QVERIFY_THROWS_EXCEPTION(ModelError, readEditor());
    else QVERIFY_THROWS_NO_EXCEPTION(readEditor());
  }

  // Record labels.
  void recordLabels_data() {
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<bool>("document");
    QTest::addColumn<int>("clientSlot");  // -1: no client field
    QTest::addColumn<QString>("expected");
    // The number is padded with zeros to four digits, so 7 becomes 0007. The first field value
    // isn't used for a document.
    QTest::newRow("document") << R"({"id":1,"document_number":7,"field_values":["x"]})"
                              << "OS" << true << -1 << "OS-0007";
    QTest::newRow("four digits") << R"({"id":1,"document_number":1234})"
                                 << "OS" << true << -1 << "OS-1234";
    QTest::newRow("type name as prefix") << R"({"id":1,"document_number":2})"
                                         << "Orçamento" << true << -1 << "Orçamento-0002";
    // An empty prefix stands for missing type data, and DOC takes its place so that the label
    // doesn't start with a dash.
    QTest::newRow("without type data") << R"({"id":1,"document_number":2})"
                                       << "" << true << -1 << "DOC-0002";
    QTest::newRow("first value") << R"({"id":5,"field_values":["Maria","x"]})"
                                 << "" << false << -1 << "Maria";
    // With an empty first value, or no values at all, the label falls back to "#" and the record's
    // id, so it is never blank in these cases.
    QTest::newRow("empty first value") << R"({"id":5,"field_values":["","x"]})"
                                       << "" << false << -1 << "#5";
    QTest::newRow("no values") << R"({"id":6})"
                               << "" << false << -1 << "#6";
    // The client's id is read from slot 1 and looked up in the context's names: 42 gives Ana.
    QTest::newRow("document with client") << R"({"id":1,"document_number":7,"field_values":["","42"]})"
                                          << "OS" << true << 1 << "OS-0007 — Ana";
    // Id 43 has no name in the context. The client part is left out together with its dash, and
    // the bare id isn't shown.
    QTest::newRow("client without name") << R"({"id":1,"document_number":7,"field_values":["","43"]})"
                                         << "OS" << true << 1 << "OS-0007";
    // Zero isn't a client id, so it counts as no client.
    QTest::newRow("client id zero") << R"({"id":1,"document_number":7,"field_values":["","0"]})"
                                    << "OS" << true << 1 << "OS-0007";
    // The record was saved with fewer values than the type has now, so slot 1 lies past the end
    // and must be read as empty.
    QTest::newRow("slot beyond list") << R"({"id":1,"document_number":7,"field_values":[""]})"
                                      << "OS" << true << 1 << "OS-0007";
    // For a type that isn't a document, the slot's text is appended as it stands. It shows 42 and
    // not Ana, although the context knows the name.
    QTest::newRow("plain type shows the slot text") << R"({"id":1,"field_values":["Pedido","42"]})"
                                                    << "" << false << 1 << "Pedido — 42";
  }
  void recordLabels() {
    QFETCH(QString, row);
    QFETCH(QString, prefix);
    QFETCH(bool, document);
    QFETCH(int, clientSlot);
    QFETCH(QString, expected);
    RecordLabelContext context;
    context.prefix = prefix;
    context.isDocumentType = document;
    // The optional stays empty for -1, since a slot of -1 passed on would be used as an index.
    if (clientSlot >= 0) context.clientSlot = clientSlot;
    // Id 42 is the one name known to each row of the table, which is what makes the row with 43 a
    // client without a name.
    context.clientNames.insert(42, QStringLiteral("Ana"));
    QCOMPARE(recordLabel(EntityInstanceRow::fromJson(obj(row.toUtf8().constData())), context), expected);
  }

  void clientIdsAtSlot() {
    // This reads the raw JSON row without the codec, so it has to handle the forms a value can
    // take by itself: text with spaces around it, and further down a plain number.
    QCOMPARE(clientIdAtSlot(obj(R"({"field_values":["a"," 42 "]})"), 1), std::optional<qint64>(42));
    // A negative number isn't accepted as an id, although it parses.
    QCOMPARE(clientIdAtSlot(obj(R"({"field_values":["a","-3"]})"), 1), std::nullopt);
    QCOMPARE(clientIdAtSlot(obj(R"({"field_values":["a","Ana"]})"), 1), std::nullopt);
    QCOMPARE(clientIdAtSlot(obj(R"({"field_values":["a",7]})"), 1), std::optional<qint64>(7));
    // Field values that aren't a list give nothing, even for slot 0, and no exception is thrown.
    QCOMPARE(clientIdAtSlot(obj(R"({"field_values":"x"})"), 0), std::nullopt);
  }
};

// The Q_OBJECT class is defined in this source file, so the moc output has to be included after
// it. Without that include the class's meta-object would be undefined at link time, and Qt Test
// finds the slots through it.
BRIVANTA_TEST_GUILESS_MAIN(RecordsModelTest)
#include "records_model_test.moc"
