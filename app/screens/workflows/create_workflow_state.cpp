/*
 * Keeps the editing state behind the workflow template list: it loads templates, opens one as a
 * working copy, and saves, deletes or duplicates through the service. The working name,
 * description and steps are separate from m_open, which keeps the stored row until another is
 * opened. Work that awaits runs as coroutines that check a QPointer before touching members again,
 * since the object can be destroyed meanwhile. Two generation counters let an overtaken load or
 * step read stop, and m_busy turns away overlapping operations. Views follow through changed(),
 * while inputsReset() is sent only when the input texts are replaced.
 */
#include "screens/workflows/create_workflow_state.h"

#include <QDebug>
#include <QPointer>
#include <QSet>

#include "services/app_services.h"
#include "services/backend/error_text.h"
#include "services/workflows/workflow_service.h"

using namespace Qt::StringLiterals;

namespace brivanta::workflows {

namespace {

// Rebuilds the steps and their links member by member, so edits to the result never reach the
// source rows. A member added to either row type must be added here too, or it is lost when a
// template is opened or duplicated.
QList<WorkflowStepRow> deepCopy(const QList<WorkflowStepRow>& steps) {
  QList<WorkflowStepRow> out;
  out.reserve(steps.size());
  for (const WorkflowStepRow& s : steps) {
    WorkflowStepRow copy{s.documentTemplateId, s.documentTemplateName, {}};
    for (const FieldMapping& m : s.mappings)
      copy.mappings << FieldMapping{m.sourceFieldId, m.sourceFieldName, m.targetFieldId, m.targetFieldName,
                                      m.optionMapJson};
    out << copy;
  }
  return out;
}

// Zero takes the plural: 0 gives "0 modelos", 1 gives "1 modelo".
QString plural(int n) { return n == 1 ? QString() : u"s"_s; }

}  // namespace

// Starts no load. m_loading begins as true, so the state reads as loading until the owner calls
// loadWorkflows and it finishes.
CreateWorkflowState::CreateWorkflowState(AppServices* services, QString workspaceId, TemplateEditorUi ui,
                                         QObject* parent)
    : QObject(parent),
      m_service(AppServices::create<WorkflowService>(services)),
      m_workspaceId(std::move(workspaceId)),
      m_ui(std::move(ui)) {}

// Defined here because the header only forward-declares WorkflowService, and unique_ptr needs the
// complete type to delete it.
CreateWorkflowState::~CreateWorkflowState() = default;

// The snack callback may be unset, in which case the message is dropped.
void CreateWorkflowState::report(const QString& text, SnackKind kind) const {
  if (m_ui.snack) m_ui.snack(text, kind);
}

void CreateWorkflowState::setBusy(bool busy) {
  m_busy = busy;
  emit changed();
}

QString CreateWorkflowState::templateCountText(int count) { return u"%1 modelo%2"_s.arg(count).arg(plural(count)); }
QString CreateWorkflowState::stepCountText(int count) { return u"%1 etapa%2"_s.arg(count).arg(plural(count)); }
QString CreateWorkflowState::linkedStepsText(int count) {
  return u"%1 vinculada%2"_s.arg(count).arg(plural(count));
}

// Counts steps that have a link, not the links themselves: steps with 2, 0 and 1 mappings give 2.
int CreateWorkflowState::linkedSteps(const WorkflowRow& workflow) {
  int k = 0;
  for (const WorkflowStepRow& s : workflow.steps)
    if (!s.mappings.isEmpty()) ++k;
  return k;
}

QCoro::Task<void> CreateWorkflowState::loadWorkflows() {
  QPointer<CreateWorkflowState> self(this);
  // Marks this call as the newest load. If a second call raises the counter from 1 to 2 while the
  // first waits, the first sees 1 != 2 and leaves without touching the list, the error or
  // m_loading, which the second will settle.
  const quint64 generation = ++m_loadGeneration;
  m_loading = true;
  m_loadError.reset();
  emit changed();
  try {
    const QString workspaceId = m_workspaceId;
    QList<WorkflowRow> list = co_await m_service->getWorkflows(workspaceId);
    if (!self) co_return;
    const std::optional<CustomEntityRow> clientType = co_await m_service->getClientTemplate(workspaceId);
    if (!self || generation != m_loadGeneration) co_return;
    // Both results are stored only after both reads succeed, so a failure in the second leaves the
    // previous list and client type in place.
    m_templates = std::move(list);
    m_clientTemplateId = clientType ? std::optional<qint64>(clientType->id) : std::nullopt;
    m_loading = false;
  } catch (...) {
    // The pointer has to be tested first, because m_loadGeneration is itself a member of the
    // object that may be gone.
    if (!self || generation != m_loadGeneration) co_return;
    const QString message = errorText(std::current_exception());
    qWarning().noquote() << "[Modelos de Fluxo] carregar:" << message;
    m_loadError = u"Erro ao carregar os modelos: "_s + message;
    m_loading = false;
  }
  emit changed();
}

// Sets the whole editor state before the first suspension, so a caller sees the template open at
// once. The steps' types are then read in the background and failures there are only logged.
QCoro::Task<void> CreateWorkflowState::selectWorkflow(WorkflowRow workflow) {
  m_open = workflow;
  m_editorOpen = true;
  m_name = workflow.name;
  m_description = workflow.description.value_or(QString());
  m_nameError.reset();
  // The editor works on a copy, so m_open still holds the stored steps, which duplicateWorkflow
  // relies on.
  m_steps = deepCopy(workflow.steps);
  // Makes a type read still running for the previous template stop after its current step.
  ++m_stepsGeneration;
  emit inputsReset();
  emit changed();
  co_await loadTemplatesForExistingSteps();
}

// Clearing m_open is what makes the next saveWorkflow pass no id, and also what makes
// deleteWorkflow and duplicateWorkflow return at once.
void CreateWorkflowState::createNew() {
  m_open.reset();
  m_name.clear();
  m_description.clear();
  m_steps.clear();
  ++m_stepsGeneration;
  m_editorOpen = true;
  m_nameError.reset();
  emit inputsReset();
  emit changed();
}

// Hides the editor but keeps the open template and its edits in memory.
void CreateWorkflowState::closeEditor() {
  m_editorOpen = false;
  emit changed();
}

QCoro::Task<void> CreateWorkflowState::saveWorkflow() {
  if (m_busy) co_return;
  QPointer<CreateWorkflowState> self(this);
  // The trimmed text is both checked and saved, so a name of spaces alone counts as missing.
  const QString name = m_name.trimmed();
  if (name.isEmpty()) {
    m_nameError = u"Nome é obrigatório"_s;
    emit changed();
    co_return;
  }
  m_nameError.reset();
  if (m_steps.isEmpty()) {
    emit changed();
    report(u"Adicione pelo menos uma etapa."_s, SnackKind::Plain);
    co_return;
  }
  // Copies taken before suspending, so typing or step changes during the save do not alter what is
  // being written.
  const QString workspaceId = m_workspaceId;
  const QString description = m_description.trimmed();
  // A blank description is passed as a present but empty string, not as an absent one.
  const std::optional<QString> descriptionArg = description;
  const QList<WorkflowStepRow> steps = m_steps;
  const std::optional<qint64> id = m_open ? std::optional<qint64>(m_open->id) : std::nullopt;
  setBusy(true);
  WorkflowRow stored;
  try {
    stored = co_await m_service->saveWorkflow(workspaceId, name, descriptionArg, steps, id);
  } catch (...) {
    if (!self) co_return;
    setBusy(false);
    report(u"Erro ao salvar modelo: "_s + errorText(std::current_exception()), SnackKind::Failure);
    co_return;
  }
  if (!self) co_return;
  report(u"Modelo salvo com sucesso!"_s, SnackKind::Success);
  co_await loadWorkflows();
  if (!self) co_return;
  // Busy stays on through the reload, so another save, delete or duplicate is refused until it
  // returns.
  setBusy(false);
  // last() below needs a non-empty list.
  if (m_templates.isEmpty()) co_return;
  WorkflowRow chosen = m_templates.last();
  for (const WorkflowRow& w : m_templates)
    if (w.id == stored.id) chosen = w;
  co_await selectWorkflow(chosen);
}

QCoro::Task<void> CreateWorkflowState::deleteWorkflow() {
  if (!m_open || m_busy) co_return;
  QPointer<CreateWorkflowState> self(this);
  // Copied because m_open can change while the confirmation is waiting.
  const WorkflowRow target = *m_open;
  bool yes = false;
  // Without a confirmDelete callback the answer stays false and nothing is deleted.
  if (m_ui.confirmDelete) yes = co_await m_ui.confirmDelete(target.name);
  if (!yes || !self) co_return;
  setBusy(true);
  try {
    co_await m_service->deleteWorkflow(target.id);
  } catch (...) {
    if (!self) co_return;
    setBusy(false);
    report(u"Erro ao excluir modelo: "_s + errorText(std::current_exception()), SnackKind::Failure);
    co_return;
  }
  if (!self) co_return;
  // Set directly instead of through setBusy, as createNew emits changed() anyway and one signal
  // then carries both changes.
  m_busy = false;
  createNew();
  // Not awaited: a QCoro task keeps running after its handle is dropped, and loadWorkflows handles
  // its own errors.
  loadWorkflows();
}

// Copies the stored row in m_open, not the unsaved edits. "Venda" becomes "Venda (cópia)", and no
// id is passed to the service.
QCoro::Task<void> CreateWorkflowState::duplicateWorkflow() {
  if (!m_open || m_busy) co_return;
  QPointer<CreateWorkflowState> self(this);
  const WorkflowRow source = *m_open;
  const QString workspaceId = m_workspaceId;
  const QString name = source.name + u" (cópia)"_s;
  const std::optional<QString> description = source.description;
  const QList<WorkflowStepRow> steps = deepCopy(source.steps);
  setBusy(true);
  WorkflowRow copy;
  try {
    copy = co_await m_service->saveWorkflow(workspaceId, name, description, steps);
  } catch (...) {
    if (!self) co_return;
    setBusy(false);
    report(u"Erro ao duplicar modelo: "_s + errorText(std::current_exception()), SnackKind::Failure);
    co_return;
  }
  if (!self) co_return;
  report(u"Modelo duplicado com sucesso!"_s, SnackKind::Success);
  co_await loadWorkflows();
  if (!self) co_return;
  setBusy(false);
  // Starts from the row the save returned, so the copy still opens if the reload failed or does
  // not list it.
  WorkflowRow chosen = copy;
  for (const WorkflowRow& w : m_templates)
    if (w.id == copy.id) chosen = w;
  co_await selectWorkflow(chosen);
}

// --- steps ---------------------------------------------------------------------------------

QCoro::Task<void> CreateWorkflowState::loadTemplatesForExistingSteps() {
  QPointer<CreateWorkflowState> self(this);
  const quint64 generation = m_stepsGeneration;
  // Iterates over a copy, since steps can be added, moved or removed during each wait and would
  // invalidate the iteration.
  const QList<WorkflowStepRow> steps = m_steps;
  try {
    for (const WorkflowStepRow& step : steps) {
      // The cache outlives a change of template, and it is checked anew at each step, so two steps
      // sharing a type cause one read once it is cached.
      if (!step.documentTemplateId || m_typeCache.contains(*step.documentTemplateId)) continue;
      const qint64 typeId = *step.documentTemplateId;
      const std::optional<CustomEntityRow> type = co_await m_service->getTemplateWithFields(typeId);
      if (!self) co_return;
      if (type) {
        // Stored even if another template was opened meanwhile, because entries are keyed by type
        // id and do not depend on the open template.
        m_typeCache.insert(typeId, *type);
        emit changed();
      }
      // Another template opened meanwhile loads its own types.
      if (generation != m_stepsGeneration) co_return;
    }
  } catch (...) {
    // A background read of the steps' types: the steps show their stored names meanwhile.
    if (!self) co_return;
    qWarning().noquote() << "[Modelos de Fluxo] tipos das etapas:" << errorText(std::current_exception());
  }
}

QCoro::Task<void> CreateWorkflowState::showAddDocumentDialog() {
  if (m_busy) co_return;
  QPointer<CreateWorkflowState> self(this);
  QList<CustomEntityRow> types;
  setBusy(true);
  try {
    const QString workspaceId = m_workspaceId;
    types = co_await m_service->getDocumentTemplates(workspaceId);
  } catch (...) {
    if (!self) co_return;
    setBusy(false);
    report(u"Erro ao carregar documentos: "_s + errorText(std::current_exception()), SnackKind::Failure);
    co_return;
  }
  if (!self) co_return;
  // Busy covers only the read of the types and is released before the dialog opens.
  setBusy(false);
  if (!m_editorOpen || !m_ui.pickStep) co_return;
  // Collected after the read, so it reflects the steps as they are when the dialog opens.
  QSet<qint64> used;
  for (const WorkflowStepRow& s : m_steps)
    if (s.documentTemplateId) used.insert(*s.documentTemplateId);
  const std::optional<CustomEntityRow> chosen = co_await m_ui.pickStep(types, used);
  if (!self || !chosen) co_return;
  addStep(*chosen);
}

// Ignores a type already used by a step, without a signal. The check is needed even though the
// dialog received the used ids, as the steps can change while it is open.
void CreateWorkflowState::addStep(const CustomEntityRow& type) {
  for (const WorkflowStepRow& s : m_steps)
    if (s.documentTemplateId == type.id) return;
  // Makes stepTypeLoaded true for the new step at once, with no further read.
  m_typeCache.insert(type.id, type);
  m_steps << WorkflowStepRow{type.id, type.name, {}};
  emit changed();
}

void CreateWorkflowState::removeStep(int index) {
  if (index < 0 || index >= m_steps.size()) return;
  m_steps.removeAt(index);
  emit changed();
}

void CreateWorkflowState::moveStep(int from, int to) {
  if (from < 0 || from >= m_steps.size() || to < 0 || to > m_steps.size()) return;
  WorkflowStepRow step = m_steps.takeAt(from);
  // Taking the step out shifts later positions down by one, hence to - 1 when moving forward. With
  // A, B, C, moving 0 to 3 inserts at 2 and gives B, C, A; moving 2 to 0 gives C, A, B.
  m_steps.insert(to > from ? to - 1 : to, std::move(step));
  emit changed();
}

void CreateWorkflowState::setStepMappings(int index, QList<FieldMapping> mappings) {
  if (index < 0 || index >= m_steps.size()) return;
  m_steps[index].mappings = std::move(mappings);
  emit changed();
}

// False also for an index out of range and for a step with no type id.
bool CreateWorkflowState::stepTypeLoaded(int index) const {
  if (index < 0 || index >= m_steps.size()) return false;
  const auto& id = m_steps.at(index).documentTemplateId;
  return id && m_typeCache.contains(*id);
}

}  // namespace brivanta::workflows
