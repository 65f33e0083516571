#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "models/rows/record_rows.h"
#include "models/rows/transaction.h"
#include "models/rows/workflow.h"
#include "screens/dashboard/dashboard_logic.h"

// The start screen's data by concern: each part below holds one, and DashboardState owns them
// and runs the loads that fill them (one generation and one failure note for all).
namespace brivanta {

// The money due: pending transactions split around today, and today's paid income and expense.
class DashboardMoney {
 public:
  const QList<TransactionRow>& dueToday() const { return m_dueToday; }
  const QList<TransactionRow>& overdue() const { return m_overdue; }
  const QList<TransactionRow>& upcoming() const { return m_upcoming; }
  qint64 totalDueToday() const { return dashboard::totalCents(m_dueToday); }
  qint64 totalOverdue() const { return dashboard::totalCents(m_overdue); }
  qint64 todayIncome() const { return m_todayIncome; }
  qint64 todayExpense() const { return m_todayExpense; }

  // Pending transactions up to a week ahead, split around `today`.
  void setPending(const QList<TransactionRow>& pending, const QDate& today);
  // A changed transaction into the due-today and overdue lists (dropped when paid).
  void replaceTransaction(const TransactionRow& transaction, const QDate& today);
  void setDayBalance(qint64 income, qint64 expense);

 private:
  QList<TransactionRow> m_dueToday;
  QList<TransactionRow> m_overdue;
  QList<TransactionRow> m_upcoming;
  qint64 m_todayIncome = 0;
  qint64 m_todayExpense = 0;
};

// The agenda's items of one read, by day: today, tomorrow and the six days after.
struct AgendaDays {
  QDate day0;
  QList<dashboard::AgendaItem> today, tomorrow, week;
  // Whether `day` is one of the eight: an item of another day is not built at all.
  bool holds(const QDate& day) const { return day >= day0 && day < day0.addDays(8); }
  // Files `item` under its day; a day outside the eight is left out.
  void place(const QDate& day, const dashboard::AgendaItem& item);
  // False when a read behind these days failed: they hold only what the others gave.
  bool complete = true;
};

// The agenda: the events and dated records of the next eight days, merged with the money due.
class DashboardAgenda {
 public:
  DashboardAgenda(const DashboardMoney* money, std::function<QDate()> today);

  const QList<dashboard::AgendaItem>& todayEvents() const { return m_todayEvents; }
  const QList<dashboard::AgendaItem>& tomorrowEvents() const { return m_tomorrowEvents; }
  const QList<dashboard::AgendaItem>& weekEvents() const { return m_weekEvents; }
  void setEvents(const AgendaDays& days);
  // The newest load of the agenda missed a read (the events, the calendar sources, a source's
  // records or the record types their dates are read by): its days hold only what was read.
  bool incomplete() const { return m_incomplete; }

  QList<dashboard::AgendaItem> todayAgenda() const;
  QList<dashboard::AgendaItem> tomorrowAgenda() const;
  QList<dashboard::AgendaItem> weekAgenda() const;

 private:
  const DashboardMoney* m_money;
  std::function<QDate()> m_today;
  QList<dashboard::AgendaItem> m_todayEvents;
  QList<dashboard::AgendaItem> m_tomorrowEvents;
  QList<dashboard::AgendaItem> m_weekEvents;
  bool m_incomplete = false;
};

// What naming the newest documents' clients takes: names read in the documents themselves,
// and the client records whose values name the rest.
struct DocumentClientRefs {
  QHash<qint64, QString> named;    // document -> client name
  QHash<qint64, qint64> clientOf;  // document -> client record
  QList<qint64> clientIds;
};

// The workspace's record types and the newest records and documents, with their clients.
class DashboardRecords {
 public:
  // The workspace's record types, with their fields.
  const QList<CustomEntityRow>& templates() const { return m_templates; }
  void setTemplates(const QList<CustomEntityRow>& templates) { m_templates = templates; }
  // The newest records (clients left out) and documents, each with its record type.
  const QList<EntityInstanceRow>& recentRecords() const { return m_recentRecords; }
  const QList<EntityInstanceRow>& recentDocuments() const { return m_recentDocuments; }
  void setRecent(const QList<EntityInstanceRow>& records, const QList<EntityInstanceRow>& documents);
  void setRecentDocuments(const QList<EntityInstanceRow>& documents) { m_recentDocuments = documents; }
  // Document id -> its client's name.
  const QHash<qint64, QString>& documentClients() const { return m_documentClients; }
  void setDocumentClients(const QHash<qint64, QString>& clients) { m_documentClients = clients; }

  std::optional<CustomEntityRow> clientTemplate() const;
  QList<CustomEntityRow> extraEntityTpls() const;
  QList<CustomEntityRow> extraDocTpls() const;

  // The types whose newest rows are listed: records (clients left out) and documents.
  QList<qint64> recordTypeIds() const;
  QList<qint64> documentTypeIds() const;
  const CustomEntityRow* type(qint64 id) const;
  QSet<qint64> stockTypeIds() const;
  // How each newest document names its client.
  DocumentClientRefs documentClientRefs() const;
  // The names of `refs` once the client records' values are read (record -> values).
  static QHash<qint64, QString> clientNames(const DocumentClientRefs& refs, const QHash<qint64, QStringList>& values);

 private:
  QList<CustomEntityRow> m_templates;
  QList<EntityInstanceRow> m_recentRecords;
  QList<EntityInstanceRow> m_recentDocuments;
  QHash<qint64, QString> m_documentClients;
};

// The open runs: the last started few, how many are open in all and their documents' labels.
class DashboardRuns {
 public:
  const QList<WorkflowExecutionRow>& runningExecutions() const { return m_runningExecutions; }
  qint64 openRunCount() const { return m_openRunCount; }
  // Run id -> the label of its first document ("ORC-0001"), for runs whose first record has a number.
  const QHash<qint64, QString>& executionDocLabels() const { return m_executionDocLabels; }

  // The first document of each run that has one.
  static QList<qint64> firstDocuments(const QList<WorkflowExecutionRow>& runs);
  // The runs read, `total` open in all, with the labels read by record (record -> label).
  void set(const QList<WorkflowExecutionRow>& runs, qint64 total, const QHash<qint64, QString>& labelByRecord);

 private:
  QList<WorkflowExecutionRow> m_runningExecutions;
  qint64 m_openRunCount = 0;
  QHash<qint64, QString> m_executionDocLabels;
};

}  // namespace brivanta
