#pragma once

#include <QDate>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

#include "models/rows/message.h"
#include "models/rows/record_rows.h"
#include "models/rows/transaction.h"
#include "models/rows/workflow.h"
#include "screens/client_panel/client_detail_tabs_parts.h"
#include "services/calendar/client_events.h"
#include "services/records/field_value_index.h"

namespace brivanta {
class AppServices;

class FinanceService;
class LoadStatus;
class MessageTemplateService;
class WorkflowService;

// The client panel's data: the client record and, loaded on each tab's first selection and
// kept for the panel's life, its transactions, runs and events, with the notes and messages
// tabs as parts (client_detail_tabs_parts.h). An absent list is a tab not loaded yet; each
// list has a LoadStatus that says when its read failed (the tab shows the failure, or its kept
// rows under the stale line) and reads again when the backend is back.
class ClientDetailTabsState : public QObject {
  Q_OBJECT
 public:
  enum Tab { Finances = 0, Visits = 1, Events = 2, Notes = 3, Messages = 4 };

  ClientDetailTabsState(qint64 instanceId, QString workspaceId, AppServices* services, QObject* parent = nullptr);
  ~ClientDetailTabsState() override;

  qint64 instanceId() const { return m_instanceId; }
  const QString& workspaceId() const { return m_workspaceId; }

  // Starts reading the client record; no tab data is read.
  QCoro::Task<void> loadClient();
  // A tab's data when absent (0 finances ... 4 messages).
  QCoro::Task<void> loadTab(int position);
  // Where a tab's read stands (the messages tab: its templates).
  LoadStatus* status(Tab tab) const;
  // Where the read of the client record stands.
  LoadStatus* clientStatus() const { return m_clientStatus; }
  QCoro::Task<void> loadExecutions();

  const std::optional<FieldValueIndex>& clientIndex() const { return m_clientIndex; }
  const QString& clientName() const { return m_clientName; }
  const std::optional<QString>& clientEmail() const { return m_clientEmail; }
  bool clientSettled() const { return m_clientSettled; }
  const std::optional<QList<TransactionRow>>& transactions() const { return m_transactions; }
  const std::optional<QList<WorkflowExecutionRow>>& executions() const { return m_executions; }
  const std::optional<QList<ClientEvent>>& events() const { return m_events; }

  ClientNotesTab* notesTab() const { return m_notesTab; }
  ClientMessagesTab* messagesTab() const { return m_messagesTab; }
  // Chooses the run for the messages (none: no run) among the runs read.
  QCoro::Task<void> selectMsgExecution(std::optional<qint64> executionId);
  // The editor changed the templates: read them again.
  QCoro::Task<void> reloadTemplates();

  AppServices* services() const;

 signals:
  void clientChanged();
  void transactionsChanged();
  void executionsChanged();
  void eventsChanged();
  // A failure to show the user, the whole message.
  void errorRaised(const QString& message);
  void clientLoadSettled();

 private:
  QCoro::Task<void> loadTransactions(bool force = false);
  QCoro::Task<void> loadExecutions(bool force);
  QCoro::Task<void> loadEvents(bool force = false);
  // Another member's change: the lists a tab already shows are read again and replaced.
  QCoro::Task<void> refreshLoaded();
  // Reads a tab's rows into `slot` and tells `changed`; false when this state went away
  // meanwhile. A failure reaches the caller.
  template <typename Row>
  QCoro::Task<bool> replaceRows(std::optional<QList<Row>>& slot, QCoro::Task<QList<Row>> (ClientDetailTabsState::*read)(),
                                void (ClientDetailTabsState::*changed)());
  // The same, its outcome told to `status`.
  template <typename Row>
  QCoro::Task<void> loadRows(std::optional<QList<Row>>& slot, QCoro::Task<QList<Row>> (ClientDetailTabsState::*read)(),
                             void (ClientDetailTabsState::*changed)(), LoadStatus* status);
  QCoro::Task<QList<TransactionRow>> readTransactions();
  QCoro::Task<QList<WorkflowExecutionRow>> readExecutions();
  QCoro::Task<QList<ClientEvent>> readEvents();

  qint64 m_instanceId;
  QString m_workspaceId;
  QPointer<AppServices> m_services;
  std::unique_ptr<FinanceService> m_financialService;
  std::unique_ptr<WorkflowService> m_workflowService;
  std::unique_ptr<MessageTemplateService> m_templateService;

  std::optional<FieldValueIndex> m_clientIndex;
  QString m_clientName;
  std::optional<QString> m_clientEmail;
  bool m_clientSettled = false;
  std::optional<QList<TransactionRow>> m_transactions;
  std::optional<QList<WorkflowExecutionRow>> m_executions;
  std::optional<QList<ClientEvent>> m_events;
  ClientNotesTab* m_notesTab;
  ClientMessagesTab* m_messagesTab;
  LoadStatus* m_clientStatus;
  LoadStatus* m_txStatus;
  LoadStatus* m_visitStatus;
  LoadStatus* m_eventStatus;
};

}  // namespace brivanta
