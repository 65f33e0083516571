// The applier against localbase: the shipped catalogue applied fresh, over itself and over pages
// that already exist, its links checked down to a copy of mapped data on a started run; merge
// plans, workflows, sample data; and all or nothing when the server stops or refuses a piece.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include "../../../client/backend_env.h"
#include "app_under_test.h"
#include "backend_fixture.h"
#include "cutting_proxy.h"
#include "services/backend/app_error.h"
#include "services/records/records_gateway.h"
#include "services/templates/official_templates.h"
#include "services/templates/template_applier.h"
#include "services/templates/template_merge.h"
#include "services/workflows/workflow_service.h"
#include "templates/template_merge_wizard.h"
#include "theme/assets.h"

using namespace brivanta;
using namespace brivanta::templates;
using sync_test::await;

namespace {

// Rows come back in ascending id order, which is the order they were made in. The tests lean on
// that when they take `.last()` for the newest flow or `at(1)` for the second calendar source.
QJsonArray rows(supabase::Client& c, const QString& table, const QString& columns, const QString& key,
                const QVariant& value) {
  return await(c.from(table).select(columns).eq(key, value).order("id", supabase::Ascending).execute()).toArray();
}

// Counts by fetching the ids, so the result covers what this client is able to read in the given
// workspace.
int count(supabase::Client& c, const QString& table, const QString& ws) {
  return int(rows(c, table, "id", "workspace_id", ws).size());
}

// Matches the name exactly, so "Cliente" and "Clientes" are different types here. When nothing
// matches the object is empty: `isEmpty()` tests for absence, and reading its "id" gives 0.
QJsonObject typeNamed(supabase::Client& c, const QString& ws, const QString& name) {
  for (const QJsonValue& v : rows(c, "custom_entities", "*", "workspace_id", ws))
    if (v.toObject()["name"].toString() == name) return v.toObject();
  return {};
}

// Keyed by name, so two fields of one type with the same name would collapse into one entry and
// `size()` would count them once. A name that is not there reads as id 0 from a const hash.
QHash<QString, qint64> fieldIds(supabase::Client& c, qint64 typeId) {
  QHash<QString, qint64> out;
  for (const QJsonValue& v : rows(c, "custom_fields", "id, name", "entity_id", typeId))
    out.insert(v.toObject()["name"].toString(), v.toObject()["id"].toInteger());
  return out;
}

// The page order mixes field ids with negative markers for blocks: -1 stands for the stock block
// and -2 for the address block. "Peças" in kSmall gives its "Peça" id, -1, -2, then its "Código"
// id.
QList<qint64> order(const QJsonObject& type) {
  QList<qint64> out;
  for (const QJsonValue& v : type["field_order"].toArray()) out << v.toInteger();
  return out;
}

// Only how many rows of each kind a workspace has, compared member by member. It shows that
// nothing was added or removed, not that nothing was changed; `contents` below is the check for
// that.
struct Snapshot {
  int types, fields, workflows, sources, records, runs;
  bool operator==(const Snapshot&) const = default;
};

// The values are matched to the members by position, so this list must keep the order in which
// Snapshot declares them. All are ints, so a swap would still compile.
Snapshot snapshot(supabase::Client& c, const QString& ws) {
  return {count(c, "custom_entities", ws),       count(c, "custom_fields", ws),
          count(c, "workflows", ws),             count(c, "calendar_entity_sources", ws),
          count(c, "entity_instances", ws),      count(c, "workflow_executions", ws)};
}

// Text that does not parse gives a null document and then an empty object, not an error at this
// point. A typo in a template literal therefore shows up later, as missing pages.
WorkspaceTemplate templateFrom(const char* json) { return WorkspaceTemplate::fromJson(QJsonDocument::fromJson(json).object()); }

// The wizard's plan when the user confirms without changing a choice.
std::pair<WorkspaceTemplate, std::optional<TemplateMergePlan>> wizardDefaults(supabase::Client& c,
                                                                              const WorkspaceTemplate& t,
                                                                              const QString& ws) {
  // The analysis reads the workspace as it is now, so it has to be made again before each apply.
  // One made earlier would miss the pages added since.
  const TemplateMergeAnalysis analysis = await(TemplateMergeAnalyzer(&c).analyze(t, ws));
  // With no page in common there is nothing to decide, so the template goes on untouched and
  // without a plan, as on a fresh workspace.
  if (!analysis.hasConflicts()) return {t, std::nullopt};
  const TemplateMergePlan plan = TemplateMergeWizardState(t, analysis).buildPlan();
  // The rewritten template and the rewritten plan belong together: both derive from the same
  // choices, and the applier must get the pair. A renamed page, for instance, has to be known by
  // the same name in both.
  return {rewriteTemplateForPlan(t, plan), planForRewrittenTemplate(plan)};
}

// Every page of the template under its own name with only its first simple field, as a user
// who made the pages by hand before; the client page is the workspace's client.
WorkspaceTemplate sameNamedPages(const WorkspaceTemplate& t) {
  QList<TemplateEntityDef> entities;
  // The loop variable is a copy on purpose, as its field list is replaced below while the template
  // passed in must stay whole for the later apply.
  for (TemplateEntityDef e : t.entities) {
    QList<TemplateFieldDef> first;
    for (const TemplateFieldDef& f : e.fields)
      if (f.fieldType != "endereco" && f.fieldType != "estoque" && f.fieldType != "relacionamento") {
        first << f;
        break;
      }
    // A page made up only of blocks and references ends with no field at all, so each page here
    // has one field or none.
    e.fields = first;
    entities << e;
  }
  WorkspaceTemplate::Changes changes;
  // Flows and calendars are set to empty lists so that the hand-made pages bring none of their
  // own. `checkLinks` later expects exactly as many flows as the full template has.
  changes.entities = entities;
  changes.workflows = QList<TemplateWorkflowDef>();
  changes.calendarSources = QList<TemplateCalendarSourceDef>();
  WorkspaceTemplate out = t.copyWith(changes);
  // A different id keeps the hand-made set apart from the template that is applied over it.
  out.id = t.id + "_hand";
  return out;
}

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
                                                  {"sourceEntityName": "Orçamento", "sourceFieldName": "Cliente", "targetFieldName": "Cliente"}]}]}],
  "calendarSources": [{"entityName": "Orçamento", "dateFieldName": "Data", "displayName": "Orçamentos"},
                      {"entityName": "Orçamento", "dateFieldName": "Data", "displayName": "Orçamentos de novo"},
                      {"entityName": "Clientes", "dateFieldName": "Aniversário", "displayName": "Aniversários", "recurrence": "annual"}]
})";

