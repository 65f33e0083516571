/*
 * Holds the data behind the notes tab and the messages tab: the lists read from the backend, the
 * choices made by the user, and the texts derived from them. Reads and writes are coroutines that
 * keep the object behind a QPointer, since it may be destroyed while a call is pending, and then
 * publish the new state through change signals. List and document read failures go to a LoadStatus
 * whose retry starts the read again, while failed note writes are raised as messages. Message
 * texts combine the client record, fetched through a callback, with the chosen document, and a
 * generation counter drops document loads that a later choice has overtaken.
 */
#include "screens/client_panel/client_detail_tabs_parts.h"

#include "models/record_label.h"
#include "services/app_services.h"
#include "services/backend/error_text.h"
#include "services/backend/load_status.h"
#include "services/records/entity_notes_service.h"
#include "services/records/message_template_service.h"
#include "services/records/records_gateway.h"

namespace brivanta {

// --- notes -----------------------------------------------------------------------------------

ClientNotesTab::ClientNotesTab(qint64 instanceId, QString workspaceId, std::unique_ptr<EntityNotesService> service,
                               QObject* parent)
    : QObject(parent),
      m_instanceId(instanceId),
      m_workspaceId(std::move(workspaceId)),
      m_service(std::move(service)),
      m_status(new LoadStatus(QStringLiteral("as notas do cliente"), this)) {
  // Retry calls read() and not load(), because load() returns at once when a list is already held.
  connect(m_status, &LoadStatus::retryRequested, this, [this] { read(); });
}

// Defined here because the header only forward-declares EntityNotesService, and unique_ptr needs
// the complete type to delete it.
ClientNotesTab::~ClientNotesTab() = default;

QCoro::Task<void> ClientNotesTab::load() {
  // An empty list counts as read: the optional has a value, so a client without notes is not
  // queried again.
  if (m_notes) co_return;
  co_await read();
}

QCoro::Task<void> ClientNotesTab::read() {
  QPointer<ClientNotesTab> self(this);
  try {
    QList<EntityNoteRow> rows = co_await m_service->getNotes(m_instanceId);
    if (!self) co_return;
    // Assigned only after the await has succeeded, so a throw leaves the previous list in place.
    m_notes = std::move(rows);
    m_status->succeeded();
    emit notesChanged();
  } catch (...) {
    if (self) m_status->failed(std::current_exception());
  }
}

QCoro::Task<bool> ClientNotesTab::addNote(QString text) {
  const QString body = text.trimmed();
  // m_savingNote also works as a lock: a second call while one save is pending returns false
  // without creating anything.
  if (body.isEmpty() || m_savingNote) co_return false;
  QPointer<ClientNotesTab> self(this);
  m_savingNote = true;
  emit savingNoteChanged();
  bool added = false;
  // Taken before the await and before the branch below gives m_notes a value; afterwards a
  // one-note list could not be told from a list that was really read.
  const bool hadList = m_notes.has_value();
  try {
    const std::optional<QString> author = m_service->currentAuthorName();
    const QString key = m_noteKeys.keyFor(body);
    const EntityNoteRow note = co_await m_service->createNote(author, body, m_instanceId, m_workspaceId, key);
    if (!self) co_return false;
    // Reached only once createNote has returned; a failed save skips it, so the key for this body
    // is not marked done.
    m_noteKeys.done(body);
    if (m_notes) m_notes->prepend(note);
    else m_notes = QList<EntityNoteRow>{note};
    added = true;
    emit notesChanged();
  } catch (...) {
    if (!self) co_return false;
    emit errorRaised(backend::createFailureText(QStringLiteral("Erro ao salvar nota: "), std::current_exception()));
  }
  // Runs after success and failure alike, and before the follow-up read, so the saving state ends
  // without waiting for the whole list.
  m_savingNote = false;
  emit savingNoteChanged();
  // A note added before the list was read must not stand in for the others: read them now,
  // keeping the new note on show until they arrive.
  if (added && !hadList) co_await read();
  co_return added;
}

// Replaces the held row with the one the service returns, not with newBody, so the list shows what
// the service answered. The text is passed on untrimmed. notesChanged is emitted even when the id
// is not in the list or no list has been read.
QCoro::Task<bool> ClientNotesTab::editNote(qint64 noteId, QString newBody) {
  QPointer<ClientNotesTab> self(this);
  try {
    const EntityNoteRow note = co_await m_service->updateNote(noteId, newBody);
    if (!self) co_return false;
    if (m_notes) {
      for (EntityNoteRow& n : *m_notes) {
        if (n.id == noteId) {
          n = note;
          break;
        }
      }
    }
    emit notesChanged();
    co_return true;
  } catch (...) {
    if (self) emit errorRaised(QStringLiteral("Erro ao editar nota: ") + errorText(std::current_exception()));
  }
  co_return false;
}

QCoro::Task<bool> ClientNotesTab::deleteNote(qint64 noteId) {
  QPointer<ClientNotesTab> self(this);
  try {
    co_await m_service->deleteNote(noteId);
    if (!self) co_return false;
    // The row leaves the list only after the service call has returned; if it throws, the note
    // stays on show and errorRaised carries the reason.
    if (m_notes) m_notes->removeIf([noteId](const EntityNoteRow& n) { return n.id == noteId; });
    emit notesChanged();
    co_return true;
  } catch (...) {
    if (self) emit errorRaised(QStringLiteral("Erro ao excluir nota: ") + errorText(std::current_exception()));
  }
  co_return false;
}

// --- messages --------------------------------------------------------------------------------

ClientMessagesTab::ClientMessagesTab(QString workspaceId, AppServices* services, MessageTemplateService* templates,
                                     ClientIndex clientIndex, QObject* parent)
    : QObject(parent),
      m_workspaceId(std::move(workspaceId)),
      m_services(services),
      m_templateService(templates),
      m_clientIndex(std::move(clientIndex)),
      m_status(new LoadStatus(QStringLiteral("os modelos de mensagem"), this)),
      m_docStatus(new LoadStatus(QStringLiteral("os documentos do atendimento"), this)) {
  // Forced, because a failed reload keeps the earlier templates and an unforced load would return
  // at once.
  connect(m_status, &LoadStatus::retryRequested, this, [this] { loadTemplates(true); });
  connect(m_docStatus, &LoadStatus::retryRequested, this, [this] {
    // The choice the failure belongs to, read again.
    if (m_msgDocId && !m_msgDocOptions.isEmpty()) selectMsgDoc(m_msgDocId);
    else selectExecution(m_msgExecution);
  });
}

QCoro::Task<void> ClientMessagesTab::loadTemplates(bool force) {
  if (m_templates && !force) co_return;
  QPointer<ClientMessagesTab> self(this);
  try {
    QList<MessageTemplateRow> rows = co_await m_templateService->getTemplates(m_workspaceId);
    if (!self) co_return;
    m_templates = std::move(rows);
    m_status->succeeded();
  } catch (...) {
    // What was read stays; nothing read is not "no templates".
    if (!self) co_return;
    m_status->failed(std::current_exception());
  }
  // Emitted after a failure too, so views can react to the changed status although the templates
  // are the same.
  emit templatesChanged();
}

void ClientMessagesTab::forgetTemplates() {
  m_templates.reset();
  emit templatesChanged();
}

QList<MessageTemplateRow> ClientMessagesTab::visibleTemplates() const {
  QList<MessageTemplateRow> out;
  if (!m_templates) return out;
  const std::optional<FieldValueIndex>& client = m_clientIndex();
  const std::optional<qint64> typeId = client ? std::optional<qint64>(client->entity().id) : std::optional<qint64>();
  // A template without a record type fits every client; one with a type needs an exact match. For
  // a client of type 7, templates of type 7 or of none pass and type 9 is left out. Until the
  // client is read, only those of none pass.
  for (const MessageTemplateRow& t : *m_templates)
    if (!t.entityTemplateId || (typeId && *t.entityTemplateId == *typeId)) out.append(t);
  return out;
}

// Falls back in steps: the workflow's name, then its id, then the run's own id. An unnamed
// workflow 12 gives "Fluxo #12"; run 40 without any workflow id gives "Atendimento #40".
QString ClientMessagesTab::execLabel(const WorkflowExecutionRow& execution) {
  QString name;
  if (execution.workflow && !execution.workflow->name.isEmpty()) name = execution.workflow->name;
  else if (execution.workflowId) name = QStringLiteral("Fluxo #%1").arg(*execution.workflowId);
  else name = QStringLiteral("Atendimento #%1").arg(execution.id);
  // The date the run started where the user works.
  return name + QStringLiteral(" · ") + execution.startedAt.toLocalTime().toString(QStringLiteral("dd/MM/yyyy"));
}

QList<ClientDocOption> ClientMessagesTab::docOptions(const WorkflowExecutionRow& execution,
                                                     const QHash<qint64, EntityInstanceRow>& rows) {
  QList<ClientDocOption> out;
  for (int i = 0; i < execution.documentInstanceIds.size(); ++i) {
    const qint64 id = execution.documentInstanceIds.at(i);
    QString step;
    // Documents and workflow steps are paired by position, so document i belongs to step i. The
    // bound check covers runs with more documents than the workflow has steps.
    if (execution.workflow && i < execution.workflow->steps.size())
      step = execution.workflow->steps.at(i).documentTemplateName.value_or(QString()).trimmed();
    const QString fallback = QStringLiteral("Documento %1").arg(i + 1);
    QString label;
    if (!rows.contains(id)) {
      // A document whose row was not returned is still offered, so the options keep the run's
      // count and order. The second document with no step name reads "Documento 2".
      label = step.isEmpty() ? fallback : step;
    } else {
      const EntityInstanceRow& row = *rows.constFind(id);
      const CustomEntityRow type = row.customEntity.value_or(CustomEntityRow());
      const QString sigla = type.sigla.value_or(QString()).trimmed();
      const QString typeName = type.name.trimmed();
      if (row.documentNumber) label = documentLabel(documentPrefix(sigla, typeName), *row.documentNumber);
      else if (!typeName.isEmpty()) label = typeName;
      else label = fallback;
      if (!step.isEmpty()) label = step + QStringLiteral(" · ") + label;
    }
    out.append({id, label});
  }
  return out;
}

QCoro::Task<void> ClientMessagesTab::selectExecution(std::optional<WorkflowExecutionRow> execution) {
  QPointer<ClientMessagesTab> self(this);
  // Makes every load still in flight stale, including a selectMsgDoc started for the previous run.
  const quint64 generation = ++m_msgGeneration;
  m_msgExecution = std::move(execution);
  m_msgDocOptions.clear();
  m_msgDocId.reset();
  m_msgDocIndex.reset();
  // Reset here because an overtaken document load returns before it would clear this flag itself.
  m_loadingMsgDoc = false;
  if (!m_msgExecution || m_msgExecution->documentInstanceIds.isEmpty()) {
    m_docStatus->succeeded();
    emit messageDocChanged();
    co_return;
  }
  emit messageDocChanged();
  // A copy, since m_msgExecution can be replaced by another choice while the read below is
  // pending.
  const WorkflowExecutionRow chosen = *m_msgExecution;
  try {
    AppServices::requireBackend(m_services);
    const std::unique_ptr<RecordsGateway> records(AppServices::create<RecordsGateway>(m_services));
    const QList<qint64> ids = chosen.documentInstanceIds;
    const QList<EntityInstanceRow> rows = co_await records->documentsWithNumbers(ids);
    if (!self || generation != m_msgGeneration) co_return;
    QHash<qint64, EntityInstanceRow> byId;
    for (const EntityInstanceRow& row : rows) byId.insert(row.id, row);
    m_msgDocOptions = docOptions(chosen, byId);
    m_docStatus->succeeded();
    emit messageDocChanged();
    // The nested call takes a new generation of its own, so nothing after it in this coroutine may
    // rely on the old number.
    if (m_msgDocOptions.size() == 1) {
      const auto documentId = m_msgDocOptions.first().id;
      co_await selectMsgDoc(documentId);
    }
  } catch (...) {
    // No options read is not "no documents": the picker says the read failed. The messages
    // fill from the client meanwhile.
    if (self && generation == m_msgGeneration) {
      m_docStatus->failed(std::current_exception());
      emit messageDocChanged();
    }
  }
}

QCoro::Task<void> ClientMessagesTab::selectMsgDoc(std::optional<qint64> documentId) {
  QPointer<ClientMessagesTab> self(this);
  const quint64 generation = ++m_msgGeneration;
  m_msgDocId = documentId;
  m_msgDocIndex.reset();
  m_loadingMsgDoc = documentId.has_value();
  if (!documentId) m_docStatus->succeeded();
  emit messageDocChanged();
  if (!documentId) co_return;
  std::optional<FieldValueIndex> index;
  // The failure is kept and handled after the try block, so success and failure pass through the
  // same stale check before any state changes.
  std::exception_ptr failure;
  try {
    index = co_await m_templateService->loadIndexForInstance(*documentId);
  } catch (...) {
    // A document that cannot be read leaves the messages filled from the client, and says so.
    failure = std::current_exception();
  }
  // A later choice owns the box now: this load is stale.
  if (!self || generation != m_msgGeneration) co_return;
  // After a failure index is empty, which makes resolve() fall back to the client alone.
  m_msgDocIndex = std::move(index);
  m_loadingMsgDoc = false;
  if (failure) m_docStatus->failed(failure);
  else m_docStatus->succeeded();
  emit messageDocChanged();
}

QString ClientMessagesTab::resolvedBody(const MessageTemplateRow& tpl) const { return resolve(tpl.body); }

QString ClientMessagesTab::resolvedSubject(const MessageTemplateRow& tpl) const {
  // The template name stands in only when the subject is absent; a subject that is present but
  // empty stays empty.
  return resolve(tpl.subject.value_or(tpl.name));
}

// Gives an empty string until the client has been read. The context holds plain pointers into the
// two optionals, so it must not outlive this call or be carried across an await.
QString ClientMessagesTab::resolve(const QString& text) const {
  const std::optional<FieldValueIndex>& client = m_clientIndex();
  if (!client) return QString();
  // The chosen document's fields first, the client's for the rest.
  MessageResolveContext context;
  if (m_msgDocIndex) {
    context.index = &*m_msgDocIndex;
    context.clientIndex = &*client;
  } else {
    context.index = &*client;
  }
  return MessageTemplateService::resolve(text, context);
}

// Taken from the client record even when a document is chosen; absent until that record is read.
std::optional<QString> ClientMessagesTab::whatsappNumber() const {
  const std::optional<FieldValueIndex>& client = m_clientIndex();
  if (!client) return std::nullopt;
  return MessageTemplateService::whatsappNumberOf(*client);
}

}  // namespace brivanta
