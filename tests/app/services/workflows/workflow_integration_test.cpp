// The workflow service against the local backend, one fresh workspace per test: starting,
// syncing and duplicating runs, copying mapped data, the lifecycle, deletion and long lists.
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <algorithm>
#include <memory>

#include "../../../client/backend_env.h"
#include "services/backend/app_error.h"
#include "services/workflows/workflow_service.h"
#include "workflow_backend.h"

using namespace brivanta;
using namespace records_testing;
using namespace workflow_testing;

// One client, one signed-up user and one service last for the whole run, while init gives each
// test a workspace of its own, so counts by workspace start from nothing. Tests act through the
// service and then read the tables directly with rows and row, so that they check what was stored
// and not just what was returned.
class WorkflowIntegrationTest : public QObject {
  Q_OBJECT

  Backend m_backend;
  std::unique_ptr<supabase::Client> m_client;
  // The service keeps working through the raw pointer to m_client. Being declared after it, the
  // service is destroyed first; swapping the two would leave it with a dangling pointer.
  std::unique_ptr<WorkflowService> m_service;
  QString m_userId;
  QString m_ws;  // this test's workspace
  int m_wsCount = 0;

  // Valid only after initTestCase has made the client.
  supabase::Client& db() { return *m_client; }

  QJsonArray rows(const QString& table, const QString& column, const QVariant& value,
                  const QString& columns = QStringLiteral("*")) {
    // Ordering by id makes the result independent of the order in which the database happens to
    // return rows.
    return wait(db().from(table).select(columns).eq(column, value).order("id", supabase::Ascending).selectAll());
  }

  QJsonObject row(const QString& table, qint64 id) {
    // single asks for exactly one row, so this helper is for records that must exist; use rows to
    // show that one is gone.
    return wait(db().from(table).select("*").eq("id", id).single()).toObject();
  }

  // A client type and one client record "Ana Souza".
  std::pair<TypeIds, EntityInstanceRow> newClientRecord() {
    const TypeIds type = createType(db(), m_ws, "Cliente", "entidade", {{"Nome"}, {"Telefone"}});
    EntityInstanceRow client;
    // The values are written here and repeated in the struct below, because a start is given the
    // struct, and the two have to agree.
    client.id = insertRecord(db(), m_ws, type.id, {"Ana Souza", ""});
    client.templateId = type.id;
    client.fieldValues = {"Ana Souza", ""};
    return {type, client};
  }

  WorkflowRow saveTemplate(const QList<WorkflowStepRow>& steps, const QString& name = "Atendimento padrão") {
    // Without an id this saves a new template on each call; changing one takes saveWorkflow with
    // the id as last argument.
    return wait(m_service->saveWorkflow(m_ws, name, std::nullopt, steps));
  }

  QList<qint64> runIdsOfWorkspace() {
    QList<qint64> ids;
    for (const QJsonValue& r : rows("workflow_executions", "workspace_id", m_ws, "id")) ids << r["id"].toInteger();
    return ids;
  }

  // Counts by the column on the records, not by the run's own list, so a record missing from the
  // list is still seen.
  int recordsOfRun(qint64 runId) { return int(rows("entity_instances", "workflow_execution_id", runId, "id").size()); }

 private slots:
  void initTestCase() {
    m_backend = backendFromEnvironment();
    // A missing setting fails the whole run here instead of letting each test fail later for a
    // less clear reason.
    if (!m_backend.missing.isEmpty()) QFAIL(qPrintable(m_backend.missing));
    m_client = makeClient(m_backend);
    // The sign-up comes before any workspace is made, since createWorkspace needs the user's id.
    m_userId = signUpFresh(*m_client, freshEmail());
    QVERIFY(!m_userId.isEmpty());
    m_service = std::make_unique<WorkflowService>(m_client.get());
  }

  // The counter is raised before use, so the first workspace is Oficina 1.
  void init() { m_ws = createWorkspace(db(), m_userId, QStringLiteral("Oficina %1").arg(++m_wsCount)); }

