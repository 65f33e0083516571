// The applier against localbase: the shipped catalogue, client alias, merge plans, workflows,
// sample data, rollback of a failed run and the role check.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include "backend_fixture.h"
#include "services/backend/app_error.h"
#include "services/records/records_gateway.h"
#include "services/templates/official_templates.h"
#include "services/templates/template_applier.h"
#include "services/templates/template_merge.h"
#include "theme/assets.h"

using namespace brivanta;
using namespace brivanta::templates;
using sync_test::await;

namespace {

QJsonArray rows(supabase::Client& c, const QString& table, const QString& columns, const QString& key,
                const QVariant& value) {
  return await(c.from(table).select(columns).eq(key, value).order("id", supabase::Ascending).execute()).toArray();
}

int count(supabase::Client& c, const QString& table, const QString& ws) {
  return int(rows(c, table, "id", "workspace_id", ws).size());
}

QJsonObject typeNamed(supabase::Client& c, const QString& ws, const QString& name) {
  for (const QJsonValue& v : rows(c, "custom_entities", "*", "workspace_id", ws))
    if (v.toObject()["name"].toString() == name) return v.toObject();
  return {};
}

QHash<QString, qint64> fieldIds(supabase::Client& c, qint64 typeId) {
  QHash<QString, qint64> out;
  for (const QJsonValue& v : rows(c, "custom_fields", "id, name", "entity_id", typeId))
    out.insert(v.toObject()["name"].toString(), v.toObject()["id"].toInteger());
  return out;
}

QList<qint64> order(const QJsonObject& type) {
  QList<qint64> out;
  for (const QJsonValue& v : type["field_order"].toArray()) out << v.toInteger();
  return out;
}

struct Snapshot {
  int types, fields, workflows, sources, records, runs;
  bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(supabase::Client& c, const QString& ws) {
  return {count(c, "custom_entities", ws),       count(c, "custom_fields", ws),
          count(c, "workflows", ws),             count(c, "calendar_entity_sources", ws),
          count(c, "entity_instances", ws),      count(c, "workflow_executions", ws)};
}

WorkspaceTemplate templateFrom(const char* json) { return WorkspaceTemplate::fromJson(QJsonDocument::fromJson(json).object()); }

// A small trade template: client, a stocked catalogue, two documents, a flow and calendars.
const char* kSmall = R"({
  "id": "small", "name": "Pequeno", "description": "",
  "entities": [
    {"name": "Clientes", "iconName": "people", "entityCategory": "contato", "isClientEntity": true,
     "fields": [{"name": "Nome", "fieldType": "texto", "isIdentifier": true}, {"name": "Endereço", "fieldType": "endereco"},
                {"name": "Aniversário", "fieldType": "data"}]},
    {"name": "Peças", "iconName": "inventory_2", "entityCategory": "catalogo", "hasStock": true,
     "fields": [{"name": "Peça", "fieldType": "texto", "isIdentifier": true}, {"name": "Estoque", "fieldType": "estoque"},
                {"name": "Endereço", "fieldType": "endereco"}, {"name": "Código", "fieldType": "numerico"}]},
    {"name": "Orçamento", "iconName": "article", "templateType": "documento", "sigla": "ORC", "entityCategory": "documento",
     "fields": [{"name": "Cliente", "fieldType": "relacionamento", "referencedEntity": "Clientes"},
                {"name": "Itens", "fieldType": "relacionamento", "referencedEntity": "Peças", "selectionType": "multipla"},
                {"name": "Valor", "fieldType": "valor", "contributesToTotal": true}, {"name": "Data", "fieldType": "data"}]},
    {"name": "Recibo", "iconName": "receipt_long", "templateType": "documento", "sigla": "REC", "entityCategory": "documento",
     "fields": [{"name": "Cliente", "fieldType": "relacionamento", "referencedEntity": "Clientes"},
                {"name": "Valor", "fieldType": "valor", "contributesToTotal": true},
                {"name": "Fantasma", "fieldType": "relacionamento", "referencedEntity": "Inexistente"}]}
  ],
  "workflows": [{"name": "Venda", "steps": [
    {"documentEntityName": "Orçamento"},
    {"documentEntityName": "Recibo", "mappings": [{"sourceEntityName": "Orçamento", "sourceFieldName": "Valor", "targetFieldName": "Valor"},
                                                  {"sourceEntityName": "Clientes", "sourceFieldName": "Nome", "targetFieldName": "Cliente"}]}]}],
  "calendarSources": [{"entityName": "Orçamento", "dateFieldName": "Data", "displayName": "Orçamentos"},
                      {"entityName": "Orçamento", "dateFieldName": "Data", "displayName": "Orçamentos de novo"},
                      {"entityName": "Clientes", "dateFieldName": "Aniversário", "displayName": "Aniversários", "recurrence": "annual"}]
})";

}  // namespace

