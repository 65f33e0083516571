// The executions screen offscreen against the local backend: the list wide and narrow, selecting
// runs, the archive and its reopen button, the pipeline's counts and inline actions (against a
// run panel double), starting and duplicating runs, the filter dialog, the workflow chooser,
// the kanban actions through an off-screen panel double, and the error view of a failed first
// load. Screenshots under build/screenshots, light and dark.
#include <QtTest>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QCalendarWidget>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QTemporaryDir>

#include <memory>

#include "app_services_host.h"
#include "backend_fixture.h"
#include "onboarding_harness.h"
#include "screens/workflows/workflow_dialogs.h"
#include "screens/workflows/workflows_screen.h"
#include "screens/workflows/workflow_widgets.h"
#include "services/records/records_gateway.h"
#include "services/workflows/workflow_service.h"
#include "shell_test_support.h"
#include "theme/app_theme.h"
#include "widgets/app_button.h"
#include "widgets/dialog_host.h"
#include "widgets/relations/record_picker_dialog.h"
#include "widgets/toggles.h"
#include "workflow_backend.h"

using namespace brivanta;
using namespace brivanta::workflows;
using sync_test::await;

namespace {

// Upper bound in milliseconds for waits on the backend. The waits poll and return as soon as their
// condition holds, so the full time is spent only on a failure. Waits on purely local changes use
// Qt Test's shorter default.
constexpr int kWaitMs = 30000;

// The run panel's public operations, counted; concluding can move the run first.
class PanelDouble : public RunPanelHandle {
 public:
  // Raised at the start of each call, so a test can tell that a click reached the panel, and how
  // often.
  int concludes = 0, reopens = 0, finalizes = 0, flushes = 0;
  // What the three step operations return once they have counted the call.
  bool answer = true;
  // Backs both loading() and isReady(), which are therefore always opposites. It stays false until
  // becomeReady() runs.
  bool ready = false;
  int step = 0;
  std::optional<WorkflowExecutionRow> run;
  // Optional hook awaited inside concludeCurrentStep() before it returns, so `run` can already
  // stand at its next step when the caller resumes. Left empty, concluding only counts.
  std::function<QCoro::Task<void>(PanelDouble*)> onConclude;

  QCoro::Task<bool> concludeCurrentStep() override {
    ++concludes;
    if (onConclude) co_await onConclude(this);
    co_return answer;
  }
  QCoro::Task<bool> reopenCurrentStep() override {
    ++reopens;
    co_return answer;
  }
  QCoro::Task<bool> finalizeFlowEarly() override {
    ++finalizes;
    co_return answer;
  }
  void flushAutoSave() override { ++flushes; }
  bool loading() const override { return !ready; }
  std::optional<WorkflowExecutionRow> execution() const override { return run; }
  int displayStep() const override { return step; }
  bool isReady() const override { return ready; }
  // The flag is set before the signal goes out, so a slot that asks isReady() while handling
  // readyChanged already gets true.
  void becomeReady() {
    ready = true;
    emit readyChanged();
  }
};

// One message the screen asked to show, kept in place of a real snack bar so that text and kind
// can be compared.
struct Snack {
  QString text;
  SnackKind kind;
};

// Looks through all widgets, not just windows, because a dialog may sit inside the host. Hidden
// ones are skipped, so a closed dialog still awaiting deletion does not count. Null when there is
// none, which lets callers poll it with QTRY_VERIFY.
QWidget* visibleDialog(const char* name) {
  for (QWidget* w : QApplication::allWidgets())
    if (w->objectName() == QLatin1String(name) && w->isVisible()) return w;
  return nullptr;
}

// Finds a visible window by its type, for dialogs that open as windows of their own. Child widgets
// are not seen here; visibleDialog() covers those by object name.
template <typename T>
T* topLevel() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<T*>(w); d && d->isVisible()) return d;
  return nullptr;
}

// Matches the whole text and skips hidden chips. Null when there is no such chip, so a call such
// as chip(sheet, "Alta")->click() needs the chip on screen already.
widgets::Chip* chip(QWidget* root, const QString& text) {
  for (auto* c : root->findChildren<widgets::Chip*>())
    if (c->isVisible() && c->text() == text) return c;
  return nullptr;
}

// Matches the start of the "tileText" property. The text follows the filter's value: the client
// tile is found as "Qualquer cliente" before a choice and as "Maria Souza" after it.
QWidget* tile(QWidget* root, const QString& prefix) {
  for (QWidget* t : root->findChildren<QWidget*>("filterTile"))
    if (t->isVisible() && t->property("tileText").toString().startsWith(prefix)) return t;
  return nullptr;
}

// Keeps the order of the filtered list, so comparing the result checks the sorting as well as the
// filtering.
QList<qint64> shownIds(WorkflowsScreen* screen) {
  QList<qint64> out;
  for (const auto& r : screen->state()->filters()->filteredExecutions()) out << r.id;
  return out;
}

}  // namespace

// Drives one screen at a time in a host window shared by the whole class. initTestCase() creates
// the records, templates and runs once, and Qt Test then calls the slots in the order they are
// declared, so a test that changes a shared run has to put it back: Carla's archived, Maria's at
// step 0, João's at step 1. open() replaces the previous screen and empties the recorded messages;
// loaded() must follow it before the lists are read.
class WorkflowsScreenUiTest : public QObject {
  Q_OBJECT

  std::optional<sync_test::Backend> m_backend;
  // Owns the client that the gateway, the service and the app services hold by raw pointer.
  // Declared ahead of them, it is destroyed after them.
  sync_test::User m_owner;
  QString m_ws;
  std::unique_ptr<RecordsGateway> m_gateway;
  std::unique_ptr<WorkflowService> m_service;
  // Parent of the screens under test. Being declared after the service and the gateway, it goes
  // first at the end and takes any remaining screen with it while they still exist.
  std::unique_ptr<QWidget> m_host;
  AppServices* m_services = nullptr;
  qint64 m_clientType = 0, m_quoteType = 0, m_orderType = 0;
  // Field ids of the quote type. m_priority is the key under which the filter criteria store the
  // chosen options, and m_quoteClient is the source of the second step's mapping.
  qint64 m_validity = 0, m_priority = 0, m_quoteClient = 0;
  qint64 m_joao = 0, m_maria = 0, m_carla = 0;
  // m_install has two steps, quote then order; m_upkeep has one. Tests rely on both the step
  // counts and the names, since the templates are listed by name, descending.
  WorkflowRow m_install, m_upkeep;
  // Copies taken during setup, not live rows. After a test moves a run, its current state has to
  // be read again through the service or the screen's lists.
  WorkflowExecutionRow m_runJoao, m_runMaria, m_runCarla, m_runUpkeep;
  // Filled by the snack callbacks, in order of arrival; cleared by open() and by tests that build
  // a screen themselves.
  QList<Snack> m_snacks;