  void startNumbersStepsAndFillsClient() {
    const auto [clientType, client] = newClientRecord();
    // Os: a description and the client link, listed after the description.
    const TypeIds os = createType(db(), m_ws, "Ordem de Serviço", "documento",
                                  {{"Descrição"}, {"Tomador", "relacionamento", clientType.id}}, 3);
    // The counters start apart, 3 and 7, to show which one the shared number is taken from.
    const TypeIds orc = createType(db(), m_ws, "Orçamento", "documento", {{"cliente"}, {"Total", "valor"}}, 7);
    const TypeIds gone = createType(db(), m_ws, "Apagado", "documento", {{"Campo"}});
    // The type is removed before the template is saved, so the third step points at a type that no
    // longer exists.
    wait(db().from("custom_entities").remove().eq("id", gone.id).execute());

    const WorkflowRow wf = saveTemplate(stepsOf({os.id, orc.id, gone.id, os.id, std::nullopt}));
    const WorkflowExecutionRow run = wait(m_service->startWorkflowExecution(client, wf, m_ws));

    QCOMPARE(run.clientName, std::optional<QString>("Ana Souza"));
    QCOMPARE(run.currentStepIndex, 0);
    QVERIFY(!run.isCompleted && !run.isArchived);
    QVERIFY(run.workflow && run.workflow->steps.size() == 5);
    QVERIFY(run.startedAt.timeSpec() != Qt::LocalTime);
    // Five minutes of tolerance, in either direction, allow for a clock difference between the
    // client and the database.
    QVERIFY(qAbs(run.startedAt.secsTo(QDateTime::currentDateTimeUtc())) < 300);
    // The gone type and the step without a type get no record.
    QCOMPARE(run.documentInstanceIds.size(), 3);

    const QJsonObject r1 = row("entity_instances", run.documentInstanceIds.at(0));
    const QJsonObject r2 = row("entity_instances", run.documentInstanceIds.at(1));
    const QJsonObject r3 = row("entity_instances", run.documentInstanceIds.at(2));
    // Shared number: the highest counter of both types; the second Os takes a fresh one.
    QCOMPARE(r1["document_number"].toInteger(), 7);
    QCOMPARE(r2["document_number"].toInteger(), 7);
    QCOMPARE(r3["document_number"].toInteger(), 8);
    const QString clientId = QString::number(client.id);
    // The client's id is stored as text, in the slot of the field that links to the client's type;
    // the description before it stays empty.
    QCOMPARE(r1["field_values"].toArray(), QJsonArray({"", clientId}));
    // This field names no linked type: it is its name, cliente, that gets it filled with the id.
    QCOMPARE(r2["field_values"].toArray(), QJsonArray({clientId, ""}));
    for (const QJsonObject& r : {r1, r2, r3}) {
      QCOMPARE(r["workflow_execution_id"].toInteger(), run.id);
      QCOMPARE(r["client_instance_id"].toInteger(), client.id);
    }
    QCOMPARE(r1["template_id"].toInteger(), os.id);
    QCOMPARE(r3["template_id"].toInteger(), os.id);
    QCOMPARE(wait(m_service->getExecutionsByClient(client.id)).size(), 1);
  }

  void startWithoutDocumentsOrSteps() {
    const auto [clientType, client] = newClientRecord();
    const TypeIds plain = createType(db(), m_ws, "Visita", "entidade", {}, 4);
    const WorkflowExecutionRow run =
        wait(m_service->startWorkflowExecution(client, saveTemplate(stepsOf({plain.id})), m_ws));
    QCOMPARE(run.documentInstanceIds.size(), 1);
    const QJsonObject r = row("entity_instances", run.documentInstanceIds.first());
    // Only documents are numbered. This plain type starts with a counter of 4, and below it must
    // still be 4: no number may be used up for it.
    QVERIFY(r["document_number"].isNull());
    QCOMPARE(r["field_values"].toArray(), QJsonArray());
    QCOMPARE(row("custom_entities", plain.id)["next_document_number"].toInteger(), 4);

    const WorkflowExecutionRow empty = wait(m_service->startWorkflowExecution(client, saveTemplate({}, "Vazio"), m_ws));
    // A template without steps still starts a run, with an empty list of records.
    QVERIFY(empty.documentInstanceIds.isEmpty());
  }

