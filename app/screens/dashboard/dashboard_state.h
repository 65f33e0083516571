#pragma once

#include <QCoroTask>
#include <QDate>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

#include "models/rows/record_rows.h"
#include "models/rows/transaction.h"
#include "models/rows/workflow.h"
#include "screens/dashboard/dashboard_logic.h"

namespace brivanta {
class AppServices;

class Clock;
class DashboardService;
class FinanceService;
class WorkflowService;

// The start screen's data and its loading, apart from its widgets. Every loader logs its own
// failure, keeps what it had and reports it in loadError(), so a failed read is never shown as
// zeros; a result older than the newest load of its kind is dropped.
class DashboardState : public QObject {
  Q_OBJECT

 public:
  DashboardState(QString workspaceId, AppServices* services, QObject* parent = nullptr);
  ~DashboardState() override;

  // Tests drive the day and the hour.
  void setClock(Clock* clock) { m_clock = clock; }
  QDateTime now() const;
  QDate today() const { return now().date(); }

  const QString& workspaceId() const { return m_workspaceId; }
  FinanceService* financialService() const { return m_financialService.get(); }
  WorkflowService* workflowService() const { return m_workflowService.get(); }
  DashboardService* dashboardService() const { return m_service.get(); }

  // Runs after each full load (the onboarding provider's refresh).
  void setAfterLoad(std::function<void()> afterLoad) { m_afterLoad = std::move(afterLoad); }

  QCoro::Task<void> loadAll();
  QCoro::Task<void> loadWorkflows();
  QCoro::Task<void> loadTransactions();
  // The agenda again: the events and the calendar sources' records (their value slots from the
  // record types of the last load).
  QCoro::Task<void> loadEvents();
  QCoro::Task<void> loadDayBalance();

  // A changed transaction into the pending lists, at once.
  void replaceTransaction(const TransactionRow& transaction);

  bool loading() const { return m_loading; }
  // Why the newest load did not read everything (in Portuguese), or empty.
  const QString& loadError() const { return m_loadError; }
  bool loadRunning() const { return m_running > 0; }
  bool hideValues() const { return m_hideValues; }
  void setHideValues(bool hide);

  // The last started open runs (a few), and how many runs are open in all.
  const QList<WorkflowExecutionRow>& runningExecutions() const { return m_runningExecutions; }
  qint64 openRunCount() const { return m_openRunCount; }
  // Run id -> the label of its first document ("ORC-0001"), for runs whose first record has a number.
  const QHash<qint64, QString>& executionDocLabels() const { return m_executionDocLabels; }
  // The newest records (clients left out) and documents, each with its record type.
  const QList<EntityInstanceRow>& recentRecords() const { return m_recentRecords; }
  const QList<EntityInstanceRow>& recentDocuments() const { return m_recentDocuments; }
  const QList<TransactionRow>& dueToday() const { return m_dueToday; }
  const QList<TransactionRow>& overdue() const { return m_overdue; }
  const QList<TransactionRow>& upcoming() const { return m_upcoming; }
  const QList<dashboard::AgendaItem>& todayEvents() const { return m_todayEvents; }
  const QList<dashboard::AgendaItem>& tomorrowEvents() const { return m_tomorrowEvents; }
  const QList<dashboard::AgendaItem>& weekEvents() const { return m_weekEvents; }
  // The workspace's record types, with their fields.
  const QList<CustomEntityRow>& templates() const { return m_templates; }
  qint64 todayIncome() const { return m_todayIncome; }
  qint64 todayExpense() const { return m_todayExpense; }
  const QHash<qint64, QString>& documentClients() const { return m_documentClients; }

  qint64 totalDueToday() const { return dashboard::totalCents(m_dueToday); }
  qint64 totalOverdue() const { return dashboard::totalCents(m_overdue); }

  QList<dashboard::AgendaItem> todayAgenda() const;
  QList<dashboard::AgendaItem> tomorrowAgenda() const;
  QList<dashboard::AgendaItem> weekAgenda() const;

  std::optional<CustomEntityRow> clientTemplate() const;
  QList<CustomEntityRow> extraEntityTpls() const;
  QList<CustomEntityRow> extraDocTpls() const;

  // Test seams: set lists as a load would.
  void setPending(const QList<TransactionRow>& pending);
  void setTemplates(const QList<CustomEntityRow>& templates) { m_templates = templates; }
  void setRecentDocuments(const QList<EntityInstanceRow>& docs) { m_recentDocuments = docs; }

 signals:
  void changed();

 private:
  QString m_workspaceId;
  std::unique_ptr<FinanceService> m_financialService;
  std::unique_ptr<WorkflowService> m_workflowService;
  std::unique_ptr<DashboardService> m_service;
  Clock* m_clock = nullptr;
  std::function<void()> m_afterLoad;

  bool m_loading = true;
  QString m_loadError;
  void noteFailure(const QString& where, std::exception_ptr error);
  // The reads behind the agenda, started before the record types are known.
  struct EventReads;
  EventReads startEventReads();
  QCoro::Task<void> finishEvents(EventReads reads, quint64 generation, bool typesKnown);
  // Sets the record types; false when their read failed (noted).
  QCoro::Task<bool> loadTemplates();
  // The newest records and documents of the known record types.
  QCoro::Task<void> loadInstances();
  QCoro::Task<void> resolveDocumentClients();
  bool m_hideValues = false;
  int m_running = 0;
  QList<WorkflowExecutionRow> m_runningExecutions;
  qint64 m_openRunCount = 0;
  QList<EntityInstanceRow> m_recentRecords;
  QList<EntityInstanceRow> m_recentDocuments;
  QList<TransactionRow> m_dueToday;
  QList<TransactionRow> m_overdue;
  QList<TransactionRow> m_upcoming;
  QList<dashboard::AgendaItem> m_todayEvents;
  QList<dashboard::AgendaItem> m_tomorrowEvents;
  QList<dashboard::AgendaItem> m_weekEvents;
  QList<CustomEntityRow> m_templates;
  qint64 m_todayIncome = 0;
  qint64 m_todayExpense = 0;
  QHash<qint64, QString> m_executionDocLabels;
  QHash<qint64, QString> m_documentClients;

  // The newest load started of each kind.
  quint64 m_allGeneration = 0;
  quint64 m_transactionsGeneration = 0;
  quint64 m_eventsGeneration = 0;
};

}  // namespace brivanta