// A value of the field's kind that a copy must carry over as it is.
QString sampleValue(const QString& kind, const QStringList& options, int n) {
  // The number n makes neighbouring values differ, so that a copy into the wrong field is noticed.
  // With n = 1 a "numerico" is 41, and a "valor" is 101.50.
  if (kind == "numerico") return QString::number(40 + n);
  if (kind == "valor" || kind == "taxa" || kind == "desconto") return QString::number(100 + n) + ".50";
  // The day is 10 + n, so n = 1 gives 2026-03-11. It stays a real date up to n = 21, which is the
  // 31st.
  if (kind == "data") return QStringLiteral("2026-03-%1").arg(10 + n);
  // The remainder keeps the hour between 10 and 19 however many fields are mapped: n = 1 gives
  // 11:30 and n = 12 gives 12:30.
  if (kind == "hora") return QStringLiteral("1%1:30").arg(n % 10);
  if (kind == "booleano") return "true";
  // A choice field takes one of its own options, going round the list: with three options, n = 4
  // takes the second. One without options falls through to the plain text.
  if (kind == "selecao" && !options.isEmpty()) return options.at(n % options.size());
  return QStringLiteral("Valor %1").arg(n);
}

}  // namespace

// One owner is signed up for the whole class, and each test makes its own workspace under that
// owner. Since the checks filter by workspace, the tests do not see each other's rows and need no
// clean-up between them.
class TemplateApplierTest : public QObject {
  Q_OBJECT
  std::optional<sync_test::Backend> m_backend;
  // Empty until `initTestCase` fills it. `newWorkspace` and `c` dereference it without a check, so
  // neither may run before that.
  std::optional<sync_test::User> m_owner;
  BackendEnv m_env;

  QString newWorkspace(const QString& name) { return await(sync_test::createWorkspace(*m_owner, name)); }
  supabase::Client& c() { return *m_owner->client; }
  // Each call builds a new applier, so nothing an applier might hold passes from one apply to the
  // next. What a second apply knows about the first it must find in the workspace.
  TemplateApplyReport apply(const WorkspaceTemplate& t, const QString& ws,
                            std::optional<TemplateMergePlan> plan = std::nullopt) {
    TemplateApplier applier(&c());
    return await(applier.apply(t, ws, plan));
  }
  // The choices are worked out against the workspace as it stands at this call. On a second run
  // the pages of the first one count as existing, which is the case the reruns are meant to cover.
  TemplateApplyReport applyWithWizardDefaults(const WorkspaceTemplate& t, const QString& ws) {
    const auto [toApply, plan] = wizardDefaults(c(), t, ws);
    return apply(toApply, ws, plan);
  }
  // Goes straight to the database instead of through the signed-in client, for what the client
  // cannot do: the `private` schema, triggers and hashes of whole tables.
  QList<QStringList> sql(const QString& statement) { return m_env.sql(statement); }

  // The workspace as rows and their contents, one line per table.
  QStringList contents(const QString& ws) {
    const QString w = "'" + ws + "'";
    QStringList out;
    // Ids are among the columns, so a row deleted and made again counts as a change even with the
    // same content. A column missing from these lists is not compared; a new one that an apply can
    // write should be added here.
    for (const auto& [table, columns] : QList<std::pair<QString, QString>>{
             {"custom_entities", "id, name, field_order, is_deletable, next_document_number, system_code"},
             {"custom_fields", "id, entity_id, name, type, referenced_entity_id"},
             {"workflows", "id, name, description, steps"},
             {"calendar_entity_sources", "id, template_id, date_field_id, end_date_field_id, time_field_id"},
             {"entity_instances", "id, template_id, field_values, stockable_relationship_values, document_number"},
             {"workflow_executions", "id, workflow_id, client_id, document_instance_ids"}})
      out << table + ": " +
                 sql(QStringLiteral("SELECT count(*), coalesce(md5(string_agg(row(%1)::text, '|' ORDER BY id)), '') "
                                    "FROM public.%2 WHERE workspace_id = %3")
                         .arg(columns, table, w))
                     .value(0)
                     .join(" ");
    // Each line holds a table name, its row count and a hash of its rows in id order. For an empty
    // table `string_agg` gives NULL, which `coalesce` turns into an empty string, so empty tables
    // compare as equal too.
    return out;
  }