  void failedStartLeavesNothing() {
    // The trigger needs SQL run directly on the database, which the client used elsewhere in this
    // class does not offer here, hence the second environment.
    const BackendEnv env = BackendEnv::load();
    if (!env.ok()) QFAIL(qPrintable("missing " + env.missing));
    const auto [clientType, client] = newClientRecord();
    const TypeIds a = createType(db(), m_ws, "A", "documento", {{"Campo"}});
    const TypeIds b = createType(db(), m_ws, "B", "entidade", {{"Campo"}});
    const TypeIds refused = createType(db(), m_ws, "Recusado", "documento", {{"Campo"}});
    // The type's id makes the name unique, and the function and its trigger share it, so one
    // argument serves for creating and dropping both.
    const QString fn = QStringLiteral("test_refuse_%1").arg(refused.id);
    // The trigger refuses records of one type only and lets all others through, so the start fails
    // at its third step while the first two are acceptable.
    env.sql(QStringLiteral("CREATE FUNCTION public.%1() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                           "IF NEW.template_id = %2 THEN RAISE EXCEPTION 'recusado pelo teste'; END IF; "
                           "RETURN NEW; END $$; "
                           "CREATE TRIGGER %1 BEFORE INSERT ON public.entity_instances "
                           "FOR EACH ROW EXECUTE FUNCTION public.%1();")
                .arg(fn)
                .arg(refused.id));
    const WorkflowRow wf = saveTemplate(stepsOf({a.id, b.id, refused.id}));
    // The result is kept in a flag and checked after the trigger is dropped; failing right after
    // the call would leave the trigger in the database.
    bool failed = false;
    try {
      wait(m_service->startWorkflowExecution(client, wf, m_ws));
    } catch (const AppError& e) {
      failed = true;
      QCOMPARE(e.kind(), AppError::Kind::Backend);
    }
    // The trigger goes first, because the function cannot be dropped while a trigger depends on
    // it.
    env.sql(QStringLiteral("DROP TRIGGER %1 ON public.entity_instances; DROP FUNCTION public.%1();").arg(fn));
    QVERIFY(failed);
    QVERIFY(runIdsOfWorkspace().isEmpty());
    // Only the client record is left.
    QCOMPARE(rows("entity_instances", "workspace_id", m_ws, "id").size(), 1);
  }

  void syncAddsOnlyMissingSteps() {
    const auto [clientType, client] = newClientRecord();
    const TypeIds os = createType(db(), m_ws, "Os", "documento", {{"Tomador", "relacionamento", clientType.id}}, 10);
    const TypeIds laudo = createType(db(), m_ws, "Laudo", "entidade", {{"Cliente"}});
    const TypeIds gone = createType(db(), m_ws, "Apagado", "documento", {{"Campo"}});
    WorkflowRow wf = saveTemplate(stepsOf({os.id, gone.id}));
    WorkflowExecutionRow run = wait(m_service->startWorkflowExecution(client, wf, m_ws));
    // Both types still exist at this point, so both steps have a record; the deletion that follows
    // takes one of them away.
    QCOMPARE(run.documentInstanceIds.size(), 2);
    wait(db().from("custom_entities").remove().eq("id", gone.id).execute());
    run = *wait(m_service->getExecution(run.id));
    const QList<qint64> before = run.documentInstanceIds;  // the gone type's record went with it

    // A step whose type is gone is not "missing": no record, no write.
    WorkflowExecutionRow same = wait(m_service->syncExecutionSteps(run));
    // The stored list is one shorter than the steps, and that alone must not make the sync write
    // anything.
    QCOMPARE(same.documentInstanceIds, before);
    QCOMPARE(recordsOfRun(run.id), 1);

    // Two steps added later; two syncs of the same stale run at once.
    wf = wait(m_service->saveWorkflow(m_ws, wf.name, std::nullopt, stepsOf({os.id, gone.id, laudo.id, os.id}), wf.id));
    run = *wait(m_service->getExecution(run.id));
    // A task starts running when it is created, so both syncs are under way before either is
    // awaited. Awaiting the first one here would remove the race that this test is about.
    auto first = m_service->syncExecutionSteps(run);
    auto second = m_service->syncExecutionSteps(run);
    const WorkflowExecutionRow a = wait(std::move(first));
    const WorkflowExecutionRow b = wait(std::move(second));
    // One record from before and two new ones. If both syncs had written, there would be five.
    QCOMPARE(recordsOfRun(run.id), 3);
    const WorkflowExecutionRow stored = *wait(m_service->getExecution(run.id));
    QCOMPARE(stored.documentInstanceIds.size(), 3);
    // The sync that lost the race must return the stored list too, not the stale one it was given.
    QCOMPARE(a.documentInstanceIds, stored.documentInstanceIds);
    QCOMPARE(b.documentInstanceIds, stored.documentInstanceIds);

    // The new Laudo sits at position 1, between the two Os records: the list follows the order of
    // the steps, not the order of creation.
    const QJsonObject laudoRecord = row("entity_instances", stored.documentInstanceIds.at(1));
    QCOMPARE(laudoRecord["template_id"].toInteger(), laudo.id);
    // The field is called Cliente here, with a capital, and is still recognised by its name.
    QCOMPARE(laudoRecord["field_values"].toArray(), QJsonArray({QString::number(client.id)}));
    QVERIFY(laudoRecord["document_number"].isNull());
    // Synced documents take fresh numbers, not the shared one (10); the sync that lost the
    // race may have burnt 11.
    const qint64 fresh = row("entity_instances", stored.documentInstanceIds.at(2))["document_number"].toInteger();
    QVERIFY2(fresh == 11 || fresh == 12, qPrintable(QString::number(fresh)));

    // Nothing missing any more: a further sync changes nothing.
    QCOMPARE(wait(m_service->syncExecutionSteps(stored)).documentInstanceIds, stored.documentInstanceIds);
    QCOMPARE(recordsOfRun(run.id), 3);
  }

