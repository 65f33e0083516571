/*
 * Holds the data and actions of one workflow run, apart from any widget. loadExecution() fetches
 * the run, its documents and a template for each step, then signals `changed`; the view answers by
 * building an editor and passing it to setEditor(). Most editing actions are coroutines of one
 * shape: save the form, call the service, store the result, then recreateEditor() and the host's
 * callbacks. They share the execution, the shown step and the editor, all of which can change or
 * vanish while a coroutine is suspended, so these are tested again after an await.
 */
#include "screens/workflows/workflow_run_state.h"

#include <QDebug>
#include <QSet>

#include "models/value_layout.h"
#include "screens/record_editor/record_instance_screen_state.h"
#include "services/app_services.h"
#include "services/backend/error_text.h"
#include "services/workflows/workflow_service.h"

using namespace Qt::StringLiterals;

namespace brivanta::workflows {

namespace {

// The failure being handled, as the user reads it: what failed, why, and what was kept.
QString failedAction(const QString& action, const QString& kept) {
  // std::current_exception() is set only while a handler runs, so this has to be called inside a
  // catch block. `action` brings its own trailing space: "Erro ao reabrir etapa: ", an error text
  // X and "Nada foi alterado." join to "Erro ao reabrir etapa: X Nada foi alterado."
  return action + errorText(std::current_exception()) + u' ' + kept;
}

}  // namespace

// Only stores its arguments; nothing is fetched until loadExecution() is called.
WorkflowRunScreenState::WorkflowRunScreenState(AppServices* services, RunPanelArgs args, RunPanelUi ui,
                                                               QObject* parent)
    : RunPanelHandle(parent),
      m_service(AppServices::create<WorkflowService>(services)),
      m_args(std::move(args)),
      m_ui(std::move(ui)) {}

WorkflowRunScreenState::~WorkflowRunScreenState() = default;

void WorkflowRunScreenState::report(const QString& text, SnackKind kind) const {
  if (m_ui.snack) m_ui.snack(text, kind);
}

// Without a confirm hook the answer is no, so an action that needs consent doesn't run unasked.
QCoro::Task<bool> WorkflowRunScreenState::confirm(QString title, QString message, QString cancel, QString yes,
                                                          bool destructive) {
  if (!m_ui.confirm) co_return false;
  co_return co_await m_ui.confirm(title, message, cancel, yes, destructive);
}

// True once the editor has selected the very document of the shown step. An editor still on
// another record, or a step without a document, doesn't count: an empty shownDocumentId() equals
// no id.
bool WorkflowRunScreenState::isReady() const {
  return !m_loading && m_execution && m_editor && m_editor->selectedInstance().has_value() &&
         m_editor->selectedInstance()->id == shownDocumentId();
}

// Switches the actions to another editor, or to none with null. Signals of the old editor are
// disconnected first, so it can't announce readiness for its successor. The configure hook runs
// before the new connections are made, so changes it makes to the editor raise no readyChanged
// through them; the single one at the end covers the switch.
void WorkflowRunScreenState::setEditor(RecordInstanceScreenState* editor) {
  if (m_editor == editor) return;
  if (m_editor) disconnect(m_editor, nullptr, this, nullptr);
  m_editor = editor;
  if (editor) {
    if (m_ui.configureEditor) m_ui.configureEditor(editor);
    connect(editor, &RecordInstanceScreenState::selectedRecordChanged, this, &RunPanelHandle::readyChanged);
    connect(editor, &RecordInstanceScreenState::selectionChanged, this, &RunPanelHandle::readyChanged);
    connect(editor, &RecordInstanceScreenState::loadingChanged, this, &RunPanelHandle::readyChanged);
  }
  emit readyChanged();
}

// A step asked for by the host is clamped to the documents: with 3 of them, 7 becomes 2 and -1
// becomes 0. std::clamp needs a valid range, hence the test for at least one document. Otherwise
// the run's own current step is returned unclamped, which is why formArea() and shownDocumentId()
// check the range themselves.
int WorkflowRunScreenState::resolveDisplayStep(std::optional<int> displayStepIndex,
                                                       const WorkflowExecutionRow& run) {
  const int documents = int(run.documentInstanceIds.size());
  if (displayStepIndex && documents > 0) return std::clamp(*displayStepIndex, 0, documents - 1);
  return run.currentStepIndex;
}

// Falls back to the number counted from 1 when the run has no workflow, the step is out of range
// or the template's name is blank: step 1 then reads "Etapa 2".
QString WorkflowRunScreenState::stepLabel(const WorkflowExecutionRow& run, int step) {
  QString label = u"Etapa %1"_s.arg(step + 1);
  if (run.workflow && step >= 0 && step < run.workflow->steps.size()) {
    const QString name = run.workflow->steps.at(step).documentTemplateName.value_or(QString()).trimmed();
    if (!name.isEmpty()) label = name;
  }
  return label;
}

// The range is tested before the template, so a step without a document reports NoDocument even if
// a template is known for its index.
WorkflowRunScreenState::FormArea WorkflowRunScreenState::formArea() const {
  if (!m_execution || m_execution->documentInstanceIds.isEmpty() || m_displayStep < 0 ||
      m_displayStep >= m_execution->documentInstanceIds.size())
    return FormArea::NoDocument;
  if (!m_stepTemplates.contains(m_displayStep)) return FormArea::NoTemplate;
  return FormArea::Editor;
}

std::optional<qint64> WorkflowRunScreenState::shownDocumentId() const {
  if (!m_execution || m_displayStep < 0 || m_displayStep >= m_execution->documentInstanceIds.size())
    return std::nullopt;
  return m_execution->documentInstanceIds.at(m_displayStep);
}

// Forces a new form for the shown step. The raised key tells the view that its editor is out of
// date, and dropping the editor first makes isReady() false before `changed` goes out. The view
// reads the step and the execution during that signal, so callers set both beforehand.
void WorkflowRunScreenState::recreateEditor() {
  ++m_formKey;
  setEditor(nullptr);
  emit changed();
}

// Applies new arguments from the host. Both comparisons need the old values, so they come before
// the move. Another run empties the panel and loads; another step of the same run swaps the editor
// without a fetch; anything else just signals `changed`.
void WorkflowRunScreenState::setArgs(RunPanelArgs args) {
  const bool otherRun = args.executionId != m_args.executionId;
  const bool otherStep = args.displayStepIndex != m_args.displayStepIndex;
  m_args = std::move(args);
  if (otherRun) {
    m_loading = true;
    m_execution.reset();
    emit changed();
    loadExecution();
    return;
  }
  // Only a changed index moves the panel. If concludeCurrentStep() went on to step 1 and the host
  // passes its old index 0 again, step 1 stays. While no execution is loaded the index waits in
  // m_args for the load to resolve it.
  if (otherStep && m_execution) {
    const int step = resolveDisplayStep(m_args.displayStepIndex, *m_execution);
    if (step != m_displayStep) {
      m_displayStep = step;
      recreateEditor();
      return;
    }
  }
  emit changed();
}

// Fetches the run, adds documents for steps that lack one, reads the step templates and publishes
// everything in one go at the end. Results stay in locals until then, so a failure or an outdated
// load leaves no half-updated state. A run that isn't found ends without an error but with an
// empty execution.
QCoro::Task<void> WorkflowRunScreenState::loadExecution() {
  QPointer<WorkflowRunScreenState> guard(this);
  // Each load takes its own number. If load 1 is still waiting when load 2 starts, the member is
  // 2, and load 1 finds 1 != 2 and drops its result or its error.
  const quint64 generation = ++m_loadGeneration;
  m_loading = true;
  m_error.reset();
  emit changed();
  emit readyChanged();
  try {
    const qint64 id = m_args.executionId;
    std::optional<WorkflowExecutionRow> run = co_await m_service->getExecution(id);
    if (!guard) co_return;
    const int steps = run && run->workflow ? int(run->workflow->steps.size()) : 0;
    // An archived run is only looked at: syncing would insert records into it.
    if (run && !m_args.readOnly && run->documentInstanceIds.size() < steps) {
      // The awaited result is assigned to `run` itself, so the call works on a separate copy.
      const WorkflowExecutionRow current = *run;
      const QString action = QString::number(current.id);
      const auto createKey = m_syncKeys.keyFor(action);
      run = co_await m_service->syncExecutionSteps(current, createKey);
      if (!guard) co_return;
      // Reached only after the sync has returned; when it throws, the key is not marked done.
      m_syncKeys.done(action);
    }
    QHash<int, CustomEntity> found;
    if (run && !run->documentInstanceIds.isEmpty()) {
      const QList<qint64> ids = run->documentInstanceIds;
      const WorkflowService::StepRecords read = co_await m_service->getStepRecords(ids);
      if (!guard) co_return;
      // Templates are keyed by step index, not by document id. For the ids 10, 11, 12 with no
      // record for 11, entries are made for 0 and 2 and step 1 gets none from this load.
      for (int i = 0; i < ids.size(); ++i) {
        const auto it = read.records.constFind(ids.at(i));
        if (it != read.records.constEnd() && it->customEntity) found.insert(i, CustomEntity::fromRow(*it->customEntity));
      }
    }
    // An older load that ends after a newer one leaves the newer one's result.
    if (generation != m_loadGeneration) co_return;
    for (auto it = found.cbegin(); it != found.cend(); ++it) m_stepTemplates.insert(it.key(), it.value());
    m_execution = run;
    if (run) m_displayStep = resolveDisplayStep(m_args.displayStepIndex, *run);
    m_loading = false;
    // The fields above are complete before any signal, because the slots read them at once.
    emit changed();
    emit readyChanged();
    if (m_args.onChanged) m_args.onChanged();
  } catch (...) {
    const QString message = errorText(std::current_exception());
    qDebug().noquote() << "WorkflowRunScreen.loadExecution error: " + message;
    // A failure of an outdated load is logged but not shown, as the newer load decides what the
    // user sees.
    if (!guard || generation != m_loadGeneration) co_return;
    m_loading = false;
    m_error = u"Erro ao carregar o atendimento: "_s + message;
    emit changed();
    emit readyChanged();
  }
}

// The first stage of most actions: false means that the edits are still only in the form, and
// callers stop there. Without an editor there is nothing to lose, so the answer is true and a step
// without a form can still be left. After the await it uses no member, so it needs no guard of its
// own.
QCoro::Task<bool> WorkflowRunScreenState::saveCurrentForm() {
  QPointer<RecordInstanceScreenState> editor = m_editor;
  if (!editor) co_return true;
  const RecordInstanceScreenState::SaveOutcome outcome = co_await editor->saveData();
  const bool saved = outcome == RecordInstanceScreenState::SaveOutcome::Saved ||
                     outcome == RecordInstanceScreenState::SaveOutcome::NothingToSave;
  if (!saved) qDebug().noquote() << "Erro ao salvar formulário: o registro não foi salvo";
  co_return saved;
}

void WorkflowRunScreenState::flushAutoSave() {
  if (m_editor) m_editor->flushAutoSave();
}

// Saves the form, finalises the document through the editor, then either archives the run (last
// step) or moves it one step on. The order matters because the service calls come after a
// finalisation that this method doesn't take back, so the messages say which part was done.
QCoro::Task<bool> WorkflowRunScreenState::concludeCurrentStep() {
  QPointer<WorkflowRunScreenState> guard(this);
  if (!m_execution) co_return false;
  const bool saved = co_await saveCurrentForm();
  // A failed save keeps the edits in the form: concluding would finalise without them.
  if (!guard || !saved || !m_execution) co_return false;
  const int step = m_displayStep;
  // With 3 documents, step 2 is the last (2 >= 2) and step 1 is not.
  const bool last = step >= m_execution->documentInstanceIds.size() - 1;
  QPointer<RecordInstanceScreenState> editor = m_editor;
  if (!editor) co_return false;
  const bool finalized = co_await editor->showFinalizeForWorkflow(last);
  if (!guard || !finalized) co_return false;
  const qint64 runId = m_execution->id;
  // The document is finalised by now: a failure past this point says so, and the run stays on
  // the step it showed (a later "Concluir etapa" finds the document finalised and moves on).
  bool stepMoved = false;
  try {
    // Closing the last step and archiving are two calls; stepMoved records whether the first went
    // through, so the handler can tell the two failures apart.
    if (last) {
      co_await m_service->updateExecutionStep(runId, step, true);
      stepMoved = true;
      if (!guard) co_return false;
      co_await m_service->archiveExecution(runId);
      if (!guard) co_return false;
      report(u"Fluxo concluído e arquivado!"_s, SnackKind::Success);
      if (m_args.onChanged) m_args.onChanged();
      // The onChanged callback before this may delete the panel, so the guard is tested again
      // before m_args is read.
      if (guard && m_args.onArchived) m_args.onArchived();
      co_return true;
    }
  } catch (...) {
    if (guard) {
      report(failedAction(u"Erro ao concluir etapa: "_s,
                          stepMoved ? u"O documento foi finalizado e a etapa concluída, mas o fluxo não foi arquivado."_s
                                    : u"O documento foi finalizado, mas o atendimento continua nesta etapa."_s),
             SnackKind::Failure);
      if (m_args.onChanged) m_args.onChanged();
    }
    co_return false;
  }
  const int next = step + 1;
  WorkflowExecutionRow updated;
  try {
    updated = co_await m_service->updateExecutionStep(runId, next, false);
  } catch (...) {
    if (guard) {
      report(failedAction(u"Erro ao concluir etapa: "_s,
                          u"O documento foi finalizado, mas o atendimento continua nesta etapa."_s),
             SnackKind::Failure);
      if (m_args.onChanged) m_args.onChanged();
    }
    co_return false;
  }
  // The service has already moved the run, so the result is true even with the panel gone; only
  // the updating of the panel is skipped.
  if (!guard) co_return true;
  m_execution = updated;
  m_displayStep = next;
  recreateEditor();
  if (m_args.onDisplayStepChanged) m_args.onDisplayStepChanged(m_displayStep);
  if (guard && m_args.onChanged) m_args.onChanged();
  co_return true;
}

// Takes the run back to the shown step and makes its document editable again, after asking. The
// saved form plays no part here; the new editor is built from the stored document.
QCoro::Task<bool> WorkflowRunScreenState::reopenCurrentStep() {
  QPointer<WorkflowRunScreenState> guard(this);
  if (!m_execution) co_return false;
  const QString label = stepLabel(*m_execution, m_displayStep);
  const QString message =
      u"O progresso voltará para a etapa \"%1\" e o documento será reaberto para edição."_s.arg(label);
  const bool yes = co_await confirm(u"Reabrir Etapa?"_s, message, u"Cancelar"_s, u"Reabrir"_s, false);
  if (!guard || !yes || !m_execution) co_return false;
  const qint64 runId = m_execution->id;
  const int step = m_displayStep;
  bool reopenedDocument = false;
  WorkflowExecutionRow updated;
  try {
    // The document is opened before the run is moved. If the first call fails, nothing has
    // changed; if the second does, the flag makes the message say that the document is already
    // open.
    if (const std::optional<qint64> document = shownDocumentId()) {
      const qint64 documentId = *document;
      co_await m_service->unfinalizeInstance(documentId);
      reopenedDocument = true;
      if (!guard) co_return false;
    }
    updated = co_await m_service->updateExecutionStep(runId, step, false);
  } catch (...) {
    if (guard)
      report(failedAction(u"Erro ao reabrir etapa: "_s,
                          reopenedDocument ? u"O documento foi reaberto, mas o atendimento não voltou para esta etapa."_s
                                           : u"Nada foi alterado."_s),
             SnackKind::Failure);
    co_return false;
  }
  if (!guard) co_return true;
  m_execution = updated;
  recreateEditor();
  if (m_args.onChanged) m_args.onChanged();
  co_return true;
}

// Ends the run at the shown step. The document is finalised as if it were the last one, and the
// run is archived without a call to updateExecutionStep(), so later steps are simply left.
QCoro::Task<bool> WorkflowRunScreenState::finalizeFlowEarly() {
  QPointer<WorkflowRunScreenState> guard(this);
  if (!m_execution) co_return false;
  const bool saved = co_await saveCurrentForm();
  if (!guard || !saved || !m_execution) co_return false;
  QPointer<RecordInstanceScreenState> editor = m_editor;
  if (!editor) co_return false;
  const bool finalized = co_await editor->showFinalizeForWorkflow(true);
  if (!guard || !finalized || !m_execution) co_return false;
  const qint64 runId = m_execution->id;
  try {
    co_await m_service->archiveExecution(runId);
  } catch (...) {
    if (guard) {
      report(failedAction(u"Erro ao finalizar atendimento: "_s,
                          u"O documento foi finalizado, mas o atendimento não foi arquivado."_s),
             SnackKind::Failure);
      if (m_args.onChanged) m_args.onChanged();
    }
    co_return false;
  }
  if (!guard) co_return false;
  report(u"Atendimento finalizado e arquivado."_s, SnackKind::Success);
  if (m_args.onChanged) m_args.onChanged();
  if (guard && m_args.onArchived) m_args.onArchived();
  co_return true;
}

// Asks, then takes the run out of the archive. The fields here stay as they are: read-only mode
// comes from the arguments, so it is for the host's onUnarchived to supply new ones.
QCoro::Task<void> WorkflowRunScreenState::reopenFlow() {
  QPointer<WorkflowRunScreenState> guard(this);
  if (!m_execution) co_return;
  const bool yes = co_await confirm(u"Reabrir Atendimento?"_s,
                                    u"O atendimento voltará para a aba de ativos e poderá ser editado."_s,
                                    u"Cancelar"_s, u"Reabrir"_s, false);
  if (!guard || !yes || !m_execution) co_return;
  const qint64 runId = m_execution->id;
  try {
    co_await m_service->unarchiveExecution(runId);
  } catch (...) {
    if (guard)
      report(failedAction(u"Erro ao reabrir atendimento: "_s, u"Nada foi alterado."_s), SnackKind::Failure);
    co_return;
  }
  if (guard && m_args.onUnarchived) m_args.onUnarchived();
}

// Has no handler of its own: a failing service call passes its exception to whoever awaits this.
// The id comes from the arguments, so deletion doesn't depend on a loaded execution.
QCoro::Task<void> WorkflowRunScreenState::deleteWorkflow() {
  QPointer<WorkflowRunScreenState> guard(this);
  const bool yes =
      co_await confirm(u"Excluir Atendimento?"_s,
                       u"Isso apagará todos os documentos gerados neste fluxo. Deseja continuar?"_s, u"Não"_s,
                       u"Excluir"_s, true);
  if (!guard || !yes) co_return;
  const qint64 runId = m_args.executionId;
  co_await m_service->deleteExecution(runId);
  if (!guard) co_return;
  // Emptying the execution before the signal moves the view to the "missing" page and removes its
  // editor, so no form stays open on deleted documents.
  m_execution.reset();
  emit changed();
  if (m_args.onChanged) m_args.onChanged();
  if (guard && m_args.onClose) m_args.onClose();
}

// The menu's way into deleteWorkflow(), which turns its exception into a message. The guard
// matters after success too, since onClose may have removed the panel.
QCoro::Task<void> WorkflowRunScreenState::deleteFromMenu() {
  QPointer<WorkflowRunScreenState> guard(this);
  try {
    co_await deleteWorkflow();
  } catch (...) {
    if (guard)
      report(failedAction(u"Erro ao excluir atendimento: "_s, u"Nada foi apagado."_s), SnackKind::Failure);
  }
  if (guard && m_args.onChanged) m_args.onChanged();
}

// Fills the shown step from the one before it. The form is saved first, because the copy is made
// by the service on stored records, and the editor is rebuilt afterwards to show what was written.
// A failed save stops before the copy.
QCoro::Task<void> WorkflowRunScreenState::copyDataForDisplayStep() {
  QPointer<WorkflowRunScreenState> guard(this);
  if (!m_execution || m_displayStep <= 0) co_return;
  const bool saved = co_await saveCurrentForm();
  if (!guard || !saved || !m_execution) co_return;
  const WorkflowExecutionRow run = *m_execution;
  const int step = m_displayStep;
  try {
    co_await m_service->copyMappedDataForStep(run, step);
    if (!guard) co_return;
    report(u"Dados copiados do passo anterior com sucesso!"_s, SnackKind::Success);
    recreateEditor();
  } catch (...) {
    if (guard) report(u"Erro ao copiar dados: "_s + errorText(std::current_exception()), SnackKind::Failure);
  }
}

// Opens the stored record, not the form's content, so a caller with unsaved edits saves first. A
// step without a document or a record that is no longer found ends quietly.
QCoro::Task<void> WorkflowRunScreenState::openPdfPreview() {
  QPointer<WorkflowRunScreenState> guard(this);
  const std::optional<qint64> document = shownDocumentId();
  if (!document) co_return;
  try {
    const qint64 id = *document;
    const std::optional<EntityInstanceRow> record = co_await m_service->getEntityInstance(id);
    if (!guard || !record) co_return;
    if (m_ui.openStudio) m_ui.openStudio(*record, m_args.workspaceId);
  } catch (...) {
    if (guard) report(u"Erro ao abrir o PDF: "_s + errorText(std::current_exception()), SnackKind::Failure);
  }
}

// Lets the user pick a client and writes it to the run and its documents. It first works out,
// document by document, which value slot holds the client, then finds a label for the run, and
// makes one service call with both.
QCoro::Task<void> WorkflowRunScreenState::changeClient() {
  QPointer<WorkflowRunScreenState> guard(this);
  if (!m_execution) co_return;
  const QString workspaceId = m_args.workspaceId;
  const std::optional<CustomEntityRow> clientType = co_await m_service->getClientTemplate(workspaceId);
  if (!guard || !clientType || !m_ui.pickClient) co_return;
  const qint64 clientTypeId = clientType->id;
  const std::optional<qint64> chosen = co_await m_ui.pickClient(clientTypeId);
  if (!guard || !chosen || !m_execution) co_return;
  const WorkflowExecutionRow run = *m_execution;
  const QList<qint64> ids = run.documentInstanceIds;
  const WorkflowService::StepRecords read = co_await m_service->getStepRecords(ids);
  if (!guard) co_return;
  QHash<qint64, int> clientSlots;
  for (qint64 id : ids) {
    const auto it = read.records.constFind(id);
    if (it == read.records.constEnd() || !it->customEntity) continue;
    const QList<CustomFieldRow>& fields = it->customEntity->customFields;
    const CustomFieldRow* clientField = nullptr;
    for (const CustomFieldRow& f : fields) {
      // The first single-valued relation that is named "cliente" in any letter case, or that
      // refers to the client type, is taken. A relation that allows multiple values is passed over
      // even with that name.
      if (f.type != FieldType::relacionamento || f.isMultiple()) continue;
      if (f.name.toLower() == u"cliente"_s || f.referencedEntityId == clientTypeId) {
        clientField = &f;
        break;
      }
    }
    if (!clientField) continue;
    QSet<qint64> stored;
    for (const StockableRelationshipValue& v : it->stockableRelationshipValues)
      if (v.fieldId) stored.insert(*v.fieldId);
    // A field's slot depends on the whole layout, including stock data and which fields have stock
    // relation values, so it is computed for each document. Documents without a client field or
    // slot are missing from clientSlots, yet their ids are still passed on.
    const std::optional<int> slot = ValueLayout::build(fields, read.hasStock, stored).slotOf(clientField->id);
    if (slot) clientSlots.insert(id, *slot);
  }
  // Used when the client isn't found or has no filled value: id 42 gives "Cliente #42". Otherwise
  // the first value that isn't blank replaces it, so two blank values and a filled third give the
  // third.
  QString name = u"Cliente #%1"_s.arg(*chosen);
  try {
    const qint64 clientId = *chosen;
    const std::optional<EntityInstanceRow> client = co_await m_service->getEntityInstance(clientId);
    if (!guard) co_return;
    if (client)
      for (const QString& v : client->fieldValues)
        if (!v.trimmed().isEmpty()) {
          name = v;
          break;
        }
  } catch (...) {
    // The client's name is only the run's label: "Cliente #id" stands in and the link is written.
    if (!guard) co_return;
  }
  const qint64 runId = run.id;
  const qint64 clientId = *chosen;
  co_await m_service->updateClientForExecution(clientSlots, ids, runId, clientId, name);
  if (!guard) co_return;
  report(u"Cliente atualizado em todos os documentos do fluxo."_s, SnackKind::Success);
  recreateEditor();
  if (m_args.onChanged) m_args.onChanged();
}

// Changes which document is shown without touching the run's current step in the service. A target
// outside the documents is ignored: from step 2 of 3, +1 gives 3 and nothing happens.
QCoro::Task<void> WorkflowRunScreenState::moveDisplayStep(int delta) {
  QPointer<WorkflowRunScreenState> guard(this);
  if (!m_execution) co_return;
  const int target = m_displayStep + delta;
  if (target < 0 || target >= m_execution->documentInstanceIds.size()) co_return;
  // Read-only: the editor has nothing to save, but the rule stays the same as elsewhere.
  const bool saved = co_await saveCurrentForm();
  if (!guard || !saved) co_return;
  m_displayStep = target;
  recreateEditor();
  if (m_args.onDisplayStepChanged) m_args.onDisplayStepChanged(m_displayStep);
}

QCoro::Task<void> WorkflowRunScreenState::saveProgress() {
  QPointer<WorkflowRunScreenState> guard(this);
  const bool saved = co_await saveCurrentForm();
  if (!guard || !saved) co_return;
  report(u"Progresso salvo."_s, SnackKind::Success);
  if (m_args.onChanged) m_args.onChanged();
}

// The form is saved before the dialog opens, and the editor is looked up after that await because
// it may have been replaced meanwhile. The final `changed` makes the view refresh once the dialog
// is done.
QCoro::Task<void> WorkflowRunScreenState::launchFinance() {
  QPointer<WorkflowRunScreenState> guard(this);
  const bool saved = co_await saveCurrentForm();
  if (!guard || !saved) co_return;
  QPointer<RecordInstanceScreenState> editor = m_editor;
  if (!editor) co_return;
  co_await editor->showPostTransactionDialog();
  if (guard) emit changed();
}

// Works for both kinds of bar: a run being edited is saved first, a read-only one goes straight to
// the dialog. Without an editor nothing opens.
QCoro::Task<void> WorkflowRunScreenState::showTransactions() {
  QPointer<WorkflowRunScreenState> guard(this);
  if (!m_args.readOnly) {
    const bool saved = co_await saveCurrentForm();
    if (!guard || !saved) co_return;
  }
  QPointer<RecordInstanceScreenState> editor = m_editor;
  if (!editor) co_return;
  co_await editor->showDocumentTransactionsDialog();
}

}  // namespace brivanta::workflows
