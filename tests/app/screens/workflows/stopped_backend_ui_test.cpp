// The run panel's actions with the backend gone in their middle: the relay in front of
// localbase goes down as the action's request leaves, before the backend sees it. Each action
// ends in a message that says what failed and what was (or was not) kept, and the run, its
// documents and the form's edits are as the backend left them.
#include <QtTest>

#include <memory>

#include "backend_fixture.h"
#include "onboarding_harness.h"
#include "screens/record_editor/record_instance_screen.h"
#include "screens/record_editor/record_instance_screen_state.h"
#include "screens/workflows/workflow_run_screen.h"
#include "services/app_services.h"
#include "services/notification_service.h"
#include "services/records/records_gateway.h"
#include "services/workflows/workflow_service.h"
#include "switchable_proxy.h"
#include "theme/app_theme.h"
#include "workflow_backend.h"
#include "workflow_ui_host.h"

using namespace brivanta;
using namespace brivanta::workflows;
using sync_test::await;

namespace {

constexpr int kWaitMs = 30000;

// The switch in the test maps each value to one call on the panel's state. Two data rows share
// Conclude, since that action sends two requests that can each find the backend gone.
enum class Action { Conclude, FinalizeEarly, Save, Delete, Reopen };

}  // namespace

// Lets the enum travel through a QTest data column. The macro has to stand at global scope, hence
// its place after the namespace.
Q_DECLARE_METATYPE(Action)

class StoppedBackendUiTest : public QObject {
  Q_OBJECT

  std::optional<sync_test::Backend> m_backend;
  // The owner's client is created with this relay's address, so taking the relay down cuts off the
  // panel while m_observer and m_reader keep working.
  std::unique_ptr<SwitchableProxy> m_proxy;
  sync_test::User m_owner;     // through the relay: the panel's user
  sync_test::User m_observer;  // straight to localbase: reads what was kept
  QString m_ws;
  // m_reader runs on the observer's client, past the relay. It can therefore prepare runs and read
  // the stored state while the relay is down.
  std::unique_ptr<WorkflowService> m_service, m_reader;
  std::unique_ptr<QWidget> m_host;
  qint64 m_clientType = 0, m_joao = 0, m_noteField = 0;
  WorkflowRow m_flow;
  QStringList m_messages;

  // Opens a panel that answers yes to each confirmation and accepts the finalise dialog, so no
  // action below ends early because of a refused question. An archived run is opened read-only,
  // which is where it can be reopened.
  WorkflowRunScreen* open(qint64 runId, bool archived) {
    for (QWidget* child : m_host->findChildren<WorkflowRunScreen*>()) delete child;
    m_messages.clear();
    RunPanelArgs args;
    args.executionId = runId;
    args.workspaceId = m_ws;
    args.readOnly = archived;
    RunPanelUi ui;
    ui.snack = [this](const QString& text, SnackKind) { m_messages << text; };
    ui.confirm = [](QString, QString, QString, QString, bool) -> QCoro::Task<bool> { co_return true; };
    ui.configureEditor = [](RecordInstanceScreenState* editor) {
      editor->prompts.askFinalize = [](record_editor::FinalizeRequest)
          -> QCoro::Task<std::optional<record_editor::FinalizeOptions>> {
        co_return record_editor::FinalizeOptions{false, false};
      };
    };
    auto* panel = new WorkflowRunScreen(AppServices::of(m_host.get()), std::move(args), m_host.get(), ui);
    panel->setGeometry(m_host->rect());
    panel->show();
    return panel;
  }

  // Every message the user was shown: the panel's snacks and the editor's toasts.
  QStringList messages() const {
    QStringList out = m_messages;
    for (const ToastInfo& t : AppServices::of(m_host.get())->notifications()->toasts()) out << t.message;
    return out;
  }

  // Goes through the observer, so it works while the panel's own connection is down.
  bool finalized(qint64 recordId) {
    return workflow_testing::wait(m_observer.client->from("entity_instances").select("is_finalized").eq("id", recordId).single())
        .toObject()
        .value("is_finalized")
        .toBool();
  }