  // A document whose step comes after a plain record's keeps its number, started and copied:
  // the records of a run are written together whatever columns the first one names.
  void aDocumentAfterAPlainStepIsNumbered() {
    const auto [clientType, client] = newClientRecord();
    // The plain type comes first in the template on purpose, so that the first record written has
    // no number.
    const TypeIds visita = createType(db(), m_ws, "Visita", "entidade", {{"Notas"}}, 1);
    const TypeIds os = createType(db(), m_ws, "Os", "documento", {{"Descrição"}}, 30);
    const WorkflowExecutionRow run =
        wait(m_service->startWorkflowExecution(client, saveTemplate(stepsOf({visita.id, os.id})), m_ws));
    const WorkflowExecutionRow copy = wait(m_service->duplicateExecution(run.id, m_ws));
    for (const WorkflowExecutionRow& r : {run, copy}) {
      QCOMPARE(r.documentInstanceIds.size(), 2);
      QVERIFY(row("entity_instances", r.documentInstanceIds.at(0))["document_number"].isNull());
    }
    // The start uses 30 and moves the counter on, so the copy gets 31. A null here would mean that
    // the number was lost when the records were written together.
    QCOMPARE(row("entity_instances", run.documentInstanceIds.at(1))["document_number"].toInteger(), 30);
    QCOMPARE(row("entity_instances", copy.documentInstanceIds.at(1))["document_number"].toInteger(), 31);
  }

  void duplicateNumbersDocumentsOnly() {
    const auto [clientType, client] = newClientRecord();
    // Starting takes 20 for the first Os and 21 for the second, which leaves 22 as the next number
    // for the copy.
    const TypeIds os = createType(db(), m_ws, "Os", "documento", {{"Descrição"}}, 20);
    const TypeIds visita = createType(db(), m_ws, "Visita", "entidade", {{"Notas"}}, 1);
    const WorkflowRow wf = saveTemplate(stepsOf({os.id, visita.id, os.id}));
    WorkflowExecutionRow run = wait(m_service->startWorkflowExecution(client, wf, m_ws));
    const QJsonObject fees{{"5", "taxa"}};
    // A mix of what a copy must keep, the values and fee choices, and what it must drop, the
    // finalised mark and the status.
    const QJsonObject changed{{"field_values", QJsonArray{"Troca de tela"}},
                              {"field_fee_selections", fees},
                              {"is_finalized", true},
                              {"status", "Concluído"}};
    wait(db().from("entity_instances").update(changed).eq("id", run.documentInstanceIds.first()).execute());
    // The original is moved to step 2 and completed, so that a copy which merely took over its
    // state would be noticed.
    run = wait(m_service->updateExecutionStep(run.id, 2, true));

    const WorkflowExecutionRow copy = wait(m_service->duplicateExecution(run.id, m_ws));
    QCOMPARE(copy.clientName, std::optional<QString>("Ana Souza (cópia)"));
    QCOMPARE(copy.currentStepIndex, 0);
    QVERIFY(!copy.isCompleted);
    QCOMPARE(copy.documentInstanceIds.size(), 3);
    const QJsonObject c1 = row("entity_instances", copy.documentInstanceIds.at(0));
    const QJsonObject c2 = row("entity_instances", copy.documentInstanceIds.at(1));
    const QJsonObject c3 = row("entity_instances", copy.documentInstanceIds.at(2));
    // Each document of the copy takes the next number of its type, 22 and 23. The plain record
    // between them takes none, and its own counter stays at 1.
    QCOMPARE(c1["document_number"].toInteger(), 22);
    QVERIFY(c2["document_number"].isNull());
    QCOMPARE(c3["document_number"].toInteger(), 23);
    QCOMPARE(row("custom_entities", visita.id)["next_document_number"].toInteger(), 1);
    QCOMPARE(c1["field_values"].toArray(), QJsonArray({"Troca de tela"}));
    QCOMPARE(c1["field_fee_selections"].toObject(), fees);
    // The default is true, so a column missing from the answer fails the check instead of passing
    // as false.
    QCOMPARE(c1["is_finalized"].toBool(true), false);
    QVERIFY(c1["status"].isNull());
    QCOMPARE(c1["workflow_execution_id"].toInteger(), copy.id);
    QCOMPARE(c1["client_instance_id"].toInteger(), client.id);
  }

