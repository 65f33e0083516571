#include "screens/record_editor/record_instance_screen_state.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QDebug>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>

#include "services/backend/app_error.h"
#include "services/backend/error_text.h"
#include "services/backend/load_status.h"
#include "services/backend/realtime_refresh_mixin.h"
#include "services/notification_service.h"
#include "services/record_editor/record_editor_service.h"

namespace brivanta {

using namespace record_editor;

namespace {

void logError(const QString& prefix, const AppError& e) { qWarning().noquote() << prefix + errorText(e); }

}  // namespace

RecordInstanceScreenState::RecordInstanceScreenState(RecordEditorArgs args,
                                                     std::shared_ptr<RecordEditorService> service,
                                                     NotificationService* notifications, QString userId,
                                                     QObject* parent)
    : QObject(parent),
      m_args(std::move(args)),
      m_service(std::move(service)),
      m_notifications(notifications),
      m_userId(std::move(userId)),
      m_form(new RecordFormModel(this)) {
  if (!m_args.recordType) m_args.recordType = std::make_shared<CustomEntity>();
  m_type = new EditorType(m_args.recordType, this);
  m_list = new RecordList(m_service, m_type, m_userId, this);
  m_workspace = new EditorWorkspace(m_service, m_type, m_userId, this);
  m_selection = new RecordInForm(this);
  m_saving = new RecordSaving(this);
  m_actions = new RecordActions(this);
  m_stock = new StockMovements(this);
  hasKeyboardFocus = [this] { return focusInTextInput(); };
  // A retry of the list (its button, the backend's return) reads the whole editor again while
  // its first load failed: the list alone would name records without their type's fields.
  QObject::disconnect(m_list->listStatus(), nullptr, m_list, nullptr);
  connect(m_list->listStatus(), &LoadStatus::retryRequested, this, [this] {
    if (m_initialFailed) {
      if (!m_loading) start();
    } else {
      m_list->loadInstances();
    }
  });
  m_refresh = new RealtimeRefreshMixin(this, QList<DataKind>{DataKind::Records, DataKind::Tags},
                                       [self = QPointer(this)]() -> QCoro::Task<void> {
                                         if (self) co_await self->onRealtimeRefresh();
                                       });
}

RecordInstanceScreenState::~RecordInstanceScreenState() = default;

// Each message tells the outcome of the latest action: it takes the place of the editor's
// previous one rather than stacking over the screen (two saves made two toasts).
void RecordInstanceScreenState::toast(const QString& message) {
  if (!m_notifications) return;
  if (!m_lastToastId.isEmpty()) m_notifications->removeToast(m_lastToastId);
  m_notifications->showToast(message);
  m_lastToastId = m_notifications->toasts().isEmpty() ? QString() : m_notifications->toasts().last().id;
}

NotificationService* RecordInstanceScreenState::notifications() const { return m_notifications; }

bool RecordInstanceScreenState::focusInTextInput() const {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
  QWidget* focus = QApplication::focusWidget();
  return qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus) ||
         qobject_cast<QAbstractSpinBox*>(focus);
}

void RecordInstanceScreenState::start() {
  [](QPointer<RecordInstanceScreenState> self) -> QCoro::Task<void> {
    if (self) co_await self->loadInitialData();
  }(this);
}

// --- host operations -------------------------------------------------------------------------

void RecordInstanceScreenState::flushAutoSave() { m_saving->flushAutoSave(); }

QCoro::Task<RecordInstanceScreenState::SaveOutcome> RecordInstanceScreenState::saveData() {
  RecordSaving* saving = m_saving;
  co_return co_await saving->saveData();
}

QCoro::Task<bool> RecordInstanceScreenState::showFinalizeForWorkflow(bool endsRun) {
  RecordActions* actions = m_actions;
  co_return co_await actions->showFinalizeForWorkflow(endsRun);
}

QCoro::Task<bool> RecordInstanceScreenState::showPostTransactionDialog() {
  RecordActions* actions = m_actions;
  co_return co_await actions->showPostTransactionDialog();
}