  // The screen in the host window, `width` wide, light or dark.
  WorkflowsScreen* open(int width, bool dark = false, WorkflowScreenUi ui = {},
                               std::optional<qint64> initial = std::nullopt, supabase::Client* client = nullptr) {
    // Earlier screens are deleted at once, so searches under the host cannot find a widget of the
    // previous test. This also sweeps up a screen left behind by a test that returned early on a
    // failed check.
    for (QWidget* child : m_host->findChildren<WorkflowsScreen*>()) delete child;
    theme::AppTheme::applyTo(m_host.get(), dark ? theme::AppTheme::dark() : theme::AppTheme::light(), true);
    m_host->resize(width, 760);
    // Cleared before the new screen exists, so a message raised during its construction or first
    // load is kept.
    m_snacks.clear();
    // Messages are recorded by default; a caller that brings its own snack callback keeps it.
    if (!ui.snack) ui.snack = [this](const QString& text, SnackKind kind) { m_snacks << Snack{text, kind}; };
    // A given client gets services of its own over it, which is how the load error test points the
    // screen at a dead backend. Otherwise the owner's services attached to the host are used.
    auto* screen =
        new WorkflowsScreen(client ? testing::servicesOver(client, m_host.get()) : AppServices::of(m_host.get()),
                                   m_ws, initial, m_host.get(), std::move(ui));
    // The screen is placed by hand and does not follow the host, so a test that changes the width
    // has to resize both.
    screen->setGeometry(m_host->rect());
    screen->show();
    return screen;
  }

  // Spins the event loop until the first load ends, or returns false on a timeout. It tells only
  // that loading is over, not that it succeeded.
  bool loaded(WorkflowsScreen* screen) {
    return QTest::qWaitFor([screen] { return !screen->state()->lists()->isLoading(); }, kWaitMs);
  }

  QStringList snackTexts() const {
    QStringList out;
    for (const Snack& s : m_snacks) out << s.text;
    return out;
  }

  // Starts a run of `w` for a client record and waits for the row. The record must exist, because
  // the lookup result is dereferenced straight away.
  WorkflowExecutionRow start(qint64 clientId, const WorkflowRow& w) {
    const auto client = await(m_service->getEntityInstance(clientId));
    return await(m_service->startWorkflowExecution(*client, w, m_ws));
  }

  // Captures the host rather than the screen. The result has to be checked with QVERIFY for a
  // failed save to fail the test.
  bool shot(const QString& name) { return shelltest::saveShot(m_host.get(), name); }

 private slots:
  // Leaves m_install with Maria's run at step 0, João's at step 1 and Carla's archived, and
  // m_upkeep with a second run of João's. The counts expected throughout the class come from this:
  // two active and one archived for m_install, three active over all templates. A failed check
  // here makes Qt Test skip the test functions.
  void initTestCase() {
    QVERIFY(onboarding_test::prepareUiTest(m_backend));
    // Sends QStandardPaths to test locations, so the run does not touch the user's own settings
    // and data.
    QStandardPaths::setTestModeEnabled(true);
    m_owner = await(sync_test::signUp(*m_backend));
    m_ws = await(sync_test::createWorkspace(m_owner, "Elétrica Souza"));
    m_gateway = std::make_unique<RecordsGateway>(m_owner.client.get());
    m_service = std::make_unique<WorkflowService>(m_owner.client.get());
    m_host = std::make_unique<QWidget>();
    m_services = new AppServices(m_host.get());
    m_services->setBackend(m_owner.client.get(), nullptr);
    // From here on AppServices::of(m_host.get()) finds these services, which open() relies on when
    // it is given no client.
    m_services->attachTo(m_host.get());
    m_host->resize(1200, 760);
    m_host->show();

    auto& client = *m_owner.client;
    m_clientType = await(m_gateway->createDefaultClientEntity(m_ws));
    m_joao = workflow_testing::insertRecord(client, m_ws, m_clientType, {"João Silva"});
    m_maria = workflow_testing::insertRecord(client, m_ws, m_clientType, {"Maria Souza"});
    m_carla = workflow_testing::insertRecord(client, m_ws, m_clientType, {"Carla Dias"});
    const auto quote = workflow_testing::createType(
        client, m_ws, "Orçamento", "documento",
        {{"Cliente", "relacionamento", m_clientType}, {"Validade", "data"}, {"Prioridade", "selecao"}, {"Obs"}});
    m_quoteType = quote.id;
    // The positions follow the field list passed to createType() above: 0 is "Cliente", 1
    // "Validade", 2 "Prioridade". Reordering that list means changing these indexes and the field
    // values written for Maria below.
    m_quoteClient = quote.fields.at(0);
    m_validity = quote.fields.at(1);
    m_priority = quote.fields.at(2);
    // Gives the selection field its two options, which the filter dialog later has to offer as the
    // chips "Alta" and "Baixa".
    workflow_testing::wait(client.from("custom_fields")
                               .update(QJsonObject{{"options", QJsonArray{"Alta", "Baixa"}}})
                               .eq("id", m_priority)
                               .execute());
    m_orderType = workflow_testing::createType(client, m_ws, "Ordem de Serviço", "documento", {{"Cliente"}}).id;
    // The second step takes its "Cliente" from the quote's client field. That mapping is what
    // makes the kanban ask about copying when a run advances to this step.
    m_install = await(m_service->saveWorkflow(
        m_ws, "Instalação Elétrica", std::nullopt,
        {WorkflowStepRow{m_quoteType, QString("Orçamento"), {}},
         WorkflowStepRow{m_orderType, QString("Ordem de Serviço"),
                        {FieldMapping{m_quoteClient, QString("Cliente"), std::nullopt, std::nullopt, std::nullopt}}}}));
    m_upkeep = await(m_service->saveWorkflow(m_ws, "Manutenção", std::nullopt,
                                             {WorkflowStepRow{m_orderType, QString("Visita"), {}}}));
    // Archived before the other runs are started, then read again: the row returned by start()
    // predates the archiving, and the kanban test needs a copy that says it is archived.
    m_runCarla = start(m_carla, m_install);
    await(m_service->archiveExecution(m_runCarla.id));
    m_runCarla = *await(m_service->getExecution(m_runCarla.id));
    // Maria's run is started before João's. The list tests expect the reverse order, João in row 0
    // and Maria in row 1, so swapping these lines would break them.
    m_runMaria = start(m_maria, m_install);
    m_runJoao = start(m_joao, m_install);
    // Step indexes count from zero, so 1 is the second and last step of m_install.
    m_runJoao = await(m_service->updateExecutionStep(m_runJoao.id, 1, false));
    m_runUpkeep = start(m_joao, m_upkeep);
    // Maria's quote: valid in March, high priority.
    QJsonArray values{QString::number(m_maria), "15/03/2026", "Alta", ""};
    // Replaces the whole array, whose entries stand in the order of the type's fields: client id
    // as text, date as day/month/year, option, and an empty "Obs". The first document id is that
    // of step 0, the quote.
    workflow_testing::wait(client.from("entity_instances")
                               .update(QJsonObject{{"field_values", values}})
                               .eq("id", m_runMaria.documentInstanceIds.first())
                               .execute());
  }