 private slots:
  // The relay is made first because the owner signs up through it. The observer then signs in to
  // the same account directly, and the types, the client record and the template are written by
  // that direct route.
  void initTestCase() {
    QVERIFY(onboarding_test::prepareUiTest(m_backend));
    m_proxy = std::make_unique<SwitchableProxy>(m_backend->url);
    m_owner = await(sync_test::signUp(sync_test::Backend{m_proxy->url(), m_backend->anonKey}));
    m_ws = await(sync_test::createWorkspace(m_owner, "Marcenaria Alves"));
    m_observer.client = sync_test::newClient(*m_backend);
    // The second client has to be initialised before it signs in.
    await(m_observer.client->initialize());
    await(m_observer.client->auth().signInWithPassword(m_owner.email, QStringLiteral("Senha-Forte-123")));
    m_service = std::make_unique<WorkflowService>(m_owner.client.get());
    m_reader = std::make_unique<WorkflowService>(m_observer.client.get());
    // The host's services use the owner's client, so the panel's requests pass through the relay.
    m_host = workflow_testing::servicedHost(m_owner.client.get());
    theme::AppTheme::applyTo(m_host.get(), theme::AppTheme::light());
    m_host->resize(1000, 760);
    auto& client = *m_observer.client;
    RecordsGateway gateway(m_observer.client.get());
    m_clientType = await(gateway.createDefaultClientEntity(m_ws));
    m_joao = workflow_testing::insertRecord(client, m_ws, m_clientType, {"João Silva"});
    const auto quote = workflow_testing::createType(client, m_ws, "Orçamento", "documento",
                                                    {{"Cliente", "relacionamento", m_clientType}, {"Nota"}});
    m_noteField = quote.fields.at(1);
    const auto order = workflow_testing::createType(client, m_ws, "Ordem de Serviço", "documento",
                                                    {{"Cliente", "relacionamento", m_clientType}});
    m_flow = await(m_reader->saveWorkflow(m_ws, "Móveis sob medida", std::nullopt,
                                          {WorkflowStepRow{quote.id, QString("Orçamento"), {}},
                                           WorkflowStepRow{order.id, QString("Ordem de Serviço"), {}}}));
  }

  // Each row names an action, the request at which the connection is lost, and the two ends of the
  // message expected. The start stops at an opening parenthesis, so the detail after it is left
  // free.
  void actionWithTheBackendGone_data() {
    QTest::addColumn<Action>("action");
    QTest::addColumn<QByteArray>("stopAt");  // the request that finds the backend gone
    QTest::addColumn<QString>("message");    // how the message the user reads starts
    QTest::addColumn<QString>("kept");       // what it says of what was saved
    // Concluding writes the document before it moves the run. Losing the second write therefore
    // leaves a finalised document in a run that has not moved, and the message has to say so.
    QTest::newRow("conclude a step: the move") << Action::Conclude << QByteArray("PATCH /rest/v1/workflow_executions")
                                               << "Erro ao concluir etapa: Sem conexão com o servidor ("
                                               << "O documento foi finalizado, mas o atendimento continua nesta etapa.";
    // Here the first of the two writes is lost, so the document stays open as well.
    QTest::newRow("conclude a step: the document") << Action::Conclude << QByteArray("PATCH /rest/v1/entity_instances")
                                                   << "Erro ao finalizar: Sem conexão com o servidor ("
                                                   << "O documento não foi finalizado.";
    // Finalising early has the same order: the document is written, then the run's archiving is
    // lost.
    QTest::newRow("finalise the run") << Action::FinalizeEarly << QByteArray("PATCH /rest/v1/workflow_executions")
                                      << "Erro ao finalizar atendimento: Sem conexão com o servidor ("
                                      << "O documento foi finalizado, mas o atendimento não foi arquivado.";
    // No text is expected about what was kept. endsWith() accepts an empty string, so for this row
    // the start of the message carries the check.
    QTest::newRow("save the form") << Action::Save << QByteArray("POST /rest/v1/rpc/save_record_changes")
                                   << "Erro ao salvar: Sem conexão com o servidor (" << QString();
    QTest::newRow("delete the run") << Action::Delete << QByteArray("POST /rest/v1/rpc/delete_workflow_execution")
                                    << "Erro ao excluir atendimento: Sem conexão com o servidor ("
                                    << "Nada foi apagado.";
    QTest::newRow("reopen the run") << Action::Reopen << QByteArray("PATCH /rest/v1/workflow_executions")
                                    << "Erro ao reabrir atendimento: Sem conexão com o servidor ("
                                    << "Nada foi alterado.";
  }

