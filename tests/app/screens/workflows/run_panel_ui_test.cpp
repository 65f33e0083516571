// The run panel offscreen against the local backend, with the record editor embedded:
// concluding a middle and the last step through the editor's finalise dialog, declining it,
// reopening, finalising early, copying mapped data, changing the client of every document, an
// archived run read-only with step navigation, a failed save stopping "Concluir", and the
// bars (pill and strip, the menus). Screenshots under build/screenshots, light and dark.
#include <QtTest>

#include <QApplication>

#include <memory>

#include "backend_fixture.h"
#include "onboarding_harness.h"
#include "screens/record_editor/record_instance_screen.h"
#include "screens/record_editor/record_instance_screen_state.h"
#include "screens/workflows/workflow_run_screen.h"
#include "services/records/records_gateway.h"
#include "services/workflows/workflow_service.h"
#include "shell_test_support.h"
#include "theme/app_theme.h"
#include "widgets/popup_menu.h"
#include "workflow_backend.h"
#include "workflow_ui_host.h"

using namespace brivanta;
using namespace brivanta::workflows;
using sync_test::await;

namespace {

constexpr int kWaitMs = 30000;

// Reads the stored field_values straight from the record's row, not from the panel. The array is
// positional, in the order the fields were declared in initTestCase: index 0 is the client link in
// all three document types, and on the contract index 1 is the priority and index 2 the deadline.
QJsonArray valuesOf(supabase::Client& client, qint64 recordId) {
  return workflow_testing::wait(client.from("entity_instances").select("field_values").eq("id", recordId).single())
      .toObject()
      .value("field_values")
      .toArray();
}

// Several widgets may share an object name, so this skips the hidden ones and returns the first
// that is on screen. It returns null when there is none, which lets a test write !shown(...) for a
// control that must be absent.
QWidget* shown(QWidget* root, const char* name) {
  for (QWidget* w : root->findChildren<QWidget*>(QLatin1String(name)))
    if (w->isVisible()) return w;
  return nullptr;
}

// Asks the backend rather than the editor, so a true result proves that the finalising write
// arrived. A missing value also reads as false.
bool finalized(supabase::Client& client, qint64 recordId) {
  return workflow_testing::wait(client.from("entity_instances").select("is_finalized").eq("id", recordId).single())
      .toObject()
      .value("is_finalized")
      .toBool();
}

}  // namespace

// One backend, user, workspace and three-step template are made once in initTestCase and shared by
// the tests, while each test starts its own run of that template. open() builds the panel with
// callbacks that record into m_snacks, m_heard and m_asked and take their answers from m_answer,
// m_finalize and m_pick. A test sets the answers, awaits an action on panel->state(), then
// compares the recordings and reads the backend. A test that alters the shared template or its
// field types puts them back at its end.
class RunPanelUiTest : public QObject {
  Q_OBJECT

  std::optional<sync_test::Backend> m_backend;
  sync_test::User m_owner;
  QString m_ws;
  std::unique_ptr<WorkflowService> m_service;
  std::unique_ptr<QWidget> m_host;
  qint64 m_clientType = 0, m_quote = 0, m_contract = 0, m_order = 0;
  qint64 m_joao = 0, m_maria = 0;
  qint64 m_contractDeadline = 0, m_contractNote = 0;
  // The template as first saved, with three steps. readOnlyRunWithStepNavigation uses its steps
  // and id to restore the stored one after lengthening it.
  WorkflowRow m_flow;
  QStringList m_snacks;
  QStringList m_heard;  // the host's callbacks in order
  QStringList m_asked;  // titles of the confirmations
  // Read when a confirmation is asked, not when the panel is opened, so a test can change it
  // between two actions on the same panel. open() does not reset it.
  bool m_answer = true;
  // No value stands for a declined finalise dialog, a value for a confirmed one. It keeps its
  // setting across panels and steps until a test changes it.
  std::optional<record_editor::FinalizeOptions> m_finalize;
  // No value stands for a client picker closed without a choice.
  std::optional<qint64> m_pick;

  // Starts a fresh run for the given client record, which must exist because the result is
  // dereferenced. The new run stands at step 0, and its documentInstanceIds hold one document per
  // step, in step order.
  WorkflowExecutionRow startRun(qint64 client) {
    const auto c = await(m_service->getEntityInstance(client));
    return await(m_service->startWorkflowExecution(*c, m_flow, m_ws));
  }