  // Goes through the layouts on both sides of the 700 pixel limit, once per theme. Each pass opens
  // a fresh screen, so the kanban mode switched on at the end of the first is not carried over
  // through the widget.
  void listWideAndNarrow() {
    for (const bool dark : {false, true}) {
      WorkflowsScreen* screen = open(1100, dark);
      QVERIFY(loaded(screen));
      // The first template by name, descending: "Manutenção".
      QCOMPARE(screen->state()->selection()->workflow()->id, m_upkeep.id);
      screen->state()->onWorkflowFilterChanged(m_install);
      QCOMPARE(shownIds(screen), (QList<qint64>{m_runJoao.id, m_runMaria.id}));
      QCOMPARE(screen->listPage(), "list");
      // Titles come from one read of the first documents.
      QTRY_COMPARE_WITH_TIMEOUT(screen->listView()->model()->index(0, 0).data().toString().left(1), "#", kWaitMs);
      // The "#" check above also passes for the placeholder "#...", so this second wait is what
      // makes sure the document read has arrived before the title and the screenshot are taken.
      QTRY_VERIFY_WITH_TIMEOUT(!screen->listView()->model()->index(0, 0).data().toString().startsWith("#..."),
                               kWaitMs);
      QVERIFY(screen->listView()->model()->index(0, 0).data().toString().endsWith(" - João Silva"));
      QVERIFY(screen->findChild<QWidget*>("workflowsHeader")->isVisible());
      QVERIFY(screen->pipeline()->isVisible());
      QVERIFY(shot(dark ? "workflows_list_wide_dark" : "workflows_list_wide_light"));

      // 699 is the widest narrow layout and 700, further down, the first wide one; testing both
      // sides pins the limit exactly.
      m_host->resize(699, 760);
      screen->resize(699, 760);
      QTRY_VERIFY(screen->isNarrow());
      QVERIFY(!screen->findChild<QWidget*>("workflowsHeader")->isVisible());
      QVERIFY(screen->findChild<QWidget*>("narrowTop")->isVisible());
      QVERIFY(screen->listView()->isVisible());
      QVERIFY(shot(dark ? "workflows_list_narrow_dark" : "workflows_list_narrow_light"));
      m_host->resize(700, 760);
      screen->resize(700, 760);
      QTRY_VERIFY(!screen->isNarrow());
      QVERIFY(screen->findChild<QWidget*>("workflowsHeader")->isVisible());
      // The kanban is never shown narrow.
      screen->kanbanToggle()->click();
      QVERIFY(screen->state()->selection()->isKanban());
      m_host->resize(699, 760);
      screen->resize(699, 760);
      QTRY_VERIFY(screen->isNarrow());
      // Kanban mode was switched on while wide and has not been switched off, so it is the width
      // alone that hides the board here.
      QVERIFY(!screen->kanbanBody()->isVisible());
      QVERIFY(screen->findChild<QWidget*>("narrowTop")->isVisible());
    }
  }

  // Clicks go to real row positions, so this depends on João being in row 0 and Maria in row 1.
  // Carla's run is reopened on the way and archived again at the end.
  void selectingRunsAndTheArchive() {
    WorkflowsScreen* screen = open(1100);
    QVERIFY(loaded(screen));
    screen->state()->onWorkflowFilterChanged(m_install);
    auto panel = std::make_unique<PanelDouble>();
    // The test keeps ownership of the double and hands the state a plain pointer.
    screen->state()->panel()->setPanel(panel.get());
    QListView* list = screen->listView();
    // Row rectangles mean something only once the list is laid out and shown, hence the wait
    // before visualRect().
    QTRY_VERIFY(list->isVisible());
    // Tapping the second row (Maria, at step 0) selects it at its step; tapping it again does
    // nothing, not even a flush.
    const QRect second = list->visualRect(list->model()->index(1, 0));
    // The click is sent to the viewport because an item view takes mouse input there, and
    // visualRect() is in the viewport's coordinates.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
    QCOMPARE(screen->state()->selection()->executionId(), std::optional<qint64>(m_runMaria.id));
    QCOMPARE(screen->state()->selection()->stepIndex(), std::optional<int>(0));
    // Choosing another run makes the open panel save its pending edits once. The count staying at
    // 1 after the second click shows that the repeated tap was ignored.
    QCOMPARE(panel->flushes, 1);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
    QCOMPARE(panel->flushes, 1);
    QCOMPARE(screen->findChild<QWidget*>("runPanelPlace")->isVisible(), true);
    QVERIFY(shot("workflows_selected_light"));

    // The archived chevron: the archive, nothing selected; the reopen button brings the run back.
    QList<ChevronButton*> chevrons = screen->chevrons();
    // The archive is the last chevron; its figure is Carla's run alone.
    QCOMPARE(chevrons.last()->bigText(), "1");
    chevrons.last()->click();
    QVERIFY(screen->state()->selection()->showArchived());
    QCOMPARE(screen->state()->selection()->executionId(), std::nullopt);
    QCOMPARE(shownIds(screen), QList<qint64>{m_runCarla.id});
    QVERIFY(shot("workflows_archived_light"));
    const QRect row = list->visualRect(list->model()->index(0, 0));
    // The reopen button is reached by position, not as a widget: the delegate works out its
    // rectangle from the row's.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, ExecutionRowDelegate::reopenRect(row).center());
    QTRY_VERIFY_WITH_TIMEOUT(!screen->state()->selection()->showArchived(), kWaitMs);
    // Three are now active for m_install: João's, Maria's and the reopened Carla's.
    QTRY_COMPARE_WITH_TIMEOUT(screen->state()->filters()->filteredExecutions().size(), 3, kWaitMs);
    QCOMPARE(screen->state()->selection()->executionId(), std::nullopt);
    QCOMPARE(screen->state()->selection()->stepIndex(), std::nullopt);
    // Puts Carla's run back in the archive; without this the next test would count three active
    // runs instead of two.
    await(m_service->archiveExecution(m_runCarla.id));
  }