  // Every flow step names a type of the workspace and every mapping two existing fields of
  // the step types, of one kind; every calendar source a date field (and a time or end field
  // of its kind) of its type; as many of each as the template has.
  void checkLinks(const WorkspaceTemplate& t, const QString& ws) {
    // Holds the fields of this workspace only. A link to a field elsewhere, to a deleted one or to
    // none at all looks up as an empty object and fails the checks below.
    QHash<qint64, QJsonObject> fields;
    for (const QJsonValue& v : rows(c(), "custom_fields", "id, entity_id, name, type", "workspace_id", ws))
      fields.insert(v.toObject()["id"].toInteger(), v.toObject());
    // Flows are compared with the template by position. This needs a workspace that holds the
    // template's flows and no others, created in the template's order.
    const QJsonArray flows = rows(c(), "workflows", "*", "workspace_id", ws);
    QCOMPARE(flows.size(), t.workflows.size());
    for (int w = 0; w < t.workflows.size(); ++w) {
      const QJsonArray steps = flows.at(w).toObject()["steps"].toArray();
      QCOMPARE(steps.size(), t.workflows.at(w).steps.size());
      for (int s = 0; s < steps.size(); ++s) {
        const QJsonObject step = steps.at(s).toObject();
        const qint64 type = step["documentTemplateId"].toInteger();
        // The step stores both the name and the id of its type; they must lead to the same row, or
        // the flow would show one page and open another.
        QVERIFY2(typeNamed(c(), ws, step["documentTemplateName"].toString())["id"].toInteger() == type, qPrintable(t.id));
        const QJsonArray mappings = step["mappings"].toArray();
        QCOMPARE(mappings.size(), t.workflows.at(w).steps.at(s).mappings.size());
        for (const QJsonValue& m : mappings) {
          const QJsonObject source = fields.value(m.toObject()["sourceFieldId"].toInteger());
          const QJsonObject target = fields.value(m.toObject()["targetFieldId"].toInteger());
          const QString what = t.id + ": " + m.toObject()["sourceFieldName"].toString() + " -> " +
                               m.toObject()["targetFieldName"].toString();
          QVERIFY2(!source.isEmpty() && !target.isEmpty(), qPrintable(what));
          QVERIFY2(target["entity_id"].toInteger() == type, qPrintable(what));
          // A mapping may only read from the step right before its own. The test on `s` comes
          // first so that a mapping on the first step fails here instead of reaching index -1.
          QVERIFY2(s > 0 && source["entity_id"].toInteger() ==
                                steps.at(s - 1).toObject()["documentTemplateId"].toInteger(),
                   qPrintable(what));
          // The copy carries values over as they are, so a date mapped onto a number would link
          // two existing fields and still be useless.
          QVERIFY2(source["type"] == target["type"], qPrintable(what));
          // The name stored beside the id must be the field's real name, otherwise the link was
          // resolved to another field than the one the template asked for.
          QCOMPARE(source["name"].toString(), m.toObject()["sourceFieldName"].toString());
        }
      }
    }
    const QJsonArray sources = rows(c(), "calendar_entity_sources", "*", "workspace_id", ws);
    // In kSmall the three entries come down to two keys, "Orçamento|Data" and
    // "Clientes|Aniversário".
    QSet<QString> distinct;  // a template naming one date twice gets one agenda
    for (const TemplateCalendarSourceDef& s : t.calendarSources) distinct.insert(s.entityName + "|" + s.dateFieldName);
    QCOMPARE(sources.size(), distinct.size());
    for (const QJsonValue& v : sources) {
      const QJsonObject source = v.toObject();
      const QString what = t.id + ": " + source["display_name"].toString();
      const QJsonObject date = fields.value(source["date_field_id"].toInteger());
      // The date must belong to the very page the source lists, not merely exist somewhere in the
      // workspace.
      QVERIFY2(date["entity_id"].toInteger() == source["template_id"].toInteger(), qPrintable(what));
      QVERIFY2(date["type"] == "data", qPrintable(what));
      // The end date and the time are optional. A null one is skipped; one that is set must be of
      // its kind and sit on the same page as the main date.
      for (const auto& [column, kind] : {std::pair{"end_date_field_id", "data"}, std::pair{"time_field_id", "hora"}}) {
        if (source[column].isNull()) continue;
        const QJsonObject f = fields.value(source[column].toInteger());
        QVERIFY2(f["type"] == kind && f["entity_id"] == date["entity_id"], qPrintable(what));
      }
    }
  }

