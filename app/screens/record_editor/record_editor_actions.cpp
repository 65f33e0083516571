/*
 * Carries out what the user asks of the selected record: finalising, writing off stock, deleting,
 * launching transactions, previewing the PDF and moving stock. An action typically checks the
 * selection, saves pending edits where it works on the stored record, asks through a callback in
 * m_state->prompts, calls the service, and then brings the list and the selection up to date. This
 * object or the selection may be gone after a co_await, so a QPointer to the object is tested
 * before m_state is used again. RecordActions reports failures mostly in toasts; StockMovements
 * hands them back as text or logs them.
 */
#include "screens/record_editor/record_editor_actions.h"

#include <QDebug>
#include <QPointer>

#include "screens/record_editor/record_editor_saving.h"
#include "screens/record_editor/record_instance_screen_state.h"
#include "services/backend/app_error.h"
#include "services/backend/error_text.h"
#include "services/notification_service.h"
#include "services/record_editor/record_editor_service.h"

namespace brivanta::record_editor {

namespace {

void logError(const QString& prefix, const AppError& e) { qWarning().noquote() << prefix + errorText(e); }

}  // namespace

RecordActions::RecordActions(RecordInstanceScreenState* state) : QObject(state), m_state(state) {}

bool RecordActions::canFinalize() const {
  const std::optional<EntityInstance>& selected = m_state->selectedInstance();
  // A document inside a workflow run is left out: its finalisation goes through
  // showFinalizeForWorkflow. The selection is tested first because the later terms dereference it.
  return selected && m_state->info().isDocument() && !selected->isFinalized && !m_state->workflowExecutionId();
}

void RecordActions::markSelectedFinalized() {
  RecordInForm* selection = m_state->selection();
  if (!selection->record()) return;
  // Updates the local copies once the service has accepted the finalisation. The list gets the
  // moment the selection was given, so both hold the same one.
  const QDateTime now = selection->markFinalized();
  m_state->list()->markFinalized(selection->record()->id, now);
  emit m_state->selectedRecordChanged();
}

QCoro::Task<void> RecordActions::writeOffSelected() {
  if (!m_state->selectedInstance()) co_return;
  QPointer self(this);
  auto service = m_state->service();
  // A copy, because the selection may change while the service works.
  const QList<StockableRelationshipValue> values = m_state->selectedInstance()->stockableRelationshipValues;
  StockWriteOff outcome;
  try {
    outcome = co_await service->writeOffStock(values);
  } catch (const AppError& e) {
    // Called once the document is finalised: that stands, the stock is untouched.
    if (self) m_state->toast(QStringLiteral("Documento finalizado, mas a baixa de estoque falhou: ") + errorText(e));
    co_return;
  }
  if (!self) co_return;
  QHash<qint64, QString> names;
  if (!outcome.failedInstanceIds.isEmpty()) {
    try {
      names = co_await service->readClientNames(outcome.failedInstanceIds);
    } catch (const AppError& e) {
      // The items not written off are still reported below, by number instead of name.
      logError(QStringLiteral("Erro ao ler nomes dos itens não baixados: "), e);
    }
    if (!self) co_return;
  }
  notifyStockWriteOff(outcome, names);
}

void RecordActions::notifyStockWriteOff(const StockWriteOff& outcome, const QHash<qint64, QString>& failedNames) {
  const auto notice = writeOffNotice(outcome, failedNames);
  NotificationService* notifications = m_state->notifications();
  if (!notice || !notifications) return;
  notifications->showRichToast(notice->title, notice->lines, notice->warning);
}

QCoro::Task<void> RecordActions::showFinalizeDialog() {
  // The steps run in a fixed order: save, ask, finalise, mark, write off, reload the list, and
  // launch the transaction last. Here the document is already finalised when the launch opens, so
  // cancelling the launch undoes nothing; showFinalizeForWorkflow does it the other way round.
  if (!m_state->selectedInstance()) co_return;
  QPointer self(this);
  // Finalising works on the stored record: edits are saved first, or nothing happens.
  const auto saved = co_await m_state->saving()->saveBeforeAction();
  if (!saved || !self || !m_state->selectedInstance()) co_return;
  // A reference into the selection, good only until the next co_await. What is needed later, the
  // flag and the summary, is taken from it now.
  const auto& items = m_state->selectedInstance()->stockableRelationshipValues;
  const bool stock = hasStockItems(items);
  FinalizeRequest request{FinalizeVariant::Editor, stock, stockItemsSummary(items)};
  if (!m_state->prompts.askFinalize) co_return;
  const std::optional<FinalizeOptions> options = co_await m_state->prompts.askFinalize(request);
  if (!self || !options || !m_state->selectedInstance()) co_return;

  auto service = m_state->service();
  const qint64 recordId = m_state->selectedInstance()->id;
  try {
    co_await service->finalizeRecord(recordId);
  } catch (const AppError& e) {
    if (self) m_state->toast(QStringLiteral("Erro ao finalizar: ") + errorText(e));
    co_return;
  }
  if (!self) co_return;
  markSelectedFinalized();
  if (options->writeOffStock && stock) {
    co_await writeOffSelected();
    if (!self) co_return;
  }
  RecordList* list = m_state->list();
  const bool reloaded = co_await list->loadInstances();
  if (!self) co_return;
  // Archived records show from here on, the finalised one among them.
  if (list->showArchived()) list->filterInstances(list->searchText());
  else list->setShowArchived(true);
  // The document is finalised whatever failed after it: the message says so.
  m_state->toast(reloaded
                     ? QStringLiteral("Documento finalizado e arquivado.")
                     : QStringLiteral("Documento finalizado e arquivado, mas não foi possível atualizar a lista."));
  // The launch needs the record to stay selected, so the selection is cleared only when there is
  // none to make.
  if (!options->launchTransaction) {
    m_state->selectInstance(std::nullopt);
    co_return;
  }
  co_await showPostTransactionDialog();
}

QCoro::Task<bool> RecordActions::showFinalizeForWorkflow(bool endsRun) {
  // True means the document is finalised. False covers a missing selection, a failed save, a
  // cancelled question or launch, and a refusal by the service. A failed stock write-off still
  // gives true, as it is only reported.
  if (!m_state->selectedInstance()) co_return false;
  QPointer self(this);
  const auto saved = co_await m_state->saving()->saveBeforeAction();
  if (!saved || !self || !m_state->selectedInstance()) co_return false;
  const auto& items = m_state->selectedInstance()->stockableRelationshipValues;
  const bool stock = hasStockItems(items);
  FinalizeRequest request{endsRun ? FinalizeVariant::WorkflowEnd : FinalizeVariant::Workflow, stock,
                          stockItemsSummary(items)};
  if (!m_state->prompts.askFinalize) co_return false;
  const std::optional<FinalizeOptions> options = co_await m_state->prompts.askFinalize(request);
  if (!self || !options || !m_state->selectedInstance()) co_return false;
  if (options->launchTransaction) {
    // Cancelling the launch cancels the finalisation.
    const bool launched = co_await showPostTransactionDialog();
    if (!self || !launched || !m_state->selectedInstance()) co_return false;
  }
  auto service = m_state->service();
  const qint64 recordId = m_state->selectedInstance()->id;
  try {
    co_await service->finalizeRecord(recordId);
  } catch (const AppError& e) {
    // The step stays open; a launch made just before is kept and said to be.
    if (self)
      m_state->toast(QStringLiteral("Erro ao finalizar: ") + errorText(e) +
                     (options->launchTransaction
                          ? QStringLiteral(" O lançamento foi salvo, mas o documento não foi finalizado.")
                          : QStringLiteral(" O documento não foi finalizado.")));
    co_return false;
  }
  // The service has already finalised the document, so the answer is true even though this object
  // is gone.
  if (!self) co_return true;
  markSelectedFinalized();
  // Unlike the editor's flow, the list isn't reloaded or switched to archived records here, and
  // the selection isn't cleared.
  if (options->writeOffStock && stock) co_await writeOffSelected();
  co_return true;
}

QCoro::Task<void> RecordActions::showDeleteConfirmationDialog() {
  if (!m_state->selectedInstance()) co_return;
  if (m_state->workflowExecutionId()) {
    co_await showWorkflowBlockedDialog();
    co_return;
  }
  if (!m_state->prompts.confirmDelete) co_return;
  QPointer self(this);
  const auto recordName = m_state->list()->displayNameOf(*m_state->selectedInstance());
  const bool confirmed = co_await m_state->prompts.confirmDelete(recordName);
  // The dialog is modal: the selection is still the record it named.
  if (!self || !confirmed || !m_state->selectedInstance()) co_return;
  const qint64 recordId = m_state->selectedInstance()->id;
  co_await deleteInstance(recordId);
}

QCoro::Task<void> RecordActions::deleteInstance(qint64 recordId) {
  QPointer self(this);
  auto service = m_state->service();
  try {
    co_await service->deleteRecord(recordId);
  } catch (const AppError& e) {
    if (self) m_state->toast(QStringLiteral("Erro ao apagar: ") + errorText(e));
    co_return;
  }
  if (!self) co_return;
  m_state->toast(QStringLiteral("Registro apagado."));
  m_state->list()->remove(recordId);
  // The reload runs on its own and isn't awaited. The list comes in as a parameter, which the
  // coroutine keeps in its own frame; a capture would live in the temporary lambda and be gone
  // once the coroutine resumed.
  [](QPointer<RecordList> list) -> QCoro::Task<void> {
    if (list) co_await list->loadInstances();
  }(m_state->list());
  m_state->selectInstance(std::nullopt);
}

QCoro::Task<void> RecordActions::showWorkflowBlockedDialog() {
  const std::optional<qint64> runId = m_state->workflowExecutionId();
  // Requires both a run and a handler, so the dereference of runId below is reached only with a
  // value.
  const bool canOpen = runId.has_value() && static_cast<bool>(m_state->args().onOpenWorkflow);
  if (!m_state->prompts.showWorkflowBlocked) co_return;
  QPointer self(this);
  const bool open = co_await m_state->prompts.showWorkflowBlocked(runId, canOpen);
  if (self && open && canOpen) m_state->args().onOpenWorkflow(*runId);
}

QCoro::Task<bool> RecordActions::showPostTransactionDialog() {
  // A cancelled launch, a failed save and an unset prompt all give false, which
  // showFinalizeForWorkflow treats as a reason not to finalise.
  if (!m_state->selectedInstance()) co_return false;
  QPointer self(this);
  const auto saved = co_await m_state->saving()->saveBeforeAction();
  if (!saved || !self || !m_state->selectedInstance()) co_return false;
  if (!m_state->prompts.launchTransaction) co_return false;
  const bool launched = co_await m_state->prompts.launchTransaction();
  co_return self&& launched;
}

QCoro::Task<void> RecordActions::showDocumentTransactionsDialog() {
  if (!m_state->selectedInstance()) co_return;
  const RecordTypeInfo& info = m_state->info();
  const EntityInstance& selected = *m_state->selectedInstance();
  const qint64 id = selected.id;
  std::optional<QString> cached;
  const QHash<qint64, QString>& names = m_state->list()->documentDisplayNames();
  // The name is taken only if the list has one, so that a missing name reaches the title as none
  // and not as an empty text.
  if (names.contains(id) && info.isDocument()) cached = names.value(id);
  const QString sigla = info.type.sigla.value_or(QString());
  const QString title =
      documentTransactionsTitle(cached, sigla.isEmpty() ? std::nullopt : std::optional(sigla), selected.documentNumber);
  if (!m_state->prompts.showDocumentTransactions) co_return;
  // Gathered before the wait, as info and selected are references. Nothing of this object is used
  // afterwards, so no QPointer is needed.
  const auto workspaceId = info.workspaceId();
  const auto total = m_state->calculateTotal();
  co_await m_state->prompts.showDocumentTransactions(id, workspaceId, title, total);
}

QCoro::Task<void> RecordActions::openPdfPreview() {
  if (!m_state->selectedInstance()) co_return;
  QPointer self(this);
  auto service = m_state->service();
  const qint64 recordId = m_state->selectedInstance()->id;
  std::optional<EntityInstanceRow> row;
  try {
    row = co_await service->readDocumentForStudio(recordId);
  } catch (const AppError& e) {
    if (self) m_state->toast(QStringLiteral("Erro ao abrir o PDF: ") + errorText(e));
    co_return;
  }
  if (!self) co_return;
  if (!row) {
    m_state->toast(QStringLiteral("Documento não encontrado. Ele pode ter sido apagado."));
    co_return;
  }
  if (m_state->prompts.openStudio) m_state->prompts.openStudio(*row, m_state->info().workspaceId());
}

// --- stock movements -------------------------------------------------------------------------

StockMovements::StockMovements(RecordInstanceScreenState* state) : QObject(state), m_state(state) {}

bool StockMovements::offersStockMovement() const {
  const RecordTypeInfo& info = m_state->info();
  return m_state->selectedInstance() && !info.isDocument() && info.type.hasStock && !info.type.isService;
}

QCoro::Task<std::optional<StockDialogContext>> StockMovements::prepareStockMovement() {
  const QString workspaceId = m_state->info().workspaceId();
  if (workspaceId.isEmpty() || !m_state->selectedInstance()) co_return std::nullopt;
  QPointer self(this);
  auto service = m_state->service();
  // Stock, cost and unit come from the form, so edits not yet saved count; confirmStockMovement
  // saves them before it moves anything. All of it is read before the first wait.
  const RecordFormModel* form = m_state->form();
  StockDialogContext context;
  context.stock = decimalOrZero(form->text(kQuantityKey));
  context.cost = form->amount(kCostKey);
  context.unit = form->unit();
  try {
    // Read one after the other: if the strategy fails, the accounts aren't tried. After an error
    // the context is still returned with what was read, and the rest keeps its defaults.
    context.strategy = co_await service->readCostStrategy(workspaceId);
    if (!self) co_return std::nullopt;
    context.accounts = co_await service->readActiveAccounts(workspaceId);
  } catch (const AppError& e) {
    if (self) logError(QStringLiteral("Erro ao preparar movimentação de estoque: "), e);
  }
  if (!self) co_return std::nullopt;
  co_return context;
}

QCoro::Task<QString> StockMovements::confirmStockMovement(bool entry, double quantity, std::optional<qint64> unitCost,
                                                          QString note, std::optional<qint64> expenseAccountId) {
  // The returned text is the error to show, and an empty one means the movement was recorded or
  // this object has gone.
  if (!m_state->selectedInstance()) co_return QStringLiteral("Nenhum registro selecionado.");
  QPointer self(this);
  auto service = m_state->service();
  if (m_state->form()->hasUnsavedChanges()) {
    // The reload at the end takes the stored record into the form, so edits are saved first;
    // anything but Saved stops before stock moves.
    const SaveResult saved = co_await m_state->saving()->saveInstance();
    if (!self) co_return QString();
    if (saved.outcome != SaveOutcome::Saved)
      co_return QStringLiteral("as alterações do registro não foram salvas; nada foi movimentado.");
  }
  if (!m_state->selectedInstance()) co_return QStringLiteral("Nenhum registro selecionado.");
  RecordEditorService::StockMovement movement;
  movement.recordId = m_state->selectedInstance()->id;
  movement.entry = entry;
  movement.quantity = quantity;
  movement.unitCost = unitCost;
  movement.note = note;
  movement.expenseAccountId = expenseAccountId;
  // Describes the movement in one text, with -1 for an absent cost or account: record 12, an entry
  // of 2.5 at 1990 with note "ajuste" and no account gives "12|1|2.5|1990|ajuste|-1". Seventeen
  // digits keep two different quantities from reading the same.
  const QString action = QStringLiteral("%1|%2|%3|%4|%5|%6")
                             .arg(movement.recordId)
                             .arg(entry)
                             .arg(quantity, 0, 'g', 17)
                             .arg(unitCost.value_or(-1))
                             .arg(note)
                             .arg(expenseAccountId.value_or(-1));
  // The key belongs to the action text. It is given up with done only after the service accepts,
  // so trying the same movement again after an error asks for the key of the same action.
  movement.createKey = m_keys.keyFor(action);
  try {
    co_await service->recordStockMovement(movement);
  } catch (const AppError& e) {
    co_return errorText(e);
  }
  if (self) m_keys.done(action);
  if (!self) co_return QString();
  // The server holds the new quantity and cost: the form takes them from there.
  RecordList* list = m_state->list();
  co_await list->loadInstances();
  if (!self) co_return QString();
  co_await m_state->reloadCurrentInstance();
  co_return QString();
}

}  // namespace brivanta::record_editor