  void pipelineCountsAndInlineActions() {
    WorkflowsScreen* screen = open(1200);
    QVERIFY(loaded(screen));
    screen->state()->onWorkflowFilterChanged(m_install);
    // Four chevrons for a template of two steps: the total, one for each step, and the archive. A
    // step's chevron is therefore at its index plus one.
    QTRY_COMPARE(screen->chevrons().size(), 4);
    QList<ChevronButton*> c = screen->chevrons();
    // Maria's and João's runs. Carla's is archived and does not enter the total, and each of the
    // two active runs stands at a different step, hence "1" on both step chevrons.
    QCOMPARE(c.at(0)->property("count").toInt(), 2);
    QCOMPARE(c.at(1)->bigText(), "1 nessa etapa");
    QCOMPARE(c.at(1)->label(), "Orçamento");
    QCOMPARE(c.at(2)->bigText(), "1 nessa etapa");
    QCOMPARE(c.at(3)->label(), "Arquivados");
    // Typing a search leaves the figures alone.
    QTest::keyClicks(screen->searchEdit(), "maria");
    QCOMPARE(shownIds(screen), QList<qint64>{m_runMaria.id});
    QCOMPARE(screen->chevrons().at(1)->bigText(), "1 nessa etapa");
    // Emptied so that the taps below act on the full list again.
    screen->searchEdit()->clear();

    auto panel = std::make_unique<PanelDouble>();
    screen->state()->panel()->setPanel(panel.get());
    screen->state()->tapRow(m_runJoao.id);  // at step 1, the last
    // João's current step has index 1, so its chevron is at position 2, after the total.
    QTRY_VERIFY(screen->chevrons().at(2)->property("current").toBool());
    // Focused on the current (last) step: only "Concluir etapa".
    QStringList tips;
    // The buttons are told apart by their tooltips, which also fixes their order.
    for (auto* b : screen->inlineActions()) tips << b->toolTip();
    QCOMPARE(tips, QStringList{"Concluir etapa"});
    // The frame around the step's actions is a named group to a reader, not a blank button.
    QWidget* box = screen->inlineActions().first()->parentWidget();
    QCOMPARE(box->objectName(), QString("inlineBox"));
    QCOMPARE(QAccessible::queryAccessibleInterface(box)->text(QAccessible::Name), QString("Ações da etapa"));
    // The double has no onConclude hook here, so the click is counted and João's run stays at step
    // 1 in the backend.
    screen->inlineActions().first()->click();
    QTRY_COMPARE(panel->concludes, 1);
    QVERIFY(shot("workflows_pipeline_current_light"));
    // A past step offers "Reabrir Etapa"; the run panel stays open on a step choice.
    screen->chevrons().at(1)->click();
    // The chevron at position 1 is step index 0, which lies before João's current step 1 and so
    // counts as past.
    QCOMPARE(screen->state()->selection()->stepIndex(), std::optional<int>(0));
    QCOMPARE(screen->state()->selection()->executionId(), std::optional<qint64>(m_runJoao.id));
    tips.clear();
    for (auto* b : screen->inlineActions()) tips << b->toolTip();
    QCOMPARE(tips, QStringList{"Reabrir Etapa"});
    screen->inlineActions().first()->click();
    QTRY_COMPARE(panel->reopens, 1);
    // Maria at step 0 of two: conclude and finish.
    screen->state()->tapRow(m_runMaria.id);
    tips.clear();
    for (auto* b : screen->inlineActions()) tips << b->toolTip();
    // Finishing early is offered here and not for João, because Maria still has a step ahead of
    // her while João is at the last one.
    QCOMPARE(tips, (QStringList{"Concluir etapa", "Finalizar e arquivar atendimento"}));
    screen->inlineActions().last()->click();
    QTRY_COMPARE(panel->finalizes, 1);
    // The first chevron keeps the focused step; the archive twice: active, nothing focused.
    screen->chevrons().first()->click();
    QCOMPARE(screen->state()->selection()->stepIndex(), std::optional<int>(0));
    // The first click opens the archive and the second leaves it. The chevrons are asked for again
    // each time instead of reusing the earlier copy.
    screen->chevrons().last()->click();
    screen->chevrons().last()->click();
    QVERIFY(!screen->state()->selection()->showArchived());
    QCOMPARE(screen->state()->selection()->stepIndex(), std::nullopt);
    QCOMPARE(screen->state()->selection()->executionId(), std::nullopt);
    // No workflow: all runs counted and the hint.
    screen->state()->onWorkflowFilterChanged(std::nullopt);
    QTRY_VERIFY(screen->pipeline()->findChild<QWidget*>("stepsHint"));
    // Maria's and João's runs of m_install plus João's of m_upkeep; the archived one is left out.
    QCOMPARE(screen->chevrons().first()->property("count").toInt(), 3);
  }