  // Replaces any earlier panel with a new one on the given run. The recordings start empty, but
  // the prepared answers (m_answer, m_finalize, m_pick) carry over. Without a step the panel picks
  // the one to show itself; for a new run that is step 0.
  WorkflowRunScreen* open(qint64 runId, int width = 1000, bool dark = false, bool readOnly = false,
                                  std::optional<int> step = std::nullopt) {
    // Deleted at once rather than later, so that a search under the host cannot find widgets of
    // the previous panel.
    for (QWidget* child : m_host->findChildren<WorkflowRunScreen*>()) delete child;
    theme::AppTheme::applyTo(m_host.get(), dark ? theme::AppTheme::dark() : theme::AppTheme::light());
    m_host->resize(width, 760);
    // Cleared before the panel exists, so whatever it reports while loading is kept. Tests that
    // compare an exact list after an action clear again just before it.
    m_snacks.clear();
    m_heard.clear();
    m_asked.clear();
    RunPanelArgs args;
    args.executionId = runId;
    args.workspaceId = m_ws;
    args.onChanged = [this] { m_heard << "changed"; };
    args.onClose = [this] { m_heard << "close"; };
    args.onArchived = [this] { m_heard << "archived"; };
    args.onUnarchived = [this] { m_heard << "unarchived"; };
    args.readOnly = readOnly;
    args.onDuplicate = [this] { m_heard << "duplicate"; };
    args.displayStepIndex = step;
    args.onDisplayStepChanged = [this](int s) { m_heard << QString("step %1").arg(s); };
    RunPanelUi ui;
    ui.snack = [this](const QString& text, SnackKind) { m_snacks << text; };
    ui.confirm = [this](QString title, QString message, QString, QString, bool) -> QCoro::Task<bool> {
      // Title and message are joined, so one comparison in a test checks both texts and the number
      // of questions asked.
      m_asked << title + ": " + message;
      co_return m_answer;
    };
    ui.pickClient = [this](qint64 typeId) -> QCoro::Task<std::optional<qint64>> {
      // Another type id is answered like a closed picker, so a panel asking for the wrong type
      // would leave the client unchanged and fail the test.
      if (typeId != m_clientType) co_return std::nullopt;
      co_return m_pick;
    };
    ui.configureEditor = [this](RecordInstanceScreenState* editor) {
      // The finalise question of the embedded editor is answered from m_finalize at the moment it
      // is asked, so no dialog has to be operated.
      editor->prompts.askFinalize = [this](record_editor::FinalizeRequest)
          -> QCoro::Task<std::optional<record_editor::FinalizeOptions>> { co_return m_finalize; };
    };
    auto* panel = new WorkflowRunScreen(AppServices::of(m_host.get()), std::move(args), m_host.get(), ui);
    // The panel takes its size from the host here by hand, which is why barsAndMenus resizes both
    // the host and the panel.
    panel->setGeometry(m_host->rect());
    panel->show();
    return panel;
  }

  // Runs the event loop until the panel has loaded, and gives false after kWaitMs instead of
  // hanging. It is needed again after a step change, a copy or a reopen, because the editor then
  // loads anew.
  bool ready(WorkflowRunScreen* panel) {
    return QTest::qWaitFor([panel] { return panel->state()->isReady(); }, kWaitMs);
  }

  bool shot(const QString& name) { return shelltest::saveShot(m_host.get(), name); }