  void copyIntoNextStep() {
    const auto [clientType, client] = newClientRecord();
    // The last argument makes the type stockable; a link to it keeps a list of items with
    // quantities instead of a slot among the field values.
    const TypeIds parts = createType(db(), m_ws, "Peça", "entidade", {{"Nome"}}, 1, true);
    const QList<FieldSpec> shape{
        {"Situação", "selecao"}, {"Peças", "relacionamento", parts.id, true}, {"Mão de obra", "valor"}, {"Notas"}};
    const TypeIds orc = createType(db(), m_ws, "Orçamento", "documento", shape);
    const TypeIds os = createType(db(), m_ws, "Os", "documento", shape);
    WorkflowStepRow second{os.id, std::nullopt, {}};
    // Only the first three of the four fields are mapped. Notas is left out to show that an
    // unmapped field of the target keeps its value.
    for (int i = 0; i < 3; ++i) {
      FieldMapping m;
      m.sourceFieldId = orc.fields.at(i);
      m.targetFieldId = os.fields.at(i);
      // The two types may name their options differently: the map turns the source's Aprovado into
      // Em execução on the way.
      if (i == 0) m.optionMapJson = R"({"Aprovado": "Em execução"})";
      second.mappings << m;
    }
    const WorkflowRow wf = saveTemplate({WorkflowStepRow{orc.id, std::nullopt, {}}, second});
    const WorkflowExecutionRow run = wait(m_service->startWorkflowExecution(client, wf, m_ws));

    // Slots: Situação, Mão de obra, Notas (Peças keeps stock items instead).
    QCOMPARE(row("entity_instances", run.documentInstanceIds.at(0))["field_values"].toArray().size(), 3);
    const QJsonArray items{QJsonObject{{"instanceId", 77}, {"quantity", 2}}};
    const QJsonObject source{
        {"field_values", QJsonArray{"Aprovado", "250.00", "não copiar"}},
        {"stockable_relationship_values", QJsonArray{QJsonObject{{"fieldId", orc.fields.at(1)}, {"items", items}}}},
        {"field_fee_selections", QJsonObject{{QString::number(orc.fields.at(2)), "cartao"}}}};
    wait(db().from("entity_instances").update(source).eq("id", run.documentInstanceIds.at(0)).execute());
    // The target starts with a note and a fee choice of its own; both have to survive, so the copy
    // must merge and not replace.
    const QJsonObject target{{"field_values", QJsonArray{"", "", "manter"}},
                             {"field_fee_selections", QJsonObject{{"999", "outra"}}}};
    wait(db().from("entity_instances").update(target).eq("id", run.documentInstanceIds.at(1)).execute());

    // The argument is the target step: step 1 receives, and step 0 before it is the source.
    wait(m_service->copyMappedDataForStep(run, 1));
    const QJsonObject r = row("entity_instances", run.documentInstanceIds.at(1));
    QCOMPARE(r["field_values"].toArray(), QJsonArray({"Em execução", "250.00", "manter"}));
    const QJsonArray stock = r["stockable_relationship_values"].toArray();
    QCOMPARE(stock.size(), 1);
    // The stock entry arrives under the target's field id. With the source's id kept, the target's
    // form would not find it among its own fields.
    QCOMPARE(stock.first()["fieldId"].toInteger(), os.fields.at(1));
    QCOMPARE(stock.first()["items"].toArray(), items);
    const QJsonObject fees = r["field_fee_selections"].toObject();
    // Fee choices are keyed by field id as text, so this key is translated as well, while the
    // entry 999 stays as it was.
    QCOMPARE(fees.value(QString::number(os.fields.at(2))).toString(), "cartao");
    QCOMPARE(fees.value("999").toString(), "outra");

    // The values of step 1 across runs, by field id.
    const auto values =
        wait(m_service->getStepDocumentValues({run}, 1, *wait(m_service->getTemplateWithFields(os.id))));
    // Notas is field 3 but slot 2, because the stock field before it has no slot. Looking up the
    // field's position directly would read past the end.
    QCOMPARE(values.value(run.id).value(os.fields.at(3)), "manter");
    QVERIFY(!values.value(run.id).contains(os.fields.at(1)));
    // A step beyond the template's two gives an empty result, not an error.
    QVERIFY(wait(m_service->getStepDocumentValues({run}, 5, CustomEntityRow{})).isEmpty());
  }