  // Prepares a run over the direct route, opens the panel, arms the relay, performs the action,
  // then checks three things: the message, the stored run and, for a save, the form.
  void actionWithTheBackendGone() {
    QFETCH(Action, action);
    QFETCH(QByteArray, stopAt);
    QFETCH(QString, message);
    QFETCH(QString, kept);
    // An earlier row may have ended with the relay down, so each row starts by bringing it up.
    m_proxy->setUp(true);
    const auto client = await(m_reader->getEntityInstance(m_joao));
    WorkflowExecutionRow run = await(m_reader->startWorkflowExecution(*client, m_flow, m_ws));
    const bool archived = action == Action::Reopen;
    // Reopening needs a run that is already archived. The other actions start from an active one.
    if (archived) run = await(m_reader->archiveExecution(run.id));
    const qint64 document = run.documentInstanceIds.at(0);
    WorkflowRunScreen* panel = open(run.id, archived);
    // The panel has to finish loading before the relay is armed, so that the interruption hits the
    // action and not the loading.
    QVERIFY(QTest::qWaitFor([panel] { return panel->state()->isReady(); }, kWaitMs));

    // Only the save needs an edit in the form; the other actions start from an unchanged one.
    if (action == Action::Save)
      panel->editorWidget()->state()->form()->setValue(m_noteField, QStringLiteral("medir a parede"));
    m_proxy->downAt(stopAt);
    switch (action) {
      case Action::Conclude:
        QVERIFY(!await(panel->state()->concludeCurrentStep()));
        break;
      case Action::FinalizeEarly:
        QVERIFY(!await(panel->state()->finalizeFlowEarly()));
        break;
      case Action::Save:
        // The save's result is not looked at here. The message and the form's unsaved state tell
        // further down how it ended.
        await(panel->state()->saveProgress());
        break;
      case Action::Delete:
        await(panel->state()->deleteFromMenu());
        break;
      case Action::Reopen:
        await(panel->state()->reopenFlow());
        break;
    }
    // If the relay is still armed, the expected request was never seen and the remaining checks
    // would say nothing about a lost connection.
    QVERIFY2(!m_proxy->armed(), "the action never sent the request it was to stop at");

    // One message, readable: what failed, the connection named, and what was kept.
    QString said;
    for (const QString& m : messages())
      if (m.startsWith(message)) said = m;
    // On failure all the messages are printed, which shows what was said instead.
    QVERIFY2(!said.isEmpty(), qPrintable(messages().join(" | ")));
    QVERIFY2(said.endsWith(kept), qPrintable(said));
    // The user must not be shown a raw error code or an exception's name.
    QVERIFY2(!said.contains("network_error") && !said.contains("Exception"), qPrintable(said));
    QVERIFY(!messages().contains("Progresso salvo."));

    // As the backend was left: the run where it stood, nothing lost.
    const auto stored = await(m_reader->getExecution(run.id));
    // Tested before it is dereferenced below, and it also proves that an interrupted deletion kept
    // the run.
    QVERIFY2(stored, "the run is gone");
    // The step is 0 in each row, also where the document had already been finalised.
    QCOMPARE(stored->currentStepIndex, 0);
    // An interrupted reopening leaves the run archived, and an interrupted early finalising leaves
    // it active.
    QCOMPARE(stored->isArchived, archived);
    // The expected flag is derived from the message itself. "O documento foi finalizado, mas..."
    // demands a finalised document; "O documento não foi finalizado." and the other texts demand
    // an open one. The message and the backend thus cannot disagree unnoticed.
    const bool documentWritten = kept.startsWith("O documento foi finalizado");
    QCOMPARE(finalized(document), documentWritten);
    if (action == Action::Save) {
      // The edit stays in the form, to be saved once the backend is back.
      QVERIFY(panel->editorWidget()->state()->form()->hasUnsavedChanges());
      // Saves again from the same panel and form, which shows that the edit survived and needs no
      // retyping.
      m_proxy->setUp(true);
      await(panel->state()->saveProgress());
      QVERIFY(messages().contains("Progresso salvo."));
    }
    m_proxy->setUp(true);
  }

  void cleanupTestCase() {
    // The check covers a setup that ended before the relay was made.
    if (m_proxy) m_proxy->setUp(true);
  }
};

// Generates main(). The moc include after it is needed because the test class is declared in this
// .cpp.
QTEST_MAIN(StoppedBackendUiTest)
#include "stopped_backend_ui_test.moc"
