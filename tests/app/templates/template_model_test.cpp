// The template format, the catalogue rules, the merge rules and the wizard's plan: no backend.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include "models/field_type.h"
#include "models/model_error.h"
#include "task_wait.h"
#include "services/templates/official_templates.h"
#include "services/templates/template_apply_plan.h"
#include "services/templates/template_merge.h"
#include "templates/template_merge_wizard.h"
#include "theme/assets.h"

using namespace brivanta;
using namespace brivanta::templates;

namespace {

// Text that does not parse gives an empty object and no error, so a slip in a test's JSON shows up
// as missing keys.
QJsonObject obj(const char* json) { return QJsonDocument::fromJson(json).object(); }

// Members other than name and kind keep their defaults; the rules under test look at these two.
TemplateFieldDef field(const QString& name, const QString& kind) {
  TemplateFieldDef f;
  f.name = name;
  f.fieldType = kind;
  return f;
}

// Builds a page as it would already exist in a workspace. The field order may hold negative
// numbers for built-in parts of a page; the field-rule test uses -2 there to say that the page has
// an address.
ExistingEntity existing(qint64 id, const QString& name, QList<ExistingField> fields = {}, QString category = "geral",
                        QList<qint64> order = {}) {
  ExistingEntity e;
  e.id = id;
  e.name = name;
  e.customFields = fields;
  e.entityCategory = category;
  e.fieldOrder = order;
  return e;
}

// Orçamento referenced from everywhere a record-type name can stand.
WorkspaceTemplate referencingTemplate() {
  // "Orçamento" stands as a page name, as the target of a relation, as a workflow step, as the
  // source of a mapping and as the source of an agenda, so a rename that forgets one of these
  // places is noticed. The last relation spells it in lower case on purpose, to show that
  // references are compared exactly.
  return WorkspaceTemplate::fromJson(obj(R"({
    "id": "t", "name": "T", "description": "d",
    "entities": [
      {"name": "Clientes", "iconName": "people", "isClientEntity": true, "fields": [{"name": "Nome", "fieldType": "texto"}]},
      {"name": "Orçamento", "iconName": "article", "templateType": "documento", "sigla": "ORC",
       "fields": [{"name": "Cliente", "fieldType": "relacionamento", "referencedEntity": "Clientes"},
                  {"name": "Data", "fieldType": "data"}]},
      {"name": "Recibo", "iconName": "receipt_long",
       "fields": [{"name": "Origem", "fieldType": "relacionamento", "referencedEntity": "Orçamento"},
                  {"name": "Outro", "fieldType": "relacionamento", "referencedEntity": "orçamento"}]}
    ],
    "workflows": [{"name": "Fluxo", "steps": [
      {"documentEntityName": "Orçamento"},
      {"documentEntityName": "Recibo", "mappings": [{"sourceEntityName": "Orçamento", "sourceFieldName": "Cliente",
                                                    "targetFieldName": "Cliente"}]}]}],
    "calendarSources": [{"entityName": "Orçamento", "dateFieldName": "Data", "displayName": "Datas"}]
  })"));
}

}  // namespace

// The assets folder and the catalogue are shared by the whole process, and some tests replace
// them. Tests that need the shipped catalogue therefore set the folder themselves.
class TemplateModelTest : public QObject {
  Q_OBJECT
 private slots:
  // First of the class: nothing has read the catalogue yet in this process. A start no longer
  // reads it; the first screen that asks gets it whole, from the assets folder set by then.
  void catalogueIsReadOnFirstUse() {
    // Only the folder is set here. The read is triggered by the kOfficialTemplates() call below,
    // with no explicit load before it.
    theme::setAssetsRoot(QStringLiteral(BRIVANTA_SOURCE_DIR "/assets"));
    const QList<WorkspaceTemplate>& list = kOfficialTemplates();
    QCOMPARE(list.size(), 13);
    QCOMPARE(list.first().id, QStringLiteral("blank"));
  }

  void readsDefaultsAndTreatsNullAsAbsent() {
    const WorkspaceTemplate t = WorkspaceTemplate::fromJson(obj(R"({
      "id": "x", "name": "N", "description": "D", "source": "community", "iconKey": null,
      "entities": [{"name": "E", "iconName": "store", "sigla": null,
                    "fields": [{"name": "F", "fieldType": "texto", "referencedEntity": null, "options": null}]}],
      "calendarSources": [{"entityName": "E", "dateFieldName": "F", "displayName": "C", "colorValue": 4287837414.0}]
    })"));
    // A key that is present but null is treated like a missing one, so the default applies.
    QCOMPARE(t.iconKey, "business");
    QCOMPARE(t.icon, templates::iconForKey(QStringLiteral("business")));
    QCOMPARE(t.area, "geral");
    QCOMPARE(t.source, TemplateSource::community);
    QCOMPARE(templateSourceText(t.source), "TemplateSource.community");
    const TemplateEntityDef& e = t.entities.first();
    QCOMPARE(e.templateType, "entidade");
    QCOMPARE(e.entityCategory, "geral");
    QVERIFY(!e.sigla);
    QVERIFY(!e.isClientEntity);
    const TemplateFieldDef& f = e.fields.first();
    QCOMPARE(f.selectionType, "unica");
    QCOMPARE(f.financialType, "nenhum");
    QVERIFY(!f.referencedEntity);
    QVERIFY(f.options.isEmpty());
    // The number is written with a decimal point and is larger than 2147483647, so it has to be
    // read as a number of any form and kept in 64 bits; a 32-bit int could not hold it.
    QCOMPARE(t.calendarSources.first().colorValue, std::optional<qint64>(4287837414LL));
    QVERIFY(!t.isBlank());
    // Any other source text reads as official.
    QCOMPARE(WorkspaceTemplate::fromJson(obj(R"({"id":"a","name":"b","description":"c","source":"x"})")).source,
             TemplateSource::official);
  }