  // Covers the two refusals in a separate workspace first, then cancelling, starting and
  // duplicating in the shared one. Both new runs are deleted at the end so that later counts hold.
  void newExecution() {
    // No template in a workspace of its own.
    {
      // A separate workspace, because the shared one already has templates and a client type, and
      // neither refusal could occur there.
      const QString empty = await(sync_test::createWorkspace(m_owner, "Vazio"));
      WorkflowScreenUi quiet;
      quiet.snack = [this](const QString& t, SnackKind k) { m_snacks << Snack{t, k}; };
      // Built without open(), which would use the shared workspace. The test therefore records the
      // messages itself and deletes the screen when done.
      auto* screen =
          new WorkflowsScreen(AppServices::of(m_host.get()), empty, std::nullopt, m_host.get(), quiet);
      m_snacks.clear();
      QVERIFY(loaded(screen));
      bool chooserOpened = false;
      // Awaiting the task runs the whole start to its end, so the message can be compared right
      // after without polling.
      await(screen->state()->startNewExecution());
      QCOMPARE(snackTexts(), QStringList{"Nenhum modelo de fluxo cadastrado."});
      QVERIFY(!chooserOpened);
      // A template but no client type.
      await(m_service->saveWorkflow(empty, "Fluxo Solto", std::nullopt, {}));
      m_snacks.clear();
      WorkflowScreenUi ui;
      ui.snack = [this](const QString& t, SnackKind k) { m_snacks << Snack{t, k}; };
      // Answers in place of the chooser dialog with the first template, and notes that it was
      // asked.
      ui.chooseWorkflow = [&chooserOpened](QList<WorkflowRow> list) -> QCoro::Task<std::optional<WorkflowRow>> {
        chooserOpened = true;
        co_return list.first();
      };
      // Callbacks are handed over at construction and the lists were loaded before "Fluxo Solto"
      // was saved, so a new screen is needed to see both.
      delete screen;
      screen = new WorkflowsScreen(AppServices::of(m_host.get()), empty, std::nullopt, m_host.get(), ui);
      QVERIFY(loaded(screen));
      // With no template chosen in the filter, starting a run has to ask for one. Further down
      // m_install is chosen and only the record picker is called.
      screen->state()->onWorkflowFilterChanged(std::nullopt);
      await(screen->state()->startNewExecution());
      QVERIFY(chooserOpened);
      // No client type was created in this workspace, so the start stops after the template is
      // chosen, before any record can be picked.
      QCOMPARE(snackTexts(), QStringList{"Entidade \"Cliente\" não encontrada."});
      delete screen;
    }
    // A cancelled picker starts nothing; a pick starts and selects the new run at step 0.
    std::optional<qint64> pick;
    int picks = 0;
    WorkflowScreenUi ui;
    // Stands in for the record picker. `pick` is captured by reference, so the same screen first
    // gets an empty answer, a cancel, and later Maria's id. A request for another type is answered
    // as cancelled.
    ui.pickRecord = [&](qint64 typeId) -> QCoro::Task<std::optional<qint64>> {
      ++picks;
      if (typeId != m_clientType) co_return std::nullopt;
      co_return pick;
    };
    WorkflowsScreen* screen = open(1100, false, ui);
    QVERIFY(loaded(screen));
    screen->state()->onWorkflowFilterChanged(m_install);
    // Counts the loaded runs of all templates, so the comparison does not depend on the filter.
    const int before = int(screen->state()->lists()->executions().size());
    await(screen->state()->startNewExecution());
    QCOMPARE(picks, 1);
    QVERIFY(m_snacks.isEmpty());
    QCOMPARE(screen->state()->lists()->executions().size(), before);
    pick = m_maria;
    // Started through the button this time, which gives no task to await; the two waits below poll
    // for the new row and then for its selection.
    screen->newButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(screen->state()->lists()->executions().size(), before + 1, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(screen->state()->selection()->executionId().has_value(), kWaitMs);
    const auto created = screen->state()->lists()->findExecution(*screen->state()->selection()->executionId());
    QVERIFY(created);
    QCOMPARE(created->clientName, std::optional<QString>("Maria Souza"));
    QCOMPARE(created->workflowId, std::optional<qint64>(m_install.id));
    QCOMPARE(screen->state()->selection()->stepIndex(), std::optional<int>(0));
    QVERIFY(m_snacks.isEmpty());

    // Duplicating the selected run: the copy is selected, active, and said.
    await(screen->state()->duplicateSelected());
    QCOMPARE(snackTexts(), QStringList{"Atendimento duplicado com sucesso!"});
    QCOMPARE(m_snacks.first().kind, SnackKind::Success);
    const auto copy = screen->state()->lists()->findExecution(*screen->state()->selection()->executionId());
    // A different id shows that the selection moved from the original to the copy.
    QVERIFY(copy && copy->id != created->id);
    QCOMPARE(copy->clientName, std::optional<QString>("Maria Souza (cópia)"));
    QVERIFY(!screen->state()->selection()->showArchived());
    // Removes both runs, since the tests that follow expect just Maria's and João's in m_install.
    await(m_service->deleteExecution(copy->id));
    await(m_service->deleteExecution(created->id));
  }

  // Edits in the dialog change the criteria and the counters at once, while the list waits for
  // "Aplicar". The steps build on one another: range, status, client and option are set in turn,
  // applied, then cleared.
  void filterDialog() {
    WorkflowsScreen* screen = open(1100);
    QVERIFY(loaded(screen));
    screen->state()->onWorkflowFilterChanged(m_install);
    // Focus the first step: its documents' fields are offered.
    screen->chevrons().at(1)->click();
    screen->showFilterSheet();
    QWidget* sheet = nullptr;
    // The assignment inside the condition is intended: each poll looks the dialog up again until
    // it is there.
    QTRY_VERIFY_WITH_TIMEOUT((sheet = visibleDialog("filterSheet")), kWaitMs);
    auto* body = sheet->findChild<FilterSheet*>();
    QCOMPARE(body->subtitle()->text(), "Etapa: Orçamento");
    QCOMPARE(body->applyButton()->text(), "Aplicar");
    QTRY_VERIFY(tile(sheet, "Validade: qualquer data"));
    QVERIFY(chip(sheet, "Alta") && chip(sheet, "Baixa"));
    QVERIFY(tile(sheet, "Cliente: qualquer"));  // the step's relationship to the client
    QVERIFY(tile(sheet, "Qualquer cliente"));
    QVERIFY(shot("workflows_filter_dialog_light"));

    // Presets: "7 dias" covers today and six days before; status; the count follows.
    chip(sheet, "7 dias")->click();
    // The range includes today, so seven days start six days back: if today is the 10th, it starts
    // on the 4th.
    QCOMPARE(screen->state()->filters()->criteria().dateRange->start, QDate::currentDate().addDays(-6));
    chip(sheet, "Em andamento")->click();
    QCOMPARE(screen->state()->filters()->criteria().statusFilter, std::optional<bool>(false));
    // Two filters are set, the date range and the status. The screen's own filter button shows the
    // same figure before anything is applied.
    QCOMPARE(body->applyButton()->text(), "Aplicar (2)");
    QCOMPARE(screen->filterButton()->count(), 2);
    // Closing without "Aplicar" keeps the edits out of the list.
    QCOMPARE(shownIds(screen).size(), 2);

    // A custom range through both pickers; the end picker starts at the chosen start.
    chip(sheet, "Personalizado")->click();
    QWidget* picker = nullptr;
    QTRY_VERIFY((picker = visibleDialog("datePicker")));
    auto* calendar = picker->findChild<QCalendarWidget*>();
    QCOMPARE(calendar->minimumDate(), QDate(2000, 1, 1));
    // The last selectable day is 31 December of next year, worked out from the current date so
    // that the check does not age.
    QCOMPARE(calendar->maximumDate(), QDate(QDate::currentDate().year() + 1, 12, 31));
    calendar->setSelectedDate(QDate(2026, 1, 1));
    // Closes the picker with result 1, which accepts the selected day; elsewhere 0 is used to
    // close a dialog without a choice.
    static_cast<widgets::AppDialog*>(picker)->done(1);
    // Both pickers have the same object name, so the calendar's address tells the second from the
    // first. The old pointer is only compared here, not used.
    QTRY_VERIFY((picker = visibleDialog("datePicker")) && picker->findChild<QCalendarWidget*>() != calendar);
    calendar = picker->findChild<QCalendarWidget*>();
    // The start just chosen becomes the earliest end, so the range cannot be reversed.
    QCOMPARE(calendar->minimumDate(), QDate(2026, 1, 1));
    calendar->setSelectedDate(QDate(2026, 12, 31));
    static_cast<widgets::AppDialog*>(picker)->done(1);
    // The criteria get the custom range once both days are known; it replaces the "7 dias" range
    // instead of adding to it.
    QTRY_COMPARE(screen->state()->filters()->criteria().dateRange,
                 (std::optional<DateRange>(DateRange{QDate(2026, 1, 1), QDate(2026, 12, 31)})));
    QCOMPARE(body->periodMarker(), int(FilterSheet::Custom));

    // The client row through the record picker.
    onboarding_test::click(tile(sheet, "Qualquer cliente"));
    relations::RecordPickerDialog* recordPicker = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((recordPicker = topLevel<relations::RecordPickerDialog>()), kWaitMs);
    // The picker loads its records after it opens, so its rows may be searched only when this is
    // over.
    QVERIFY(QTest::qWaitFor([recordPicker] { return !recordPicker->state()->isLoading(); }, kWaitMs));
    // The row is looked up by its text, so the test does not depend on the picker's order; -1
    // means it was not found.
    int mariaRow = -1;
    for (int i = 0; i < recordPicker->listView()->model()->rowCount(); ++i)
      if (recordPicker->listView()->model()->index(i, 0).data().toString() == "Maria Souza") mariaRow = i;
    QVERIFY(mariaRow >= 0);
    recordPicker->activateRow(mariaRow);
    QTRY_COMPARE_WITH_TIMEOUT(screen->state()->filters()->criteria().clientFilterId, std::optional<qint64>(m_maria),
                              kWaitMs);
    QTRY_VERIFY(tile(sheet, "Maria Souza"));
    // An option of the step's documents.
    chip(sheet, "Alta")->click();
    QCOMPARE(screen->state()->filters()->criteria().stepOptionFilters.value(m_priority), QSet<QString>{"Alta"});
    // Four filters: the custom range, the status, the client and the option. The new range took
    // the place of the preset, so it still counts as one.
    QCOMPARE(body->applyButton()->text(), "Aplicar (4)");
    QVERIFY(shot("workflows_filter_dialog_set_light"));

    // "Aplicar": the step's values fetched, the list narrowed to Maria, the dialog closed.
    body->applyButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!visibleDialog("filterSheet"), kWaitMs);
    QCOMPARE(shownIds(screen), QList<qint64>{m_runMaria.id});
    // "Limpar" clears all but the search and the workflow, and stays open.
    QTest::keyClicks(screen->searchEdit(), "m");
    screen->showFilterSheet();
    QTRY_VERIFY_WITH_TIMEOUT((sheet = visibleDialog("filterSheet")), kWaitMs);
    body = sheet->findChild<FilterSheet*>();
    // Opening the dialog again shows the range kept in the criteria as "Personalizado".
    QCOMPARE(body->periodMarker(), int(FilterSheet::Custom));
    body->clearButton()->click();
    QCOMPARE(body->applyButton()->text(), "Aplicar");
    QCOMPARE(screen->filterButton()->count(), 0);
    QVERIFY(visibleDialog("filterSheet"));
    QCOMPARE(screen->state()->filters()->criteria().searchText, "m");
    QCOMPARE(screen->state()->selection()->workflow()->id, m_install.id);
    QCOMPARE(body->periodMarker(), int(FilterSheet::None));
    // Closed by hand because clearing leaves it open, and a dialog still visible would be found by
    // later lookups.
    static_cast<widgets::AppDialog*>(sheet)->done(0);
  }