  // Once a step's type is removed the run's list holds fewer records than steps: the records
  // of a step are found by type, never by position, or a copy reads and writes the wrong ones.
  void stepsFindTheirRecordsPastARemovedStep() {
    const auto [clientType, client] = newClientRecord();
    const TypeIds orc = createType(db(), m_ws, "Orçamento", "documento", {{"Notas"}});
    const TypeIds gone = createType(db(), m_ws, "Apagado", "documento", {{"Campo"}});
    const TypeIds os = createType(db(), m_ws, "Os", "documento", {{"Notas"}});
    const TypeIds laudo = createType(db(), m_ws, "Laudo", "documento", {{"Notas"}});
    QList<WorkflowStepRow> steps = stepsOf({orc.id, gone.id, os.id, laudo.id});
    FieldMapping intoOs;
    intoOs.sourceFieldId = gone.fields.at(0);
    intoOs.targetFieldId = os.fields.at(0);
    steps[2].mappings << intoOs;
    FieldMapping intoLaudo;
    intoLaudo.sourceFieldId = os.fields.at(0);
    intoLaudo.targetFieldId = laudo.fields.at(0);
    steps[3].mappings << intoLaudo;
    const WorkflowRow wf = saveTemplate(steps);
    WorkflowExecutionRow run = wait(m_service->startWorkflowExecution(client, wf, m_ws));
    QCOMPARE(run.documentInstanceIds.size(), 4);
    // The ids are noted while list and steps still match one to one; after the deletion these
    // positions no longer hold.
    const qint64 osRecord = run.documentInstanceIds.at(2);
    const qint64 laudoRecord = run.documentInstanceIds.at(3);
    // This also removes the type's record. The list becomes Orçamento, Os, Laudo, so position 2
    // now holds the Laudo although step 2 is the Os.
    wait(db().from("custom_entities").remove().eq("id", gone.id).execute());
    run = *wait(m_service->getExecution(run.id));
    run = wait(m_service->syncExecutionSteps(run));
    // Each record has a single field, so a one-element array replaces its whole content.
    auto setNotes = [&](qint64 record, const QString& text) {
      wait(db().from("entity_instances")
               .update(QJsonObject{{"field_values", QJsonArray{text}}})
               .eq("id", record)
               .execute());
    };
    setNotes(osRecord, "da Os");
    setNotes(laudoRecord, "do Laudo");

    // Step 2's previous step has no record left: nothing to copy, and the Laudo is untouched.
    wait(m_service->copyMappedDataForStep(run, 2));
    QCOMPARE(row("entity_instances", osRecord)["field_values"].toArray(), QJsonArray({"da Os"}));
    QCOMPARE(row("entity_instances", laudoRecord)["field_values"].toArray(), QJsonArray({"do Laudo"}));
    // Step 3 takes step 2's record's values.
    wait(m_service->copyMappedDataForStep(run, 3));
    QCOMPARE(row("entity_instances", laudoRecord)["field_values"].toArray(), QJsonArray({"da Os"}));

    // The copy has just made both texts equal; they must differ again, or reading the wrong record
    // would go unnoticed.
    setNotes(laudoRecord, "do Laudo");
    const auto ofOs = wait(m_service->getStepDocumentValues({run}, 2, *wait(m_service->getTemplateWithFields(os.id))));
    QCOMPARE(ofOs.value(run.id).value(os.fields.at(0)), "da Os");
    const auto ofLaudo =
        wait(m_service->getStepDocumentValues({run}, 3, *wait(m_service->getTemplateWithFields(laudo.id))));
    QCOMPARE(ofLaudo.value(run.id).value(laudo.fields.at(0)), "do Laudo");
  }

