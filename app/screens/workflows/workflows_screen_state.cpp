/*
 * Runs the steps that cross the screen's parts: reading the lists, filtering them, and choosing,
 * opening, starting or copying a run. Most changes to the selection or criteria end in
 * applyFilters, which rebuilds the filtered rows, has their titles requested and emits changed.
 * Reads and writes are coroutines, so the screen can be destroyed while one is suspended; they
 * hold a QPointer to it and test that before touching members again. Where a run panel may hold
 * edits, it is flushed before the selection moves away from its run.
 */
#include "screens/workflows/workflows_screen_state.h"

#include <QDebug>

#include <exception>

#include "services/backend/create_key.h"
#include "services/backend/app_error.h"
#include "services/app_services.h"
#include "services/backend/error_text.h"
#include "services/backend/realtime_refresh_mixin.h"
#include "services/workflows/workflow_service.h"

using namespace Qt::StringLiterals;

namespace brivanta::workflows {

// The parts are built in order of dependence: the selection takes the lists, the filters take
// both, and the kanban gets a pointer to m_ui, so m_ui must already be in place. All are children
// of this object and share one notify, which emits changed.
WorkflowsScreenState::WorkflowsScreenState(AppServices* services, QString workspaceId,
                                           std::optional<qint64> initialExecutionId, WorkflowScreenUi ui,
                                           QObject* parent)
    : QObject(parent),
      m_services(services),
      m_service(AppServices::create<WorkflowService>(services)),
      m_workspaceId(std::move(workspaceId)),
      m_ui(std::move(ui)) {
  const auto notify = [this] { emit changed(); };
  const Report report = [this](const QString& text, SnackKind kind) { this->report(text, kind); };
  m_lists = new RunLists(m_service.get(), m_workspaceId, report, notify, this);
  m_selection = new RunSelection(m_lists, initialExecutionId, notify, this);
  m_filters = new RunFilters(m_service.get(), m_lists, m_selection, notify, this);
  // The kanban shows no list rows; going back to the list filters again, which asks.
  m_titles = new RunTitles(
      m_service.get(),
      [this]() -> const QList<WorkflowExecutionRow>* {
        // Looked up on each call, so the titles follow the current view and filtered list. Null
        // stands for the kanban.
        return m_selection->isKanban() ? nullptr : &m_filters->filteredExecutions();
      },
      notify, this);
  m_panel = new VisibleRunPanel(m_selection, notify, this);
  m_kanban = new KanbanActions(
      m_service.get(), &m_ui, report, [this] { return loadData(); }, notify, this);
}

WorkflowsScreenState::~WorkflowsScreenState() = default;

void WorkflowsScreenState::start() {
  // A second call does nothing, so there is one refresh subscription and one initial load from
  // here.
  if (m_refresh) return;
  QPointer<WorkflowsScreenState> guard(this);
  // The refresh callback holds the guard rather than this, so a call that comes after the screen
  // is gone does nothing.
  m_refresh = new RealtimeRefreshMixin(this, {DataKind::WorkflowRuns, DataKind::Workflows}, [guard]() -> QCoro::Task<void> {
    if (guard) co_await guard->loadData();
  });
  // The task is not awaited: a QCoro task starts at once and keeps running after its handle is
  // dropped.
  loadData();
}

void WorkflowsScreenState::report(const QString& text, SnackKind kind) const {
  if (m_ui.snack) m_ui.snack(text, kind);
}

// --- loading ---------------------------------------------------------------------------------

QCoro::Task<void> WorkflowsScreenState::loadData() {
  QPointer<WorkflowsScreenState> guard(this);
  const bool applied = co_await m_lists->load();
  // False means that a newer load took over or that this one failed with its message already
  // shown, so nothing is left to do here.
  if (!guard || !applied) co_return;
  // Kept to tell, after the waits below, whether this is still the latest load.
  const quint64 generation = m_lists->generation();
  try {
    m_filters->forgetStepValues();
    m_titles->renew();
    m_selection->keepWorkflow();
    // Shows the new lists without waiting for step values; a second pass below filters again once
    // those are read.
    applyFilters();
    if (m_filters->stepFiltersApply()) {
      // The schema is awaited before the values, and the step is read from the selection only
      // afterwards, so a step chosen during the wait is the one used.
      co_await m_filters->ensureStepSchema();
      if (!guard) co_return;
      if (const std::optional<int> step = m_selection->stepIndex()) co_await m_filters->ensureStepDocValues(*step);
      if (!guard) co_return;
      applyFilters();
    }
  } catch (...) {
    // An older load's error is dropped once a newer load has begun, so it cannot cover that load's
    // result.
    if (guard && generation == m_lists->generation()) m_lists->showFailure(errorText(std::current_exception()));
  }
}

// --- filters ---------------------------------------------------------------------------------

void WorkflowsScreenState::setSearchText(const QString& text) {
  // Unchanged text returns early, so it neither filters again nor delays the title read.
  if (m_filters->criteria().searchText == text) return;
  m_filters->criteria().searchText = text;
  refilter(true);
}

void WorkflowsScreenState::applyFilters() { refilter(false); }

// The filtered list must be rebuilt first, because the titles read their rows from it. With typing
// true the title read waits for a pause.
void WorkflowsScreenState::refilter(bool typing) {
  m_filters->refilter();
  m_titles->rowsChanged(typing);
  emit changed();
}

void WorkflowsScreenState::clearAllFilters() {
  m_filters->criteria().clearAll();
  applyFilters();
}

void WorkflowsScreenState::onWorkflowFilterChanged(std::optional<WorkflowRow> workflow) {
  m_selection->setWorkflow(std::move(workflow));
  // The run and step belong to the workflow just left, so both are cleared before filtering.
  m_selection->select(std::nullopt, std::nullopt);
  m_filters->dropStepData();
  applyFilters();
}

QCoro::Task<void> WorkflowsScreenState::applyFilterSheet() {
  QPointer<WorkflowsScreenState> guard(this);
  co_await m_filters->readForSheet();
  if (guard) applyFilters();
}

// --- choosing a run or a view ----------------------------------------------------------------

void WorkflowsScreenState::tapRow(qint64 executionId) {
  // Tapping the selected row again keeps the step now shown instead of jumping back to the run's
  // current step.
  if (m_selection->executionId() == executionId) return;
  const std::optional<WorkflowExecutionRow> run = m_lists->findExecution(executionId);
  if (!run) return;
  // Must come before select, while the panel still belongs to the run being left.
  m_panel->flush();
  m_selection->select(executionId, run->currentStepIndex);
  emit changed();
}

QCoro::Task<void> WorkflowsScreenState::reopenArchived(qint64 executionId) {
  QPointer<WorkflowsScreenState> guard(this);
  if (!m_service->client()) co_return;
  try {
    co_await m_service->unarchiveExecution(executionId);
  } catch (...) {
    if (guard) report(u"Erro ao reabrir atendimento: "_s + errorText(std::current_exception()), SnackKind::Failure);
    co_return;
  }
  if (!guard) co_return;
  // The active list is shown with nothing selected first; the load that follows brings the
  // reopened run into it.
  showRunList(false);
  co_await loadData();
}

void WorkflowsScreenState::showRunList(bool archived) {
  m_selection->setShowArchived(archived);
  m_selection->select(std::nullopt, std::nullopt);
  applyFilters();
}

void WorkflowsScreenState::handleArchived() {
  showRunList(true);
  loadData();
}

void WorkflowsScreenState::handleUnarchived() {
  showRunList(false);
  loadData();
}

void WorkflowsScreenState::closeTemplateManager() {
  m_selection->closeTemplateManager();
  emit changed();
  loadData();
}

void WorkflowsScreenState::chooseKanban(bool kanban) {
  if (kanban == m_selection->isKanban()) return;
  m_panel->flush();
  m_selection->setKanban(kanban);
  if (kanban) {
    m_selection->setShowArchived(false);
    // The board drops the chosen run but keeps the step, so returning to the list finds the same
    // step in focus.
    m_selection->select(std::nullopt, m_selection->stepIndex());
  }
  applyFilters();
}

void WorkflowsScreenState::selectView(bool archived, std::optional<int> step) {
  m_panel->flush();
  // A run stays selected only within the same list. With run 7 chosen among the active runs,
  // picking step 2 there keeps run 7, while switching to the archive leaves no run. This must be
  // computed before setShowArchived changes the value it compares.
  const std::optional<qint64> run = archived != m_selection->showArchived() ? std::nullopt : m_selection->executionId();
  m_selection->setShowArchived(archived);
  m_selection->select(run, step);
  applyFilters();
}

QCoro::Task<void> WorkflowsScreenState::openExecution(std::optional<qint64> executionId) {
  QPointer<WorkflowsScreenState> guard(this);
  // takeOpening also records the id, so asking again for the run last opened does nothing and
  // leaves the user's later choices alone.
  if (!executionId || !m_selection->takeOpening(*executionId)) co_return;
  std::optional<WorkflowExecutionRow> run = m_lists->findActive(*executionId);
  // A run missing from the active list gets one fresh load and a second look. If it is still
  // missing, its id is selected all the same, with no workflow chosen.
  if (!run) {
    co_await loadData();
    if (!guard) co_return;
    run = m_lists->findActive(*executionId);
  }
  m_selection->select(executionId, std::nullopt);
  m_selection->setWorkflow(run ? m_lists->workflowById(run->workflowId) : std::nullopt);
  // Leftover search text could filter out the run just opened.
  m_filters->criteria().searchText.clear();
  applyFilters();
}

void WorkflowsScreenState::kanbanEditExecution(const WorkflowExecutionRow& run) {
  m_selection->setKanban(false);
  // The list is picked from the run itself, since the board shows archived runs beside active
  // ones.
  m_selection->setShowArchived(run.isArchived);
  m_selection->select(run.id, run.currentStepIndex);
  applyFilters();
}

// --- starting and duplicating ----------------------------------------------------------------

QCoro::Task<void> WorkflowsScreenState::startNewExecution() {
  QPointer<WorkflowsScreenState> guard(this);
  if (!m_service->client()) co_return;
  std::optional<WorkflowRow> workflow;
  std::optional<EntityInstanceRow> client;
  try {
    workflow = m_selection->workflow();
    if (!workflow) {
      const QList<WorkflowRow> all = co_await m_service->getWorkflows(m_workspaceId);
      if (!guard) co_return;
      if (all.isEmpty()) {
        report(u"Nenhum modelo de fluxo cadastrado."_s, SnackKind::Plain);
        co_return;
      }
      // Without a chooser the workflow stays empty, and the check below ends the action quietly,
      // just as when the dialog is closed.
      if (m_ui.chooseWorkflow) workflow = co_await m_ui.chooseWorkflow(all);
      else workflow.reset();
      if (!guard || !workflow) co_return;
    }
    const std::optional<CustomEntityRow> clientType = co_await m_service->getClientTemplate(m_workspaceId);
    if (!guard) co_return;
    if (!clientType) {
      report(u"Entidade \"Cliente\" não encontrada."_s, SnackKind::Plain);
      co_return;
    }
    std::optional<qint64> picked;
    if (m_ui.pickRecord) {
      const qint64 clientTypeId = clientType->id;
      picked = co_await m_ui.pickRecord(clientTypeId);
    }
    if (!guard || !picked) co_return;
    client = co_await m_service->getEntityInstance(*picked);
    if (!guard) co_return;
    if (!client) {
      report(u"Cliente não encontrado."_s, SnackKind::Plain);
      co_return;
    }
  } catch (...) {
    // Reads before anything was written: said, not swallowed.
    if (guard) report(u"Erro: "_s + errorText(std::current_exception()), SnackKind::Failure);
    co_return;
  }
  // Tells the catch block whether the indicator is still up, so an error after it was closed does
  // not close it twice.
  bool progressOpen = true;
  if (m_ui.openProgress) m_ui.openProgress();
  try {
    // The action names the workflow and client: workflow 3 with client 12 gives "start|3|12". It
    // is marked done only after the service call returns, so a failed start skips that step.
    const QString action = u"start|%1|%2"_s.arg(workflow->id).arg(client->id);
    const QString key = m_runKeys.keyFor(action);
    const WorkflowExecutionRow run = co_await m_service->startWorkflowExecution(*client, *workflow, m_workspaceId, key);
    if (!guard) co_return;
    m_runKeys.done(action);
    progressOpen = false;
    if (m_ui.closeProgress) m_ui.closeProgress();
    co_await loadData();
    if (!guard) co_return;
    m_panel->flush();
    // On the board the new run appears through the load alone; only the list view selects it.
    if (!m_selection->isKanban()) {
      m_selection->select(run.id, run.currentStepIndex);
      applyFilters();
    }
  } catch (...) {
    if (!guard) co_return;
    if (progressOpen && m_ui.closeProgress) m_ui.closeProgress();
    report(u"Erro: "_s + errorText(std::current_exception()), SnackKind::Failure);
  }
}

// The row is taken by value so that the coroutine owns its copy while suspended, even if a load
// replaces the lists.
QCoro::Task<void> WorkflowsScreenState::duplicateExecution(WorkflowExecutionRow source) {
  QPointer<WorkflowsScreenState> guard(this);
  if (!m_service->client()) co_return;
  bool progressOpen = true;
  if (m_ui.openProgress) m_ui.openProgress();
  try {
    const QString action = u"copy|%1"_s.arg(source.id);
    const QString key = m_runKeys.keyFor(action);
    const WorkflowExecutionRow copy = co_await m_service->duplicateExecution(source.id, m_workspaceId, key);
    if (!guard) co_return;
    m_runKeys.done(action);
    progressOpen = false;
    if (m_ui.closeProgress) m_ui.closeProgress();
    co_await loadData();
    if (!guard) co_return;
    m_panel->flush();
    // The copy is shown among the active runs even when its source was picked from the archive.
    m_selection->setShowArchived(false);
    m_selection->select(copy.id, copy.currentStepIndex);
    applyFilters();
    report(u"Atendimento duplicado com sucesso!"_s, SnackKind::Success);
  } catch (...) {
    if (!guard) co_return;
    if (progressOpen && m_ui.closeProgress) m_ui.closeProgress();
    report(u"Erro ao duplicar: "_s + errorText(std::current_exception()), SnackKind::Failure);
  }
}

QCoro::Task<void> WorkflowsScreenState::duplicateSelected() {
  const std::optional<qint64> id = m_selection->executionId();
  if (!id) co_return;
  // Looked up again by id: a selected run that the lists do not hold is not duplicated, and no
  // message is shown.
  const std::optional<WorkflowExecutionRow> run = m_lists->findExecution(*id);
  if (run) co_await duplicateExecution(*run);
}

}  // namespace brivanta::workflows