  // Each row spoils one thing at a different depth of the format, from the template itself down to
  // a single option or map entry. A bad part deep inside has to refuse the whole template and must
  // not be skipped.
  void refusesMissingKeysAndWrongTypes_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("no name") << QByteArray(R"({"id":"a","description":"c"})");
    QTest::newRow("number for text") << QByteArray(R"({"id":1,"name":"b","description":"c"})");
    QTest::newRow("entities not a list") << QByteArray(R"({"id":"a","name":"b","description":"c","entities":{}})");
    QTest::newRow("entity not an object") << QByteArray(R"({"id":"a","name":"b","description":"c","entities":[1]})");
    QTest::newRow("entity without icon")
        << QByteArray(R"({"id":"a","name":"b","description":"c","entities":[{"name":"E"}]})");
    QTest::newRow("option not text") << QByteArray(
        R"({"id":"a","name":"b","description":"c","entities":[{"name":"E","iconName":"x",
           "fields":[{"name":"F","fieldType":"selecao","options":["a",2]}]}]})");
    // The text "true" is not accepted as a flag: values are not converted between types.
    QTest::newRow("flag as text") << QByteArray(
        R"({"id":"a","name":"b","description":"c","entities":[{"name":"E","iconName":"x","hasStock":"true"}]})");
    QTest::newRow("option map value not text") << QByteArray(
        R"({"id":"a","name":"b","description":"c","workflows":[{"name":"W","steps":[{"documentEntityName":"E",
           "mappings":[{"sourceEntityName":"E","sourceFieldName":"a","targetFieldName":"b","optionMap":{"x":1}}]}]}]})");
    QTest::newRow("colour as text") << QByteArray(
        R"({"id":"a","name":"b","description":"c","calendarSources":[{"entityName":"E","dateFieldName":"D",
           "displayName":"C","colorValue":"red"}]})");
  }
  void refusesMissingKeysAndWrongTypes() {
    QFETCH(QByteArray, json);
    QVERIFY_THROWS_EXCEPTION(ModelError, WorkspaceTemplate::fromJson(QJsonDocument::fromJson(json).object()));
  }

  // Writing and reading again must give an equal template. The rest pins which keys are left out,
  // so that written templates stay free of empty entries.
  void writesWhatItReadsBack() {
    const WorkspaceTemplate t = referencingTemplate();
    const QJsonObject written = t.toJson();
    QCOMPARE(WorkspaceTemplate::fromJson(written), t);
    // Keys written only when they carry something.
    const QJsonObject recibo = written["entities"].toArray().at(2).toObject();
    // A false flag and an absent short code are both left out, since reading restores the same
    // values from the defaults.
    QVERIFY(!recibo.contains("isClientEntity"));
    QVERIFY(!recibo.contains("sigla"));
    QVERIFY(written["entities"].toArray().at(0).toObject()["isClientEntity"].toBool());
    QVERIFY(!written["workflows"].toArray().at(0).toObject().contains("description"));
    const QJsonObject mapping =
        written["workflows"].toArray().at(0).toObject()["steps"].toArray().at(1).toObject()["mappings"].toArray().at(0).toObject();
    QVERIFY(!mapping.contains("optionMap"));
    WorkspaceTemplate bare = WorkspaceTemplate::fromJson(obj(R"({"id":"a","name":"b","description":"c"})"));
    // A template without record types, workflows or agendas counts as blank.
    QVERIFY(bare.isBlank());
    QVERIFY(!bare.toJson().contains("workflows"));
    QVERIFY(!bare.toJson().contains("calendarSources"));
    QCOMPARE(bare.toJson()["entities"].toArray().size(), 0);
  }

  // The area is derived from the name and the icon key. The rows show what happens when both say
  // something, when only one does, and when neither does.
  void areaForNameTable_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("area");
    QTest::newRow("blank") << "Começar em branco" << "store" << "todos";
    QTest::newRow("mechanic any case") << "OFICINA MECÂNICA" << "business" << "manutencao";
    // The name matches no group here, so the icon key alone decides.
    QTest::newRow("icon only, pets") << "Clínica" << "pets" << "saude";
    QTest::newRow("icon only, spa") << "Bem-estar" << "spa" << "servicos";
    // Words are searched as plain substrings: "Carpetes" contains "pet", which is enough for this
    // area.
    QTest::newRow("pet inside a word") << "Carpetes" << "business" << "saude";
    // The groups are tried in a fixed order and the first match wins. The "build" key belongs to a
    // group tried before the one for pets, so moving the groups changes results.
    QTest::newRow("earlier group wins") << "Pet shop" << "build" << "manutencao";
    QTest::newRow("law firm") << "Escritório" << "business" << "juridico";
    QTest::newRow("retail") << "Varejo" << "business" << "comercio";
    QTest::newRow("nothing") << "Padaria" << "restaurant" << "geral";
  }
  void areaForNameTable() {
    QFETCH(QString, name);
    QFETCH(QString, key);
    QFETCH(QString, area);
    QCOMPARE(areaForName(name, key), area);
  }

  void iconForKeyTable_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<uint>("glyph");
    QTest::newRow("store") << "store" << 0xE470u;
    QTest::newRow("ac_unit") << "ac_unit" << 0xE5AAu;
    // Several keys may share one glyph, so a key cannot be worked out again from its glyph.
    QTest::newRow("shared with build") << "home_repair_service" << 0xE5D4u;
    QTest::newRow("shared with business") << "real_estate_agent" << 0xE102u;
    // An unknown, empty or absent key falls back to the glyph of "business", so a template always
    // has something to draw.
    QTest::newRow("unknown") << "nope" << 0xE102u;
    QTest::newRow("empty") << "" << 0xE102u;
  }
  void iconForKeyTable() {
    QFETCH(QString, key);
    QFETCH(uint, glyph);
    QCOMPARE(uint(templates::iconForKey(key)), glyph);
    QCOMPARE(uint(templates::iconForKey(std::nullopt)), 0xE102u);
  }

  // Three ways for the asset to be unusable: a single object instead of a list, a list with one
  // element that lacks its required keys, and text that is not JSON.
  void catalogueLoadFailuresLeaveItEmpty_data() {
    QTest::addColumn<QByteArray>("asset");
    QTest::newRow("object") << QByteArray(R"({"id":"a"})");
    // The first element is fine, yet it is not kept: one bad element empties the whole catalogue.
    QTest::newRow("bad element") << QByteArray(R"([{"id":"a","name":"b","description":"c"},{"id":"x"}])");
    QTest::newRow("not json") << QByteArray("[");
  }
  void catalogueLoadFailuresLeaveItEmpty() {
    QFETCH(QByteArray, asset);
    QTemporaryDir dir;
    // The loader looks for the file in a "templates" folder below the assets root, so that folder
    // is made first.
    QDir(dir.path()).mkpath("templates");
    QFile file(dir.filePath("templates/official_templates.json"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(asset);
    // Closing flushes the buffered bytes; before that the loader could find a shorter file.
    file.close();
    // The root stays on this folder after the test, while the folder itself is deleted when the
    // test returns.
    theme::setAssetsRoot(dir.path());
    // The explicit load replaces the catalogue already held in memory. It does not throw on a bad
    // asset; the empty list is the only sign of the failure.
    testing::wait(loadOfficialTemplates());
    QVERIFY(kOfficialTemplates().isEmpty());
  }

  // An area in the asset is kept only when it says something: "saude" stays, while "geral" and an
  // empty text are replaced by what the name gives, so "Loja" becomes "comercio" in both cases.
  void catalogueAreaGivenOrDerived() {
    const QList<WorkspaceTemplate> list = parseOfficialTemplates(R"([
      {"id":"a","name":"Loja","description":"","area":"saude"},
      {"id":"b","name":"Loja","description":"","area":"geral"},
      {"id":"c","name":"Loja","description":"","area":""},
      {"id":"d","name":"Nada","description":"","iconKey":"zzz"}])");
    QCOMPARE(list.at(0).area, "saude");
    QCOMPARE(list.at(1).area, "comercio");
    QCOMPARE(list.at(2).area, "comercio");
    QCOMPARE(list.at(3).iconKey, "zzz");
    // The unknown key is kept as text, but the icon is the fallback one.
    QCOMPARE(list.at(3).icon, templates::iconForKey(QStringLiteral("business")));
  }

  // The shipped catalogue: every name it uses resolves, and each record type only has kinds
  // its category allows.
  void shippedCatalogueIsConsistent() {
    // The root is set and the catalogue loaded again, because the failure tests leave a deleted
    // folder and an empty list behind.
    theme::setAssetsRoot(QStringLiteral(BRIVANTA_SOURCE_DIR "/assets"));
    testing::wait(loadOfficialTemplates());
    const QList<WorkspaceTemplate>& list = kOfficialTemplates();
    QCOMPARE(list.size(), 13);
    // The expected area of each shipped template by its id. An id missing here looks up an empty
    // text and fails, so a new template needs an entry, and the count of 13 above has to follow.
    QHash<QString, QString> areas{{"blank", "todos"},
                                  {"refrigeracao", "manutencao"},
                                  {"oficina_mecanica", "manutencao"},
                                  {"instalacoes_eletricas", "manutencao"},
                                  {"veterinaria_pet", "saude"},
                                  {"advocacia", "juridico"},
                                  {"contabilidade", "juridico"},
                                  {"loja_estoque", "comercio"},
                                  {"salao_barbearia", "servicos"},
                                  {"limpeza_conservacao", "servicos"},
                                  {"estetica_spa", "servicos"},
                                  {"restaurante_delivery", "comercio"},
                                  {"reformas_reparos", "manutencao"}};
    int blanks = 0;
    QSet<QString> ids;
    for (const WorkspaceTemplate& t : list) {
      QVERIFY2(!ids.contains(t.id), qPrintable(t.id));
      ids.insert(t.id);
      QCOMPARE(t.area, areas.value(t.id));
      // Catches a misspelt icon key: it would draw the fallback glyph, which is right only for a
      // template that asks for "business". A valid key sharing that glyph, such as
      // "real_estate_agent", would be stopped here as well.
      QVERIFY2(t.icon != templates::iconForKey(QStringLiteral("nope")) || t.iconKey == "business", qPrintable(t.id));
      // The blank template has no pages, so the checks below, such as the one for exactly one
      // client page, cannot apply to it.
      if (t.isBlank()) {
        ++blanks;
        continue;
      }
      // Page name to field name to definition. It is filled in the first pass over the pages, and
      // the checks on relations, workflows and agendas resolve names against it. A page enters the
      // map with its first field, so one without fields would count as unknown.
      QHash<QString, QHash<QString, TemplateFieldDef>> fields;
      int clients = 0;
      for (const TemplateEntityDef& e : t.entities) {
        const QString where = t.id + " / " + e.name;
        QVERIFY2(!fields.contains(e.name), qPrintable(where));
        clients += e.isClientEntity ? 1 : 0;
        // An empty result means that the category sets no limit on the kinds of field.
        const auto allowed = allowedFieldTypesFor(entityCategoryFromName(e.entityCategory));
        bool identifier = false;
        for (const TemplateFieldDef& f : e.fields) {
          QVERIFY2(!fields[e.name].contains(f.name), qPrintable(where + " / " + f.name));
          fields[e.name].insert(f.name, f);
          identifier = identifier || f.isIdentifier;
          // The kind is turned into the enum and back. A spelling that the enum does not know
          // cannot come back as itself.
          QVERIFY2(fieldTypeName(fieldTypeFromName(f.fieldType)) == f.fieldType, qPrintable(where + " / " + f.name));
          if (allowed) QVERIFY2(allowed->contains(fieldTypeFromName(f.fieldType)), qPrintable(where + " / " + f.name));
          if (f.fieldType == "selecao") QVERIFY2(!f.options.isEmpty(), qPrintable(where + " / " + f.name));
        }
        // An ordinary page needs a field that identifies its records, while a document needs a
        // short code.
        if (e.templateType != "documento") QVERIFY2(identifier, qPrintable(where));
        if (e.templateType == "documento") QVERIFY2(e.sigla && !e.sigla->isEmpty(), qPrintable(where));
        if (e.isClientEntity) {
          // The client page must offer at least these five kinds of field; their names and their
          // order are free.
          QStringList kinds;
          for (const TemplateFieldDef& f : e.fields) kinds << f.fieldType;
          for (const char* k : {"texto", "cpfCnpj", "telefone", "email", "endereco"})
            QVERIFY2(kinds.contains(k), qPrintable(where + " lacks " + k));
        }
      }
      QCOMPARE(clients, 1);
      // A second pass, because a relation may point to a page that comes later in the list, and
      // the map is complete only now.
      for (const TemplateEntityDef& e : t.entities)
        for (const TemplateFieldDef& f : e.fields)
          if (f.referencedEntity) QVERIFY2(fields.contains(*f.referencedEntity), qPrintable(t.id + " " + f.name));
      QVERIFY2(!t.workflows.isEmpty(), qPrintable(t.id));
      for (const TemplateWorkflowDef& w : t.workflows) {
        // A workflow leads from one page to another, so a single step would not be one.
        QVERIFY(w.steps.size() >= 2);
        for (const TemplateWorkflowStepDef& s : w.steps) {
          QVERIFY2(fields.contains(s.documentEntityName), qPrintable(t.id + " " + s.documentEntityName));
          for (const TemplateFieldMappingDef& m : s.mappings) {
            const QString where = t.id + " " + s.documentEntityName + " " + m.targetFieldName;
            // The source may be a field of any page of the template, but the target must belong to
            // the page of the step that holds the mapping.
            QVERIFY2(fields.value(m.sourceEntityName).contains(m.sourceFieldName), qPrintable(where));
            QVERIFY2(fields.value(s.documentEntityName).contains(m.targetFieldName), qPrintable(where));
            const TemplateFieldDef source = fields.value(m.sourceEntityName).value(m.sourceFieldName);
            const TemplateFieldDef target = fields.value(s.documentEntityName).value(m.targetFieldName);
            QVERIFY2(source.fieldType == target.fieldType, qPrintable(where));
            // Choices that differ need a map onto the target's own options.
            if (source.fieldType == "selecao" && source.options != target.options) {
              QVERIFY2(!m.optionMap.isEmpty(), qPrintable(where));
              // Keys are options of the source and values are options of the target. Only the
              // entries present are checked; options of the source without an entry are not
              // reported.
              for (auto it = m.optionMap.begin(); it != m.optionMap.end(); ++it) {
                QVERIFY2(source.options.contains(it.key()), qPrintable(where + " " + it.key()));
                QVERIFY2(target.options.contains(it.value()), qPrintable(where + " " + it.value()));
              }
            }
          }
        }
      }
      for (const TemplateCalendarSourceDef& c : t.calendarSources) {
        const QString where = t.id + " " + c.displayName;
        QVERIFY2(fields.value(c.entityName).value(c.dateFieldName).fieldType == "data", qPrintable(where));
        if (c.timeFieldName) QVERIFY2(fields.value(c.entityName).value(*c.timeFieldName).fieldType == "hora", qPrintable(where));
        if (c.endDateFieldName)
          QVERIFY2(fields.value(c.entityName).value(*c.endDateFieldName).fieldType == "data", qPrintable(where));
        if (c.recurrence) QCOMPARE(*c.recurrence, "annual");
      }
    }
    // Exactly one template may be blank, the one for starting from nothing.
    QCOMPARE(blanks, 1);
  }

  // Two names with the same key count as the same page when a template meets an existing
  // workspace. Case and outer blanks are ignored; accents and inner blanks are not.
  void nameKeyTable_data() {
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");
    QTest::newRow("case and blanks") << "Orçamento" << "  orçamento\t" << true;
    // QString::trimmed() alone would not remove this mark, because QChar does not count U+FEFF as
    // a space. The non-breaking space in the last row does count as one.
    QTest::newRow("byte-order mark") << QString(QChar(0xFEFF)) + "Clientes" << "clientes" << true;
    QTest::newRow("accents count") << "Orçamento" << "Orcamento" << false;
    QTest::newRow("inner blanks count") << "Ordem de Serviço" << "Ordem de  Serviço" << false;
    QTest::newRow("non-breaking space") << QString("Clientes") + QChar(0x00A0) << "CLIENTES" << true;
  }
  void nameKeyTable() {
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    QCOMPARE(templates::nameKey(a) == templates::nameKey(b), same);
  }

  // The last column is the choice a field starts with: -2 leaves it out, -1 creates it, and any
  // other value is the id of the existing field to use. The rules are tried in order, so a name
  // match is looked for only when none of the first four applies.
  void fieldRules_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("category");
    QTest::addColumn<bool>("hasAddress");
    QTest::addColumn<int>("rule");
    QTest::addColumn<qint64>("start");
    QTest::newRow("stock") << "estoque" << "catalogo" << false << 1 << qint64(-2);
    QTest::newRow("address present") << "endereco" << "contato" << true << 2 << qint64(-2);
    QTest::newRow("money in catalogue") << "valor" << "catalogo" << false << 3 << qint64(-2);
    QTest::newRow("address absent") << "endereco" << "contato" << false << 4 << qint64(-1);
    QTest::newRow("same name and kind") << "texto" << "geral" << false << 5 << qint64(11);
    // The page has a "Nome", but as text and as money, not as a date. The name alone is not
    // enough, so the field is created.
    QTest::newRow("same name, other kind") << "data" << "geral" << false << 5 << qint64(-1);
    // Outside the catalogue category money is allowed and falls through to the name match, which
    // finds id 12.
    QTest::newRow("money elsewhere") << "valor" << "geral" << false << 5 << qint64(12);
  }
  void fieldRules() {
    QFETCH(QString, kind);
    QFETCH(QString, category);
    QFETCH(bool, hasAddress);
    QFETCH(int, rule);
    QFETCH(qint64, start);
    // Fields 11 and 12 have the same name once case and blanks are ignored, so only the kind tells
    // them apart. The -2 in the field order says that the page already has an address; it is not
    // the -2 that means "leave out" as a choice.
    const ExistingEntity e = existing(1, "E", {{10, "Outro", "texto"}, {11, " nome ", "texto"}, {12, "Nome", "valor"}},
                                      category, hasAddress ? QList<qint64>{10, -2} : QList<qint64>{10});
    const TemplateFieldDef f = field("Nome", kind);
    QCOMPARE(fieldRuleFor(f, e).rule, rule);
    QCOMPARE(defaultFieldChoice(f, e), start);
    // The note is shown to the user, so its wording is pinned.
    if (rule == 3) QCOMPARE(fieldRuleFor(f, e).note, "Campos de Valor não são permitidos no catálogo.");
  }

  void analysisAliasesTheClientAndMatchesNames() {
    const WorkspaceTemplate t = referencingTemplate();
    ExistingEntity client = existing(5, "Contatos");
    // The system code makes this the client page. Its name, "Contatos", does not match the
    // template's "Clientes", so without the code there would be no conflict between them.
    client.systemCode = "CLIENTE_PADRAO";
    // Rows 6 and 7 give the same key, "orçamento", and so compete for the same page of the
    // template.
    const QList<ExistingEntity> rows{client, existing(6, "orçamento "), existing(7, "ORÇAMENTO")};
    const TemplateMergeAnalysis a = TemplateMergeAnalyzer::analyzeRows(t, rows);
    QCOMPARE(a.conflicts.size(), 2);
    QVERIFY(a.conflicts.at(0).isClientAlias);
    QCOMPARE(a.conflicts.at(0).existing.id, 5);
    QVERIFY(!a.conflicts.at(1).isClientAlias);
    QCOMPARE(a.conflicts.at(1).existing.id, 7);  // the later row wins
    QCOMPARE(a.newEntities.size(), 1);
    QCOMPARE(a.newEntities.first().name, "Recibo");
    // Without a client type the client record type is matched by name only.
    const TemplateMergeAnalysis none = TemplateMergeAnalyzer::analyzeRows(t, {existing(8, "Orcamento")});
    // "Orcamento" without the cedilla is another name, so nothing conflicts and all three pages of
    // the template are new.
    QCOMPARE(none.conflicts.size(), 0);
    QCOMPARE(none.newEntities.size(), 3);
  }

  void renameReachesEveryReference() {
    const WorkspaceTemplate t = referencingTemplate();
    TemplateMergePlan plan;
    EntityMergeDecision rename;
    rename.resolution = ConflictResolution::rename;
    rename.newName = "  Proposta ";
    // Plans are keyed by the name in the template, not by the new name or by that of the existing
    // page. The blanks around the new name are trimmed when it is applied.
    plan.insert("Orçamento", rename);
    EntityMergeDecision skip;
    skip.existing = existing(5, "Clientes");
    plan.insert("Clientes", skip);
    // The rewrite returns a changed copy, and the original keeps its names for the comparisons
    // below.
    const WorkspaceTemplate r = rewriteTemplateForPlan(t, plan);
    QCOMPARE(r.entities.at(1).name, "Proposta");
    QCOMPARE(r.entities.at(1).sigla, std::optional<QString>("ORC"));
    QCOMPARE(r.entities.at(1).fields.at(0).referencedEntity, std::optional<QString>("Clientes"));
    QCOMPARE(r.entities.at(2).fields.at(0).referencedEntity, std::optional<QString>("Proposta"));
    QCOMPARE(r.entities.at(2).fields.at(1).referencedEntity, std::optional<QString>("orçamento"));  // other case
    QCOMPARE(r.workflows.at(0).steps.at(0).documentEntityName, "Proposta");
    QCOMPARE(r.workflows.at(0).steps.at(1).mappings.at(0).sourceEntityName, "Proposta");
    // Only page names are replaced. The field "Cliente" keeps its name, and so does the template
    // itself.
    QCOMPARE(r.workflows.at(0).steps.at(1).mappings.at(0).sourceFieldName, "Cliente");
    QCOMPARE(r.calendarSources.at(0).entityName, "Proposta");
    QCOMPARE(r.name, t.name);
    // After the rewrite the renamed page is simply a new page, so its decision is dropped; keyed
    // by the old name it would match nothing any more. Decisions of the other kinds stay.
    const TemplateMergePlan rest = planForRewrittenTemplate(plan);
    QCOMPARE(rest.decisions().size(), 1);
    QCOMPARE(rest.decisions().first().first, "Clientes");
    QVERIFY(!rest.decisionFor("Orçamento"));
    // Without renames the template comes back as it was; an empty new name renames nothing.
    TemplateMergePlan empty;
    rename.newName = "   ";
    empty.insert("Orçamento", rename);
    QCOMPARE(rewriteTemplateForPlan(t, empty), t);
    // The rename with a blank name is dropped from the remaining plan as well, though it changed
    // nothing in the template.
    QVERIFY(planForRewrittenTemplate(empty).isEmpty());
  }

  void wizardValidatesRenames() {
    const WorkspaceTemplate t = referencingTemplate();
    ExistingEntity client = existing(5, "Contatos");
    client.systemCode = "CLIENTE_PADRAO";
    // All three pages of the template meet an existing one, the client by its system code, and
    // "Agenda" is there only as a name that is already taken.
    const QList<ExistingEntity> rows{client, existing(6, "Orçamento"), existing(7, "Recibo"), existing(8, "Agenda")};
    TemplateMergeWizardState w(t, TemplateMergeAnalyzer::analyzeRows(t, rows));
    QCOMPARE(w.states().size(), 3);
    // The client page starts as a merge because it is the same page under another name. The others
    // start as skip, so nothing existing changes unless the user asks for it.
    QCOMPARE(w.states().at(0).resolution, ConflictResolution::merge);  // client alias
    QCOMPARE(w.states().at(1).resolution, ConflictResolution::skip);
    struct Case {
      QString first, second;
      std::optional<QString> firstError, secondError;
    };
    const QString taken = "Já existe uma página com esse nome";
    const QString empty = "Informe um nome para a nova página";
    // A new name may clash with three things: a page of the workspace (" agenda "), a page name of
    // the template itself ("Clientes"), or another card's new name. In the last case only the
    // later card gets the error, so "Nova" stays valid and "NOVA" is refused.
    const QList<Case> cases{
        {"Proposta", "Comprovante", {}, {}},
        {"   ", "Comprovante", empty, {}},
        {" agenda ", "recibo", taken, taken},  // existing, and the template's own
        {"Clientes", "Orçamento", taken, taken},
        {"Nova", "NOVA", {}, taken},
    };
    // The same wizard state goes through all cases, so validate() must also clear old errors: the
    // first card is refused in the fourth case and has to be free of errors in the fifth.
    for (const Case& c : cases) {
      w.states()[1].resolution = ConflictResolution::rename;
      w.states()[2].resolution = ConflictResolution::rename;
      w.states()[1].renameText = c.first;
      w.states()[2].renameText = c.second;
      QCOMPARE(w.validate(), !c.firstError && !c.secondError);
      QCOMPARE(w.states().at(1).error, c.firstError);
      QCOMPARE(w.states().at(2).error, c.secondError);
    }
    // A card switched to skip no longer counts.
    w.states()[2].resolution = ConflictResolution::skip;
    // The cards still hold "Nova" and "NOVA" from the last case. With the second one skipped its
    // name is not compared, and its old error has to disappear.
    QVERIFY(w.validate());
    QVERIFY(!w.states().at(2).error);
  }

  void wizardBuildsThePlan() {
    WorkspaceTemplate t = referencingTemplate();
    // A reference into the template, so the four fields set here are part of it when the wizard is
    // built below.
    TemplateEntityDef& clients = t.entities[0];
    clients.fields = {field("Nome", "texto"), field("Endereço", "endereco"), field("Estoque", "estoque"),
                      field("Desde", "data")};
    // The page has no address in its field order, so "Endereço" can be added to it, and its field
    // "nome" matches the template's "Nome" despite the capital.
    ExistingEntity client = existing(5, "Contatos", {{50, "nome", "texto"}, {51, "Nascimento", "data"}}, "contato");
    client.systemCode = "CLIENTE_PADRAO";
    TemplateMergeWizardState w(t, TemplateMergeAnalyzer::analyzeRows(t, {client, existing(6, "Orçamento")}));
    QCOMPARE(w.states().at(0).fieldChoices.value("Nome"), 50);
    QCOMPARE(w.states().at(0).fieldChoices.value("Endereço"), -1);
    QCOMPARE(w.states().at(0).fieldChoices.value("Estoque"), -2);
    // The page has a date field, but under another name. Fields are not paired by kind alone, so
    // the start is "create".
    QCOMPARE(w.states().at(0).fieldChoices.value("Desde"), -1);
    // Stands for the user picking "Nascimento", also a date, for the template's "Desde".
    w.states()[0].fieldChoices["Desde"] = 51;
    w.states()[1].resolution = ConflictResolution::rename;
    w.states()[1].renameText = " Proposta ";
    QVERIFY(w.validate());
    const TemplateMergePlan plan = w.buildPlan();
    // Two decisions for three pages: "Recibo" meets no existing page, so it needs none and is
    // simply created.
    QCOMPARE(plan.decisions().size(), 2);
    const EntityMergeDecision* merge = plan.decisionFor("Clientes");
    QVERIFY(merge);
    QCOMPARE(merge->resolution, ConflictResolution::merge);
    QCOMPARE(merge->existing->id, 5);
    QCOMPARE(merge->fieldDecisions.size(), 4);
    // The choices become actions: 50 and 51 turn into a link to that field, -1 into a new field
    // and -2 into a skipped one.
    QCOMPARE(merge->fieldDecisions["Nome"].action, FieldAction::mapExisting);
    QCOMPARE(merge->fieldDecisions["Nome"].existingFieldId, std::optional<qint64>(50));
    QCOMPARE(merge->fieldDecisions["Endereço"].action, FieldAction::createNew);
    QCOMPARE(merge->fieldDecisions["Estoque"].action, FieldAction::skip);
    QCOMPARE(merge->fieldDecisions["Desde"].existingFieldId, std::optional<qint64>(51));
    const EntityMergeDecision* rename = plan.decisionFor("Orçamento");
    QCOMPARE(rename->resolution, ConflictResolution::rename);
    QCOMPARE(rename->newName, "Proposta");
    // A renamed page is created whole from the template, so there is nothing to decide field by
    // field.
    QVERIFY(rename->fieldDecisions.isEmpty());
  }

  // Which field of a page each workflow mapping and agenda links to, and what is left out with
  // why: a kept page matched by name and kind, a needed field it lacks added, one of another
  // kind in the way; a merge that leaves a needed field out.
  void applyPlanLinksKeptAndMergedPages() {
    const WorkspaceTemplate t = WorkspaceTemplate::fromJson(obj(R"({"id":"t","name":"T","description":"",
      "entities":[
        {"name":"Processos","iconName":"gavel","entityCategory":"geral",
         "fields":[{"name":"Número","fieldType":"texto"},{"name":"Audiência","fieldType":"data"},
                   {"name":"Hora","fieldType":"hora"},{"name":"Valor","fieldType":"valor"}]},
        {"name":"Contrato","iconName":"article","templateType":"documento","entityCategory":"documento",
         "fields":[{"name":"Valor","fieldType":"valor"},{"name":"Vencimento","fieldType":"data"}]}],
      "workflows":[{"name":"Contratação","steps":[{"documentEntityName":"Processos"},
        {"documentEntityName":"Contrato","mappings":[
          {"sourceEntityName":"Processos","sourceFieldName":"Valor","targetFieldName":"Valor"}]}]}],
      "calendarSources":[{"entityName":"Processos","dateFieldName":"Audiência","timeFieldName":"Hora","displayName":"Audiências"},
                         {"entityName":"Contrato","dateFieldName":"Vencimento","displayName":"Vencimentos"}]})"));
    // "Processos" kept: " hora " matches by name and kind, "Audiência" is text here, "Valor" is
    // missing. "Contrato" merged with its date left out.
    const QList<ExistingEntity> pages{
        existing(10, "Processos", {{11, "Número", "texto"}, {12, "Audiência", "texto"}, {13, " hora ", "hora"}}),
        existing(20, "Contrato", {{21, "Valor", "valor"}}, "documento")};
    // Only "Contrato" gets a decision. "Processos" has none, and since a page of that name exists
    // it is kept as it is, apart from what the links need.
    TemplateMergePlan merge;
    EntityMergeDecision contract;
    contract.resolution = ConflictResolution::merge;
    contract.existing = pages.at(1);
    // Field 21 takes the place of the template's "Valor"; the date "Vencimento" is skipped, and
    // that later costs the agenda built on it.
    contract.fieldDecisions["Valor"] = {FieldAction::mapExisting, 21};
    contract.fieldDecisions["Vencimento"] = {FieldAction::skip, {}};
    merge.insert("Contrato", contract);
    const TemplateApplyPlan plan = resolveApplyPlan(t, pages, merge);

    const PlannedPage* processos = plan.page("Processos");
    QVERIFY(processos->fate == PageFate::kept);
    QCOMPARE(processos->field("Hora")->existingId.value_or(-1), 13);
    // The workflow copies "Valor" from this page, which has no such field, so it is added even
    // though the page is kept. Nothing is added beyond what a link needs.
    QCOMPARE(processos->addedForLinks, QStringList{"Valor"});
    // "Número" exists with the right name and kind, but no mapping or agenda uses it, so it is not
    // resolved. "Audiência" is needed but has the wrong kind, and a second field of the same name
    // is not added.
    QVERIFY(!processos->field("Audiência") && !processos->field("Número"));
    // The reason is kept under the field's name and used again, word for word, in the list of what
    // was left out.
    QCOMPARE(processos->unlinkable.value("Audiência"), "\"Audiência\" em \"Processos\" é do tipo Texto, não Data");
    QVERIFY(plan.page("Contrato")->fate == PageFate::merged);
    QCOMPARE(plan.page("Contrato")->field("Valor")->existingId.value_or(-1), 21);

    // The mapping links; neither agenda has its date.
    QCOMPARE(plan.workflows.first().steps.at(1).mappings.size(), 1);
    // An agenda cannot do without its date. The first one is dropped although its time field
    // "Hora" was found.
    QVERIFY(plan.sources.isEmpty());
    QCOMPARE(plan.leftOut, (QStringList{
                               "a agenda \"Audiências\" (\"Audiência\" em \"Processos\" é do tipo Texto, não Data)",
                               "a agenda \"Vencimentos\" (\"Vencimento\" não foi adicionado a \"Contrato\")"}));

    // The plan as the server takes it: the kept page's link and the one field it gets.
    const QJsonArray types = plan.toJson()["types"].toArray();
    const QJsonObject kept = types.at(0).toObject();
    QCOMPARE(kept["existing_id"].toInteger(), 10);
    const QJsonArray keptFields = kept["fields"].toArray();
    // Of the page's four template fields two are sent: "Hora", linked to field 13, and "Valor",
    // which has no existing id and is therefore created.
    QCOMPARE(keptFields.size(), 2);
    QCOMPARE(keptFields.at(0).toObject()["existing_id"].toInteger(), 13);
    QVERIFY(!keptFields.at(1).toObject().contains("existing_id"));
    // The default passed to toBool() is true, so a missing key would fail as well: the flag has to
    // be written out as false. A field added to a kept page must not become its identifier.
    QCOMPARE(keptFields.at(1).toObject()["is_identifier"].toBool(true), false);
    QCOMPARE(types.at(1).toObject()["fields"].toArray().at(0).toObject()["existing_id"].toInteger(), 21);

    // The report joins the plan with the server's answer: the counts of pages and fields come from
    // the plan, the names of the created workflows from the answer.
    const TemplateApplyReport report =
        TemplateApplyReport::from(plan, QJsonObject{{"workflows_created", QJsonArray{"Contratação"}}});
    // The one added field is "Valor" on "Processos". The merged "Contrato" adds none, as one of
    // its fields was linked and the other skipped.
    QCOMPARE(report.fieldsAdded, 1);
    // Anything in the list of left-out items makes the report incomplete, even when the server did
    // all it was asked to do.
    QVERIFY(!report.complete());
    QCOMPARE(report.message(),
             "Template \"T\": 1 mesclada (\"Contrato\"), 1 mantida com campos novos (\"Processos\"), 1 campo novo nas "
             "páginas existentes; 1 fluxo criado (\"Contratação\"). Ficou de fora: " + plan.leftOut.join("; ") + ".");
  }
};

// Runs without a GUI application: the icons are compared only as character codes and are not
// drawn.
QTEST_GUILESS_MAIN(TemplateModelTest)
#include "template_model_test.moc"
