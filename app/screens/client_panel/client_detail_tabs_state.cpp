#include "screens/client_panel/client_detail_tabs_state.h"

#include <QDebug>

#include <QCoroSignal>

#include "models/record_label.h"
#include "services/backend/create_key.h"
#include "services/backend/app_error.h"
#include "services/app_services.h"
#include "services/records/entity_notes_service.h"
#include "services/backend/error_text.h"
#include "services/finance/finance_service.h"
#include "services/records/message_template_service.h"
#include "services/backend/realtime_refresh_mixin.h"
#include "services/backend/service_errors.h"
#include "services/records/records_gateway.h"
#include "services/workflows/workflow_service.h"

namespace brivanta {

namespace {

std::optional<QString> firstValueOfType(const FieldValueIndex& index, FieldType type) {
  for (const CustomFieldRow& field : index.entity().customFields) {
    if (field.type != type) continue;
    const QString value = index.rawValue(field).trimmed();
    if (!value.isEmpty()) return value;
  }
  return std::nullopt;
}

}  // namespace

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
          [this]() -> const std::optional<FieldValueIndex>& { return m_clientIndex; }, this)) {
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
  // Each list stays on screen until its new rows arrive; one that fails keeps what it showed.
  try {
    if (m_transactions) {
      const bool replaced = co_await replaceRows(m_transactions, &ClientDetailTabsState::readTransactions,
                                                 &ClientDetailTabsState::transactionsChanged);
      if (!replaced) co_return;
    }
    if (m_executions) {
      const bool replaced = co_await replaceRows(m_executions, &ClientDetailTabsState::readExecutions,
                                                 &ClientDetailTabsState::executionsChanged);
      if (!replaced) co_return;
    }
    if (m_events && m_clientSettled)
      co_await replaceRows(m_events, &ClientDetailTabsState::readEvents, &ClientDetailTabsState::eventsChanged);
  } catch (...) {
    if (self) qWarning().noquote() << QStringLiteral("Painel do cliente: ") + errorText(std::current_exception());
  }
}

template <typename Row>
QCoro::Task<bool> ClientDetailTabsState::replaceRows(std::optional<QList<Row>>& slot,
                                                     QCoro::Task<QList<Row>> (ClientDetailTabsState::*read)(),
                                                     void (ClientDetailTabsState::*changed)()) {
  QPointer<ClientDetailTabsState> self(this);
  QList<Row> rows = co_await (this->*read)();
  if (!self) co_return false;
  slot = std::move(rows);
  emit(this->*changed)();
  co_return true;
}

template <typename Row>
QCoro::Task<void> ClientDetailTabsState::loadRows(std::optional<QList<Row>>& slot,
                                                  QCoro::Task<QList<Row>> (ClientDetailTabsState::*read)(),
                                                  void (ClientDetailTabsState::*changed)(), QString failure) {
  QPointer<ClientDetailTabsState> self(this);
  try {
    co_await replaceRows(slot, read, changed);
  } catch (...) {
    if (self) emit errorRaised(failure + errorText(std::current_exception()));
  }
}

QCoro::Task<QList<TransactionRow>> ClientDetailTabsState::readTransactions() {
  co_return co_await m_financialService->getTransactionsByClient(m_instanceId);
}

QCoro::Task<QList<WorkflowExecutionRow>> ClientDetailTabsState::readExecutions() {
  co_return co_await m_workflowService->getExecutionsByClient(m_instanceId);
}

QCoro::Task<QList<ClientEvent>> ClientDetailTabsState::readEvents() {
  const std::unique_ptr<ClientEventsLoader> loader(AppServices::create<ClientEventsLoader>(m_services));
  const auto today = QDate::currentDate();
  co_return co_await loader->load(m_instanceId, m_workspaceId, m_clientIndex, m_clientName, today);
}

ClientDetailTabsState::~ClientDetailTabsState() = default;

AppServices* ClientDetailTabsState::services() const { return m_services; }

QCoro::Task<void> ClientDetailTabsState::loadClient() {
  QPointer<ClientDetailTabsState> self(this);
  std::optional<FieldValueIndex> index;
  try {
    index = co_await m_templateService->loadIndexForInstance(m_instanceId);
  } catch (...) {
    // Silent: the panel works without the client's name and e-mail.
  }
  if (!self) co_return;
  if (index) {
    const QStringList& values = index->instance().fieldValues;
    m_clientName = !values.isEmpty() && !values.first().isEmpty() ? values.first()
                                                                    : QStringLiteral("Registro #%1").arg(m_instanceId);
    m_clientEmail = firstValueOfType(*index, FieldType::email);
    m_clientIndex = std::move(index);
  }
  m_clientSettled = true;
  emit clientChanged();
  emit clientLoadSettled();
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
      co_await m_messagesTab->loadTemplates();
      if (!self) co_return;
      co_await loadExecutions();
      break;
    }
    default:
      break;
  }
}

QCoro::Task<void> ClientDetailTabsState::loadTransactions() {
  if (m_transactions) co_return;
  co_await loadRows(m_transactions, &ClientDetailTabsState::readTransactions,
                    &ClientDetailTabsState::transactionsChanged, QStringLiteral("Erro ao carregar dados: "));
}

QCoro::Task<void> ClientDetailTabsState::loadExecutions() {
  if (m_executions) co_return;
  co_await loadRows(m_executions, &ClientDetailTabsState::readExecutions, &ClientDetailTabsState::executionsChanged,
                    QStringLiteral("Erro ao carregar atendimentos: "));
}

QCoro::Task<void> ClientDetailTabsState::loadEvents() {
  if (m_events) co_return;
  QPointer<ClientDetailTabsState> self(this);
  // The client's own dates come from the client record: wait for it, so a fast events load
  // cannot leave them out.
  if (!m_clientSettled) {
    co_await qCoro(this, &ClientDetailTabsState::clientLoadSettled);
    if (!self) co_return;
  }
  co_await loadRows(m_events, &ClientDetailTabsState::readEvents, &ClientDetailTabsState::eventsChanged,
                    QStringLiteral("Erro ao carregar dados: "));
}

QCoro::Task<void> ClientDetailTabsState::reloadTemplates() {
  m_messagesTab->forgetTemplates();
  co_await loadTab(Messages);
}

QCoro::Task<void> ClientDetailTabsState::selectMsgExecution(std::optional<qint64> executionId) {
  std::optional<WorkflowExecutionRow> chosen;
  if (executionId && m_executions) {
    for (const WorkflowExecutionRow& e : *m_executions)
      if (e.id == *executionId) chosen = e;
  }
  co_await m_messagesTab->selectExecution(std::move(chosen));
}

}  // namespace brivanta