QCoro::Task<void> RecordInstanceScreenState::showDocumentTransactionsDialog() {
  RecordActions* actions = m_actions;
  co_await actions->showDocumentTransactionsDialog();
}

// --- loading -------------------------------------------------------------------------------

QCoro::Task<void> RecordInstanceScreenState::loadInitialData() {
  QPointer self(this);
  auto service = m_service;
  m_loading = true;
  emit loadingChanged(true);
  m_list->prefetch();
  try {
    EditorType* type = m_type;
    co_await type->load(service);
    if (!self) co_return;
    m_form->reset(info(), info().type.hasStock);
    if (m_args.formOnly) m_list->setListPanelVisible(false);
    if (m_selection->record() || m_args.recordId) co_await reloadCurrentInstance();
    if (!self) co_return;
    RecordList* list = m_list;
    co_await list->loadInstances();
    if (!self) co_return;
    EditorWorkspace* workspace = m_workspace;
    co_await workspace->load();
    if (!self) co_return;
    m_initialFailed = false;
  } catch (const AppError& e) {
    logError(QStringLiteral("Erro no loadInitialData: "), e);
    if (!self) co_return;
    m_list->dropPrefetch();  // a later load reads afresh
    m_initialFailed = true;
    // Saving stays blocked: an editor without its type would write shifted values. The list
    // shows the failure in its place and reads everything again when the backend is back.
    m_type->setLayoutError(QStringLiteral("Não foi possível carregar os registros: ") + errorText(e));
    m_list->listStatus()->failed(e);
  }
  if (!self) co_return;
  m_loading = false;
  emit loadingChanged(false);
}

QCoro::Task<void> RecordInstanceScreenState::reloadCurrentInstance() {
  const std::optional<EntityInstance>& selected = m_selection->record();
  const std::optional<qint64> id = selected ? std::optional<qint64>(selected->id) : m_args.recordId;
  if (!id) co_return;
  QPointer self(this);
  auto service = m_service;
  try {
    const StoredRecord stored = co_await service->readRecord(*id);
    if (!self) co_return;
    const ParsedRow& parsed = stored.row;
    if (parsed.unit) m_list->noteUnit(parsed.instance.id, *parsed.unit);
    selectInstance(parsed.instance);
    m_form->setFieldFeeSelections(stored.feeSelections);
    m_saving->rememberFeeSelections(stored.feeSelections);
    m_selection->setWorkflowExecutionId(parsed.workflowExecutionId);
    emit selectedRecordChanged();
  } catch (const AppError& e) {
    // A background refresh of the record shown: it stays as it was; the next change reads again.
    logError(QStringLiteral("Erro ao recarregar instância atual: "), e);
  }
}

QCoro::Task<void> RecordInstanceScreenState::onRealtimeRefresh() {
  QPointer self(this);
  if (m_initialFailed) {
    if (!m_loading) co_await loadInitialData();
    co_return;
  }
  RecordList* list = m_list;
  co_await list->loadInstances();
  if (!self) co_return;
  // Never overwrite what the user is typing: untouched fields follow, typed ones stay.
  RecordSaving* saving = m_saving;
  if (!m_form->hasUnsavedChanges() && !(hasKeyboardFocus && hasKeyboardFocus())) co_await reloadCurrentInstance();
  else co_await saving->mergeRemoteChange();
}

QCoro::Task<void> RecordInstanceScreenState::editTemplate() {
  if (!typeLoaded() || (!m_args.editTemplate && !prompts.editTemplate)) co_return;
  QPointer self(this);
  const CustomEntityRow stored = *info().row;
  if (m_args.editTemplate) co_await m_args.editTemplate();
  else co_await prompts.editTemplate(stored);
  if (!self) co_return;
  m_type->forgetStockFlags();
  m_list->forgetDisplayNames();
  if (m_args.onTypeChanged) m_args.onTypeChanged();
  co_await loadInitialData();
}

// --- the record in the form ------------------------------------------------------------------

