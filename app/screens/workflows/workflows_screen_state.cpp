#include "screens/workflows/workflows_screen_state.h"

#include <QDebug>
#include <QTimer>
#include <QTimeZone>

#include <qcorosignal.h>

#include <algorithm>
#include <exception>

#include "services/backend/create_key.h"
#include "services/backend/app_error.h"
#include "services/app_services.h"
#include "services/backend/error_text.h"
#include "services/backend/realtime_refresh_mixin.h"
#include "services/workflows/workflow_service.h"

using namespace Qt::StringLiterals;

namespace brivanta::workflows {

namespace {

std::optional<WorkflowRow> workflowById(const QList<WorkflowRow>& list, std::optional<qint64> id) {
  if (!id) return std::nullopt;
  for (const WorkflowRow& w : list)
    if (w.id == *id) return w;
  return std::nullopt;
}

}  // namespace

WorkflowsScreenState::WorkflowsScreenState(AppServices* services, QString workspaceId,
                                                         std::optional<qint64> initialExecutionId, WorkflowScreenUi ui,
                                                         QObject* parent)
    : QObject(parent),
      m_services(services),
      m_service(AppServices::create<WorkflowService>(services)),
      m_workspaceId(std::move(workspaceId)),
      m_ui(std::move(ui)),
      m_selectedExecutionId(initialExecutionId),
      m_initialExecutionId(initialExecutionId) {
  m_titleDebounce = new QTimer(this);
  m_titleDebounce->setSingleShot(true);
  m_titleDebounce->setInterval(kTitleDebounceMs);
  connect(m_titleDebounce, &QTimer::timeout, this, [this] { requestTitles(); });
}

WorkflowsScreenState::~WorkflowsScreenState() {
  if (m_offscreenPanel) delete m_offscreenPanel.data();
}

void WorkflowsScreenState::start() {
  if (m_refresh) return;
  QPointer<WorkflowsScreenState> guard(this);
  m_refresh = new RealtimeRefreshMixin(this, {DataKind::WorkflowRuns, DataKind::Workflows}, [guard]() -> QCoro::Task<void> {
    if (guard) co_await guard->loadData();
  });
  loadData();
}

void WorkflowsScreenState::report(const QString& text, SnackKind kind) const {
  if (m_ui.snack) m_ui.snack(text, kind);
}

// --- loading ---------------------------------------------------------------------------------

QCoro::Task<void> WorkflowsScreenState::loadData() {
  QPointer<WorkflowsScreenState> guard(this);
  const quint64 generation = ++m_loadGeneration;
  if (!m_service->client()) {
    // A screen built before the backend exists shows why it is empty.
    m_loadError = u"Não foi possível conectar ao servidor."_s;
    emit changed();
    co_return;
  }
  try {
    auto workflowsTask = m_service->getWorkflows(m_workspaceId);
    auto activeTask = m_service->getExecutions(m_workspaceId);
    auto archivedTask = m_service->getArchivedExecutions(m_workspaceId);
    // The client type beside the lists, not after them: one round trip less before the list.
    std::optional<QCoro::Task<std::optional<CustomEntityRow>>> clientTypeTask;
    if (!m_clientTemplateId) clientTypeTask.emplace(m_service->getClientTemplate(m_workspaceId));
    QList<WorkflowRow> workflows = co_await std::move(workflowsTask);
    QList<WorkflowExecutionRow> active = co_await std::move(activeTask);
    QList<WorkflowExecutionRow> archived = co_await std::move(archivedTask);
    if (!guard) co_return;
    if (clientTypeTask) {
      const std::optional<CustomEntityRow> clientType = co_await std::move(*clientTypeTask);
      if (!guard) co_return;
      if (clientType) m_clientTemplateId = clientType->id;
    }
    // A load that an overlapping newer one overtook leaves the lists to it.
    if (generation != m_loadGeneration) co_return;
    m_workflows = std::move(workflows);
    m_executions = std::move(active);
    m_archivedExecutions = std::move(archived);
    m_filters.stepDocValues.clear();
    // Titles of this load replace those of the last; until they come the old ones show.
    for (auto it = m_titles.cbegin(); it != m_titles.cend(); ++it) m_staleTitles.insert(it.key(), it.value());
    m_titles.clear();
    m_titlesInFlight.clear();
    ++m_titleGeneration;

    if (!m_selectedWorkflow && !m_workflows.isEmpty()) {
      std::optional<WorkflowRow> chosen;
      if (m_selectedExecutionId)
        for (const WorkflowExecutionRow& run : m_executions)
          if (run.id == *m_selectedExecutionId) chosen = workflowById(m_workflows, run.workflowId);
      m_selectedWorkflow = chosen ? chosen : m_workflows.first();
    }
    if (m_selectedWorkflow) {
      m_selectedWorkflow = workflowById(m_workflows, m_selectedWorkflow->id);
      if (!m_selectedWorkflow) m_selectedStepIndex.reset();
    }
    m_isLoading = false;
    m_everLoaded = true;
    m_loadError.reset();
    ++m_loadsApplied;
    applyFilters();

    const FilterView view = filterView();
    if (!view.showArchived && view.selectedStepIndex && m_filters.stepFiltersStep == view.selectedStepIndex &&
        m_filters.hasStepFieldFilters()) {
      co_await ensureStepSchema();
      if (!guard) co_return;
      if (m_selectedStepIndex) co_await ensureStepDocValues(*m_selectedStepIndex);
      if (!guard) co_return;
      applyFilters();
    }
  } catch (...) {
    if (!guard || generation != m_loadGeneration) co_return;
    const QString message = errorText(std::current_exception());
    qWarning().noquote() << "[Atendimentos] falha ao carregar:" << message;
    if (!m_everLoaded) {
      m_loadError = message;
      emit changed();
    } else {
      report(u"Não foi possível atualizar os atendimentos: "_s + message, SnackKind::Failure);
    }
  }
}

// --- titles ----------------------------------------------------------------------------------

QString WorkflowsScreenState::titleFor(const WorkflowExecutionRow& run) const {
  const std::optional<qint64> first =
      run.documentInstanceIds.isEmpty() ? std::nullopt : std::optional<qint64>(run.documentInstanceIds.first());
  if (!first) return executionTitle(run, false, std::nullopt);
  for (const auto* titles : {&m_titles, &m_staleTitles}) {
    const auto it = titles->constFind(run.id);
    if (it != titles->constEnd() && it->firstDocument == first) return it->text;
  }
  return pendingExecutionTitle(run);
}

void WorkflowsScreenState::setVisibleRows(int first, int last) {
  if (first == m_visibleFirst && last == m_visibleLast) return;
  m_visibleFirst = first;
  m_visibleLast = last;
  // While typing, the keystroke's own timer asks once the list settles.
  if (!m_titleDebounce->isActive()) requestTitles();
}

void WorkflowsScreenState::requestTitles() {
  const int count = int(m_filteredExecutions.size());
  // The kanban shows no list rows; going back to the list filters again, which asks.
  if (count == 0 || m_isKanban) return;
  // Whole blocks around the rows shown: a scroll asks once per block it reaches, not per row.
  const int first = std::clamp(m_visibleFirst, 0, count - 1);
  const int last = std::clamp(m_visibleLast, first, count - 1);
  const int from = first / kTitleBlock * kTitleBlock;
  const int to = std::min(count, (last / kTitleBlock + 1) * kTitleBlock);
  QList<WorkflowExecutionRow> missing;
  for (int i = from; i < to; ++i) {
    const WorkflowExecutionRow& run = m_filteredExecutions.at(i);
    if (run.documentInstanceIds.isEmpty() || m_titlesInFlight.contains(run.id)) continue;
    const auto it = m_titles.constFind(run.id);
    if (it != m_titles.constEnd() && it->firstDocument == run.documentInstanceIds.first()) continue;
    missing << run;
  }
  if (!missing.isEmpty()) loadTitles(std::move(missing));
}

// One read of the first documents' numbers of the rows asked, never one per row.
QCoro::Task<void> WorkflowsScreenState::loadTitles(QList<WorkflowExecutionRow> runs) {
  QPointer<WorkflowsScreenState> guard(this);
  const quint64 generation = m_titleGeneration;
  QList<qint64> ids;
  for (const WorkflowExecutionRow& run : runs) {
    ids << run.documentInstanceIds.first();
    m_titlesInFlight.insert(run.id);
  }
  try {
    const QHash<qint64, std::optional<qint64>> numbers = co_await m_service->getDocumentNumbers(ids);
    if (!guard || generation != m_titleGeneration) co_return;
    for (const WorkflowExecutionRow& run : runs) {
      const qint64 first = run.documentInstanceIds.first();
      const auto it = numbers.constFind(first);
      const bool found = it != numbers.constEnd();
      m_titles.insert(run.id, Title{first, executionTitle(run, found, found ? *it : std::nullopt)});
      m_staleTitles.remove(run.id);
      m_titlesInFlight.remove(run.id);
    }
    emit changed();
  } catch (...) {
    // The rows keep their pending titles; the next listing asks again.
    if (!guard || generation != m_titleGeneration) co_return;
    for (const WorkflowExecutionRow& run : runs) m_titlesInFlight.remove(run.id);
    qWarning().noquote() << "[Atendimentos] títulos:" << errorText(std::current_exception());
  }
}

QString WorkflowsScreenState::startedText(const WorkflowExecutionRow& run) {
  const QDateTime local = run.startedAt.timeSpec() == Qt::LocalTime ? run.startedAt : run.startedAt.toLocalTime();
  return local.toString(u"dd/MM/yyyy HH:mm"_s);
}

// --- filters ---------------------------------------------------------------------------------

FilterView WorkflowsScreenState::filterView() const {
  return FilterView{m_showArchived, m_selectedWorkflow ? std::optional<qint64>(m_selectedWorkflow->id) : std::nullopt,
                    m_selectedStepIndex};
}

void WorkflowsScreenState::setSearchText(const QString& text) {
  if (m_filters.searchText == text) return;
  m_filters.searchText = text;
  m_typing = true;
  applyFilters();
  m_typing = false;
}

void WorkflowsScreenState::applyFilters() {
  m_filteredExecutions = m_filters.apply(m_showArchived ? m_archivedExecutions : m_executions, filterView());
  // A keystroke's rows are titled once typing pauses: one read for the burst, none per key.
  if (m_typing) m_titleDebounce->start();
  else if (!m_titleDebounce->isActive()) requestTitles();
  emit changed();
}

void WorkflowsScreenState::clearAllFilters() {
  m_filters.clearAll();
  applyFilters();
}

void WorkflowsScreenState::onWorkflowFilterChanged(std::optional<WorkflowRow> workflow) {
  m_selectedWorkflow = std::move(workflow);
  m_selectedStepIndex.reset();
  m_selectedExecutionId.reset();
  m_filters.stepSchema.reset();
  m_filters.clearStepMaps();
  m_filters.stepDocValues.clear();
  applyFilters();
}

std::optional<qint64> WorkflowsScreenState::currentStepTemplateId() const {
  if (!m_selectedWorkflow || !m_selectedStepIndex) return std::nullopt;
  const int i = *m_selectedStepIndex;
  if (i < 0 || i >= m_selectedWorkflow->steps.size()) return std::nullopt;
  return m_selectedWorkflow->steps.at(i).documentTemplateId;
}

QCoro::Task<void> WorkflowsScreenState::ensureStepSchema() {
  QPointer<WorkflowsScreenState> guard(this);
  const std::optional<qint64> id = currentStepTemplateId();
  if (id) {
    if (m_filters.stepSchema && m_filters.stepSchema->id == *id) co_return;
    std::optional<CustomEntityRow> schema = co_await m_service->getTemplateWithFields(*id);
    if (!guard) co_return;
    m_filters.stepSchema = std::move(schema);
    emit changed();
  } else if (m_filters.stepSchema) {
    m_filters.stepSchema.reset();
    emit changed();
  }
}

QCoro::Task<void> WorkflowsScreenState::ensureStepDocValues(int stepIndex) {
  QPointer<WorkflowsScreenState> guard(this);
  if (m_filters.stepDocValues.contains(stepIndex)) co_return;
  if (!m_filters.stepSchema || std::optional<qint64>(m_filters.stepSchema->id) != currentStepTemplateId()) co_return;
  StepValues values = co_await m_service->getStepDocumentValues(m_executions, stepIndex, *m_filters.stepSchema);
  if (!guard) co_return;
  m_filters.stepDocValues.insert(stepIndex, std::move(values));
}

QCoro::Task<void> WorkflowsScreenState::prepareFilterSheet() {
  if (m_filters.stepFiltersStep != m_selectedStepIndex) {
    m_filters.clearStepMaps();
    m_filters.stepFiltersStep = m_selectedStepIndex;
  }
  co_await ensureStepSchema();
}

std::optional<QString> WorkflowsScreenState::filterSheetStepLabel() const {
  if (m_showArchived || !m_selectedStepIndex || !m_selectedWorkflow) return std::nullopt;
  if (*m_selectedStepIndex >= m_selectedWorkflow->steps.size()) return std::nullopt;
  return stepLabel(m_selectedWorkflow->steps, *m_selectedStepIndex);
}

QCoro::Task<void> WorkflowsScreenState::applyFilterSheet() {
  QPointer<WorkflowsScreenState> guard(this);
  if (!m_showArchived && m_selectedStepIndex && m_filters.hasStepFieldFilters()) {
    m_filters.stepFiltersStep = m_selectedStepIndex;
    co_await ensureStepDocValues(*m_selectedStepIndex);
    if (!guard) co_return;
  }
  applyFilters();
}

QCoro::Task<QString> WorkflowsScreenState::pickedRecordLabel(qint64 id) {
  const std::optional<EntityInstanceRow> record = co_await m_service->getEntityInstance(id);
  co_return recordLabel(record, id);
}

// --- selection -------------------------------------------------------------------------------

std::optional<WorkflowExecutionRow> WorkflowsScreenState::findExecution(qint64 id) const {
  for (const auto* list : {&m_executions, &m_archivedExecutions})
    for (const WorkflowExecutionRow& run : *list)
      if (run.id == id) return run;
  return std::nullopt;
}

bool WorkflowsScreenState::isSelectedArchived() const {
  if (!m_selectedExecutionId) return false;
  for (const WorkflowExecutionRow& run : m_archivedExecutions)
    if (run.id == *m_selectedExecutionId) return true;
  return false;
}

void WorkflowsScreenState::flushVisiblePanel() {
  if (m_runPanel) m_runPanel->flushAutoSave();
}

void WorkflowsScreenState::flushAutoSave() { flushVisiblePanel(); }

void WorkflowsScreenState::tapRow(qint64 executionId) {
  if (m_selectedExecutionId == executionId) return;
  const std::optional<WorkflowExecutionRow> run = findExecution(executionId);
  if (!run) return;
  flushVisiblePanel();
  m_selectedExecutionId = executionId;
  m_selectedStepIndex = run->currentStepIndex;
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
  showRunList(false);
  co_await loadData();
}

void WorkflowsScreenState::triggerClose() {
  m_selectedExecutionId.reset();
  emit changed();
}

void WorkflowsScreenState::showRunList(bool archived) {
  m_showArchived = archived;
  m_selectedStepIndex.reset();
  m_selectedExecutionId.reset();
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

void WorkflowsScreenState::openTemplateManager() {
  m_showTemplateManager = true;
  emit changed();
}

void WorkflowsScreenState::closeTemplateManager() {
  m_showTemplateManager = false;
  emit changed();
  loadData();
}

void WorkflowsScreenState::chooseKanban(bool kanban) {
  if (kanban == m_isKanban) return;
  flushVisiblePanel();
  m_isKanban = kanban;
  if (kanban) {
    m_showArchived = false;
    m_selectedExecutionId.reset();
  }
  applyFilters();
}

void WorkflowsScreenState::setDisplayStep(int stepIndex) {
  if (m_selectedStepIndex == stepIndex) return;
  m_selectedStepIndex = stepIndex;
  emit changed();
}

QCoro::Task<void> WorkflowsScreenState::openExecution(std::optional<qint64> executionId) {
  QPointer<WorkflowsScreenState> guard(this);
  if (!executionId || executionId == m_initialExecutionId) co_return;
  m_initialExecutionId = executionId;
  const auto activeRun = [this, id = *executionId]() -> std::optional<WorkflowExecutionRow> {
    for (const WorkflowExecutionRow& run : m_executions)
      if (run.id == id) return run;
    return std::nullopt;
  };
  std::optional<WorkflowExecutionRow> run = activeRun();
  if (!run) {
    co_await loadData();
    if (!guard) co_return;
    run = activeRun();
  }
  m_selectedExecutionId = executionId;
  m_selectedWorkflow = run ? workflowById(m_workflows, run->workflowId) : std::nullopt;
  m_selectedStepIndex.reset();
  m_filters.searchText.clear();
  applyFilters();
}

// --- pipeline --------------------------------------------------------------------------------

PipelineCounts WorkflowsScreenState::pipelineCounts() const {
  return workflows::pipelineCounts(m_executions, m_archivedExecutions, m_selectedWorkflow, m_showArchived);
}

std::optional<int> WorkflowsScreenState::selectedCurrentStep() const {
  if (m_showArchived || !m_selectedExecutionId) return std::nullopt;
  for (const WorkflowExecutionRow& run : m_executions)
    if (run.id == *m_selectedExecutionId) return run.currentStepIndex;
  return std::nullopt;
}

InlineScenario WorkflowsScreenState::inlineScenario() const {
  return workflows::inlineScenario(selectedCurrentStep(), m_selectedStepIndex, m_showArchived);
}

bool WorkflowsScreenState::inlineIsLastStep() const {
  return m_selectedWorkflow && m_selectedStepIndex && *m_selectedStepIndex == m_selectedWorkflow->steps.size() - 1;
}

void WorkflowsScreenState::selectView(bool archived, std::optional<int> step) {
  flushVisiblePanel();
  if (archived != m_showArchived) m_selectedExecutionId.reset();
  m_showArchived = archived;
  m_selectedStepIndex = step;
  applyFilters();
}

QCoro::Task<void> WorkflowsScreenState::runInlineConclude() {
  if (QPointer<RunPanelHandle> panel = m_runPanel) (void)co_await panel->concludeCurrentStep();
}

QCoro::Task<void> WorkflowsScreenState::runInlineReopen() {
  if (QPointer<RunPanelHandle> panel = m_runPanel) (void)co_await panel->reopenCurrentStep();
}

QCoro::Task<void> WorkflowsScreenState::runInlineFinalize() {
  if (QPointer<RunPanelHandle> panel = m_runPanel) (void)co_await panel->finalizeFlowEarly();
}

// --- the visible run panel -------------------------------------------------------------------

void WorkflowsScreenState::setRunPanel(RunPanelHandle* panel) {
  if (m_runPanel == panel) return;
  if (m_runPanel) disconnect(m_runPanel, nullptr, this, nullptr);
  m_runPanel = panel;
  if (panel) connect(panel, &RunPanelHandle::readyChanged, this, &WorkflowsScreenState::changed);
  emit changed();
}

QString WorkflowsScreenState::headerSubtitle() const {
  if (!m_selectedExecutionId || !m_runPanel) return QString();
  const std::optional<WorkflowExecutionRow> run = m_runPanel->execution();
  if (!run) return QString();
  return u"%1 | %2 › %3"_s.arg(run->clientName.value_or(QString()),
                               run->workflow ? run->workflow->name : u"Fluxo"_s,
                               stepLabelAt(*run, m_runPanel->displayStep()));
}

QString WorkflowsScreenState::narrowSubtitle() const {
  if (!m_runPanel) return QString();
  const std::optional<WorkflowExecutionRow> run = m_runPanel->execution();
  if (!run) return QString();
  return u"%1 | %2"_s.arg(run->clientName.value_or(QString()), run->workflow ? run->workflow->name : u"Fluxo"_s);
}

// --- starting and duplicating ----------------------------------------------------------------

QCoro::Task<void> WorkflowsScreenState::startNewExecution() {
  QPointer<WorkflowsScreenState> guard(this);
  if (!m_service->client()) co_return;
  std::optional<WorkflowRow> workflow;
  std::optional<EntityInstanceRow> client;
  try {
    workflow = m_selectedWorkflow;
    if (!workflow) {
      const QList<WorkflowRow> all = co_await m_service->getWorkflows(m_workspaceId);
      if (!guard) co_return;
      if (all.isEmpty()) {
        report(u"Nenhum modelo de fluxo cadastrado."_s, SnackKind::Plain);
        co_return;
      }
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
  bool progressOpen = true;
  if (m_ui.openProgress) m_ui.openProgress();
  try {
    const QString action = u"start|%1|%2"_s.arg(workflow->id).arg(client->id);
    const QString key = m_runKeys.keyFor(action);
    const WorkflowExecutionRow run = co_await m_service->startWorkflowExecution(*client, *workflow, m_workspaceId, key);
    if (!guard) co_return;
    m_runKeys.done(action);
    progressOpen = false;
    if (m_ui.closeProgress) m_ui.closeProgress();
    co_await loadData();
    if (!guard) co_return;
    flushVisiblePanel();
    if (!m_isKanban) {
      m_selectedExecutionId = run.id;
      m_selectedStepIndex = run.currentStepIndex;
      applyFilters();
    }
  } catch (...) {
    if (!guard) co_return;
    if (progressOpen && m_ui.closeProgress) m_ui.closeProgress();
    report(u"Erro: "_s + errorText(std::current_exception()), SnackKind::Failure);
  }
}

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
    flushVisiblePanel();
    m_showArchived = false;
    m_selectedExecutionId = copy.id;
    m_selectedStepIndex = copy.currentStepIndex;
    applyFilters();
    report(u"Atendimento duplicado com sucesso!"_s, SnackKind::Success);
  } catch (...) {
    if (!guard) co_return;
    if (progressOpen && m_ui.closeProgress) m_ui.closeProgress();
    report(u"Erro ao duplicar: "_s + errorText(std::current_exception()), SnackKind::Failure);
  }
}

QCoro::Task<void> WorkflowsScreenState::duplicateSelected() {
  if (!m_selectedExecutionId) co_return;
  const std::optional<WorkflowExecutionRow> run = findExecution(*m_selectedExecutionId);
  if (run) co_await duplicateExecution(*run);
}

// --- kanban actions --------------------------------------------------------------------------

void WorkflowsScreenState::clearKanbanAction() {
  m_kanbanActionExecutionId.reset();
  m_kanbanActionStepIndex.reset();
  m_kanbanActionRunning = false;
  if (m_offscreenPanel) m_offscreenPanel->deleteLater();
  m_offscreenPanel = nullptr;
  emit changed();
}

QCoro::Task<void> WorkflowsScreenState::runKanbanAction(WorkflowExecutionRow run, PanelAction action,
                                                              std::optional<int> displayStepIndex) {
  QPointer<WorkflowsScreenState> guard(this);
  if (m_kanbanActionRunning) co_return;
  m_kanbanActionExecutionId = run.id;
  m_kanbanActionStepIndex = displayStepIndex;
  m_kanbanActionRunning = true;
  m_offscreenPanel = m_ui.buildOffscreenPanel ? m_ui.buildOffscreenPanel(run.id, displayStepIndex) : nullptr;
  emit changed();
  try {
    auto* wait = new PanelReadyWait(m_offscreenPanel, kPanelReadyTimeoutMs, this);
    if (!wait->isDone()) co_await qCoro(wait, &PanelReadyWait::done);
    const bool ready = wait->ready();
    wait->deleteLater();
    if (!guard) co_return;
    if (!ready || !m_offscreenPanel) {
      report(u"Não foi possível carregar o atendimento. Tente novamente."_s, SnackKind::Plain);
      clearKanbanAction();
      co_return;
    }
    RunPanelHandle* panel = m_offscreenPanel;
    co_await action(panel);
    if (!guard) co_return;
    clearKanbanAction();
  } catch (...) {
    if (guard) clearKanbanAction();
    throw;
  }
}

// The panel actions are member coroutines handed their values as parameters, so they live in
// the action's own frame; the lambda that starts one is no coroutine and keeps nothing. Each
// action is named before the await: GCC 12 destroys a closure or function object made inside a
// co_await statement once too often, and its captured texts and lists with it.
QCoro::Task<void> WorkflowsScreenState::kanbanAdvanceToNextStep(WorkflowExecutionRow run,
                                                                      std::optional<QString> status) {
  QPointer<WorkflowsScreenState> guard(this);
  const int noted = run.currentStepIndex;
  const PanelAction action = [this, noted, status](RunPanelHandle* p) { return advanceOnPanel(p, noted, status); };
  co_await runKanbanAction(run, action);
  if (guard) co_await loadData();
}

QCoro::Task<void> WorkflowsScreenState::advanceOnPanel(QPointer<RunPanelHandle> panel, int noted,
                                                             std::optional<QString> status) {
  QPointer<WorkflowsScreenState> guard(this);
  if (!panel) co_return;
  const bool concluded = co_await panel->concludeCurrentStep();
  if (!concluded || !panel || !guard) co_return;
  const std::optional<WorkflowExecutionRow> moved = panel->execution();
  if (!moved) co_return;
  const int s = moved->currentStepIndex;
  if (s == noted || s >= moved->documentInstanceIds.size()) co_return;
  if (status) {
    const qint64 document = moved->documentInstanceIds.at(s);
    const QString name = *status;
    try {
      co_await m_service->updateInstanceStatus(document, name);
    } catch (...) {
      // The step move stands; the status is said to have failed.
      if (guard) report(u"Erro ao atualizar status: "_s + errorText(std::current_exception()), SnackKind::Failure);
    }
    if (!guard) co_return;
  }
  const bool mapped =
      moved->workflow && s < moved->workflow->steps.size() && !moved->workflow->steps.at(s).mappings.isEmpty();
  if (!mapped) co_return;
  bool fill = false;
  if (m_ui.confirmCopyMapped) fill = co_await m_ui.confirmCopyMapped();
  if (!guard || !fill) co_return;
  const WorkflowExecutionRow current = *moved;
  try {
    co_await m_service->copyMappedDataForStep(current, s);
    if (guard) report(u"Dados copiados da etapa anterior."_s, SnackKind::Success);
  } catch (...) {
    if (guard) report(u"Erro ao copiar dados: "_s + errorText(std::current_exception()), SnackKind::Failure);
  }
}

QCoro::Task<void> WorkflowsScreenState::kanbanReopenToStep(WorkflowExecutionRow run, int stepIndex,
                                                                 std::optional<QString> status) {
  QPointer<WorkflowsScreenState> guard(this);
  const QList<qint64> documents = run.documentInstanceIds;
  const PanelAction action = [this, stepIndex, status, documents](RunPanelHandle* p) {
    return reopenOnPanel(p, stepIndex, status, documents);
  };
  const std::optional<int> shown = stepIndex;
  co_await runKanbanAction(run, action, shown);
  if (guard) co_await loadData();
}

QCoro::Task<void> WorkflowsScreenState::reopenOnPanel(QPointer<RunPanelHandle> panel, int stepIndex,
                                                            std::optional<QString> status, QList<qint64> documents) {
  QPointer<WorkflowsScreenState> guard(this);
  if (!panel) co_return;
  const bool reopened = co_await panel->reopenCurrentStep();
  if (!reopened || !guard || !status || stepIndex >= documents.size()) co_return;
  const qint64 document = documents.at(stepIndex);
  const QString name = *status;
  try {
    co_await m_service->updateInstanceStatus(document, name);
  } catch (...) {
    if (guard) report(u"Erro ao atualizar status: "_s + errorText(std::current_exception()), SnackKind::Failure);
  }
}

QCoro::Task<void> WorkflowsScreenState::kanbanArchiveExecution(WorkflowExecutionRow run) {
  QPointer<WorkflowsScreenState> guard(this);
  if (run.isArchived) co_return;
  const PanelAction action = [](RunPanelHandle* p) { return finalizeOnPanel(p); };
  co_await runKanbanAction(run, action);
  if (guard) co_await loadData();
}

QCoro::Task<void> WorkflowsScreenState::finalizeOnPanel(QPointer<RunPanelHandle> panel) {
  // Its answer is not used: the reload that follows shows the run as it is.
  if (panel) (void)co_await panel->finalizeFlowEarly();
}

void WorkflowsScreenState::kanbanEditExecution(const WorkflowExecutionRow& run) {
  m_isKanban = false;
  m_showArchived = run.isArchived;
  m_selectedExecutionId = run.id;
  m_selectedStepIndex = run.currentStepIndex;
  applyFilters();
}

QList<WorkflowExecutionRow> WorkflowsScreenState::kanbanArchived() const {
  QList<WorkflowExecutionRow> out;
  if (!m_selectedWorkflow) return out;
  for (const WorkflowExecutionRow& run : m_archivedExecutions)
    if (run.workflowId == m_selectedWorkflow->id) out << run;
  return out;
}

}  // namespace brivanta::workflows