  // Starts a run of the template's flow for the sample client and fills each step's record with
  // the values its mappings read; "Copiar Dados" must bring every one into the next step.
  void checkCopyOnAStartedRun(const WorkspaceTemplate& t, const QString& ws) {
    WorkflowService workflows(&c());
    const QList<WorkflowRow> flows = await(workflows.getWorkflows(ws));
    QVERIFY(!flows.isEmpty());
    // The client page is found by its system code because its name varies: a workspace that
    // already had a client page keeps its own name for it.
    const qint64 clientType = sql("SELECT id FROM public.custom_entities WHERE system_code = 'CLIENTE_PADRAO' "
                                  "AND workspace_id = '" + ws + "'").value(0).value(0).toLongLong();
    // The lowest id is the first record made on the client page. These workspaces get their client
    // records from the applier, so that is the sample client.
    const qint64 clientId = sql(QStringLiteral("SELECT min(id) FROM public.entity_instances WHERE template_id = %1")
                                    .arg(clientType)).value(0).value(0).toLongLong();
    const std::optional<EntityInstanceRow> client = await(workflows.getEntityInstance(clientId));
    QVERIFY(client);
    const WorkflowExecutionRow started = await(workflows.startWorkflowExecution(*client, flows.first(), ws));
    // The step definitions come from the template's first flow and the run from the workspace's
    // first one. They must be the same flow for the indexes below to agree.
    const QList<TemplateWorkflowStepDef>& defs = t.workflows.first().steps;
    // Counts the values really compared. Mappings without a slot are skipped, so without this a
    // flow whose mappings were all skipped would pass having proved nothing.
    int copied = 0;
    // Starts at the second step, as the first has no step before it to copy from.
    for (int step = 1; step < defs.size(); ++step) {
      // Read again at each step, so that the run handed to the copy is the stored one, with
      // whatever the previous step's copy left in it.
      const std::optional<WorkflowExecutionRow> run = await(workflows.getExecution(started.id));
      // The run must have one record for each step from the start. The two lookups that follow
      // index the list directly and depend on this.
      QVERIFY(run && run->workflow && run->documentInstanceIds.size() == defs.size());
      const qint64 from = run->documentInstanceIds.at(step - 1);
      const qint64 to = run->documentInstanceIds.at(step);
      QHash<QString, QString> expected;  // target slot -> value
      int n = 0;
      for (const FieldMapping& m : run->workflow->steps.at(step).mappings) {
        QVERIFY(m.sourceFieldId && m.targetFieldId);
        // Values are stored by position in `field_values`, not under the field id, so each field
        // has to be turned into its slot for that record's type. A field with no slot gives an
        // empty string.
        const auto slotOf = [&](qint64 record, qint64 field) {
          return sql(QStringLiteral("SELECT s.slot FROM public.entity_instances i, private.field_slots(i.template_id) s "
                                    "WHERE i.id = %1 AND s.field_id = %2").arg(record).arg(field))
              .value(0)
              .value(0);
        };
        const QString sourceSlot = slotOf(from, *m.sourceFieldId);
        const QString targetSlot = slotOf(to, *m.targetFieldId);
        if (sourceSlot.isEmpty() || targetSlot.isEmpty()) continue;  // stock lists travel apart
        const QStringList kindAndOptions =
            sql(QStringLiteral("SELECT type, options::text FROM public.custom_fields WHERE id = %1").arg(*m.sourceFieldId))
                .value(0);
        QStringList options;
        for (const QJsonValue& o : QJsonDocument::fromJson(kindAndOptions.value(1).toUtf8()).array()) options << o.toString();
        // A reference needs the id of a real record, so it gets the sample client's. The counter
        // only moves for the other kinds: with a reference first and a "valor" second, the "valor"
        // still gets n = 1, that is 101.50.
        QString value = kindAndOptions.value(0) == "relacionamento" ? QString::number(clientId)
                                                                      : sampleValue(kindAndOptions.value(0), options, ++n);
        // Written directly into the source record, one slot at a time, leaving its other slots
        // alone. The dollar quotes let a value or option contain an apostrophe without ending the
        // SQL string.
        sql(QStringLiteral("UPDATE public.entity_instances SET field_values = jsonb_set(field_values, '{%1}', to_jsonb(%2::text)) "
                           "WHERE id = %3").arg(sourceSlot, "$v$" + value + "$v$").arg(from));
        // Two choice fields can name the same thing differently, and the mapping's option map
        // translates between them. A value with no entry there, such as 101.50, is expected to
        // arrive unchanged.
        expected.insert(targetSlot, m.optionMap().value(value, value));
      }
      // Runs only once every mapped source slot of this step is filled, since the copy handles the
      // whole step at once.
      await(workflows.copyMappedDataForStep(*run, step));
      for (auto it = expected.begin(); it != expected.end(); ++it) {
        // Read back from the database, so the check is on what was stored and not on what the
        // service returned.
        const QString stored = sql(QStringLiteral("SELECT field_values ->> %1 FROM public.entity_instances WHERE id = %2")
                                       .arg(it.key()).arg(to)).value(0).value(0);
        QVERIFY2(stored == it.value(), qPrintable(t.id + ": slot " + it.key() + " holds " + stored + ", not " + it.value()));
        ++copied;
      }
    }
    QVERIFY2(copied > 0, qPrintable(t.id + ": nothing to copy"));
  }

 private slots:
  void initTestCase() {
    QString problem;
    // A failure anywhere in this method makes Qt Test skip all the tests, so they can take the
    // backend, the owner and the catalogue for granted.
    m_backend = sync_test::Backend::fromEnvironment(&problem);
    if (!m_backend) QFAIL(qPrintable(problem));
    m_env = BackendEnv::load();
    if (m_env.db.isEmpty()) QFAIL("LOCALBASE_DB is not set: run through scripts/test");
    m_owner.emplace(await(sync_test::signUp(*m_backend)));
    theme::setAssetsRoot(QStringLiteral(BRIVANTA_SOURCE_DIR "/assets"));
    await(loadOfficialTemplates());
    // The blank template is part of this count though no catalogue row is made for it. Adding or
    // removing a shipped template means changing the number.
    QCOMPARE(kOfficialTemplates().size(), 13);
  }

  // Every shipped template on a fresh workspace, twice more over itself, and once over a
  // workspace where each of its pages already exists, with the wizard's default choices: every
  // mapping and calendar links, and the flow copies its data on a started run.
  void catalogueLinksFreshOverItselfAndOverExistingPages_data() {
    QTest::addColumn<int>("index");
    // The row carries an index and not the template itself, and is tagged with the template's id
    // so that a failure names it. Qt Test calls this after `initTestCase`, so the catalogue is
    // already loaded.
    for (int i = 0; i < kOfficialTemplates().size(); ++i)
      if (!kOfficialTemplates().at(i).isBlank()) QTest::newRow(qPrintable(kOfficialTemplates().at(i).id)) << i;
  }
  void catalogueLinksFreshOverItselfAndOverExistingPages() {
    QFETCH(int, index);
    const WorkspaceTemplate t = kOfficialTemplates().at(index);
    const QString ws = newWorkspace(t.name);
    TemplateApplier applier(&c());
    const TemplateApplyReport first = await(applier.apply(t, ws));
    // The limit does not depend on the template: a large one may not cost more requests than a
    // small one. This applier is built here, and not through `apply`, so that its count can be
    // read.
    QVERIFY2(applier.requestCount() <= 3, qPrintable(QString::number(applier.requestCount())));
    QCOMPARE(first.created.size(), t.entities.size());
    QVERIFY2(first.complete(), qPrintable(first.message()));
    QCOMPARE(first.workflowsCreated.size(), t.workflows.size());
    // Holds because no shipped template names the same date twice. One that did would create fewer
    // sources than it lists, as kSmall does.
    QCOMPARE(first.sourcesCreated.size(), t.calendarSources.size());
    const Snapshot once = snapshot(c(), ws);
    QCOMPARE(once.types, t.entities.size());
    // The apply itself starts one sample run, so every template in this test needs a flow.
    QCOMPARE(once.runs, 1);
    // Relies on each shipped template listing its client page first.
    const QJsonObject client = typeNamed(c(), ws, t.entities.first().name);
    QCOMPARE(client["system_code"].toString(), "CLIENTE_PADRAO");
    QCOMPARE(client["is_deletable"].toBool(true), false);
    QVERIFY(order(client).contains(-2));
    for (const TemplateEntityDef& e : t.entities) {
      const QJsonObject type = typeNamed(c(), ws, e.name);
      // A block takes a single place in the order, so the order is as long as the template's field
      // list even though a block adds several rows to the fields table.
      QCOMPARE(order(type).size(), e.fields.size());
      QCOMPARE(order(type).contains(-1), e.hasStock);
    }
    checkLinks(t, ws);
    // A failed check inside a helper only leaves the helper. Without this test the method would go
    // on and bury the first failure under later ones.
    if (QTest::currentTestFailed()) return;
    // Two reruns, so that a difference that only builds up after the first one is caught as well.
    for (int again = 0; again < 2; ++again) {
      const TemplateApplyReport report = applyWithWizardDefaults(t, ws);
      QVERIFY2(report.complete() && !report.wroteSomething(), qPrintable(report.message()));
      QVERIFY2(snapshot(c(), ws) == once, qPrintable(t.id));
      checkLinks(t, ws);
      if (QTest::currentTestFailed()) return;
    }
    // Comes after the reruns because it starts another run: done earlier, the run count would go
    // from 1 to 2 and no longer match the first snapshot.
    checkCopyOnAStartedRun(t, ws);
    if (QTest::currentTestFailed()) return;

    const QString hand = newWorkspace(t.name + " à mão");
    apply(sameNamedPages(t), hand);
    const TemplateApplyReport over = applyWithWizardDefaults(t, hand);
    QVERIFY2(over.created.isEmpty() && over.complete(), qPrintable(over.message()));
    // The hand-made pages have one field at most, so the template must have had something to add.
    // Zero here would mean that the existing pages were passed over.
    QVERIFY2(over.fieldsAdded > 0, qPrintable(over.message()));
    checkLinks(t, hand);
    if (QTest::currentTestFailed()) return;
    checkCopyOnAStartedRun(t, hand);
    if (QTest::currentTestFailed()) return;
  }

