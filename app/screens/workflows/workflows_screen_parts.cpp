/*
 * Holds the working parts behind the runs screen: loaded lists, selection, filters, row titles,
 * the visible run panel and the kanban's actions. RunSelection resolves ids against the rows
 * RunLists loaded, and RunFilters joins both into the rows to show. Applying a load, selecting and
 * refiltering do not notify, so the caller runs those steps in order and then announces the
 * result. Kanban actions drive a temporary run panel and reload afterwards. Coroutines that touch
 * members after a wait hold a QPointer to their object and check it first, because the screen can
 * be destroyed meanwhile.
 */
#include "screens/workflows/workflows_screen_parts.h"

#include <QDebug>
#include <QTimer>

#include <qcorosignal.h>

#include <algorithm>
#include <exception>

#include "services/backend/error_text.h"
#include "services/workflows/workflow_service.h"

using namespace Qt::StringLiterals;

namespace brivanta::workflows {

// --- RunLists --------------------------------------------------------------------------------

RunLists::RunLists(WorkflowService* service, QString workspaceId, Report report, std::function<void()> notify,
                   QObject* parent)
    : QObject(parent),
      m_service(service),
      m_workspaceId(std::move(workspaceId)),
      m_report(std::move(report)),
      m_notify(std::move(notify)) {}

// Searches the active runs before the archived ones, so an id present in both yields the active
// row. The row is returned as a copy and stays valid when a later load replaces the lists.
std::optional<WorkflowExecutionRow> RunLists::findExecution(qint64 id) const {
  for (const auto* list : {&m_executions, &m_archivedExecutions})
    for (const WorkflowExecutionRow& run : *list)
      if (run.id == id) return run;
  return std::nullopt;
}

// Unlike findExecution, this gives nothing for an archived run, which callers rely on to tell live
// runs apart.
std::optional<WorkflowExecutionRow> RunLists::findActive(qint64 id) const {
  for (const WorkflowExecutionRow& run : m_executions)
    if (run.id == id) return run;
  return std::nullopt;
}

bool RunLists::isArchived(qint64 id) const {
  for (const WorkflowExecutionRow& run : m_archivedExecutions)
    if (run.id == id) return true;
  return false;
}

// Accepts an empty id so that callers can pass a run's optional workflow straight in; both an
// empty and an unknown id give nothing.
std::optional<WorkflowRow> RunLists::workflowById(std::optional<qint64> id) const {
  if (!id) return std::nullopt;
  for (const WorkflowRow& w : m_workflows)
    if (w.id == *id) return w;
  return std::nullopt;
}

QList<WorkflowExecutionRow> RunLists::archivedOf(qint64 workflowId) const {
  QList<WorkflowExecutionRow> out;
  for (const WorkflowExecutionRow& run : m_archivedExecutions)
    if (run.workflowId == workflowId) out << run;
  return out;
}

// Loads everything or nothing: the members are replaced only after all the reads succeed, so a
// failure leaves the previous lists on show. True means new lists were applied, and the caller
// must then refresh what depends on them, since success does not notify. False covers a failure, a
// destroyed object and a load overtaken by a newer one.
QCoro::Task<bool> RunLists::load() {
  QPointer<RunLists> guard(this);
  const quint64 generation = ++m_generation;
  if (!m_service->client()) {
    // A screen built before the backend exists shows why it is empty.
    m_loadError = u"Não foi possível conectar ao servidor."_s;
    m_notify();
    co_return false;
  }
  try {
    // QCoro tasks start running when they are called, so these reads overlap, and the awaits
    // further down only collect their results.
    auto workflowsTask = m_service->getWorkflows(m_workspaceId);
    auto activeTask = m_service->getExecutions(m_workspaceId);
    auto archivedTask = m_service->getArchivedExecutions(m_workspaceId);
    // The client type beside the lists, not after them: one round trip less before the list.
    std::optional<QCoro::Task<std::optional<CustomEntityRow>>> clientTypeTask;
    // The client type's id is kept once found, so later loads skip this read; while none is found,
    // each load asks again.
    if (!m_clientTemplateId) clientTypeTask.emplace(m_service->getClientTemplate(m_workspaceId));
    QList<WorkflowRow> workflows = co_await std::move(workflowsTask);
    QList<WorkflowExecutionRow> active = co_await std::move(activeTask);
    QList<WorkflowExecutionRow> archived = co_await std::move(archivedTask);
    if (!guard) co_return false;
    if (clientTypeTask) {
      const std::optional<CustomEntityRow> clientType = co_await std::move(*clientTypeTask);
      if (!guard) co_return false;
      if (clientType) m_clientTemplateId = clientType->id;
    }
    // A load that an overlapping newer one overtook leaves the lists to it.
    if (generation != m_generation) co_return false;
    // No await separates these assignments, so no other code on this thread sees new workflows
    // beside old runs.
    m_workflows = std::move(workflows);
    m_executions = std::move(active);
    m_archivedExecutions = std::move(archived);
    m_isLoading = false;
    m_everLoaded = true;
    m_loadError.reset();
    ++m_loadsApplied;
    co_return true;
  } catch (...) {
    // An overtaken load also keeps quiet about its failure, because the newer load will report its
    // own outcome.
    if (guard && generation == m_generation) showFailure(errorText(std::current_exception()));
  }
  co_return false;
}

// Before the first successful load the message becomes the list area's error. After that the rows
// on screen are still usable, so the failure goes out as a passing report and m_loadError stays
// untouched.
void RunLists::showFailure(const QString& message) {
  qWarning().noquote() << "[Atendimentos] falha ao carregar:" << message;
  if (!m_everLoaded) {
    m_loadError = message;
    m_notify();
  } else if (m_report) {
    m_report(u"Não foi possível atualizar os atendimentos: "_s + message, SnackKind::Failure);
  }
}

// --- RunSelection ----------------------------------------------------------------------------

RunSelection::RunSelection(const RunLists* lists, std::optional<qint64> initialExecutionId,
                           std::function<void()> notify, QObject* parent)
    : QObject(parent),
      m_lists(lists),
      m_notify(std::move(notify)),
      m_executionId(initialExecutionId),
      m_openedExecutionId(initialExecutionId) {}

FilterView RunSelection::filterView() const {
  return FilterView{m_showArchived, m_workflow ? std::optional<qint64>(m_workflow->id) : std::nullopt, m_stepIndex};
}

// Sets run and step together and does not notify, leaving the caller to finish its other changes
// first.
void RunSelection::select(std::optional<qint64> executionId, std::optional<int> stepIndex) {
  m_executionId = executionId;
  m_stepIndex = stepIndex;
}

// Brings the chosen workflow back in line with the lists after they change. With none chosen, it
// takes the workflow of the selected active run, or else the first in the list.
void RunSelection::keepWorkflow() {
  if (!m_workflow && !m_lists->workflows().isEmpty()) {
    std::optional<WorkflowRow> chosen;
    if (m_executionId)
      if (const std::optional<WorkflowExecutionRow> run = m_lists->findActive(*m_executionId))
        chosen = m_lists->workflowById(run->workflowId);
    m_workflow = chosen ? chosen : m_lists->workflows().first();
  }
  if (m_workflow) {
    // Looked up again by id to pick up edited steps or a new name. If the workflow is gone, the
    // step index goes with it, since it would point into another workflow's steps; a replacement
    // is only chosen on the next call.
    m_workflow = m_lists->workflowById(m_workflow->id);
    if (!m_workflow) m_stepIndex.reset();
  }
}

// Answers true once per newly handed run. The id is remembered even after closeRun, so showing the
// screen again with the same run does not reopen one the user closed: 7 gives true, 7 again false,
// then 9 true.
bool RunSelection::takeOpening(qint64 executionId) {
  if (executionId == m_openedExecutionId) return false;
  m_openedExecutionId = executionId;
  return true;
}

void RunSelection::closeRun() {
  m_executionId.reset();
  m_notify();
}

void RunSelection::setDisplayStep(int stepIndex) {
  // Without this check a panel that echoes the step it was given could set off a round of
  // notifications with no change behind it.
  if (m_stepIndex == stepIndex) return;
  m_stepIndex = stepIndex;
  m_notify();
}

void RunSelection::openTemplateManager() {
  m_showTemplateManager = true;
  m_notify();
}

bool RunSelection::isSelectedArchived() const { return m_executionId && m_lists->isArchived(*m_executionId); }

// Empty for the archived view and for a selected run that is not among the active ones, so no live
// step is offered to act upon.
std::optional<int> RunSelection::selectedCurrentStep() const {
  if (m_showArchived || !m_executionId) return std::nullopt;
  if (const std::optional<WorkflowExecutionRow> run = m_lists->findActive(*m_executionId)) return run->currentStepIndex;
  return std::nullopt;
}

InlineScenario RunSelection::inlineScenario() const {
  return workflows::inlineScenario(selectedCurrentStep(), m_stepIndex, m_showArchived);
}

bool RunSelection::inlineIsLastStep() const {
  // Step indexes start at 0: with four steps only index 3 is the last.
  return m_workflow && m_stepIndex && *m_stepIndex == m_workflow->steps.size() - 1;
}

PipelineCounts RunSelection::pipelineCounts() const {
  return workflows::pipelineCounts(m_lists->executions(), m_lists->archivedExecutions(), m_workflow, m_showArchived);
}

// The selected step may lie outside the current workflow's steps, for example index 3 after the
// workflow shrank to three steps, so the range is checked before at(), which asserts on a bad
// index.
std::optional<qint64> RunSelection::currentStepTemplateId() const {
  if (!m_workflow || !m_stepIndex) return std::nullopt;
  const int i = *m_stepIndex;
  if (i < 0 || i >= m_workflow->steps.size()) return std::nullopt;
  return m_workflow->steps.at(i).documentTemplateId;
}

std::optional<QString> RunSelection::filterSheetStepLabel() const {
  if (m_showArchived || !m_stepIndex || !m_workflow) return std::nullopt;
  if (*m_stepIndex >= m_workflow->steps.size()) return std::nullopt;
  return stepLabel(m_workflow->steps, *m_stepIndex);
}

QList<WorkflowExecutionRow> RunSelection::kanbanArchived() const {
  return m_workflow ? m_lists->archivedOf(m_workflow->id) : QList<WorkflowExecutionRow>();
}

// --- RunFilters ------------------------------------------------------------------------------

RunFilters::RunFilters(WorkflowService* service, const RunLists* lists, const RunSelection* selection,
                       std::function<void()> notify, QObject* parent)
    : QObject(parent), m_service(service), m_lists(lists), m_selection(selection), m_notify(std::move(notify)) {}

// Rebuilds the visible rows from scratch. It must run again after a change to the lists, the
// selection or the criteria, because m_filtered is a stored result and not a live view.
void RunFilters::refilter() {
  m_filtered = m_criteria.apply(m_selection->showArchived() ? m_lists->archivedExecutions() : m_lists->executions(),
                                m_selection->filterView());
}

// Forgets the schema, the field filters and the values read for each step, so the next use of a
// step filter reads them anew.
void RunFilters::dropStepData() {
  m_criteria.stepSchema.reset();
  m_criteria.clearStepMaps();
  m_criteria.stepDocValues.clear();
}

// Field filters belong to the step they were set on. Filters made for step 1 are kept but do not
// count while step 2 is selected, nor in the archived view.
bool RunFilters::stepFiltersApply() const {
  const FilterView view = m_selection->filterView();
  return !view.showArchived && view.selectedStepIndex && m_criteria.stepFiltersStep == view.selectedStepIndex &&
         m_criteria.hasStepFieldFilters();
}

// Makes the loaded schema match the selected step's template. It reads only when the id differs,
// and a step without a template drops the old schema; the two early exits for a matching schema or
// none at all do not notify.
QCoro::Task<void> RunFilters::ensureStepSchema() {
  QPointer<RunFilters> guard(this);
  const std::optional<qint64> id = m_selection->currentStepTemplateId();
  if (id) {
    if (m_criteria.stepSchema && m_criteria.stepSchema->id == *id) co_return;
    std::optional<CustomEntityRow> schema = co_await m_service->getTemplateWithFields(*id);
    if (!guard) co_return;
    m_criteria.stepSchema = std::move(schema);
    m_notify();
  } else if (m_criteria.stepSchema) {
    m_criteria.stepSchema.reset();
    m_notify();
  }
}

// Reads the step's document values once and keeps them by step index until dropStepData. A step
// already present is not read again, even if its result was empty.
QCoro::Task<void> RunFilters::ensureStepDocValues(int stepIndex) {
  QPointer<RunFilters> guard(this);
  if (m_criteria.stepDocValues.contains(stepIndex)) co_return;
  // The values are read by the schema's fields, so a schema of another step would give answers
  // that do not belong to this step.
  if (!m_criteria.stepSchema ||
      std::optional<qint64>(m_criteria.stepSchema->id) != m_selection->currentStepTemplateId())
    co_return;
  // Copies live in the coroutine's frame, so a reload or a schema change during the read cannot
  // alter its input.
  const QList<WorkflowExecutionRow> runs = m_lists->executions();
  const CustomEntityRow schema = *m_criteria.stepSchema;
  StepValues values = co_await m_service->getStepDocumentValues(runs, stepIndex, schema);
  if (!guard) co_return;
  m_criteria.stepDocValues.insert(stepIndex, std::move(values));
}

// Entering the sheet on another step clears the field filters first, since their fields belong to
// the former step's template. On the same step they are kept, so the user can adjust them.
QCoro::Task<void> RunFilters::prepareSheet() {
  if (m_criteria.stepFiltersStep != m_selection->stepIndex()) {
    m_criteria.clearStepMaps();
    m_criteria.stepFiltersStep = m_selection->stepIndex();
  }
  co_await ensureStepSchema();
}

// Reads document values only when a field filter needs them, which spares the request for plain
// filters. The filters are tied to the current step before the read, and the caller still has to
// refilter.
QCoro::Task<void> RunFilters::readForSheet() {
  const std::optional<int> step = m_selection->stepIndex();
  if (!m_selection->showArchived() && step && m_criteria.hasStepFieldFilters()) {
    m_criteria.stepFiltersStep = step;
    co_await ensureStepDocValues(*step);
  }
}

QCoro::Task<QString> RunFilters::pickedRecordLabel(qint64 id) {
  const std::optional<EntityInstanceRow> record = co_await m_service->getEntityInstance(id);
  co_return recordLabel(record, id);
}

// --- RunTitles -------------------------------------------------------------------------------

RunTitles::RunTitles(WorkflowService* service, std::function<const QList<WorkflowExecutionRow>*()> rows,
                     std::function<void()> notify, QObject* parent)
    : QObject(parent), m_service(service), m_rows(std::move(rows)), m_notify(std::move(notify)) {
  // Single shot, and started anew by each keystroke, so it fires only after a full quiet interval.
  m_debounce = new QTimer(this);
  m_debounce->setSingleShot(true);
  m_debounce->setInterval(kTitleDebounceMs);
  connect(m_debounce, &QTimer::timeout, this, [this] { requestTitles(); });
}

// A run without documents is titled at once. Otherwise a fresh title wins over a stale one, and
// the pending title stands in when neither fits.
QString RunTitles::titleFor(const WorkflowExecutionRow& run) const {
  const std::optional<qint64> first =
      run.documentInstanceIds.isEmpty() ? std::nullopt : std::optional<qint64>(run.documentInstanceIds.first());
  if (!first) return executionTitle(run, false, std::nullopt);
  for (const auto* titles : {&m_titles, &m_staleTitles}) {
    const auto it = titles->constFind(run.id);
    // A title counts only for the first document it was made from. If a run's first document
    // changes from 10 to 12, the title made for 10 is passed over.
    if (it != titles->constEnd() && it->firstDocument == first) return it->text;
  }
  return pendingExecutionTitle(run);
}

void RunTitles::setVisibleRows(int first, int last) {
  if (first == m_visibleFirst && last == m_visibleLast) return;
  m_visibleFirst = first;
  m_visibleLast = last;
  // While typing, the keystroke's own timer asks once the list settles.
  if (!m_debounce->isActive()) requestTitles();
}

void RunTitles::rowsChanged(bool typing) {
  // A keystroke's rows are titled once typing pauses: one read for the burst, none per key.
  if (typing) m_debounce->start();
  else if (!m_debounce->isActive()) requestTitles();
}

// Marks the titles for a new read without blanking the rows: the old texts move to m_staleTitles
// and stay on show until replaced. The new generation makes answers already under way void, and
// emptying m_inFlight lets the same rows be asked again at once.
void RunTitles::renew() {
  for (auto it = m_titles.cbegin(); it != m_titles.cend(); ++it) m_staleTitles.insert(it.key(), it.value());
  m_titles.clear();
  m_inFlight.clear();
  ++m_generation;
}

// Asks for the titles missing around the visible rows. Rows without documents, already being read
// or freshly titled are left out, so repeated calls cost nothing once a block is filled.
void RunTitles::requestTitles() {
  const QList<WorkflowExecutionRow>* rows = m_rows();
  // The kanban shows no list rows; going back to the list filters again, which asks.
  if (!rows || rows->isEmpty()) return;
  // The list is known to be non-empty here, which keeps count - 1 at 0 or more and the clamp
  // bounds in order. The clamps also cover a visible range left over from a longer list.
  const int count = int(rows->size());
  // Whole blocks around the rows shown: a scroll asks once per block it reaches, not per row.
  const int first = std::clamp(m_visibleFirst, 0, count - 1);
  const int last = std::clamp(m_visibleLast, first, count - 1);
  // Integer division rounds down to the block's start. If a block held 20 rows, rows 25 to 43 of
  // 50 would give from = 20 and to = min(50, 60) = 50.
  const int from = first / kTitleBlock * kTitleBlock;
  const int to = std::min(count, (last / kTitleBlock + 1) * kTitleBlock);
  QList<WorkflowExecutionRow> missing;
  for (int i = from; i < to; ++i) {
    const WorkflowExecutionRow& run = rows->at(i);
    if (run.documentInstanceIds.isEmpty() || m_inFlight.contains(run.id)) continue;
    const auto it = m_titles.constFind(run.id);
    if (it != m_titles.constEnd() && it->firstDocument == run.documentInstanceIds.first()) continue;
    missing << run;
  }
  if (!missing.isEmpty()) loadTitles(std::move(missing));
}

// One read of the first documents' numbers of the rows asked, never one per row.
QCoro::Task<void> RunTitles::loadTitles(QList<WorkflowExecutionRow> runs) {
  QPointer<RunTitles> guard(this);
  const quint64 generation = m_generation;
  // Needs runs with at least one document, as requestTitles ensures. The rows are marked as in
  // flight before the first wait, so a scroll during the read does not ask for them twice.
  QList<qint64> ids;
  for (const WorkflowExecutionRow& run : runs) {
    ids << run.documentInstanceIds.first();
    m_inFlight.insert(run.id);
  }
  try {
    const QHash<qint64, std::optional<qint64>> numbers = co_await m_service->getDocumentNumbers(ids);
    // After renew the in-flight marks belong to newer reads, so a late answer must touch neither
    // them nor the titles.
    if (!guard || generation != m_generation) co_return;
    for (const WorkflowExecutionRow& run : runs) {
      const qint64 first = run.documentInstanceIds.first();
      const auto it = numbers.constFind(first);
      // Two cases are kept apart: a document missing from the answer, and one that is there but
      // has no number.
      const bool found = it != numbers.constEnd();
      m_titles.insert(run.id, Title{first, executionTitle(run, found, found ? *it : std::nullopt)});
      m_staleTitles.remove(run.id);
      m_inFlight.remove(run.id);
    }
    // One notification for the whole batch, after its last title is stored.
    m_notify();
  } catch (...) {
    // The rows keep their pending titles; the next listing asks again.
    if (!guard || generation != m_generation) co_return;
    // Without removing the marks these rows would be skipped by each later request until the next
    // renew.
    for (const WorkflowExecutionRow& run : runs) m_inFlight.remove(run.id);
    qWarning().noquote() << "[Atendimentos] títulos:" << errorText(std::current_exception());
  }
}

// Times in UTC or another zone are converted to the machine's local time before formatting; those
// already local are used as they are.
QString RunTitles::startedText(const WorkflowExecutionRow& run) {
  const QDateTime local = run.startedAt.timeSpec() == Qt::LocalTime ? run.startedAt : run.startedAt.toLocalTime();
  return local.toString(u"dd/MM/yyyy HH:mm"_s);
}

// --- VisibleRunPanel -------------------------------------------------------------------------

VisibleRunPanel::VisibleRunPanel(const RunSelection* selection, std::function<void()> notify, QObject* parent)
    : QObject(parent), m_selection(selection), m_notify(std::move(notify)) {}

// The former panel is disconnected first, so its readyChanged no longer redraws the screen for a
// panel that is not shown. Passing null detaches, and still notifies so the subtitles are cleared.
void VisibleRunPanel::setPanel(RunPanelHandle* panel) {
  if (m_panel == panel) return;
  if (m_panel) disconnect(m_panel, nullptr, this, nullptr);
  m_panel = panel;
  if (panel) connect(panel, &RunPanelHandle::readyChanged, this, [this] { m_notify(); });
  m_notify();
}

void VisibleRunPanel::flush() {
  if (m_panel) m_panel->flushAutoSave();
}

// Empty until a run is selected and its panel has loaded it. The step named is the one the panel
// displays, which may differ from the run's current step.
QString VisibleRunPanel::headerSubtitle() const {
  if (!m_selection->executionId() || !m_panel) return QString();
  const std::optional<WorkflowExecutionRow> run = m_panel->execution();
  if (!run) return QString();
  return u"%1 | %2 › %3"_s.arg(run->clientName.value_or(QString()), run->workflow ? run->workflow->name : u"Fluxo"_s,
                               stepLabelAt(*run, m_panel->displayStep()));
}

QString VisibleRunPanel::narrowSubtitle() const {
  if (!m_panel) return QString();
  const std::optional<WorkflowExecutionRow> run = m_panel->execution();
  if (!run) return QString();
  return u"%1 | %2"_s.arg(run->clientName.value_or(QString()), run->workflow ? run->workflow->name : u"Fluxo"_s);
}

// The panel's yes or no answer is dropped here, and without a panel the call does nothing. The
// same holds for reopen and finalize.
QCoro::Task<void> VisibleRunPanel::conclude() {
  if (QPointer<RunPanelHandle> panel = m_panel) (void)co_await panel->concludeCurrentStep();
}

QCoro::Task<void> VisibleRunPanel::reopen() {
  if (QPointer<RunPanelHandle> panel = m_panel) (void)co_await panel->reopenCurrentStep();
}

QCoro::Task<void> VisibleRunPanel::finalize() {
  if (QPointer<RunPanelHandle> panel = m_panel) (void)co_await panel->finalizeFlowEarly();
}

// --- KanbanActions ---------------------------------------------------------------------------

KanbanActions::KanbanActions(WorkflowService* service, const WorkflowScreenUi* ui, Report report,
                             std::function<QCoro::Task<void>()> reload, std::function<void()> notify, QObject* parent)
    : QObject(parent),
      m_service(service),
      m_ui(ui),
      m_report(std::move(report)),
      m_reload(std::move(reload)),
      m_notify(std::move(notify)) {}

// Deletes a panel still at work immediately, since its action is abandoned together with this
// object.
KanbanActions::~KanbanActions() {
  if (m_offscreenPanel) delete m_offscreenPanel.data();
}

// Ends the action's state on success and failure alike. deleteLater leaves the deletion to the
// event loop, so a panel whose own code is still on the call stack can return first; the pointer
// is emptied at once so that nothing reuses it.
void KanbanActions::clear() {
  m_executionId.reset();
  m_stepIndex.reset();
  m_running = false;
  if (m_offscreenPanel) m_offscreenPanel->deleteLater();
  m_offscreenPanel = nullptr;
  m_notify();
}

// Runs one action on a panel built for that run: mark the card as busy, build, wait until ready,
// act, clear. The panel's lifetime covers the action, so the action must finish its use of the
// panel before it returns.
QCoro::Task<void> KanbanActions::drive(WorkflowExecutionRow run, PanelAction action,
                                       std::optional<int> displayStepIndex) {
  QPointer<KanbanActions> guard(this);
  // One action at a time, as there is a single off-screen panel. A second request ends without an
  // error, so its caller goes on to reload as if it had run.
  if (m_running) co_return;
  m_executionId = run.id;
  m_stepIndex = displayStepIndex;
  m_running = true;
  m_offscreenPanel = m_ui->buildOffscreenPanel ? m_ui->buildOffscreenPanel(run.id, displayStepIndex) : nullptr;
  m_notify();
  try {
    auto* wait = new PanelReadyWait(m_offscreenPanel, kPanelReadyTimeoutMs, this);
    // The wait may already be over when it is created; awaiting its signal after that would never
    // resume.
    if (!wait->isDone()) co_await qCoro(wait, &PanelReadyWait::done);
    const bool ready = wait->ready();
    wait->deleteLater();
    if (!guard) co_return;
    if (!ready || !m_offscreenPanel) {
      m_report(u"Não foi possível carregar o atendimento. Tente novamente."_s, SnackKind::Plain);
      clear();
      co_return;
    }
    RunPanelHandle* panel = m_offscreenPanel;
    co_await action(panel);
    if (!guard) co_return;
    clear();
  } catch (...) {
    // The card is freed before the error travels on. Because it is rethrown, the calling action
    // stops there and does not reload.
    if (guard) clear();
    throw;
  }
}

// The panel actions are member coroutines handed their values as parameters, so they live in
// the action's own frame; the lambda that starts one is no coroutine and keeps nothing. Each
// action is named before the await: GCC 12 destroys a closure or function object made inside a
// co_await statement once too often, and its captured texts and lists with it.
QCoro::Task<void> KanbanActions::advanceToNextStep(WorkflowExecutionRow run, std::optional<QString> status) {
  QPointer<KanbanActions> guard(this);
  // The step before the action is noted so that advanceOnPanel can tell whether the run really
  // moved.
  const int noted = run.currentStepIndex;
  const PanelAction action = [this, noted, status](RunPanelHandle* p) { return advanceOnPanel(p, noted, status); };
  co_await drive(run, action);
  if (guard) co_await m_reload();
}

QCoro::Task<void> KanbanActions::advanceOnPanel(QPointer<RunPanelHandle> panel, int noted,
                                                std::optional<QString> status) {
  QPointer<KanbanActions> guard(this);
  if (!panel) co_return;
  const bool concluded = co_await panel->concludeCurrentStep();
  // A refused conclusion leaves the run where it was, so neither the status nor the copy may
  // follow.
  if (!concluded || !panel || !guard) co_return;
  const std::optional<WorkflowExecutionRow> moved = panel->execution();
  if (!moved) co_return;
  const int s = moved->currentStepIndex;
  // Goes on only if the run moved to a step that has a document. From step 1 with three documents,
  // reaching step 2 continues with the document at index 2; reaching 3 stops here, as there is
  // none.
  if (s == noted || s >= moved->documentInstanceIds.size()) co_return;
  if (status) {
    const qint64 document = moved->documentInstanceIds.at(s);
    const QString name = *status;
    try {
      co_await m_service->updateInstanceStatus(document, name);
    } catch (...) {
      // The step move stands; the status is said to have failed.
      if (guard) m_report(u"Erro ao atualizar status: "_s + errorText(std::current_exception()), SnackKind::Failure);
    }
    if (!guard) co_return;
  }
  // Copying is offered only when the step just reached defines mappings, and done only if the user
  // agrees. A failed status update does not prevent the offer.
  const bool mapped =
      moved->workflow && s < moved->workflow->steps.size() && !moved->workflow->steps.at(s).mappings.isEmpty();
  if (!mapped) co_return;
  bool fill = false;
  if (m_ui->confirmCopyMapped) fill = co_await m_ui->confirmCopyMapped();
  if (!guard || !fill) co_return;
  const WorkflowExecutionRow current = *moved;
  try {
    co_await m_service->copyMappedDataForStep(current, s);
    if (guard) m_report(u"Dados copiados da etapa anterior."_s, SnackKind::Success);
  } catch (...) {
    if (guard) m_report(u"Erro ao copiar dados: "_s + errorText(std::current_exception()), SnackKind::Failure);
  }
}

QCoro::Task<void> KanbanActions::reopenToStep(WorkflowExecutionRow run, int stepIndex, std::optional<QString> status) {
  QPointer<KanbanActions> guard(this);
  const QList<qint64> documents = run.documentInstanceIds;
  const PanelAction action = [this, stepIndex, status, documents](RunPanelHandle* p) {
    return reopenOnPanel(p, stepIndex, status, documents);
  };
  // The target step is handed to the panel as its displayed step, while advanceToNextStep leaves
  // that choice to the panel.
  const std::optional<int> shown = stepIndex;
  co_await drive(run, action, shown);
  if (guard) co_await m_reload();
}

QCoro::Task<void> KanbanActions::reopenOnPanel(QPointer<RunPanelHandle> panel, int stepIndex,
                                               std::optional<QString> status, QList<qint64> documents) {
  QPointer<KanbanActions> guard(this);
  if (!panel) co_return;
  const bool reopened = co_await panel->reopenCurrentStep();
  // The status is written only after the step reopened, and only if one was given and the step has
  // a document in the list taken when the action began.
  if (!reopened || !guard || !status || stepIndex >= documents.size()) co_return;
  const qint64 document = documents.at(stepIndex);
  const QString name = *status;
  try {
    co_await m_service->updateInstanceStatus(document, name);
  } catch (...) {
    if (guard) m_report(u"Erro ao atualizar status: "_s + errorText(std::current_exception()), SnackKind::Failure);
  }
}

QCoro::Task<void> KanbanActions::archive(WorkflowExecutionRow run) {
  QPointer<KanbanActions> guard(this);
  // An already archived run needs no action, so this returns without building a panel or
  // reloading.
  if (run.isArchived) co_return;
  const PanelAction action = [](RunPanelHandle* p) { return finalizeOnPanel(p); };
  co_await drive(run, action);
  if (guard) co_await m_reload();
}

QCoro::Task<void> KanbanActions::finalizeOnPanel(QPointer<RunPanelHandle> panel) {
  // Its answer is not used: the reload that follows shows the run as it is.
  if (panel) (void)co_await panel->finalizeFlowEarly();
}

}  // namespace brivanta::workflows
