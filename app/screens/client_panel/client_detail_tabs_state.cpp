/*
 * Coordinates the data of the whole client panel: it reads the client record, transactions, runs
 * and events itself and hands notes and messages to two child objects. Selecting a tab calls
 * loadTab, which reads a list only if it is absent, while retries and realtime refreshes force a
 * new read. The plain lists share one path, loadRows over replaceRows, which stores the rows,
 * emits the change signal and updates the list's LoadStatus. Events depend on the client record,
 * so their first load waits until loadClient has settled, whether it succeeded or failed.
 */
#include "screens/client_panel/client_detail_tabs_state.h"

#include <QCoroSignal>

#include "models/record_label.h"
#include "services/app_services.h"
#include "services/backend/app_error.h"
#include "services/backend/create_key.h"
#include "services/backend/load_status.h"
#include "services/backend/realtime_refresh_mixin.h"
#include "services/backend/service_errors.h"
#include "services/finance/finance_service.h"
#include "services/records/entity_notes_service.h"
#include "services/records/message_template_service.h"
#include "services/records/records_gateway.h"
#include "services/workflows/workflow_service.h"

namespace brivanta {

namespace {

// Walks the fields in the entity's own order and skips blank values, so with two e-mail fields of
// which the first holds only spaces, the second one is returned, trimmed.
std::optional<QString> firstValueOfType(const FieldValueIndex& index, FieldType type) {
  for (const CustomFieldRow& field : index.entity().customFields) {
    if (field.type != type) continue;
    const QString value = index.rawValue(field).trimmed();
    if (!value.isEmpty()) return value;
  }
  return std::nullopt;
}

}  // namespace

// Members initialise in the order the class declares them, so m_workspaceId and m_templateService
// must be declared before the two tabs that read them here. The client lambda names its reference
// return type on purpose: the messages tab then sees the current m_clientIndex on each call, where
// a deduced type would return a copy.
ClientDetailTabsState::ClientDetailTabsState(qint64 instanceId, QString workspaceId, AppServices* services,
                                             QObject* parent)
    : QObject(parent),
      m_instanceId(instanceId),
      m_workspaceId(std::move(workspaceId)),
      m_services(services),
      m_financialService(AppServices::create<FinanceService>(services)),
      m_workflowService(AppServices::create<WorkflowService>(services)),
      m_templateService(AppServices::create<MessageTemplateService>(services)),
      m_notesTab(new ClientNotesTab(
          instanceId, m_workspaceId,
          std::unique_ptr<EntityNotesService>(AppServices::create<EntityNotesService>(services)), this)),
      m_messagesTab(new ClientMessagesTab(
          m_workspaceId, services, m_templateService.get(),
          [this]() -> const std::optional<FieldValueIndex>& { return m_clientIndex; }, this)),
      m_clientStatus(new LoadStatus(QStringLiteral("os dados do cliente"), this)),
      m_txStatus(new LoadStatus(QStringLiteral("as transações do cliente"), this)),
      m_visitStatus(new LoadStatus(QStringLiteral("os atendimentos do cliente"), this)),
      m_eventStatus(new LoadStatus(QStringLiteral("os eventos do cliente"), this)) {
  connect(m_clientStatus, &LoadStatus::retryRequested, this, [this] { loadClient(); });
  // Forced, as in the two below: a failed refresh keeps the old rows, and an unforced load would
  // stop at them.
  connect(m_txStatus, &LoadStatus::retryRequested, this, [this] { loadTransactions(true); });
  connect(m_visitStatus, &LoadStatus::retryRequested, this, [this] { loadExecutions(true); });
  connect(m_eventStatus, &LoadStatus::retryRequested, this, [this] { loadEvents(true); });
  connect(m_notesTab, &ClientNotesTab::errorRaised, this, &ClientDetailTabsState::errorRaised);
  connect(m_messagesTab, &ClientMessagesTab::errorRaised, this, &ClientDetailTabsState::errorRaised);
  new RealtimeRefreshMixin(this,
                           {DataKind::Transactions, DataKind::WorkflowRuns, DataKind::CalendarEvents, DataKind::Records},
                           [self = QPointer<ClientDetailTabsState>(this)]() -> QCoro::Task<void> {
                             if (self) co_await self->refreshLoaded();
                           });
}

QCoro::Task<void> ClientDetailTabsState::refreshLoaded() {
  QPointer<ClientDetailTabsState> self(this);
  // Each list stays on screen until its new rows arrive; one that fails keeps what it showed,
  // marked as not current.
  if (m_transactions) co_await loadTransactions(true);
  if (!self) co_return;
  if (m_executions) co_await loadExecutions(true);
  if (!self) co_return;
  if (m_events && m_clientSettled) co_await loadEvents(true);
}

template <typename Row>
QCoro::Task<bool> ClientDetailTabsState::replaceRows(std::optional<QList<Row>>& slot,
                                                     QCoro::Task<QList<Row>> (ClientDetailTabsState::*read)(),
                                                     void (ClientDetailTabsState::*changed)()) {
  QPointer<ClientDetailTabsState> self(this);
  QList<Row> rows = co_await (this->*read)();
  if (!self) co_return false;
  // slot refers to a member of this object, so it may be written only after the check above. A
  // throwing read never gets here, which is what keeps the old rows.
  slot = std::move(rows);
  emit(this->*changed)();
  co_return true;
}

template <typename Row>
QCoro::Task<void> ClientDetailTabsState::loadRows(std::optional<QList<Row>>& slot,
                                                  QCoro::Task<QList<Row>> (ClientDetailTabsState::*read)(),
                                                  void (ClientDetailTabsState::*changed)(), LoadStatus* status) {
  QPointer<ClientDetailTabsState> self(this);
  try {
    // False means the object went away during the read; status belongs to it and must not be
    // touched then.
    if (co_await replaceRows(slot, read, changed)) status->succeeded();
  } catch (...) {
    if (self) status->failed(std::current_exception());
  }
}

LoadStatus* ClientDetailTabsState::status(Tab tab) const {
  switch (tab) {
    case Finances:
      return m_txStatus;
    case Visits:
      return m_visitStatus;
    case Events:
      return m_eventStatus;
    case Notes:
      return m_notesTab->status();
    case Messages:
      return m_messagesTab->status();
  }
  // Reached for a tab that has no load status of its own, so callers must be ready for null.
  return nullptr;
}

QCoro::Task<QList<TransactionRow>> ClientDetailTabsState::readTransactions() {
  co_return co_await m_financialService->getTransactionsByClient(m_instanceId);
}

QCoro::Task<QList<WorkflowExecutionRow>> ClientDetailTabsState::readExecutions() {
  co_return co_await m_workflowService->getExecutionsByClient(m_instanceId);
}

QCoro::Task<QList<ClientEvent>> ClientDetailTabsState::readEvents() {
  // Held in the coroutine's frame, so the loader lives until the awaited load has finished;
  // returning the inner task without awaiting it would destroy the loader too early.
  const std::unique_ptr<ClientEventsLoader> loader(AppServices::create<ClientEventsLoader>(m_services));
  const auto today = QDate::currentDate();
  co_return co_await loader->load(m_instanceId, m_workspaceId, m_clientIndex, m_clientName, today);
}

ClientDetailTabsState::~ClientDetailTabsState() = default;

AppServices* ClientDetailTabsState::services() const { return m_services; }

QCoro::Task<void> ClientDetailTabsState::loadClient() {
  QPointer<ClientDetailTabsState> self(this);
  std::optional<FieldValueIndex> index;
  // Read before the load, because succeeded() below changes the status and the check at the end
  // needs to know how it stood earlier.
  const bool wasFailing = m_clientStatus->failing();
  try {
    index = co_await m_templateService->loadIndexForInstance(m_instanceId);
    if (!self) co_return;
    m_clientStatus->succeeded();
  } catch (...) {
    // The tabs that fill from the client (messages, the client's dates among the events) say
    // so, and read again with it once it is back.
    if (!self) co_return;
    m_clientStatus->failed(std::current_exception());
  }
  if (index) {
    const QStringList& values = index->instance().fieldValues;
    // The record's first field value serves as its name. If it is missing or empty, record 42
    // becomes "Registro #42".
    m_clientName = !values.isEmpty() && !values.first().isEmpty() ? values.first()
                                                                    : QStringLiteral("Registro #%1").arg(m_instanceId);
    m_clientEmail = firstValueOfType(*index, FieldType::email);
    // Moved last: the name and e-mail above are read from index, and values refers into it.
    m_clientIndex = std::move(index);
  }
  // Set after a failure too, otherwise an events load waiting for the client would never go on. It
  // comes before the signals, so a load started by one of their handlers does not wait for a
  // signal that may already have passed.
  m_clientSettled = true;
  emit clientChanged();
  emit clientLoadSettled();
  // The events read without the client's own dates: read them again now that they are known.
  if (wasFailing && m_clientIndex && (m_events || m_eventStatus->failing())) co_await loadEvents(true);
}

QCoro::Task<void> ClientDetailTabsState::loadTab(int position) {
  switch (position) {
    case Finances:
      co_await loadTransactions();
      break;
    case Visits:
      co_await loadExecutions();
      break;
    case Events:
      co_await loadEvents();
      break;
    case Notes:
      co_await m_notesTab->load();
      break;
    case Messages: {
      QPointer<ClientDetailTabsState> self(this);
      // A failed template read is caught inside loadTemplates, so the runs for the chooser are
      // still loaded afterwards.
      co_await m_messagesTab->loadTemplates();
      if (!self) co_return;
      co_await loadExecutions();
      break;
    }
    default:
      break;
  }
}

QCoro::Task<void> ClientDetailTabsState::loadTransactions(bool force) {
  // Tests for presence, not content: a client with no transactions holds an empty list and is not
  // queried again without force.
  if (m_transactions && !force) co_return;
  co_await loadRows(m_transactions, &ClientDetailTabsState::readTransactions,
                    &ClientDetailTabsState::transactionsChanged, m_txStatus);
}

QCoro::Task<void> ClientDetailTabsState::loadExecutions() { co_await loadExecutions(false); }

QCoro::Task<void> ClientDetailTabsState::loadExecutions(bool force) {
  if (m_executions && !force) co_return;
  co_await loadRows(m_executions, &ClientDetailTabsState::readExecutions, &ClientDetailTabsState::executionsChanged,
                    m_visitStatus);
}

QCoro::Task<void> ClientDetailTabsState::loadEvents(bool force) {
  if (m_events && !force) co_return;
  QPointer<ClientDetailTabsState> self(this);
  // The client's own dates come from the client record: wait for it, so a fast events load
  // cannot leave them out.
  if (!m_clientSettled) {
    // Resumes on the signal that loadClient emits at its end. The object may be gone by then,
    // hence the check that follows.
    co_await qCoro(this, &ClientDetailTabsState::clientLoadSettled);
    if (!self) co_return;
  }
  co_await loadRows(m_events, &ClientDetailTabsState::readEvents, &ClientDetailTabsState::eventsChanged, m_eventStatus);
}

// Forgetting first makes the unforced load in loadTab read the templates again. The runs, if
// already held, are not read again.
QCoro::Task<void> ClientDetailTabsState::reloadTemplates() {
  m_messagesTab->forgetTemplates();
  co_await loadTab(Messages);
}

// Looks the run up among those already loaded and passes a copy on. No id, no loaded runs or an
// unknown id all pass an empty choice, which clears the run and its documents in the messages tab.
QCoro::Task<void> ClientDetailTabsState::selectMsgExecution(std::optional<qint64> executionId) {
  std::optional<WorkflowExecutionRow> chosen;
  if (executionId && m_executions) {
    for (const WorkflowExecutionRow& e : *m_executions)
      if (e.id == *executionId) chosen = e;
  }
  co_await m_messagesTab->selectExecution(std::move(chosen));
}

}  // namespace brivanta
