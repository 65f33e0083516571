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
#include "screens/dashboard/dashboard_parts.h"

namespace brivanta {
class AppServices;

class Clock;
class DashboardService;
class FinanceService;
class WorkflowService;

// The start screen's data (by concern, in the parts of dashboard_parts.h) and its loading, apart
// from its widgets. Every loader logs its own failure, keeps what it had and reports it in
// loadError(), so a failed read is never shown as zeros; a result older than the newest load of
// its kind is dropped.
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

  DashboardMoney& money() { return m_money; }
  const DashboardMoney& money() const { return m_money; }
  const DashboardAgenda& agenda() const { return m_agenda; }
  DashboardRecords& records() { return m_records; }
  const DashboardRecords& records() const { return m_records; }
  const DashboardRuns& runs() const { return m_runs; }

  // What the dashboard's actions read: the overdue transactions and the client record type.
  const QList<TransactionRow>& overdue() const { return m_money.overdue(); }
  std::optional<CustomEntityRow> clientTemplate() const { return m_records.clientTemplate(); }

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
  DashboardMoney m_money;
  DashboardAgenda m_agenda;
  DashboardRecords m_records;
  DashboardRuns m_runs;

  // The newest load started of each kind.
  quint64 m_allGeneration = 0;
  quint64 m_transactionsGeneration = 0;
  quint64 m_eventsGeneration = 0;
};

}  // namespace brivanta