class TemplateApplierTest : public QObject {
  Q_OBJECT
  std::optional<sync_test::Backend> m_backend;
  std::optional<sync_test::User> m_owner;

  QString newWorkspace(const QString& name) { return await(sync_test::createWorkspace(*m_owner, name)); }
  supabase::Client& c() { return *m_owner->client; }
  void apply(const WorkspaceTemplate& t, const QString& ws, std::optional<TemplateMergePlan> plan = std::nullopt,
             TemplateApplier* applier = nullptr) {
    TemplateApplier own(&c());
    await((applier ? applier : &own)->apply(t, ws, plan));
  }

 private slots:
  void initTestCase() {
    QString problem;
    m_backend = sync_test::Backend::fromEnvironment(&problem);
    if (!m_backend) QFAIL(qPrintable(problem));
    m_owner.emplace(await(sync_test::signUp(*m_backend)));
    theme::setAssetsRoot(QStringLiteral(BRIVANTA_SOURCE_DIR "/assets"));
    await(loadOfficialTemplates());
    QCOMPARE(kOfficialTemplates().size(), 13);
  }

  // Every shipped template on a fresh workspace, then again on the same one.
  void shippedCatalogueAppliesAndReapplies() {
    for (const WorkspaceTemplate& t : kOfficialTemplates()) {
      const QString ws = newWorkspace(t.name);
      TemplateApplier applier(&c());
      await(applier.apply(t, ws));
      const int first = applier.requestCount();
      const Snapshot once = snapshot(c(), ws);
      if (t.isBlank()) {
        QCOMPARE(first, 0);
        QCOMPARE(once.types, 0);
        continue;
      }
      qInfo().noquote() << QStringLiteral("%1: %2 requests for %3 record types").arg(t.id).arg(first).arg(t.entities.size());
      QVERIFY2(first <= 4 * t.entities.size() + 30, qPrintable(t.id));
      QCOMPARE(once.types, t.entities.size());
      QCOMPARE(once.workflows, t.workflows.size());
      QCOMPARE(once.sources, t.calendarSources.size());
      QCOMPARE(once.runs, 1);
      const QJsonObject client = typeNamed(c(), ws, t.entities.first().name);
      QCOMPARE(client["system_code"].toString(), "CLIENTE_PADRAO");
      QCOMPARE(client["is_deletable"].toBool(true), false);
      QVERIFY(order(client).contains(-2));
      for (const TemplateEntityDef& e : t.entities) {
        const QJsonObject type = typeNamed(c(), ws, e.name);
        QCOMPARE(order(type).size(), e.fields.size());
        QCOMPARE(order(type).contains(-1), e.hasStock);
      }
      await(applier.apply(t, ws));
      QVERIFY2(snapshot(c(), ws) == once, qPrintable(t.id));
      qInfo().noquote() << QStringLiteral("%1: second run %2 requests").arg(t.id).arg(applier.requestCount());
    }
  }

  void fieldsBlocksReferencesAndCalendars() {
    const QString ws = newWorkspace("Blocos");
    apply(templateFrom(kSmall), ws);
    const QJsonObject pecas = typeNamed(c(), ws, "Peças");
    const QHash<QString, qint64> ids = fieldIds(c(), pecas["id"].toInteger());
    QCOMPARE(ids.size(), 2 + 7);
    QCOMPARE(order(pecas), (QList<qint64>{ids["Peça"], -1, -2, ids["Código"]}));
    const QJsonObject orcamento = typeNamed(c(), ws, "Orçamento");
    QCOMPARE(orcamento["sigla"].toString(), "ORC");
    const QJsonArray fields = rows(c(), "custom_fields", "name, referenced_entity_id", "entity_id", typeNamed(c(), ws, "Recibo")["id"].toInteger());
    for (const QJsonValue& f : fields)
      if (f.toObject()["name"] == "Fantasma") QVERIFY(f.toObject()["referenced_entity_id"].isNull());
      else if (f.toObject()["name"] == "Cliente")
        QCOMPARE(f.toObject()["referenced_entity_id"].toInteger(), typeNamed(c(), ws, "Clientes")["id"].toInteger());
    // The same source twice in one template is added once; the yearly one keeps its recurrence.
    const QJsonArray sources = rows(c(), "calendar_entity_sources", "*", "workspace_id", ws);
    QCOMPARE(sources.size(), 2);
    QCOMPARE(sources.at(0).toObject()["color_value"].toInteger(), 0xFF9334E6LL);
    QCOMPARE(sources.at(1).toObject()["recurrence"].toString(), "annual");
    // The mapping from the client type carries its field id since the type was created here.
    const QJsonObject flow = rows(c(), "workflows", "*", "workspace_id", ws).first().toObject();
    const QJsonObject mapping = flow["steps"].toArray().at(1).toObject()["mappings"].toArray().at(1).toObject();
    QCOMPARE(mapping["sourceFieldId"].toInteger(), fieldIds(c(), typeNamed(c(), ws, "Clientes")["id"].toInteger())["Nome"]);
    // The sample run's first document lists the sample item.
    const QJsonArray docs = rows(c(), "entity_instances", "stockable_relationship_values", "template_id", orcamento["id"].toInteger());
    QCOMPARE(docs.size(), 1);
    QCOMPARE(docs.first().toObject()["stockable_relationship_values"].toArray().size(), 1);
  }