 private slots:
  // The order matters: the client type comes first because the records and the relation fields
  // need its id, then the document types, then their options, and last the template that links
  // their fields.
  void initTestCase() {
    QVERIFY(onboarding_test::prepareUiTest(m_backend));
    QStandardPaths::setTestModeEnabled(true);
    m_owner = await(sync_test::signUp(*m_backend));
    m_ws = await(sync_test::createWorkspace(m_owner, "Marcenaria Alves"));
    m_service = std::make_unique<WorkflowService>(m_owner.client.get());
    m_host = workflow_testing::servicedHost(m_owner.client.get());
    auto& client = *m_owner.client;
    RecordsGateway gateway(m_owner.client.get());
    m_clientType = await(gateway.createDefaultClientEntity(m_ws));
    m_joao = workflow_testing::insertRecord(client, m_ws, m_clientType, {"João Silva"});
    m_maria = workflow_testing::insertRecord(client, m_ws, m_clientType, {"Maria Souza"});
    const auto quote = workflow_testing::createType(
        client, m_ws, "Orçamento", "documento",
        {{"Cliente", "relacionamento", m_clientType}, {"Prioridade", "selecao"}, {"Validade", "data"}});
    m_quote = quote.id;
    const auto contract = workflow_testing::createType(
        client, m_ws, "Contrato", "documento",
        {{"Cliente", "relacionamento", m_clientType}, {"Prioridade", "selecao"}, {"Prazo", "data"}, {"Nota"}});
    m_contract = contract.id;
    // The field ids come back in the order the fields were declared, so 2 is "Prazo" and 3 is
    // "Nota".
    m_contractDeadline = contract.fields.at(2);
    m_contractNote = contract.fields.at(3);
    m_order = workflow_testing::createType(client, m_ws, "Ordem de Serviço", "documento",
                                           {{"Cliente", "relacionamento", m_clientType}})
                  .id;
    // The two option lists differ on purpose: "Média" exists in the quote alone and "Urgente" in
    // the contract alone, so a plain copy of "Média" would give the contract a value it does not
    // offer.
    workflow_testing::wait(client.from("custom_fields")
                               .update(QJsonObject{{"options", QJsonArray{"Alta", "Média", "Baixa"}}})
                               .eq("id", quote.fields.at(1))
                               .execute());
    workflow_testing::wait(client.from("custom_fields")
                               .update(QJsonObject{{"options", QJsonArray{"Alta", "Baixa", "Urgente"}}})
                               .eq("id", contract.fields.at(1))
                               .execute());
    // Source field first, target field second, then the option translation as JSON text. A quote
    // with "Média" gives a contract with "Urgente", while "Alta" stays "Alta".
    const FieldMapping priority{quote.fields.at(1), QString("Prioridade"), contract.fields.at(1),
                                  QString("Prioridade"), QString("{\"Média\":\"Urgente\",\"Alta\":\"Alta\"}")};
    // A link without a translation: the value is carried over as it is, although the two fields
    // have different names.
    const FieldMapping deadline{quote.fields.at(2), QString("Validade"), m_contractDeadline, QString("Prazo"),
                                  std::nullopt};
    // Links belong to the step that receives the data, so the contract step carries those that
    // read from the quote before it.
    m_flow = await(m_service->saveWorkflow(m_ws, "Móveis sob medida", std::nullopt,
                                           {WorkflowStepRow{m_quote, QString("Orçamento"), {}},
                                            WorkflowStepRow{m_contract, QString("Contrato"), {priority, deadline}},
                                            WorkflowStepRow{m_order, QString("Ordem de Serviço"), {}}}));
  }

  // Takes one run through its three steps, 0 to 1 to 2, then to archived. After each action it
  // compares the panel's own state, the host's callbacks and the stored run.
  void concludingMiddleAndLastSteps() {
    const WorkflowExecutionRow run = startRun(m_joao);
    for (const bool dark : {false, true}) {
      WorkflowRunScreen* panel = open(run.id, 1000, dark);
      QVERIFY(ready(panel));
      QCOMPARE(panel->page(), "editor");
      // A width of 1000 is above the limit for the pill, which barsAndMenus pins between 859 and
      // 860.
      QVERIFY(panel->usesPill());
      QVERIFY(shown(panel, "actionPill")->isVisible());
      QVERIFY(shotsSettled(panel));
      QVERIFY(shot(dark ? "run_panel_pill_dark" : "run_panel_pill_light"));
    }
    WorkflowRunScreen* panel = open(run.id);
    QVERIFY(ready(panel));
    QCOMPARE(panel->state()->displayStep(), 0);
    // Declining the finalise dialog leaves everything as it was.
    m_finalize.reset();
    // With no finalise options the dialog counts as declined. The action must return false and
    // leave both the step and the document's flag untouched in the backend.
    QVERIFY(!await(panel->state()->concludeCurrentStep()));
    QCOMPARE(await(m_service->getExecution(run.id))->currentStepIndex, 0);
    QVERIFY(!finalized(*m_owner.client, run.documentInstanceIds.at(0)));

    // Any value means confirmed. It stays set, so the two later conclusions in this test go
    // through the dialog as well.
    m_finalize = record_editor::FinalizeOptions{false, false};
    // Drops what was reported before, so that the exact list below covers this one conclusion.
    m_heard.clear();
    QVERIFY(await(panel->state()->concludeCurrentStep()));
    QCOMPARE(panel->state()->displayStep(), 1);
    // The host hears of the new step before it reloads.
    QCOMPARE(m_heard, (QStringList{"step 1", "changed"}));
    QVERIFY(finalized(*m_owner.client, run.documentInstanceIds.at(0)));
    QCOMPARE(await(m_service->getExecution(run.id))->currentStepIndex, 1);
    QVERIFY(ready(panel));
    // The embedded editor must have moved on to the second step's document, not just the step
    // number.
    QCOMPARE(panel->editorWidget()->state()->selectedInstance()->id, run.documentInstanceIds.at(1));

    QVERIFY(await(panel->state()->concludeCurrentStep()));
    QVERIFY(ready(panel));
    QCOMPARE(panel->state()->displayStep(), 2);
    // The last step: completed at that step and archived.
    m_heard.clear();
    QVERIFY(await(panel->state()->concludeCurrentStep()));
    const auto done = await(m_service->getExecution(run.id));
    // Concluding the last of three steps sets both flags, and the stored index stays at 2 instead
    // of running past the end to 3. The shown step does not move either, so the host hears no
    // "step" callback.
    QVERIFY(done->isArchived && done->isCompleted);
    QCOMPARE(done->currentStepIndex, 2);
    QCOMPARE(m_snacks.last(), "Fluxo concluído e arquivado!");
    QCOMPARE(m_heard, (QStringList{"changed", "archived"}));
  }