  // Opens the chooser twice, by keyboard and by the accessible press, choosing the first time and
  // closing without a choice the second time.
  void workflowChooser() {
    WorkflowsScreen* screen = open(1100);
    QVERIFY(loaded(screen));
    // The flow's box opens the chooser by Return as by a click: read as a combo box whose value
    // is the flow shown.
    auto trigger = [screen]() -> QWidget* {
      // Looked up on every call instead of being kept, because the box is built again when the
      // flow changes. Hidden boxes of the same name are passed over.
      for (QWidget* t : screen->findChildren<QWidget*>("workflowTriggerCompact"))
        if (t->isVisible()) return t;
      return nullptr;
    };
    QTRY_VERIFY(trigger());
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(trigger());
    QCOMPARE(read->role(), QAccessible::ComboBox);
    QCOMPARE(read->text(QAccessible::Name), QString("Fluxo"));
    const std::optional<WorkflowRow>& shownFlow = screen->state()->selection()->workflow();
    QCOMPARE(read->text(QAccessible::Value), shownFlow ? shownFlow->name : QString("Todos os fluxos"));
    // Checked apart from the setFocus() below, which would give the box the focus even if Tab
    // could not reach it.
    QVERIFY(trigger()->focusPolicy() & Qt::TabFocus);
    trigger()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(trigger(), Qt::Key_Return);
    WorkflowChooser* chooser = nullptr;
    QTRY_VERIFY((chooser = m_host->findChild<WorkflowChooser*>()) && chooser->isVisible());
    QCOMPARE(chooser->shownNames(), (QStringList{"Manutenção", "Instalação Elétrica"}));
    // Each entry is the name, a line break and the step count. The order is by name, descending,
    // so m_upkeep is at 0 and m_install at 1.
    QCOMPARE(chooser->list()->item(1)->text(), "Instalação Elétrica\n2 etapas");
    QCOMPARE(chooser->list()->item(0)->text(), "Manutenção\n1 etapas");
    // Typed without capitals or accents, to show that the search ignores both.
    QTest::keyClicks(chooser->searchEdit(), "instalacao");
    QCOMPARE(chooser->shownNames(), QStringList{"Instalação Elétrica"});
    QVERIFY(shot("workflows_chooser_light"));
    chooser->searchEdit()->setText("nada disso");
    QVERIFY(chooser->emptyLabel()->isVisible());
    // Emptied so that the full list is back and row 1 below is "Instalação Elétrica".
    chooser->searchEdit()->clear();
    // Closing may delete the chooser or only hide it. The guarded pointer turns null in the first
    // case, so the later wait accepts either.
    QPointer<WorkflowChooser> first(chooser);
    chooser->choose(1);
    QTRY_COMPARE(screen->state()->selection()->workflow()->id, m_install.id);
    QCOMPARE(screen->state()->selection()->stepIndex(), std::nullopt);
    QTRY_VERIFY(!first || !first->isVisible());
    // The box built again says the chosen flow; its accessible press opens the chooser again.
    QTRY_VERIFY(trigger() &&
                QAccessible::queryAccessibleInterface(trigger())->text(QAccessible::Value) == "Instalação Elétrica");
    QAccessible::queryAccessibleInterface(trigger())->actionInterface()->doAction(
        QAccessibleActionInterface::pressAction());
    QTRY_VERIFY((chooser = m_host->findChild<WorkflowChooser*>()) && chooser != first && chooser->isVisible());
    widgets::AppDialog* dialog = nullptr;
    // Climbs from the chooser to the dialog that holds it, since closing is done on the dialog.
    for (QWidget* w = chooser; w && !dialog; w = w->parentWidget()) dialog = qobject_cast<widgets::AppDialog*>(w);
    QVERIFY(dialog);
    QPointer<WorkflowChooser> second(chooser);
    // Closed without a choice, so the flow picked earlier must still be the selected one.
    dialog->done(0);
    QTRY_VERIFY(!second || !second->isVisible());
    QCOMPARE(screen->state()->selection()->workflow()->id, m_install.id);
  }