  void clientTypeIsAliasedNotDuplicated() {
    const QString ws = newWorkspace("Alias");
    RecordsGateway records(&c());
    await(records.createDefaultClientEntity(ws));
    const QJsonObject cliente = typeNamed(c(), ws, "Cliente");
    const int before = int(fieldIds(c(), cliente["id"].toInteger()).size());
    apply(templateFrom(kSmall), ws);
    QVERIFY(typeNamed(c(), ws, "Clientes").isEmpty());
    QCOMPARE(fieldIds(c(), cliente["id"].toInteger()).size(), before);
    // References to the template's client type point at the workspace's own.
    const QJsonArray fields = rows(c(), "custom_fields", "name, referenced_entity_id", "entity_id", typeNamed(c(), ws, "Orçamento")["id"].toInteger());
    for (const QJsonValue& f : fields)
      if (f.toObject()["name"] == "Cliente") QCOMPARE(f.toObject()["referenced_entity_id"].toInteger(), cliente["id"].toInteger());
    // The source on the aliased type's field is skipped: its fields are not this run's.
    QCOMPARE(count(c(), "calendar_entity_sources", ws), 1);
    const QJsonObject mapping = rows(c(), "workflows", "*", "workspace_id", ws).first().toObject()["steps"].toArray().at(1)
                                    .toObject()["mappings"].toArray().at(1).toObject();
    QVERIFY(mapping["sourceFieldId"].isNull());
    QCOMPARE(mapping["sourceFieldName"].toString(), "Nome");
  }

  void mergePlanMapsCreatesSkipsAndRenames() {
    const QString ws = newWorkspace("Mescla");
    RecordsGateway records(&c());
    await(records.createDefaultClientEntity(ws));
    TemplateApplier seed(&c());
    const WorkspaceTemplate mine = templateFrom(R"({"id":"mine","name":"m","description":"",
      "entities":[{"name":"Orçamento","iconName":"article","entityCategory":"catalogo",
                   "fields":[{"name":"Descrição","fieldType":"texto"},{"name":"Data","fieldType":"data"}]},
                  {"name":"Peças","iconName":"inventory_2","entityCategory":"catalogo","fields":[{"name":"Peça","fieldType":"texto"}]}]})");
    await(seed.apply(mine, ws));
    const Snapshot before = snapshot(c(), ws);

    const WorkspaceTemplate t = templateFrom(kSmall);
    const TemplateMergeAnalysis analysis = await(TemplateMergeAnalyzer(&c()).analyze(t, ws));
    QCOMPARE(analysis.conflicts.size(), 3);  // client alias, Peças, Orçamento
    QCOMPARE(analysis.newEntities.size(), 1);
    TemplateMergePlan plan;
    for (const EntityConflict& conflict : analysis.conflicts) {
      EntityMergeDecision d;
      d.existing = conflict.existing;
      if (conflict.templateEntity.name == "Clientes") {
        d.resolution = ConflictResolution::merge;
        const qint64 nome = conflict.existing.customFields.first().id;
        d.fieldDecisions["Nome"] = {FieldAction::mapExisting, nome};
        d.fieldDecisions["Endereço"] = {FieldAction::createNew, {}};  // the type already has the block
        d.fieldDecisions["Aniversário"] = {FieldAction::createNew, {}};
      } else if (conflict.templateEntity.name == "Orçamento") {
        d.resolution = ConflictResolution::merge;
        d.fieldDecisions["Cliente"] = {FieldAction::createNew, {}};
        d.fieldDecisions["Valor"] = {FieldAction::createNew, {}};  // refused in a catalogue
        d.fieldDecisions["Data"] = {FieldAction::skip, {}};
      } else {
        d.resolution = ConflictResolution::rename;
        d.newName = "Peças novas";
      }
      plan.insert(conflict.templateEntity.name, d);
    }
    apply(rewriteTemplateForPlan(t, plan), ws, planForRewrittenTemplate(plan));