  // Covers stepping a run back to an earlier step, then archiving it before its last step.
  void reopeningAndFinalisingEarly() {
    WorkflowExecutionRow run = startRun(m_joao);
    // Moves the run to step 2 through the service, and the update that follows marks the contract
    // as finalised. Together they set up the state the reopening needs without working through the
    // editor twice.
    run = await(m_service->updateExecutionStep(run.id, 2, false));
    workflow_testing::wait(m_owner.client->from("entity_instances")
                               .update(QJsonObject{{"is_finalized", true}})
                               .eq("id", run.documentInstanceIds.at(1))
                               .execute());
    // Shows step 1 while the run stands at step 2, since the step to reopen is the one on display.
    WorkflowRunScreen* panel = open(run.id, 1000, false, false, 1);
    QVERIFY(ready(panel));
    // "Cancelar" reopens nothing.
    m_answer = false;
    QVERIFY(!await(panel->state()->reopenCurrentStep()));
    // Exactly one question, naming the step on display.
    QCOMPARE(m_asked, QStringList{"Reabrir Etapa?: O progresso voltará para a etapa \"Contrato\" e o documento será "
                                  "reaberto para edição."});
    m_answer = true;
    QVERIFY(await(panel->state()->reopenCurrentStep()));
    // Both halves of the reopening are checked: the run falls back from 2 to 1 and the contract
    // loses its finalised flag.
    QCOMPARE(await(m_service->getExecution(run.id))->currentStepIndex, 1);
    QVERIFY(!finalized(*m_owner.client, run.documentInstanceIds.at(1)));

    // Finalising early archives the run from the shown step.
    QVERIFY(ready(panel));
    m_finalize = record_editor::FinalizeOptions{false, false};
    m_heard.clear();
    // The run is at step 1 of 0 to 2, so this archives it without reaching the last step.
    QVERIFY(await(panel->state()->finalizeFlowEarly()));
    QVERIFY(await(m_service->getExecution(run.id))->isArchived);
    QCOMPARE(m_snacks.last(), "Atendimento finalizado e arquivado.");
    QCOMPARE(m_heard, (QStringList{"changed", "archived"}));
  }