  void deleteRemovesRunRecordsAndTransactionsOfItsWorkspaceOnly() {
    const auto [clientType, client] = newClientRecord();
    const TypeIds os = createType(db(), m_ws, "Os", "documento", {{"Descrição"}});
    const WorkflowExecutionRow run =
        wait(m_service->startWorkflowExecution(client, saveTemplate(stepsOf({os.id, os.id})), m_ws));
    // A record of another workspace of the same user, forged into the run's list.
    const QString otherWs = createWorkspace(db(), m_userId, "Outra oficina");
    const TypeIds otherType = createType(db(), otherWs, "Os", "documento", {{"Descrição"}});
    const qint64 foreign = insertRecord(db(), otherWs, otherType.id, {"alheio"});
    // Each transaction points at its source document, and this link decides below which ones go
    // with the run.
    auto transaction = [&](const QString& ws, qint64 source) {
      const QJsonObject t{{"workspace_id", ws},
                          {"type", "entrada"},
                          {"amount", 10},
                          {"due_date", "2026-03-15"},
                          {"source_document_id", source}};
      wait(db().from("financial_transactions").insert(t).execute());
    };
    transaction(m_ws, run.documentInstanceIds.first());
    transaction(otherWs, foreign);
    // The list now names a record that the run does not own. Both workspaces belong to the same
    // user, so access rights alone would not stop its deletion; the workspace has to be compared.
    QJsonArray forged{run.documentInstanceIds.at(0), run.documentInstanceIds.at(1), foreign};
    wait(db().from("workflow_executions")
             .update(QJsonObject{{"document_instance_ids", forged}})
             .eq("id", run.id)
             .execute());

    wait(m_service->deleteExecution(run.id));
    QVERIFY(runIdsOfWorkspace().isEmpty());
    QCOMPARE(rows("entity_instances", "template_id", os.id, "id").size(), 0);
    QCOMPARE(rows("financial_transactions", "workspace_id", m_ws, "id").size(), 0);
    // The record of the other workspace and its transaction remain, although the run's list named
    // them.
    QCOMPARE(rows("entity_instances", "id", foreign, "id").size(), 1);
    QCOMPARE(rows("financial_transactions", "source_document_id", foreign, "id").size(), 1);
    // Already gone: nothing to do, no failure.
    wait(m_service->deleteExecution(run.id));
  }

  void templatesAndLifecycle() {
    const auto [clientType, client] = newClientRecord();
    WorkflowRow b = wait(m_service->saveWorkflow(m_ws, "B fluxo", QString("com descrição"), {}));
    const WorkflowRow a = saveTemplate({}, "A fluxo");
    const WorkflowRow c = saveTemplate({}, "C fluxo");
    QCOMPARE(b.description, std::optional<QString>("com descrição"));
    // Saving with the id changes the same template, and a null text clears its description to a
    // database null instead of an empty string.
    b = wait(m_service->saveWorkflow(m_ws, "B fluxo", QString(), {}, b.id));
    QVERIFY(!b.description);
    QVERIFY(row("workflows", b.id)["description"].isNull());
    QVERIFY(!row("workflows", a.id).contains("description") || row("workflows", a.id)["description"].isNull());

    wait(m_service->deleteWorkflow(c.id));
    QList<QString> names;
    for (const WorkflowRow& w : wait(m_service->getWorkflows(m_ws))) names << w.name;
    // B comes before A, so the list is not sorted by name, and the deleted C is no longer in it.
    QCOMPARE(names, QList<QString>({"B fluxo", "A fluxo"}));

    WorkflowExecutionRow run = wait(m_service->startWorkflowExecution(client, a, m_ws));
    // The template has no steps, yet step 3 is stored as given: the index is not checked against
    // the template.
    run = wait(m_service->updateExecutionStep(run.id, 3, false));
    QCOMPARE(run.currentStepIndex, 3);
    QVERIFY(!run.completedAt);
    run = wait(m_service->archiveExecution(run.id));
    // Archiving also completes the run and sets its time, although it was left open above.
    QVERIFY(run.isArchived && run.isCompleted && run.completedAt);
    QVERIFY(run.completedAt->timeSpec() != Qt::LocalTime);
    QCOMPARE(wait(m_service->getArchivedExecutions(m_ws)).size(), 1);
    QVERIFY(wait(m_service->getExecutions(m_ws)).isEmpty());
    wait(m_service->unarchiveExecution(run.id));
    run = *wait(m_service->getExecution(run.id));
    // Taking it out of the archive undoes all three marks but keeps the step, so the run goes on
    // where it stood.
    QVERIFY(!run.isArchived && !run.isCompleted && !run.completedAt);
    QCOMPARE(run.currentStepIndex, 3);

    // An archived template stays readable through its runs.
    wait(m_service->deleteWorkflow(a.id));
    QCOMPARE(wait(m_service->getExecution(run.id))->workflow->name, "A fluxo");
    // An id that matches no run is an error and not a silent update of nothing.
    QVERIFY_THROWS_EXCEPTION(AppError, wait(m_service->updateExecutionStep(run.id + 100000, 1, false)));
  }