    const QJsonObject cliente = typeNamed(c(), ws, "Cliente");
    const QHash<QString, qint64> clientFields = fieldIds(c(), cliente["id"].toInteger());
    QVERIFY(clientFields.contains("Aniversário"));
    QCOMPARE(order(cliente).count(-2), 1);
    QCOMPARE(order(cliente).last(), clientFields["Aniversário"]);
    const QJsonObject orcamento = typeNamed(c(), ws, "Orçamento");
    const QHash<QString, qint64> orcFields = fieldIds(c(), orcamento["id"].toInteger());
    QVERIFY(orcFields.contains("Cliente"));
    QVERIFY(!orcFields.contains("Valor"));
    QCOMPARE(orcFields.size(), 3);
    QVERIFY(!typeNamed(c(), ws, "Peças novas").isEmpty());
    QCOMPARE(snapshot(c(), ws).types, before.types + 2);  // Peças novas, Recibo
    // The calendar on the client's new field is added; the one on the skipped date is not.
    const QJsonArray sources = rows(c(), "calendar_entity_sources", "template_id, date_field_id", "workspace_id", ws);
    QCOMPARE(sources.size(), 1);
    QCOMPARE(sources.first().toObject()["date_field_id"].toInteger(), clientFields["Aniversário"]);
  }

  void workflowsAreCreatedHealedOrRenamed() {
    const QString ws = newWorkspace("Fluxos");
    const WorkspaceTemplate t = templateFrom(kSmall);
    // An unrelated flow under the same name, and an archived "venda (2)".
    const QJsonArray other{QJsonObject{{"documentTemplateId", QJsonValue()}, {"documentTemplateName", "Outro"}}};
    const QJsonObject unrelated{{"workspace_id", ws}, {"name", " VENDA "}, {"steps", other}, {"is_archived", false}};
    await(c().from("workflows").insert(unrelated).execute());
    const QJsonObject archived{{"workspace_id", ws}, {"name", "venda (2)"}, {"steps", other}, {"is_archived", true}};
    await(c().from("workflows").insert(archived).execute());
    apply(t, ws);
    QStringList names;
    for (const QJsonValue& v : rows(c(), "workflows", "name", "workspace_id", ws)) names << v.toObject()["name"].toString();
    QCOMPARE(names, (QStringList{" VENDA ", "venda (2)", "Venda (3)"}));
    // Stale step ids are healed in place by the next run.
    const QJsonObject created = rows(c(), "workflows", "*", "workspace_id", ws).last().toObject();
    QJsonArray steps = created["steps"].toArray();
    QJsonObject first = steps.at(0).toObject();
    first["documentTemplateId"] = 999999999;
    steps[0] = first;
    const QJsonObject stale{{"steps", steps}};
    await(c().from("workflows").update(stale).eq("id", created["id"].toInteger()).execute());
    apply(t, ws);
    const QJsonArray after = rows(c(), "workflows", "*", "workspace_id", ws);
    QCOMPARE(after.size(), 3);
    QCOMPARE(after.last().toObject()["steps"].toArray().at(0).toObject()["documentTemplateId"].toInteger(),
             typeNamed(c(), ws, "Orçamento")["id"].toInteger());
  }

  void sampleDataIsMadeOnce() {
    const QString ws = newWorkspace("Exemplos");
    // A client type without an identifier field: the name goes to the first slot, and that
    // slot is what the next run checks.
    const WorkspaceTemplate t = templateFrom(R"({"id":"noid","name":"n","description":"",
      "entities":[{"name":"Clientes","iconName":"people","entityCategory":"contato","isClientEntity":true,
                   "fields":[{"name":"Apelido","fieldType":"texto"},{"name":"Telefone","fieldType":"telefone"}]},
                  {"name":"Serviços","iconName":"build","entityCategory":"catalogo","isService":true,
                   "fields":[{"name":"Serviço","fieldType":"texto","isIdentifier":true}]}]})");
    apply(t, ws);
    apply(t, ws);
    const qint64 clients = typeNamed(c(), ws, "Clientes")["id"].toInteger();
    const QJsonArray made = rows(c(), "entity_instances", "field_values", "template_id", clients);
    QCOMPARE(made.size(), 1);
    QCOMPARE(made.first().toObject()["field_values"].toArray().at(0).toString(), "Cliente Exemplo");
    const QJsonArray items = rows(c(), "entity_instances", "field_values", "template_id", typeNamed(c(), ws, "Serviços")["id"].toInteger());
    QCOMPARE(items.size(), 1);
    QCOMPARE(items.first().toObject()["field_values"].toArray().at(0).toString(), "Serviços (exemplo)");
  }

  // A failure midway takes back what the run wrote; the next run completes the template.
  void failedRunIsTakenBackAndRerunCompletes_data() {
    QTest::addColumn<QString>("failAt");
    QTest::newRow("second record type's fields") << "fields:Peças";
    QTest::newRow("merged field order") << "order:Orçamento";
    QTest::newRow("after the workflows") << "lock";
  }
  void failedRunIsTakenBackAndRerunCompletes() {
    QFETCH(QString, failAt);
    const QString ws = newWorkspace("Falha");
    // An existing Orçamento that the plan merges into.
    const WorkspaceTemplate mine = templateFrom(R"({"id":"mine","name":"m","description":"",
      "entities":[{"name":"Orçamento","iconName":"article","templateType":"documento","entityCategory":"documento",
                   "fields":[{"name":"Descrição","fieldType":"texto"}]}]})");
    apply(mine, ws);
    const QJsonObject existingOrc = typeNamed(c(), ws, "Orçamento");
    const Snapshot before = snapshot(c(), ws);
    const WorkspaceTemplate t = templateFrom(kSmall);
    const TemplateMergeAnalysis analysis = await(TemplateMergeAnalyzer(&c()).analyze(t, ws));
    TemplateMergePlan plan;
    for (const EntityConflict& conflict : analysis.conflicts) {
      EntityMergeDecision d;
      d.resolution = ConflictResolution::merge;
      d.existing = conflict.existing;
      for (const TemplateFieldDef& f : conflict.templateEntity.fields) d.fieldDecisions[f.name] = {FieldAction::createNew, {}};
      plan.insert(conflict.templateEntity.name, d);
    }
    TemplateApplier failing(&c());
    failing.setWriteHook([failAt](const QString& label) {
      if (label == failAt) throw AppError(AppError::Kind::Network, "queda forçada");
    });
    bool thrown = false;
    try {
      await(failing.apply(t, ws, plan));
    } catch (const AppError& e) {
      thrown = true;
      QCOMPARE(e.message(), "queda forçada");
    }
    QVERIFY(thrown);
    const Snapshot afterFailure = snapshot(c(), ws);
    QCOMPARE(afterFailure.types, before.types);
    QCOMPARE(afterFailure.fields, before.fields);
    QCOMPARE(afterFailure.records, before.records);
    QCOMPARE(order(typeNamed(c(), ws, "Orçamento")), order(existingOrc));
    // Flows cannot be deleted: at most the one the failed run made stays, and the re-run heals it.
    QVERIFY(afterFailure.workflows <= 1);

    apply(t, ws, plan);
    const Snapshot done = snapshot(c(), ws);
    QCOMPARE(done.types, before.types + 3);
    QCOMPARE(done.workflows, 1);
    const QJsonObject flow = rows(c(), "workflows", "*", "workspace_id", ws).first().toObject();
    QCOMPARE(flow["name"].toString(), "Venda");
    QCOMPARE(flow["steps"].toArray().at(1).toObject()["documentTemplateId"].toInteger(),
             typeNamed(c(), ws, "Recibo")["id"].toInteger());
    QCOMPARE(typeNamed(c(), ws, "Clientes")["is_deletable"].toBool(true), false);
  }

  void employeeIsRefusedByTheApplier() {
    const QString ws = newWorkspace("Equipe");
    sync_test::User employee = await(sync_test::signUp(*m_backend));
    await(sync_test::join(*m_owner, employee, ws));
    TemplateApplier applier(employee.client.get());
    bool refused = false;
    try {
      await(applier.apply(templateFrom(kSmall), ws));
    } catch (const AppError& e) {
      refused = e.message() == "Apenas donos e administradores podem adicionar páginas de templates.";
    }
    QVERIFY(refused);
    QCOMPARE(count(c(), "custom_entities", ws), 0);
  }
};

QTEST_GUILESS_MAIN(TemplateApplierTest)
#include "template_applier_test.moc"