  // Covers the mapped copy from the previous step first, then the change of client, both checked
  // against the stored values.
  void copyingDataAndChangingTheClient() {
    const WorkflowExecutionRow run = startRun(m_joao);
    auto& client = *m_owner.client;
    // The quote: client, "Média", a date.
    workflow_testing::wait(
        client.from("entity_instances")
            .update(QJsonObject{{"field_values", QJsonArray{QString::number(m_joao), "Média", "15/03/2026"}}})
            .eq("id", run.documentInstanceIds.at(0))
            .execute());
    // Opens on the contract, the step with the links, although the run itself stands at step 0.
    WorkflowRunScreen* panel = open(run.id, 1000, false, false, 1);
    QVERIFY(ready(panel));
    // Remembered because a copy writes behind the open form: the key has to change so that a new
    // editor loads the stored values.
    const int key = panel->state()->formKey();
    await(panel->state()->copyDataForDisplayStep());
    QCOMPARE(m_snacks, QStringList{"Dados copiados do passo anterior com sucesso!"});
    QVERIFY(panel->state()->formKey() != key);
    const QJsonArray copied = valuesOf(client, run.documentInstanceIds.at(1));
    // Traced through the priority link: the quote holds "Média" at index 1, the option map turns
    // it into "Urgente", and the contract stores that at its own index 1.
    QCOMPARE(copied.at(1).toString(), "Urgente");  // "Média" translated
    QCOMPARE(copied.at(2).toString(), "15/03/2026");
    // The new editor shows the copied values.
    QVERIFY(ready(panel));
    QCOMPARE(panel->editorWidget()->state()->selectedInstance()->fieldValues.value(2), "15/03/2026");

    // The client of every document and of the run.
    m_pick = m_maria;
    m_snacks.clear();
    await(panel->state()->changeClient());
    QCOMPARE(m_snacks, QStringList{"Cliente atualizado em todos os documentos do fluxo."});
    // Includes the third document, whose type has the client as its one field. The id is stored as
    // text, hence the conversion.
    for (qint64 doc : run.documentInstanceIds) QCOMPARE(valuesOf(client, doc).at(0).toString(), QString::number(m_maria));
    const auto changed = await(m_service->getExecution(run.id));
    // The run keeps the client's name as well as its id, so both must follow the change.
    QCOMPARE(changed->clientName, std::optional<QString>("Maria Souza"));
    QCOMPARE(changed->clientId, std::optional<qint64>(m_maria));
    // A closed picker changes nothing.
    m_pick.reset();
    m_snacks.clear();
    // With no client picked the action ends silently, without a success or an error message.
    await(panel->state()->changeClient());
    QVERIFY(m_snacks.isEmpty());
  }

  // Checks that concluding saves the form first and goes no further when that save is refused.
  void aFailedSaveStopsConcluding() {
    const WorkflowExecutionRow run = startRun(m_joao);
    // Makes the contract's note required for the whole type, before the panel loads it. The new
    // run's contract has no note, so saving its form must be refused.
    workflow_testing::wait(m_owner.client->from("custom_fields")
                               .update(QJsonObject{{"is_required", true}})
                               .eq("id", m_contractNote)
                               .execute());
    WorkflowRunScreen* panel = open(run.id, 1000, false, false, 1);
    QVERIFY(ready(panel));
    // The dialog would be confirmed, so a refusal below cannot come from a declined question.
    m_finalize = record_editor::FinalizeOptions{false, false};
    // An edit with the required note empty: the save is refused, nothing is finalised.
    panel->editorWidget()->state()->form()->setValue(m_contractDeadline, QString("20/04/2026"));
    // Confirms that the edit counts as unsaved, so that concluding has a save to attempt.
    QVERIFY(panel->editorWidget()->state()->form()->hasUnsavedChanges());
    QVERIFY(!await(panel->state()->concludeCurrentStep()));
    QVERIFY(!finalized(*m_owner.client, run.documentInstanceIds.at(1)));
    // The run itself stayed at step 0; step 1 was merely the one on display.
    QCOMPARE(await(m_service->getExecution(run.id))->currentStepIndex, 0);
    // "Salvar" shows no success after a refused save.
    m_snacks.clear();
    await(panel->state()->saveProgress());
    QVERIFY(!m_snacks.contains("Progresso salvo."));
    // The type is shared with the tests that follow, so the note becomes optional again.
    workflow_testing::wait(m_owner.client->from("custom_fields")
                               .update(QJsonObject{{"is_required", false}})
                               .eq("id", m_contractNote)
                               .execute());
  }

