#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

#include "models/rows/message.h"
#include "models/rows/record_rows.h"
#include "models/rows/workflow.h"
#include "services/backend/create_key.h"
#include "services/records/field_value_index.h"

namespace brivanta {
class AppServices;
class EntityNotesService;
class LoadStatus;
class MessageTemplateService;

// The client panel's tabs that hold more than a list: each part below owns one tab's data and
// operations, and ClientDetailTabsState owns them beside the client record and the plain lists,
// running what crosses them (which tab loads what, the run chosen for the messages).

// The notes tab: the client's notes, read on first selection, and their writes.
class ClientNotesTab : public QObject {
  Q_OBJECT
 public:
  ClientNotesTab(qint64 instanceId, QString workspaceId, std::unique_ptr<EntityNotesService> service, QObject* parent);
  ~ClientNotesTab() override;

  // Absent until read; a failed read keeps what was read and tells status().
  const std::optional<QList<EntityNoteRow>>& notes() const { return m_notes; }
  LoadStatus* status() const { return m_status; }
  bool savingNote() const { return m_savingNote; }
  // Reads the notes when absent.
  QCoro::Task<void> load();
  // Adds the trimmed text as a new note; false when nothing was added.
  QCoro::Task<bool> addNote(QString text);
  QCoro::Task<bool> editNote(qint64 noteId, QString newBody);
  QCoro::Task<bool> deleteNote(qint64 noteId);

 signals:
  void notesChanged();
  void savingNoteChanged();
  // A failure to show the user, the whole message.
  void errorRaised(const QString& message);

 private:
  // Reads the notes and replaces the list; a failure goes to the status.
  QCoro::Task<void> read();

  qint64 m_instanceId;
  QString m_workspaceId;
  std::unique_ptr<EntityNotesService> m_service;
  LoadStatus* m_status;
  std::optional<QList<EntityNoteRow>> m_notes;
  bool m_savingNote = false;
  backend::PendingCreateKeys m_noteKeys;
};

// One document of the chosen run offered in the messages tab.
struct ClientDocOption {
  qint64 id = 0;
  QString label;
};

// The messages tab: the workspace's message templates, the run and document chosen to fill
// them, and the texts they resolve to for this client.
class ClientMessagesTab : public QObject {
  Q_OBJECT
 public:
  using ClientIndex = std::function<const std::optional<FieldValueIndex>&()>;
  // `templates` reads the templates and the documents; `clientIndex` is the client record.
  ClientMessagesTab(QString workspaceId, AppServices* services, MessageTemplateService* templates,
                    ClientIndex clientIndex, QObject* parent);

  // Absent until read; a failed read keeps what was read and tells status().
  const std::optional<QList<MessageTemplateRow>>& templates() const { return m_templates; }
  LoadStatus* status() const { return m_status; }
  // Where the read of the chosen run's documents (and of the chosen document) stands.
  LoadStatus* documentStatus() const { return m_docStatus; }
  // The templates for this client: those of its record type and those of none.
  QList<MessageTemplateRow> visibleTemplates() const;
  const std::optional<WorkflowExecutionRow>& msgExecution() const { return m_msgExecution; }
  const QList<ClientDocOption>& msgDocOptions() const { return m_msgDocOptions; }
  std::optional<qint64> msgDocId() const { return m_msgDocId; }
  const std::optional<FieldValueIndex>& msgDocIndex() const { return m_msgDocIndex; }
  bool loadingMsgDoc() const { return m_loadingMsgDoc; }

  // Reads the templates when absent (or always, `force`).
  QCoro::Task<void> loadTemplates(bool force = false);
  // Drops the templates read, so the next load reads them again.
  void forgetTemplates();
  // Chooses the run (none: no run) and offers its documents; a run of one document chooses it.
  QCoro::Task<void> selectExecution(std::optional<WorkflowExecutionRow> execution);
  QCoro::Task<void> selectMsgDoc(std::optional<qint64> documentId);

  // The resolved body and subject of a template for the current client and document.
  QString resolvedBody(const MessageTemplateRow& tpl) const;
  QString resolvedSubject(const MessageTemplateRow& tpl) const;
  std::optional<QString> whatsappNumber() const;

  // The run's text in the messages tab: workflow name (or "Fluxo #id") and its start date.
  static QString execLabel(const WorkflowExecutionRow& execution);
  // The document options of a run, given the rows read (id -> row with document_number and
  // custom_entities(name, sigla)).
  static QList<ClientDocOption> docOptions(const WorkflowExecutionRow& execution,
                                           const QHash<qint64, EntityInstanceRow>& rows);

 signals:
  void templatesChanged();
  void messageDocChanged();
  void errorRaised(const QString& message);

 private:
  // A template text filled from the chosen document and the client.
  QString resolve(const QString& text) const;

  QString m_workspaceId;
  QPointer<AppServices> m_services;
  MessageTemplateService* m_templateService;
  ClientIndex m_clientIndex;
  std::optional<QList<MessageTemplateRow>> m_templates;
  LoadStatus* m_status;
  LoadStatus* m_docStatus;
  std::optional<WorkflowExecutionRow> m_msgExecution;
  QList<ClientDocOption> m_msgDocOptions;
  std::optional<qint64> m_msgDocId;
  std::optional<FieldValueIndex> m_msgDocIndex;
  bool m_loadingMsgDoc = false;
  // Each choice of run or document takes a new number; a load applies only while it matches.
  quint64 m_msgGeneration = 0;
};

}  // namespace brivanta