  void fieldsBlocksReferencesAndCalendars() {
    const QString ws = newWorkspace("Blocos");
    // Applied without a plan to an empty workspace, so all that is read below comes from kSmall
    // itself.
    apply(templateFrom(kSmall), ws);
    const QJsonObject pecas = typeNamed(c(), ws, "Peças");
    const QHash<QString, qint64> ids = fieldIds(c(), pecas["id"].toInteger());
    // "Peça" and "Código" are one row each; the stock and address blocks together make up the
    // other seven.
    QCOMPARE(ids.size(), 2 + 7);
    QCOMPARE(order(pecas), (QList<qint64>{ids["Peça"], -1, -2, ids["Código"]}));
    const QJsonObject orcamento = typeNamed(c(), ws, "Orçamento");
    QCOMPARE(orcamento["sigla"].toString(), "ORC");
    const QJsonArray fields = rows(c(), "custom_fields", "name, referenced_entity_id", "entity_id", typeNamed(c(), ws, "Recibo")["id"].toInteger());
    // "Fantasma" refers to a page that is not in the template. The field is still made, with a
    // null reference, and does not stop the rest.
    for (const QJsonValue& f : fields)
      if (f.toObject()["name"] == "Fantasma") QVERIFY(f.toObject()["referenced_entity_id"].isNull());
      else if (f.toObject()["name"] == "Cliente")
        QCOMPARE(f.toObject()["referenced_entity_id"].toInteger(), typeNamed(c(), ws, "Clientes")["id"].toInteger());
    // The same source twice in one template is added once; the yearly one keeps its recurrence.
    const QJsonArray sources = rows(c(), "calendar_entity_sources", "*", "workspace_id", ws);
    QCOMPARE(sources.size(), 2);
    // kSmall gives no colour, so this one was filled in along the way. The suffix makes the
    // constant 64 bits wide, the type `toInteger` returns and `QCOMPARE` needs on both sides.
    QCOMPARE(sources.at(0).toObject()["color_value"].toInteger(), 0xFF9334E6LL);
    QCOMPARE(sources.at(1).toObject()["recurrence"].toString(), "annual");
    // The sample run's first document lists the sample item.
    const QJsonArray docs = rows(c(), "entity_instances", "stockable_relationship_values", "template_id", orcamento["id"].toInteger());
    QCOMPARE(docs.size(), 1);
    // "Itens" refers to a stocked page, so its choice is kept in this list of its own and not in
    // the field values.
    QCOMPARE(docs.first().toObject()["stockable_relationship_values"].toArray().size(), 1);
  }

  // The workspace's own client page takes the template's client: kept as it is, given the date
  // field its agenda needs, never duplicated.
  void clientTypeIsKeptAndLinked() {
    const QString ws = newWorkspace("Alias");
    RecordsGateway records(&c());
    // This page is called "Cliente" while the template's is "Clientes", so the two can only meet
    // through their role as client page, not by name.
    await(records.createDefaultClientEntity(ws));
    const QJsonObject cliente = typeNamed(c(), ws, "Cliente");
    const QHash<QString, qint64> before = fieldIds(c(), cliente["id"].toInteger());
    const TemplateApplyReport report = apply(templateFrom(kSmall), ws);
    // Kept, with the field it was given: never reported as kept as it was.
    QCOMPARE(report.keptExtended, QStringList{"Cliente"});
    QVERIFY(report.kept.isEmpty());
    QVERIFY(report.message().contains(QStringLiteral("mantida com campos novos")));
    QVERIFY(typeNamed(c(), ws, "Clientes").isEmpty());
    const QHash<QString, qint64> after = fieldIds(c(), cliente["id"].toInteger());
    // Exactly one more: "Nome" and "Endereço" of the template bring no rows, and only
    // "Aniversário" is needed by a calendar.
    QCOMPARE(after.size(), before.size() + 1);
    QVERIFY(after.contains("Aniversário"));
    // The new field goes to the end, leaving the order the user already had as it was.
    QCOMPARE(order(typeNamed(c(), ws, "Cliente")).last(), after["Aniversário"]);
    // References to the template's client type point at the workspace's own.
    const QJsonArray fields = rows(c(), "custom_fields", "name, referenced_entity_id", "entity_id", typeNamed(c(), ws, "Orçamento")["id"].toInteger());
    for (const QJsonValue& f : fields)
      if (f.toObject()["name"] == "Cliente") QCOMPARE(f.toObject()["referenced_entity_id"].toInteger(), cliente["id"].toInteger());
    const QJsonArray sources = rows(c(), "calendar_entity_sources", "date_field_id", "workspace_id", ws);
    QCOMPARE(sources.size(), 2);
    // The second source is the birthday one, since the repeated "Orçamento" entry before it adds
    // nothing.
    QCOMPARE(sources.at(1).toObject()["date_field_id"].toInteger(), after["Aniversário"]);
  }