  void statusesAndClientChange() {
    const auto [clientType, client] = newClientRecord();
    const TypeIds os = createType(db(), m_ws, "Os", "documento", {{"Tomador", "relacionamento", clientType.id}});
    // Stored as 2, 0, 1, so the sorted result below can only come from the order values.
    const QJsonArray stored{QJsonObject{{"name", "Fim"}, {"order", 2}}, QJsonObject{{"name", "Início"}, {"order", 0}},
                            QJsonObject{{"name", "Meio"}, {"order", 1}, {"color", "#123456"}}};
    wait(db().from("custom_entities").update(QJsonObject{{"document_statuses", stored}}).eq("id", os.id).execute());
    const auto statuses = wait(m_service->getDocumentStatusesForTemplates({os.id, clientType.id, 999999999}));
    QCOMPARE(statuses.value(os.id).size(), 3);
    QCOMPARE(statuses.value(os.id).at(0).name, "Início");
    QCOMPARE(statuses.value(os.id).at(2).name, "Fim");
    // An id without a type gets the default statuses instead of being left out, so callers can
    // look up any id they asked for. A type without statuses of its own gets the defaults too, as
    // the next check shows.
    QCOMPARE(statuses.value(999999999).at(0).name, "Não iniciado");
    QCOMPARE(statuses.value(clientType.id).at(2).color, std::optional<QString>("#10B981"));

    const WorkflowExecutionRow run =
        wait(m_service->startWorkflowExecution(client, saveTemplate(stepsOf({os.id})), m_ws));
    const qint64 record = run.documentInstanceIds.first();
    wait(m_service->updateInstanceStatus(record, "Meio"));
    const auto kanban = wait(m_service->getInstancesKanbanInfo({record, 424242424}));
    // Here, unlike with the statuses, an unknown id is simply absent from the result.
    QCOMPARE(kanban.size(), 1);
    QCOMPARE(kanban.value(record).status, std::optional<QString>("Meio"));

    const qint64 other = insertRecord(db(), m_ws, clientType.id, {"Bruno", ""});
    // The map gives, for each record, the slot that holds the client link: slot 0 here. The new id
    // goes into that slot, into the record's client column and onto the run, which also takes the
    // new name.
    wait(m_service->updateClientForExecution({{record, 0}}, run.documentInstanceIds, run.id, other, "Bruno"));
    const QJsonObject r = row("entity_instances", record);
    QCOMPARE(r["field_values"].toArray(), QJsonArray({QString::number(other)}));
    QCOMPARE(r["client_instance_id"].toInteger(), other);
    const WorkflowExecutionRow moved = *wait(m_service->getExecution(run.id));
    QCOMPARE(moved.clientId, std::optional<qint64>(other));
    QCOMPARE(moved.clientName, std::optional<QString>("Bruno"));
  }

  void longListsAreReadWhole() {
    const TypeIds plain = createType(db(), m_ws, "Visita", "entidade", {});
    const WorkflowRow wf = saveTemplate(stepsOf({plain.id}));
    // Inserted in pages of 1000, the last one cut short by the minimum: 0 to 999, 1000 to 1999,
    // then 2000 to 2499.
    for (int start = 0; start < 2500; start += 1000) {
      QJsonArray page;
      for (int i = start; i < std::min(2500, start + 1000); ++i)
        page.append(QJsonObject{{"workspace_id", m_ws}, {"workflow_id", wf.id}, {"client_name", QString::number(i)}});
      wait(db().from("workflow_executions").insert(page).execute());
    }
    // A template whose steps cannot be read fails its own rows only: lists skip them, the
    // single read still fails.
    const QJsonObject broken{{"workspace_id", m_ws}, {"name", "Quebrado"}, {"steps", QJsonArray{1}}};
    const qint64 brokenId = wait(db().from("workflows").insert(broken).select("id").single())["id"].toInteger();
    const QJsonObject brokenRun{{"workspace_id", m_ws}, {"workflow_id", brokenId}};
    const qint64 brokenRunId =
        wait(db().from("workflow_executions").insert(brokenRun).select("id").single())["id"].toInteger();
    QVERIFY_THROWS_EXCEPTION(AppError, wait(m_service->getExecution(brokenRunId)));
    QCOMPARE(wait(m_service->getWorkflows(m_ws)).size(), 1);

    const QList<WorkflowExecutionRow> runs = wait(m_service->getExecutions(m_ws));
    // The workspace holds 2501 runs; the one with the unreadable template is skipped, and the
    // others must all arrive.
    QCOMPARE(runs.size(), 2500);
    // The count alone would not notice a row read twice in place of one that was missed, as can
    // happen between pages; distinct ids do.
    QSet<qint64> ids;
    for (const WorkflowExecutionRow& r : runs) ids.insert(r.id);
    QCOMPARE(ids.size(), 2500);
    // Newest first. The comparison is strict, so runs with the same start time may stand in either
    // order.
    QVERIFY(std::is_sorted(runs.begin(), runs.end(), [](const WorkflowExecutionRow& x, const WorkflowExecutionRow& y) {
      return x.startedAt > y.startedAt;
    }));
  }
};

QTEST_GUILESS_MAIN(WorkflowIntegrationTest)
#include "workflow_integration_test.moc"
