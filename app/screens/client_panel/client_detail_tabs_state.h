#pragma once

#include <QDate>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

#include "services/backend/create_key.h"
#include "models/rows/message.h"
#include "models/rows/record_rows.h"
#include "models/rows/transaction.h"
#include "models/rows/workflow.h"
#include "services/calendar/client_events.h"
#include "services/records/field_value_index.h"

namespace brivanta {
class AppServices;

class EntityNotesService;
class FinanceService;
class MessageTemplateService;
class WorkflowService;

// One document of the chosen run offered in the messages tab.
struct ClientDocOption {
  qint64 id = 0;
  QString label;
};

// The client panel's data: the client record and, loaded on each tab's first selection and
// kept for the panel's life, its transactions, runs, events, notes and message templates.
// An absent list is a tab not loaded yet (or whose load failed, retried on the next selection).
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
  QCoro::Task<void> loadExecutions();

  const std::optional<FieldValueIndex>& clientIndex() const { return m_clientIndex; }
  const QString& clientName() const { return m_clientName; }
  const std::optional<QString>& clientEmail() const { return m_clientEmail; }
  bool clientSettled() const { return m_clientSettled; }
  const std::optional<QList<TransactionRow>>& transactions() const { return m_transactions; }
  const std::optional<QList<WorkflowExecutionRow>>& executions() const { return m_executions; }
  const std::optional<QList<ClientEvent>>& events() const { return m_events; }
  const std::optional<QList<EntityNoteRow>>& notes() const { return m_notes; }
  const std::optional<QList<MessageTemplateRow>>& templates() const { return m_templates; }

  // --- notes ---
  bool savingNote() const { return m_savingNote; }
  // Adds the trimmed text as a new note; false when nothing was added.
  QCoro::Task<bool> addNote(QString text);
  QCoro::Task<bool> editNote(qint64 noteId, QString newBody);
  QCoro::Task<bool> deleteNote(qint64 noteId);

  // --- messages ---
  // The templates for this client: those of its record type and those of none.
  QList<MessageTemplateRow> visibleTemplates() const;
  const std::optional<WorkflowExecutionRow>& msgExecution() const { return m_msgExecution; }
  const QList<ClientDocOption>& msgDocOptions() const { return m_msgDocOptions; }
  std::optional<qint64> msgDocId() const { return m_msgDocId; }
  const std::optional<FieldValueIndex>& msgDocIndex() const { return m_msgDocIndex; }
  bool loadingMsgDoc() const { return m_loadingMsgDoc; }
  QCoro::Task<void> selectMsgExecution(std::optional<qint64> executionId);
  QCoro::Task<void> selectMsgDoc(std::optional<qint64> documentId);
  // The editor changed the templates: read them again.
  QCoro::Task<void> reloadTemplates();
  // The resolved body and subject of a template for the current client and document.
  QString resolvedBody(const MessageTemplateRow& tpl) const;
  QString resolvedSubject(const MessageTemplateRow& tpl) const;
  std::optional<QString> whatsappNumber() const;

  MessageTemplateService* templateService() const { return m_templateService.get(); }
  AppServices* services() const;

  // The run's text in the messages tab: workflow name (or "Fluxo #id") and its start date.
  static QString execLabel(const WorkflowExecutionRow& execution);
  // The document options of a run, given the rows read (id -> row with document_number and
  // custom_entities(name, sigla)).
  static QList<ClientDocOption> docOptions(const WorkflowExecutionRow& execution,
                                           const QHash<qint64, EntityInstanceRow>& rows);

 signals:
  void clientChanged();
  void transactionsChanged();
  void executionsChanged();
  void eventsChanged();
  void notesChanged();
  void templatesChanged();
  void messageDocChanged();
  void savingNoteChanged();
  // A failure to show the user, the whole message.
  void errorRaised(const QString& message);
  void clientLoadSettled();

 private:
  QCoro::Task<void> loadTransactions();
  QCoro::Task<void> loadEvents();
  QCoro::Task<void> loadNotes();
  QCoro::Task<void> loadTemplates();
  // Another member's change: the lists a tab already shows are read again and replaced.
  QCoro::Task<void> refreshLoaded();
  // Reads a tab's rows into `slot` and tells `changed`; false when this state went away
  // meanwhile. A failure reaches the caller.
  template <typename Row>
  QCoro::Task<bool> replaceRows(std::optional<QList<Row>>& slot, QCoro::Task<QList<Row>> (ClientDetailTabsState::*read)(),
                                void (ClientDetailTabsState::*changed)());
  // The same, a failure raised to the user as `failure` followed by its reason.
  template <typename Row>
  QCoro::Task<void> loadRows(std::optional<QList<Row>>& slot, QCoro::Task<QList<Row>> (ClientDetailTabsState::*read)(),
                             void (ClientDetailTabsState::*changed)(), QString failure);
  QCoro::Task<QList<TransactionRow>> readTransactions();
  QCoro::Task<QList<WorkflowExecutionRow>> readExecutions();
  QCoro::Task<QList<ClientEvent>> readEvents();
  QCoro::Task<QList<EntityNoteRow>> readNotes();
  // A template text filled from the chosen document and the client.
  QString resolve(const QString& text) const;

  qint64 m_instanceId;
  QString m_workspaceId;
  QPointer<AppServices> m_services;
  std::unique_ptr<FinanceService> m_financialService;
  std::unique_ptr<WorkflowService> m_workflowService;
  std::unique_ptr<EntityNotesService> m_notesService;
  std::unique_ptr<MessageTemplateService> m_templateService;

  std::optional<FieldValueIndex> m_clientIndex;
  QString m_clientName;
  std::optional<QString> m_clientEmail;
  bool m_clientSettled = false;
  std::optional<QList<TransactionRow>> m_transactions;
  std::optional<QList<WorkflowExecutionRow>> m_executions;
  std::optional<QList<ClientEvent>> m_events;
  std::optional<QList<EntityNoteRow>> m_notes;
  std::optional<QList<MessageTemplateRow>> m_templates;
  std::optional<WorkflowExecutionRow> m_msgExecution;
  QList<ClientDocOption> m_msgDocOptions;
  std::optional<qint64> m_msgDocId;
  std::optional<FieldValueIndex> m_msgDocIndex;
  bool m_loadingMsgDoc = false;
  bool m_savingNote = false;
  backend::PendingCreateKeys m_noteKeys;
  // Each choice of run or document takes a new number; a load applies only while it matches.
  quint64 m_msgGeneration = 0;
};

}  // namespace brivanta