  void mergePlanMapsCreatesSkipsAndRenames() {
    const QString ws = newWorkspace("Mescla");
    RecordsGateway records(&c());
    await(records.createDefaultClientEntity(ws));
    const WorkspaceTemplate mine = templateFrom(R"({"id":"mine","name":"m","description":"",
      "entities":[{"name":"Orçamento","iconName":"article","entityCategory":"catalogo",
                   "fields":[{"name":"Descrição","fieldType":"texto"},{"name":"Data","fieldType":"data"}]},
                  {"name":"Peças","iconName":"inventory_2","entityCategory":"catalogo","fields":[{"name":"Peça","fieldType":"texto"}]}]})");
    // This leaves "Orçamento" as a catalogue page, where the template has it as a document. The
    // clash of kinds is what gets "Valor" refused later.
    apply(mine, ws);
    const Snapshot before = snapshot(c(), ws);

    const WorkspaceTemplate t = templateFrom(kSmall);
    const TemplateMergeAnalysis analysis = await(TemplateMergeAnalyzer(&c()).analyze(t, ws));
    QCOMPARE(analysis.conflicts.size(), 3);  // client alias, Peças, Orçamento
    // "Recibo" is the only page of kSmall with no counterpart here.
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
        // "Itens" gets no decision at all. The field count below shows the result: a field nobody
        // decided on is not added.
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
    // Both arguments come from the same plan, the same pairing that `wizardDefaults` makes, here
    // with choices set by hand.
    const TemplateApplyReport report = apply(rewriteTemplateForPlan(t, plan), ws, planForRewrittenTemplate(plan));