  // The runs' rows and the chooser's rows act alike by Return, Space and a reader's press: a
  // run is selected, a template chosen; each row is read as it is drawn.
  void rowsActByKeyboardAndReader_data() {
    QTest::addColumn<QString>("way");
    // One data row for each way, so the test below runs three times, each with a new screen.
    for (const char* way : {"Return", "Space", "press action"}) QTest::newRow(way) << QString::fromLatin1(way);
  }
  void rowsActByKeyboardAndReader() {
    QFETCH(QString, way);
    // Activates one row in the way under test. A failed QVERIFY in here is recorded but leaves
    // only the lambda, not the test, so the checks after each call still run.
    const auto act = [&](QAbstractItemView* list, int row) {
      QAccessibleInterface* item = QAccessible::queryAccessibleInterface(list)->child(row);
      QVERIFY(item);
      if (way == QLatin1String("press action")) {
        QVERIFY(item->actionInterface());
        item->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        return;
      }
      list->setFocus(Qt::TabFocusReason);
      // The key acts on the list's current row, which therefore has to be set before the key is
      // sent.
      list->setCurrentIndex(list->model()->index(row, 0));
      QTest::keyClick(list, way == QLatin1String("Space") ? Qt::Key_Space : Qt::Key_Return);
    };
    WorkflowsScreen* screen = open(1100);
    QVERIFY(loaded(screen));
    screen->state()->onWorkflowFilterChanged(m_install);
    auto panel = std::make_unique<PanelDouble>();
    screen->state()->panel()->setPanel(panel.get());
    QListView* list = screen->listView();
    QTRY_VERIFY(list->isVisible());
    QAccessibleInterface* rows = QAccessible::queryAccessibleInterface(list);
    QVERIFY(!rows->text(QAccessible::Name).isEmpty());
    // Searched by what a reader would say, so the row's accessible name is tested along with its
    // position.
    int maria = -1;
    for (int r = 0; r < rows->childCount(); ++r)
      if (rows->child(r)->text(QAccessible::Name).contains("Maria Souza")) maria = r;
    QVERIFY(maria >= 0);
    QVERIFY2(rows->child(maria)->text(QAccessible::Name).contains("Instalação Elétrica"),
             qPrintable(rows->child(maria)->text(QAccessible::Name)));
    act(list, maria);
    QCOMPARE(screen->state()->selection()->executionId(), std::optional<qint64>(m_runMaria.id));
    QCOMPARE(screen->state()->selection()->stepIndex(), std::optional<int>(0));

    screen->showWorkflowFilterSheet();
    WorkflowChooser* chooser = nullptr;
    QTRY_VERIFY((chooser = m_host->findChild<WorkflowChooser*>()) && chooser->isVisible());
    QCOMPARE(chooser->shownNames(), (QStringList{"Manutenção", "Instalação Elétrica"}));
    QAccessibleInterface* choices = QAccessible::queryAccessibleInterface(chooser->list());
    // Read on one line, with a comma where the drawn entry breaks the line.
    QCOMPARE(choices->child(1)->text(QAccessible::Name), QStringLiteral("Instalação Elétrica, 2 etapas"));
    QCOMPARE(choices->child(0)->text(QAccessible::Name), QStringLiteral("Manutenção, 1 etapas"));
    // Row 0 is "Manutenção", not the flow now selected, so the change below can only come from
    // this action.
    act(chooser->list(), 0);
    QTRY_COMPARE(screen->state()->selection()->workflow()->id, m_upkeep.id);
    // Waits until the chooser is deleted or hidden, so that the next data row does not find it
    // still open.
    QTRY_VERIFY(!m_host->findChild<WorkflowChooser*>() || !m_host->findChild<WorkflowChooser*>()->isVisible());
  }