  void readOnlyRunWithStepNavigation() {
    WorkflowExecutionRow run = startRun(m_joao);
    // Archived before the template changes, which is the order the check on the number of
    // documents depends on.
    await(m_service->archiveExecution(run.id));
    // A step added to the template afterwards: an archived run is not synced.
    QList<WorkflowStepRow> longer = m_flow.steps;
    longer << WorkflowStepRow{m_quote, QString("Revisão"), {}};
    // Passing the existing id changes the stored template in place instead of adding a second one.
    await(m_service->saveWorkflow(m_ws, m_flow.name, std::nullopt, longer, m_flow.id));
    for (const bool dark : {false, true}) {
      WorkflowRunScreen* panel = open(run.id, 1000, dark, true, 0);
      QVERIFY(ready(panel));
      QVERIFY(panel->banner()->isVisible());
      QVERIFY(shown(panel, "readOnlyBar")->isVisible());
      // At the first step there is nothing to go back to, so one arrow is missing and the other
      // present. The save button is absent because the run is read-only.
      QVERIFY(!shown(panel, "previousStep"));
      QVERIFY(shown(panel, "nextStep"));
      QVERIFY(!shown(panel, "saveButton"));
      QVERIFY(shot(dark ? "run_panel_read_only_dark" : "run_panel_read_only_light"));
    }
    // Still three documents after being opened twice, although the template now has four steps.
    QCOMPARE(await(m_service->getExecution(run.id))->documentInstanceIds.size(), 3);
    WorkflowRunScreen* panel = open(run.id, 1000, false, true, 0);
    QVERIFY(ready(panel));
    // Uses the real button; the step changes asynchronously, so the result is polled for.
    static_cast<QAbstractButton*>(shown(panel, "nextStep"))->click();
    QTRY_COMPARE(panel->state()->displayStep(), 1);
    QCOMPARE(m_heard.last(), "step 1");
    QVERIFY(ready(panel));
    QTRY_VERIFY(shown(panel, "previousStep"));
    // The argument is relative: 1 added to the shown step 1 gives 2, the last step, where the next
    // arrow disappears.
    await(panel->state()->moveDisplayStep(1));
    QCOMPARE(panel->state()->displayStep(), 2);
    QTRY_VERIFY(!shown(panel, "nextStep"));
    // "Reabrir Fluxo" asks, then brings the run back.
    await(panel->state()->reopenFlow());
    // The confirmation was answered from m_answer, which is true here.
    QCOMPARE(m_heard.last(), "unarchived");
    QVERIFY(!await(m_service->getExecution(run.id))->isArchived);
    // Puts the three-step template back for the runs started later.
    await(m_service->saveWorkflow(m_ws, m_flow.name, std::nullopt, m_flow.steps, m_flow.id));
  }

  void barsAndMenus() {
    const WorkflowExecutionRow run = startRun(m_joao);
    // One pixel below the limit: 859 shows the strip, 860 the pill.
    WorkflowRunScreen* panel = open(run.id, 859);
    QVERIFY(ready(panel));
    QVERIFY(!panel->usesPill());
    QVERIFY(shown(panel, "actionStrip")->isVisible());
    QVERIFY(!shown(panel, "cancelButton"));
    QVERIFY(shot("run_panel_strip_light"));
    m_host->resize(860, 760);
    // The same panel must switch bars when resized, without being opened again.
    panel->resize(860, 760);
    QTRY_VERIFY(shown(panel, "actionPill"));
    // The first step: no "Copiar Dados".
    widgets::PopupMenu* more = panel->openMoreMenu();
    QStringList items;
    // A row without text is counted too, which gives the empty entry between the two actions
    // below.
    for (int i = 0; i < more->rowCount(); ++i) items << more->itemText(i);
    QCOMPARE(items, (QStringList{"Duplicar Atendimento", QString(), "Excluir Atendimento"}));
    more->close();
    widgets::PopupMenu* finance = panel->openFinanceMenu();
    QCOMPARE(finance->itemText(0), "Lançar Financeiro");
    QCOMPARE(finance->itemText(1), "Ver Transações");
    finance->close();
    // "Excluir Atendimento" answered "Não" still reloads the host.
    m_answer = false;
    m_heard.clear();
    await(panel->state()->deleteFromMenu());
    // Even a refused deletion reports "changed", and the run is still there.
    QCOMPARE(m_heard, QStringList{"changed"});
    QVERIFY(await(m_service->getExecution(run.id)).has_value());
    m_answer = true;
    m_heard.clear();
    await(panel->state()->deleteFromMenu());
    // The order is part of the check: the panel reports a change, asks to be closed, then reports
    // a change again.
    QCOMPARE(m_heard, (QStringList{"changed", "close", "changed"}));
    // Looking up a deleted run gives no value, so the test asks for absence rather than for an
    // error.
    QVERIFY(!await(m_service->getExecution(run.id)).has_value());
  }

 private:
  // Waits up to two seconds for animations to end, so that a screenshot does not catch a bar in
  // mid-movement.
  bool shotsSettled(QWidget* w) { return QTest::qWaitFor([w] { return shelltest::animationsSettled(w); }, 2000); }
};

// Generates main(), which runs the private slots in the order they are declared. The moc include
// that follows is needed because a Q_OBJECT class is declared in a .cpp.
QTEST_MAIN(RunPanelUiTest)
#include "run_panel_ui_test.moc"
#include "services/app_services.h"