    const QJsonObject cliente = typeNamed(c(), ws, "Cliente");
    const QHash<QString, qint64> clientFields = fieldIds(c(), cliente["id"].toInteger());
    QVERIFY(clientFields.contains("Aniversário"));
    // The address was asked for as new on a page that already had one, and must still appear once.
    QCOMPARE(order(cliente).count(-2), 1);
    QCOMPARE(order(cliente).last(), clientFields["Aniversário"]);
    const QJsonObject orcamento = typeNamed(c(), ws, "Orçamento");
    const QHash<QString, qint64> orcFields = fieldIds(c(), orcamento["id"].toInteger());
    QVERIFY(orcFields.contains("Cliente"));
    QVERIFY(!orcFields.contains("Valor"));
    // "Descrição" and "Data" were there before and "Cliente" is new, which makes three. The
    // refused "Valor" and the undecided "Itens" are absent.
    QCOMPARE(orcFields.size(), 3);
    QVERIFY(!typeNamed(c(), ws, "Peças novas").isEmpty());
    QCOMPARE(snapshot(c(), ws).types, before.types + 2);  // Peças novas, Recibo
    // The calendar on the client's new field is added; the one on the skipped date is not, and
    // neither is the copy of the refused value: the report names both.
    const QJsonArray sources = rows(c(), "calendar_entity_sources", "template_id, date_field_id", "workspace_id", ws);
    QCOMPARE(sources.size(), 1);
    QCOMPARE(sources.first().toObject()["date_field_id"].toInteger(), clientFields["Aniversário"]);
    QCOMPARE(report.created, (QStringList{"Peças novas", "Recibo"}));
    QCOMPARE(report.merged, (QStringList{"Cliente", "Orçamento"}));
    // Leaving pieces out is not an error: the apply goes through, but the report must not call
    // itself complete.
    QVERIFY(!report.complete());
    const QString message = report.message();
    QVERIFY2(message.contains("a agenda \"Orçamentos\"") && message.contains("a cópia de \"Valor\" para \"Valor\""),
             qPrintable(message));
    const QJsonArray mappings =
        rows(c(), "workflows", "steps", "workspace_id", ws).first().toObject()["steps"].toArray().at(1).toObject()["mappings"].toArray();
    // The template's second step has two mappings. The one for "Valor" lost its source field, so
    // only "Cliente" is left.
    QCOMPARE(mappings.size(), 1);
    QCOMPARE(mappings.first().toObject()["targetFieldName"].toString(), "Cliente");
  }

  void workflowsAreCreatedHealedOrRenamed() {
    const QString ws = newWorkspace("Fluxos");
    const WorkspaceTemplate t = templateFrom(kSmall);
    // An unrelated flow under the same name, and an archived "venda (2)".
    const QJsonArray other{QJsonObject{{"documentTemplateId", QJsonValue()}, {"documentTemplateName", "Outro"}}};
    // Spaces and capitals differ from "Venda" on purpose: the name must still count as taken.
    const QJsonObject unrelated{{"workspace_id", ws}, {"name", " VENDA "}, {"steps", other}, {"is_archived", false}};
    await(c().from("workflows").insert(unrelated).execute());
    const QJsonObject archived{{"workspace_id", ws}, {"name", "venda (2)"}, {"steps", other}, {"is_archived", true}};
    await(c().from("workflows").insert(archived).execute());
    apply(t, ws);
    QStringList names;
    for (const QJsonValue& v : rows(c(), "workflows", "name", "workspace_id", ws)) names << v.toObject()["name"].toString();
    // " VENDA " takes the plain name and the archived "venda (2)" takes the next, so the first
    // free one is "Venda (3)". Neither of the two existing flows is touched.
    QCOMPARE(names, (QStringList{" VENDA ", "venda (2)", "Venda (3)"}));
    // Stale step ids, and a mapping an earlier version left empty, are healed in place.
    const QJsonObject created = rows(c(), "workflows", "*", "workspace_id", ws).last().toObject();
    QJsonArray steps = created["steps"].toArray();
    // Qt's JSON values are copies, so the changed step has to be put back into the array before it
    // is sent.
    QJsonObject first = steps.at(0).toObject();
    first["documentTemplateId"] = 999999999;
    steps[0] = first;
    const QJsonObject stale{{"steps", steps}};
    await(c().from("workflows").update(stale).eq("id", created["id"].toInteger()).execute());
    // The flow is recognised under its numbered name and reported as updated. Creating "Venda (4)"
    // instead would pile up a new flow at each apply.
    QCOMPARE(apply(t, ws).workflowsUpdated, QStringList{"Venda (3)"});
    // Fetched again because the apply has just rewritten the steps. Changing the older array would
    // bring the stale type id back along with the broken mapping.
    steps = rows(c(), "workflows", "*", "workspace_id", ws).last().toObject()["steps"].toArray();
    QJsonObject second = steps.at(1).toObject();
    QJsonArray mappings = second["mappings"].toArray();
    QJsonObject loose = mappings.at(0).toObject();
    loose["sourceFieldId"] = QJsonValue();
    mappings[0] = loose;
    second["mappings"] = mappings;
    steps[1] = second;
    await(c().from("workflows").update(QJsonObject{{"steps", steps}}).eq("id", created["id"].toInteger()).execute());
    QCOMPARE(apply(t, ws).workflowsUpdated, QStringList{"Venda (3)"});
    const QJsonArray after = rows(c(), "workflows", "*", "workspace_id", ws);
    QCOMPARE(after.size(), 3);
    const QJsonArray healed = after.last().toObject()["steps"].toArray();
    QCOMPARE(healed.at(0).toObject()["documentTemplateId"].toInteger(), typeNamed(c(), ws, "Orçamento")["id"].toInteger());
    // `isDouble` is true for a JSON number and false for null, so this shows that the id was
    // filled in again.
    QVERIFY(healed.at(1).toObject()["mappings"].toArray().at(0).toObject()["sourceFieldId"].isDouble());
    // Once healed, a further apply finds nothing to write, so the healing settles and does not
    // repeat.
    QCOMPARE(apply(t, ws).workflowsUnchanged, QStringList{"Venda (3)"});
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
    // The second run must find the sample records of the first; the counts of one below depend on
    // it.
    apply(t, ws);
    const qint64 clients = typeNamed(c(), ws, "Clientes")["id"].toInteger();
    const QJsonArray made = rows(c(), "entity_instances", "field_values", "template_id", clients);
    QCOMPARE(made.size(), 1);
    QCOMPARE(made.first().toObject()["field_values"].toArray().at(0).toString(), "Cliente Exemplo");
    const QJsonArray items = rows(c(), "entity_instances", "field_values", "template_id", typeNamed(c(), ws, "Serviços")["id"].toInteger());
    QCOMPARE(items.size(), 1);
    // The sample item is named after its page, with " (exemplo)" added. It is made even though
    // this template has no flow to use it.
    QCOMPARE(items.first().toObject()["field_values"].toArray().at(0).toString(), "Serviços (exemplo)");
  }

  // The backend stops while the server writes each part of the plan: the workspace is exactly
  // as it was, and the failure says that nothing was added.
  void backendStoppedMidApplyLeavesTheWorkspaceAsItWas_data() {
    // Each row stops the write at another table, so the parts already written before it differ
    // from case to case. The run table stands for the sample data.
    QTest::addColumn<QString>("table");
    QTest::newRow("types") << "custom_entities";
    QTest::newRow("fields") << "custom_fields";
    QTest::newRow("workflows") << "workflows";
    QTest::newRow("sources") << "calendar_entity_sources";
    QTest::newRow("samples") << "workflow_executions";
  }
  void backendStoppedMidApplyLeavesTheWorkspaceAsItWas() {
    QFETCH(QString, table);
    const QString ws = newWorkspace("Queda");
    // Pages the template meets (kept, merged through the client) and records in them.
    RecordsGateway records(&c());
    await(records.createDefaultClientEntity(ws));
    const WorkspaceTemplate t = templateFrom(kSmall);
    WorkspaceTemplate pages = sameNamedPages(t);
    // Takes the last page off the list, so the apply has one type left to create. With every page
    // present no row would go into `custom_entities`, and the "types" case would never reach its
    // trigger.
    pages.entities.removeLast();  // "Recibo" is made by the apply
    apply(pages, ws);
    // A record on a page the template also has, so the comparison covers a user's own data too.
    await(c().from("entity_instances")
              .insert(QJsonObject{{"workspace_id", ws},
                                  {"template_id", typeNamed(c(), ws, "Peças")["id"].toInteger()},
                                  {"field_values", QJsonArray{"Parafuso"}}})
              .execute());
    // Taken after all the preparation and before the trigger exists, so any difference later comes
    // from the interrupted apply.
    const QStringList before = contents(ws);
    // Declared before the server and so destroyed after it: the folder is still there while the
    // server shuts down.
    QTemporaryDir dir;
    apptest::OwnLocalbase server;
    const QString started = server.start(dir.path(), {});
    QVERIFY2(started.isEmpty(), qPrintable(started));
    supabase::ClientOptions options;
    // The session lives in memory, so this sign-in leaves the owner's other client alone.
    options.sessionStorage = std::make_shared<supabase::MemorySessionStorage>();
    supabase::Client client(QUrl(server.url), m_backend->anonKey, options);
    await(client.initialize());
    await(client.auth().signInWithPassword(m_owner->email, "Senha-Forte-123"));

    // The database session writing the plan ends at the first row of this part.
    const QString trigger = "test_stop_" + table;
    // The WHEN clause limits the trigger to this workspace, so inserts elsewhere go on as usual.
    // The sleep gives the termination a point at which to take effect, so the function does not
    // return and let the insert finish.
    sql(QStringLiteral(R"SQL(
      CREATE OR REPLACE FUNCTION public.test_stop_backend() RETURNS trigger
      LANGUAGE plpgsql SECURITY DEFINER SET search_path = '' AS $$
      BEGIN
        PERFORM pg_terminate_backend(pg_backend_pid());
        PERFORM pg_sleep(5);
        RETURN NULL;
      END $$;
      CREATE TRIGGER %1 AFTER INSERT ON public.%2 FOR EACH ROW
        WHEN (NEW.workspace_id = '%3') EXECUTE FUNCTION public.test_stop_backend();)SQL")
            .arg(trigger, table, ws));
    // Stays empty if the apply succeeds, which fails the check below. Only AppError is caught, so
    // any other kind of exception fails the test as well.
    std::optional<AppError> failure;
    try {
      TemplateApplier applier(&client);
      await(applier.apply(t, ws));
    } catch (const AppError& e) {
      failure = e;
    }
    // Dropped before any check, because a failed check leaves the method at once and would leave
    // the trigger behind. The later apply also needs it gone.
    sql(QStringLiteral("DROP TRIGGER %1 ON public.%2").arg(trigger, table));
    QVERIFY(failure);
    QVERIFY2(failure->message().startsWith("Nada do template \"Pequeno\" foi adicionado: "), qPrintable(failure->message()));
    QCOMPARE(contents(ws), before);
    // With the backend back, the same apply goes in whole.
    const TemplateApplyReport report = apply(t, ws);
    QVERIFY2(report.complete(), qPrintable(report.message()));
    checkLinks(t, ws);
  }

  // A piece the server refuses takes the whole apply back, and the failure names the piece.
  void aRefusedCalendarSourceIsNamedAndNothingIsAdded() {
    const QString ws = newWorkspace("Recusa");
    const WorkspaceTemplate t = templateFrom(R"({"id":"weekly","name":"Semanal","description":"",
      "entities":[{"name":"Entregas","iconName":"local_shipping","entityCategory":"geral",
                   "fields":[{"name":"Pedido","fieldType":"texto","isIdentifier":true},{"name":"Dia","fieldType":"data"}]}],
      "calendarSources":[{"entityName":"Entregas","dateFieldName":"Dia","displayName":"Entregas da semana",
                          "recurrence":"weekly"}]})");
    // The workspace is not assumed to be empty; whatever it holds now is what it must hold after
    // the refusal.
    const QStringList before = contents(ws);
    // Stays empty if nothing is thrown, so an apply that wrongly succeeds fails the check on the
    // text.
    QString message;
    try {
      apply(t, ws);
    } catch (const AppError& e) {
      message = e.message();
    }
    QVERIFY2(message.startsWith("Nada do template \"Semanal\" foi adicionado: O servidor recusou a agenda "
                                "\"Entregas da semana\""),
             qPrintable(message));
    QCOMPARE(contents(ws), before);
  }

  // The server applies the plan but its answer is lost: the applier asks again under the same
  // key and hears what the first call did, without a second copy.
  void aLostAnswerIsAskedAgainWithoutASecondCopy() {
    const QString ws = newWorkspace("Resposta perdida");
    // Only this test's client goes through the proxy. The owner's client still talks to the
    // backend directly, so the counts at the end are not affected by the cut.
    CuttingProxy proxy(m_backend->url);
    supabase::ClientOptions options;
    options.sessionStorage = std::make_shared<supabase::MemorySessionStorage>();
    supabase::Client client(proxy.url(), m_backend->anonKey, options);
    await(client.initialize());
    await(client.auth().signInWithPassword(m_owner->email, "Senha-Forte-123"));
    // Set after the sign-in and only for the call that applies the plan, so that the other
    // requests get their answers.
    proxy.cutAnswerTo("POST /rest/v1/rpc/apply_workspace_template");
    TemplateApplier applier(&client);
    const TemplateApplyReport report = await(applier.apply(templateFrom(kSmall), ws));
    // Shows that an answer really was lost; without it the test would also pass when nothing had
    // been cut.
    QCOMPARE(proxy.cuts(), 1);
    // The report must list all four pages as created. A retry that simply ran again would find
    // them in place and report them as kept.
    QCOMPARE(report.created.size(), 4);
    QCOMPARE(report.sourcesCreated.size(), 2);
    QCOMPARE(snapshot(c(), ws).types, 4);
    QCOMPARE(snapshot(c(), ws).workflows, 1);
  }

  void employeeIsRefusedByTheApplier() {
    const QString ws = newWorkspace("Equipe");
    sync_test::User employee = await(sync_test::signUp(*m_backend));
    // The employee is a real member of the workspace, so the refusal is about the role and not
    // about being a stranger to it.
    await(sync_test::join(*m_owner, employee, ws));
    TemplateApplier applier(employee.client.get());
    QString message;
    try {
      await(applier.apply(templateFrom(kSmall), ws));
    } catch (const AppError& e) {
      message = e.message();
    }
    QCOMPARE(message, "Nada do template \"Pequeno\" foi adicionado: Apenas donos e administradores podem adicionar "
                      "páginas de templates.");
    // Counted with the owner's client, which can read the whole workspace. Through the employee's,
    // a zero might only mean that the rows were hidden.
    QCOMPARE(count(c(), "custom_entities", ws), 0);
  }
};

// Runs without a GUI application, so no display is needed. The include after it brings in the
// meta-object code, which a Q_OBJECT class declared in a .cpp file needs.
QTEST_GUILESS_MAIN(TemplateApplierTest)
#include "template_applier_test.moc"
