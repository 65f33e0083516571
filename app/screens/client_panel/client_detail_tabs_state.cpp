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
      m_notesService(AppServices::create<EntityNotesService>(services)),
      m_templateService(AppServices::create<MessageTemplateService>(services)) {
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

QCoro::Task<QList<EntityNoteRow>> ClientDetailTabsState::readNotes() {
  co_return co_await m_notesService->getNotes(m_instanceId);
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
      co_await loadNotes();
      break;
    case Messages: {
      QPointer<ClientDetailTabsState> self(this);
      co_await loadTemplates();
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

QCoro::Task<void> ClientDetailTabsState::loadNotes() {
  if (m_notes) co_return;
  co_await loadRows(m_notes, &ClientDetailTabsState::readNotes, &ClientDetailTabsState::notesChanged,
                    QStringLiteral("Erro ao carregar dados: "));
}

QCoro::Task<void> ClientDetailTabsState::loadTemplates() {
  if (m_templates) co_return;
  QPointer<ClientDetailTabsState> self(this);
  try {
    QList<MessageTemplateRow> rows = co_await m_templateService->getTemplates(m_workspaceId);
    if (!self) co_return;
    m_templates = std::move(rows);
  } catch (...) {
    if (!self) co_return;
    m_templates = QList<MessageTemplateRow>();
    emit errorRaised(QStringLiteral("Erro ao carregar modelos: ") + errorText(std::current_exception()));
  }
  emit templatesChanged();
}

QCoro::Task<void> ClientDetailTabsState::reloadTemplates() {
  m_templates.reset();
  emit templatesChanged();
  co_await loadTab(Messages);
}

// --- notes -----------------------------------------------------------------------------------

QCoro::Task<bool> ClientDetailTabsState::addNote(QString text) {
  const QString body = text.trimmed();
  if (body.isEmpty() || m_savingNote) co_return false;
  QPointer<ClientDetailTabsState> self(this);
  m_savingNote = true;
  emit savingNoteChanged();
  bool added = false;
  const bool hadList = m_notes.has_value();
  try {
    const std::optional<QString> author = m_notesService->currentAuthorName();
    const QString key = m_noteKeys.keyFor(body);
    const EntityNoteRow note = co_await m_notesService->createNote(author, body, m_instanceId, m_workspaceId, key);
    if (!self) co_return false;
    m_noteKeys.done(body);
    if (m_notes)
      m_notes->prepend(note);
    else
      m_notes = QList<EntityNoteRow>{note};
    added = true;
    emit notesChanged();
  } catch (...) {
    if (!self) co_return false;
    emit errorRaised(backend::createFailureText(QStringLiteral("Erro ao salvar nota: "), std::current_exception()));
  }
  m_savingNote = false;
  emit savingNoteChanged();
  // A note added before the list was read must not stand in for the others: read them now,
  // keeping the new note on show until they arrive.
  if (added && !hadList)
    co_await loadRows(m_notes, &ClientDetailTabsState::readNotes, &ClientDetailTabsState::notesChanged,
                      QStringLiteral("Erro ao carregar dados: "));
  co_return added;
}

QCoro::Task<bool> ClientDetailTabsState::editNote(qint64 noteId, QString newBody) {
  QPointer<ClientDetailTabsState> self(this);
  try {
    const EntityNoteRow note = co_await m_notesService->updateNote(noteId, newBody);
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

QCoro::Task<bool> ClientDetailTabsState::deleteNote(qint64 noteId) {
  QPointer<ClientDetailTabsState> self(this);
  try {
    co_await m_notesService->deleteNote(noteId);
    if (!self) co_return false;
    if (m_notes) m_notes->removeIf([noteId](const EntityNoteRow& n) { return n.id == noteId; });
    emit notesChanged();
    co_return true;
  } catch (...) {
    if (self) emit errorRaised(QStringLiteral("Erro ao excluir nota: ") + errorText(std::current_exception()));
  }
  co_return false;
}

// --- messages --------------------------------------------------------------------------------

QList<MessageTemplateRow> ClientDetailTabsState::visibleTemplates() const {
  QList<MessageTemplateRow> out;
  if (!m_templates) return out;
  const std::optional<qint64> typeId =
      m_clientIndex ? std::optional<qint64>(m_clientIndex->entity().id) : std::optional<qint64>();
  for (const MessageTemplateRow& t : *m_templates)
    if (!t.entityTemplateId || (typeId && *t.entityTemplateId == *typeId)) out.append(t);
  return out;
}

QString ClientDetailTabsState::execLabel(const WorkflowExecutionRow& execution) {
  QString name;
  if (execution.workflow && !execution.workflow->name.isEmpty())
    name = execution.workflow->name;
  else if (execution.workflowId)
    name = QStringLiteral("Fluxo #%1").arg(*execution.workflowId);
  else
    name = QStringLiteral("Atendimento #%1").arg(execution.id);
  // The date the run started where the user works.
  return name + QStringLiteral(" · ") + execution.startedAt.toLocalTime().toString(QStringLiteral("dd/MM/yyyy"));
}

QList<ClientDocOption> ClientDetailTabsState::docOptions(const WorkflowExecutionRow& execution,
                                                         const QHash<qint64, EntityInstanceRow>& rows) {
  QList<ClientDocOption> out;
  for (int i = 0; i < execution.documentInstanceIds.size(); ++i) {
    const qint64 id = execution.documentInstanceIds.at(i);
    QString step;
    if (execution.workflow && i < execution.workflow->steps.size())
      step = execution.workflow->steps.at(i).documentTemplateName.value_or(QString()).trimmed();
    const QString fallback = QStringLiteral("Documento %1").arg(i + 1);
    QString label;
    if (!rows.contains(id)) {
      label = step.isEmpty() ? fallback : step;
    } else {
      const EntityInstanceRow& row = *rows.constFind(id);
      const CustomEntityRow type = row.customEntity.value_or(CustomEntityRow());
      const QString sigla = type.sigla.value_or(QString()).trimmed();
      const QString typeName = type.name.trimmed();
      if (row.documentNumber)
        label = documentLabel(documentPrefix(sigla, typeName), *row.documentNumber);
      else if (!typeName.isEmpty())
        label = typeName;
      else
        label = fallback;
      if (!step.isEmpty()) label = step + QStringLiteral(" · ") + label;
    }
    out.append({id, label});
  }
  return out;
}

QCoro::Task<void> ClientDetailTabsState::selectMsgExecution(std::optional<qint64> executionId) {
  QPointer<ClientDetailTabsState> self(this);
  const quint64 generation = ++m_msgGeneration;
  m_msgExecution.reset();
  if (executionId && m_executions) {
    for (const WorkflowExecutionRow& e : *m_executions)
      if (e.id == *executionId) m_msgExecution = e;
  }
  m_msgDocOptions.clear();
  m_msgDocId.reset();
  m_msgDocIndex.reset();
  m_loadingMsgDoc = false;
  emit messageDocChanged();
  if (!m_msgExecution || m_msgExecution->documentInstanceIds.isEmpty()) co_return;
  const WorkflowExecutionRow execution = *m_msgExecution;
  try {
    AppServices::requireBackend(m_services);
    const std::unique_ptr<RecordsGateway> records(AppServices::create<RecordsGateway>(m_services));
    const QList<qint64> ids = execution.documentInstanceIds;
    const QList<EntityInstanceRow> rows = co_await records->documentsWithNumbers(ids);
    if (!self || generation != m_msgGeneration) co_return;
    QHash<qint64, EntityInstanceRow> byId;
    for (const EntityInstanceRow& row : rows) byId.insert(row.id, row);
    m_msgDocOptions = docOptions(execution, byId);
    emit messageDocChanged();
    if (m_msgDocOptions.size() == 1) {
      const auto documentId = m_msgDocOptions.first().id;
      co_await selectMsgDoc(documentId);
    }
  } catch (...) {
    // The document list stays empty; the messages fill from the client.
  }
}

QCoro::Task<void> ClientDetailTabsState::selectMsgDoc(std::optional<qint64> documentId) {
  QPointer<ClientDetailTabsState> self(this);
  const quint64 generation = ++m_msgGeneration;
  m_msgDocId = documentId;
  m_msgDocIndex.reset();
  m_loadingMsgDoc = documentId.has_value();
  emit messageDocChanged();
  if (!documentId) co_return;
  std::optional<FieldValueIndex> index;
  try {
    index = co_await m_templateService->loadIndexForInstance(*documentId);
  } catch (...) {
    // A document that cannot be read leaves the messages filled from the client.
  }
  // A later choice owns the box now: this load is stale.
  if (!self || generation != m_msgGeneration) co_return;
  m_msgDocIndex = std::move(index);
  m_loadingMsgDoc = false;
  emit messageDocChanged();
}

QString ClientDetailTabsState::resolvedBody(const MessageTemplateRow& tpl) const { return resolve(tpl.body); }

QString ClientDetailTabsState::resolvedSubject(const MessageTemplateRow& tpl) const {
  return resolve(tpl.subject.value_or(tpl.name));
}

QString ClientDetailTabsState::resolve(const QString& text) const {
  if (!m_clientIndex) return QString();
  // The chosen document's fields first, the client's for the rest.
  MessageResolveContext context;
  if (m_msgDocIndex) {
    context.index = &*m_msgDocIndex;
    context.clientIndex = &*m_clientIndex;
  } else {
    context.index = &*m_clientIndex;
  }
  return MessageTemplateService::resolve(text, context);
}

std::optional<QString> ClientDetailTabsState::whatsappNumber() const {
  if (!m_clientIndex) return std::nullopt;
  return MessageTemplateService::whatsappNumberOf(*m_clientIndex);
}

}  // namespace brivanta