  // Uses two screens: one whose panel becomes ready shortly after it is built, and one whose
  // builder returns no panel. Maria's run really moves in the backend and is set back to step 0 on
  // the way.
  void kanbanActionsThroughTheOffscreenPanel() {
    QPointer<PanelDouble> built;
    bool copyAsked = false;
    WorkflowScreenUi ui;
    // Notes that the question was asked and declines the copy.
    ui.confirmCopyMapped = [&copyAsked]() -> QCoro::Task<bool> {
      copyAsked = true;
      co_return false;
    };
    // Builds a double for the requested run and step, with no step meaning 0. The row is read from
    // the backend at that moment, so it shows the run's current step.
    ui.buildOffscreenPanel = [&](qint64 id, std::optional<int> step) -> RunPanelHandle* {
      auto* panel = new PanelDouble;
      panel->step = step.value_or(0);
      panel->run = *await(m_service->getExecution(id));
      // Moves the run in the backend as part of concluding, from index 0 to 1 for Maria, and keeps
      // the returned row so that execution() reports the new step.
      panel->onConclude = [this](PanelDouble* p) -> QCoro::Task<void> {
        const auto stepIndex = p->run->currentStepIndex + 1;
        p->run = co_await m_service->updateExecutionStep(p->run->id, stepIndex, false);
      };
      // Readiness comes after the builder has returned, so the caller really has to wait for it.
      // With the panel as the timer's context, the call is dropped if the panel is deleted first.
      QTimer::singleShot(50, panel, [panel] { panel->becomeReady(); });
      built = panel;
      return panel;
    };
    WorkflowsScreen* screen = open(1200, false, ui);
    QVERIFY(loaded(screen));
    screen->state()->onWorkflowFilterChanged(m_install);
    screen->kanbanToggle()->click();
    QVERIFY(screen->kanbanBody()->isVisible());
    QVERIFY(shot("workflows_kanban_light"));

    // Advance Maria to the next step with the lane's status; the mapped step asks to copy.
    WorkflowExecutionRow maria = *screen->state()->lists()->findExecution(m_runMaria.id);
    // Kept without awaiting: the task starts at once and is finished further down, which leaves
    // time to see the running flag and the veil.
    auto advance = screen->state()->kanban()->advanceToNextStep(maria, QString("Em andamento"));
    QTRY_VERIFY(screen->state()->kanban()->running());
    QTRY_VERIFY(screen->veil()->isVisible());
    // A second action while the veil is up is dropped.
    await(screen->state()->kanban()->archive(*screen->state()->lists()->findExecution(m_runJoao.id)));
    // A task can only be moved, hence std::move. After it completes, both the flag and the veil
    // must be gone.
    await(std::move(advance));
    QVERIFY(!screen->state()->kanban()->running());
    QVERIFY(!screen->veil()->isVisible());
    QVERIFY(copyAsked);
    const auto moved = await(m_service->getExecution(m_runMaria.id));
    QCOMPARE(moved->currentStepIndex, 1);
    // The document at index 1 belongs to the step just reached; it must carry the status of the
    // lane the run was dropped in.
    const auto doc = await(m_service->getEntityInstance(moved->documentInstanceIds.at(1)));
    QCOMPARE(doc->status, std::optional<QString>("Em andamento"));
    // Read from the backend, to show that the archive asked for during the advance was dropped and
    // not merely delayed.
    QVERIFY(!await(m_service->getExecution(m_runJoao.id))->isArchived);

    // Reopen to step 0 through the panel shown on that step.
    await(screen->state()->kanban()->reopenToStep(*moved, 0, QString("Concluído")));
    const auto first = await(m_service->getEntityInstance(moved->documentInstanceIds.at(0)));
    QCOMPARE(first->status, std::optional<QString>("Concluído"));
    // Sets the shared run back to the step initTestCase() left it at.
    await(m_service->updateExecutionStep(m_runMaria.id, 0, false));

    // An archived run is left alone; a panel that never opens gives up with the message.
    await(screen->state()->kanban()->archive(m_runCarla));
    // m_runCarla was read after its archiving, so the action can tell from the row that there is
    // nothing to do, and it says nothing.
    QVERIFY(m_snacks.isEmpty());
    ui.buildOffscreenPanel = [](qint64, std::optional<int>) -> RunPanelHandle* { return nullptr; };
    // The earlier screen keeps the builder it was given, so changing `ui` takes effect only in a
    // new one. open() also empties the messages, which lets the next comparison expect exactly
    // one.
    screen = open(1200, false, ui);
    QVERIFY(loaded(screen));
    await(screen->state()->kanban()->archive(*screen->state()->lists()->findExecution(m_runJoao.id)));
    QCOMPARE(snackTexts(), QStringList{"Não foi possível carregar o atendimento. Tente novamente."});
    // The flag must be released after a failure too, or it would block the next action on the
    // board.
    QVERIFY(!screen->state()->kanban()->running());

    // Opening from the board: back to the list, the run selected at its step.
    screen->state()->kanbanEditExecution(*screen->state()->lists()->findExecution(m_runJoao.id));
    QVERIFY(!screen->state()->selection()->isKanban());
    QCOMPARE(screen->state()->selection()->executionId(), std::optional<qint64>(m_runJoao.id));
    // João is still at index 1, since neither attempt to archive his run went through.
    QCOMPARE(screen->state()->selection()->stepIndex(), std::optional<int>(1));
  }

  // Covers both ways of asking for a run: the id given at construction and a later call on a
  // screen already open. The second run belongs to another template and is active, so template and
  // archive view both have to change.
  void openingARunFromElsewhere() {
    // An archived run opens in the archive's first template; a later request selects its own.
    WorkflowsScreen* screen = open(1100, false, {}, m_runCarla.id);
    QVERIFY(loaded(screen));
    QCOMPARE(screen->state()->selection()->executionId(), std::optional<qint64>(m_runCarla.id));
    QVERIFY(screen->state()->selection()->isSelectedArchived());
    // Typed so that the next request has a search to clear; "zz" would otherwise hide the
    // requested run.
    QTest::keyClicks(screen->searchEdit(), "zz");
    screen->setInitialExecutionId(m_runUpkeep.id);
    QTRY_COMPARE(screen->state()->selection()->executionId(), std::optional<qint64>(m_runUpkeep.id));
    QCOMPARE(screen->state()->selection()->workflow()->id, m_upkeep.id);
    QCOMPARE(screen->searchEdit()->text(), QString());
  }

  // First a backend that refuses connections, for the error view, then the working one, for two
  // loads that overlap.
  void firstLoadErrorAndOverlappingLoads() {
    // A backend that does not answer: the error view, not an endless spinner.
    sync_test::Backend nowhere{QUrl("http://127.0.0.1:9"), m_backend->anonKey};
    // Must outlive the screens opened over it in the loop. The last of them is deleted by the
    // open(1000) below, before this client goes out of scope.
    auto client = sync_test::newClient(nowhere);
    await(client->initialize());
    for (const bool dark : {false, true}) {
      WorkflowsScreen* screen = open(1000, dark, {}, std::nullopt, client.get());
      // Waits for the error page itself instead of calling loaded(), which would only tell that
      // loading had ended.
      QTRY_COMPARE_WITH_TIMEOUT(screen->listPage(), "error", kWaitMs);
      QVERIFY(screen->findChild<widgets::AppButton*>("retryLoad")->isVisible());
      QVERIFY(shot(dark ? "workflows_load_error_dark" : "workflows_load_error_light"));
    }
    // Two loads at once: only the newest applies its lists.
    WorkflowsScreen* screen = open(1000);
    QVERIFY(loaded(screen));
    // Taken after the first load, so only the two loads started below are measured.
    const int applied = screen->state()->lists()->loadsApplied();
    auto a = screen->state()->loadData();
    auto b = screen->state()->loadData();
    // Both loads were started before either is awaited, so they overlap; awaiting them one after
    // the other would not test this.
    await(std::move(a));
    await(std::move(b));
    // One more and not two: the older load finishes without applying what it read.
    QCOMPARE(screen->state()->lists()->loadsApplied(), applied + 1);
  }
};

// Supplies main() with a QApplication, which the widgets need, and runs the private slots of the
// class.
QTEST_MAIN(WorkflowsScreenUiTest)
#include "services/app_services.h"
#include "workflows_screen_ui_test.moc"