void RecordInstanceScreenState::selectInstance(const std::optional<EntityInstance>& record) {
  m_selection->setInvalidFields({});
  if (record) {
    m_selection->show(*record, m_list->instanceWorkflowExecutionIds());
    m_form->reset(info(), info().type.hasStock);
    m_form->load(info(), *record, m_list->instanceUnits().value(record->id));
    m_saving->rememberLoaded(*record);
    m_saving->setRemoteNotice(QString(), false);
    emit selectionChanged();
    return;
  }
  // A new record: the inputs go for one frame so none holds a model being reset.
  m_selection->hideForm();
  QTimer::singleShot(0, this, [this] {
    m_selection->record().reset();
    m_selection->setWorkflowExecutionId(std::nullopt);
    m_form->reset(info(), info().type.hasStock);
    m_saving->startNew();
    m_saving->setRemoteNotice(QString(), false);
    m_selection->showNew();
    emit selectionChanged();
    emit m_selection->showFormChanged(true);
  });
}

QCoro::Task<void> RecordInstanceScreenState::selectInstanceWithAutosave(EntityInstance record) {
  if (m_selection->holds(record.id)) co_return;
  QPointer self(this);
  if (m_form->hasUnsavedChanges()) {
    RecordSaving* saving = m_saving;
    const SaveResult result = co_await saving->saveInstance();
    if (!self) co_return;
    // A rejected form or a failed save keeps the user on the record with the edits.
    if (result.outcome != SaveOutcome::Saved) co_return;
  }
  selectInstance(m_list->find(record.id).value_or(record));
  // The list does not carry fee links; without them the next save would drop them.
  co_await readFeeSelections(record.id);
}

QCoro::Task<void> RecordInstanceScreenState::readFeeSelections(qint64 recordId) {
  QPointer self(this);
  auto service = m_service;
  try {
    const StoredRecord stored = co_await service->readRecord(recordId);
    if (!self || !m_selection->holds(recordId)) co_return;
    if (m_form->fieldFeeSelections().isEmpty()) {
      m_form->setFieldFeeSelections(stored.feeSelections);
      m_saving->rememberFeeSelections(stored.feeSelections);
    }
  } catch (const AppError& e) {
    // The form keeps the fee choices it holds; with none, it would show the fields as without a
    // fee, which is not what is stored: the user is told the links were not read.
    logError(QStringLiteral("Erro ao ler taxas do registro: "), e);
    if (self && m_selection->holds(recordId))
      toast(QStringLiteral("Não foi possível carregar as taxas vinculadas deste registro: ") + errorText(e));
  }
}

// --- totals and options ----------------------------------------------------------------------

qint64 RecordInstanceScreenState::calculateTotal() const {
  return documentTotalCents(info(), *m_form, m_workspace->workspaceFees());
}

SummaryFigures RecordInstanceScreenState::summary() const {
  return formSummary(info(), *m_form, m_workspace->workspaceFees());
}

QCoro::Task<QString> RecordInstanceScreenState::changeFieldOption(qint64 fieldId, QStringList options,
                                                                  std::optional<QString> oldText,
                                                                  std::optional<QString> newText) {
  QPointer self(this);
  auto service = m_service;
  try {
    co_await service->changeFieldOption(fieldId, options, oldText, newText);
  } catch (const AppError& e) {
    co_return errorText(e);
  }
  if (!self) co_return QString();
  m_type->setOptions(fieldId, options);
  const CustomField* field = info().field(fieldId);
  if (field && oldText) {
    const auto next = applyOptionChangeToFormValue(m_form->value(fieldId), *oldText, newText, field->isMultiple());
    // The stored records changed the same way: the form stays as clean as it was.
    if (next) {
      const bool dirty = m_form->hasUnsavedChanges();
      m_form->setValue(fieldId, *next);
      m_form->setUnsavedChanges(dirty);
    }
  }
  emit fieldOptionsChanged(fieldId);
  co_return QString();
}

}  // namespace brivanta
