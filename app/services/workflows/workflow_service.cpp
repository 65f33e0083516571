// Workflow reads, template saves and the lifecycle of a run.
#include "services/workflows/workflow_service.h"

#include <QDebug>

#include <algorithm>
#include <type_traits>

#include <supabase/client.h>

#include "models/json_read.h"
#include "services/backend/backend_request.h"
#include "services/backend/create_once.h"
#include "services/records/records_gateway.h"
#include "services/workflows/workflow_service_internal.h"
#include "services/workspace/workspace_gateway.h"

namespace brivanta {

using namespace workflow_gateway;
// GCC 12 cannot keep a braced initializer list alive across co_await, so JSON built with
// braces is built in a statement of its own first.
using namespace Qt::StringLiterals;

namespace {

template <typename Model>
QList<Model> readRows(const QJsonArray& rows, const char* what) {
  QList<Model> list;
  list.reserve(rows.size());
  [[maybe_unused]] QHash<qint64, WorkflowRow> workflows;  // embedded in runs: read once each
  for (const QJsonValue& row : rows) {
    try {
      if constexpr (std::is_same_v<Model, WorkflowExecutionRow>) list << Model::fromJson(row.toObject(), &workflows);
      else list << Model::fromJson(row.toObject());
    } catch (const ModelError& e) {
      // One bad row must not hide the others.
      qWarning().noquote() << u"Linha de %1 ignorada (id %2): %3"_s.arg(QString::fromLatin1(what))
                                  .arg(row.toObject().value(u"id"_s).toVariant().toString(), e.message());
    }
  }
  return list;
}

// Every matching row, past the 1000-row cap.
template <typename Model>
QCoro::Task<QList<Model>> readList(supabase::Query query, const char* what) {
  const QJsonArray rows = co_await backend::selectAll(std::move(query));
  co_return readRows<Model>(rows, what);
}

template <typename Model>
QCoro::Task<std::optional<Model>> readOptional(supabase::Query query) {
  const QJsonValue row = co_await backend::maybeSingle(std::move(query));
  if (!row.isObject()) co_return std::nullopt;
  co_return backend::parse([&] { return Model::fromJson(row.toObject()); });
}

// A workspace's active runs, last started first, or its archived ones, last completed first.
supabase::Query workspaceRuns(supabase::Query runs, const QString& workspaceId, bool archived) {
  return runs.eq(u"workspace_id"_s, workspaceId)
      .eq(u"is_archived"_s, archived)
      .order(archived ? u"completed_at"_s : u"started_at"_s, supabase::Descending, supabase::NullsLast);
}

}  // namespace

// --- helpers ---------------------------------------------------------------------------------

QCoro::Task<QJsonArray> WorkflowService::readByIds(QString table, QString columns, QList<qint64> ids) {
  if (table != kRecords) throw AppError(AppError::Kind::InvalidInput, u"Tabela sem leitura por ids: %1"_s.arg(table));
  RecordsGateway gateway(m_client);
  const QList<QJsonObject> rows = co_await gateway.recordRowsByIds(std::move(ids), std::move(columns));
  co_return jsonArray(rows);
}

QCoro::Task<QHash<qint64, bool>> WorkflowService::readHasStock(QList<qint64> recordTypeIds) {
  RecordsGateway gateway(m_client);
  co_return co_await gateway.readHasStock(std::move(recordTypeIds));
}

QCoro::Task<WorkflowService::StepTypes> WorkflowService::readStepTypes(QList<qint64> recordTypeIds) {
  RecordsGateway gateway(m_client);
  RecordTypesWithLinks read = co_await gateway.recordTypesWithLinks(std::move(recordTypeIds));
  co_return StepTypes{std::move(read.types), std::move(read.linkedHasStock)};
}

supabase::Query WorkflowService::runs() const { return m_client->from(kRuns).select(kRunColumns); }

QCoro::Task<WorkflowExecutionRow> WorkflowService::updateRun(qint64 executionId, QJsonObject values) {
  markLocalRows(kRuns, {executionId});
  auto request = m_client->from(kRuns).update(values).eq(u"id"_s, executionId).select(kRunColumns);
  const QJsonValue row = co_await backend::single(std::move(request));
  co_return backend::parse([&] { return WorkflowExecutionRow::fromJson(row.toObject()); });
}

// --- reads -----------------------------------------------------------------------------------

QCoro::Task<QList<WorkflowRow>> WorkflowService::getWorkflows(QString workspaceId) {
  return readList<WorkflowRow>(m_client->from(u"workflows"_s)
                                  .select(u"*"_s)
                                  .eq(u"workspace_id"_s, workspaceId)
                                  .eq(u"is_archived"_s, false)
                                  .order(u"name"_s, supabase::Descending, supabase::NullsLast),
                              "workflows");
}

// A workspace's active runs (last started first) or archived ones (last completed first, those
// without a completion last), ties by id. Read by id and ordered here: paged by a timestamp the
// read would also ask once more for the rows without one, and `started_at` never lacks one.
QCoro::Task<QList<WorkflowExecutionRow>> WorkflowService::workspaceRunList(QString workspaceId, bool archived) {
  auto query = runs().eq(u"workspace_id"_s, workspaceId).eq(u"is_archived"_s, archived);
  auto read = readList<WorkflowExecutionRow>(std::move(query), "workflow_executions");
  QList<WorkflowExecutionRow> list = co_await std::move(read);
  auto when = [archived](const WorkflowExecutionRow& run) {
    return archived ? run.completedAt.value_or(QDateTime()) : run.startedAt;
  };
  // Already in id order: a stable sort keeps it among equal moments.
  std::stable_sort(list.begin(), list.end(), [&](const WorkflowExecutionRow& a, const WorkflowExecutionRow& b) {
    const QDateTime x = when(a), y = when(b);
    if (x.isValid() != y.isValid()) return x.isValid();
    return x.isValid() && x > y;
  });
  co_return list;
}

QCoro::Task<QList<WorkflowExecutionRow>> WorkflowService::getExecutions(QString workspaceId) {
  return workspaceRunList(std::move(workspaceId), false);
}

QCoro::Task<QList<WorkflowExecutionRow>> WorkflowService::getArchivedExecutions(QString workspaceId) {
  return workspaceRunList(std::move(workspaceId), true);
}

QCoro::Task<WorkflowService::OpenRuns> WorkflowService::getOpenExecutions(QString workspaceId, int limit) {
  auto query = workspaceRuns(runs(), workspaceId, false).eq(u"is_completed"_s, false).limit(limit);
  query.withCount(supabase::CountMethod::Exact);
  const supabase::QueryResponse reply = co_await backend::fetch(std::move(query));
  // A page's length is no total: a reply without the count is not one this read can use.
  if (!reply.count) throw backend::invalidReply(u"A contagem de atendimentos abertos não veio na resposta."_s);
  OpenRuns out;
  out.runs = readRows<WorkflowExecutionRow>(reply.data.toArray(), "workflow_executions");
  out.total = *reply.count;
  co_return out;
}

QCoro::Task<QList<WorkflowExecutionRow>> WorkflowService::getExecutionsByClient(qint64 clientId) {
  return readList<WorkflowExecutionRow>(
      runs().eq(u"client_id"_s, clientId).order(u"started_at"_s, supabase::Descending, supabase::NullsLast),
      "workflow_executions");
}

QCoro::Task<std::optional<WorkflowExecutionRow>> WorkflowService::getExecution(qint64 executionId) {
  return readOptional<WorkflowExecutionRow>(runs().eq(u"id"_s, executionId));
}

QCoro::Task<std::optional<WorkflowExecutionRow>> WorkflowService::getExecutionForDocument(QString workspaceId,
                                                                                            qint64 recordId) {
  auto query = runs();
  query.eq(u"workspace_id"_s, workspaceId)
      .contains(u"document_instance_ids"_s, QVariantList{QVariant::fromValue(recordId)})
      .limit(1);
  return readOptional<WorkflowExecutionRow>(std::move(query));
}

QCoro::Task<std::optional<EntityInstanceRow>> WorkflowService::getEntityInstance(qint64 recordId) {
  RecordsGateway gateway(m_client);
  co_return co_await gateway.recordWithTypeAndFields(recordId);
}

QCoro::Task<WorkflowService::StepRecords> WorkflowService::getStepRecords(QList<qint64> recordIds) {
  // Runs on a copy of this service (it holds only the client): the screen that owns it may
  // close while the reads or writes are in flight.
  WorkflowService self(*this);
  RecordsGateway gateway(self.m_client);
  RecordsWithTypes rows = co_await gateway.recordsWithTypes(std::move(recordIds));
  StepRecords read;
  for (EntityInstanceRow& record : rows.records) read.records.insert(record.id, std::move(record));
  read.hasStock = std::move(rows.linkedHasStock);
  co_return read;
}

QCoro::Task<std::optional<CustomEntityRow>> WorkflowService::getTemplateWithFields(qint64 recordTypeId) {
  RecordsGateway gateway(m_client);
  co_return co_await gateway.recordTypeWithFields(recordTypeId);
}

QCoro::Task<std::optional<CustomEntityRow>> WorkflowService::getClientTemplate(QString workspaceId) {
  RecordsGateway gateway(m_client);
  co_return co_await gateway.recordTypeWithFieldsByCode(std::move(workspaceId), u"CLIENTE_PADRAO"_s);
}

QCoro::Task<QList<CustomEntityRow>> WorkflowService::getDocumentTemplates(QString workspaceId) {
  RecordsGateway gateway(m_client);
  co_return co_await gateway.documentTypesWithFields(std::move(workspaceId));
}

QCoro::Task<QHash<qint64, bool>> WorkflowService::getEntityHasStockMap(QList<qint64> recordTypeIds) {
  // Runs on a copy of this service (it holds only the client): the screen that owns it may
  // close while the reads or writes are in flight.
  WorkflowService self(*this);
  co_return co_await self.readHasStock(recordTypeIds);
}

QCoro::Task<QHash<qint64, std::optional<qint64>>> WorkflowService::getDocumentNumbers(QList<qint64> recordIds) {
  WorkflowService self(*this);  // the screen that owns this service may close while it reads
  QHash<qint64, std::optional<qint64>> numbers;
  if (recordIds.isEmpty()) co_return numbers;
  RecordsGateway gateway(self.m_client);
  const QList<EntityInstanceRow> rows = co_await gateway.recordHeads(std::move(recordIds));
  for (const EntityInstanceRow& record : rows) numbers.insert(record.id, record.documentNumber);
  co_return numbers;
}

QCoro::Task<QHash<qint64, KanbanInfo>> WorkflowService::getInstancesKanbanInfo(QList<qint64> recordIds) {
  // Runs on a copy of this service (it holds only the client): the screen that owns it may
  // close while the reads or writes are in flight.
  WorkflowService self(*this);
  QHash<qint64, KanbanInfo> info;
  RecordsGateway gateway(self.m_client);
  QList<EntityInstanceRow> rows = co_await gateway.boardRecords(std::move(recordIds));
  for (EntityInstanceRow& instance : rows) {
    const qint64 id = instance.id;
    info.insert(id, KanbanInfo{instance.status, instance.documentNumber, std::move(instance)});
  }
  co_return info;
}

QCoro::Task<QList<WorkspaceFee>> WorkflowService::getWorkspaceFees(QString workspaceId) {
  WorkflowService self(*this);
  co_return co_await WorkspaceGateway(self.m_client).fees(workspaceId);
}

QList<DocumentStatusRow> WorkflowService::defaultDocumentStatuses() {
  return {DocumentStatusRow{u"Não iniciado"_s, 0, u"#64748B"_s}, DocumentStatusRow{u"Em andamento"_s, 1, u"#3B82F6"_s},
          DocumentStatusRow{u"Concluído"_s, 2, u"#10B981"_s}};
}

namespace {

// A type's stored statuses in their order; the default ones when it has none.
QList<DocumentStatusRow> orderedStatuses(QList<DocumentStatusRow> list) {
  std::stable_sort(list.begin(), list.end(),
                   [](const DocumentStatusRow& a, const DocumentStatusRow& b) { return a.order < b.order; });
  return list.isEmpty() ? WorkflowService::defaultDocumentStatuses() : list;
}

}  // namespace

QCoro::Task<QHash<qint64, QList<DocumentStatusRow>>> WorkflowService::getDocumentStatusesForTemplates(
    QList<qint64> recordTypeIds) {
  // Runs on a copy of this service (it holds only the client): the screen that owns it may
  // close while the reads or writes are in flight.
  WorkflowService self(*this);
  QHash<qint64, QList<DocumentStatusRow>> statuses;
  RecordsGateway gateway(self.m_client);
  const QList<CustomEntityRow> rows = co_await gateway.recordTypeSettings(recordTypeIds);
  for (const CustomEntityRow& type : rows) statuses.insert(type.id, orderedStatuses(type.documentStatuses));
  for (qint64 id : recordTypeIds)
    if (!statuses.contains(id)) statuses.insert(id, defaultDocumentStatuses());
  co_return statuses;
}

QCoro::Task<WorkflowService::BoardTypes> WorkflowService::getBoardTypes(QList<qint64> recordTypeIds) {
  WorkflowService self(*this);
  StepTypes read = co_await self.readStepTypes(recordTypeIds);
  BoardTypes board;
  for (const qint64 id : std::as_const(recordTypeIds)) {
    const auto type = read.types.constFind(id);
    board.statuses.insert(id, type == read.types.cend() ? defaultDocumentStatuses() : orderedStatuses(type->documentStatuses));
  }
  board.types = std::move(read.types);
  board.hasStock = std::move(read.hasStock);
  co_return board;
}

// --- template writes -------------------------------------------------------------------------

QCoro::Task<WorkflowRow> WorkflowService::saveWorkflow(QString workspaceId, QString name,
                                                              std::optional<QString> description,
                                                              QList<WorkflowStepRow> steps,
                                                              std::optional<qint64> workflowId, QString createKey) {
  QJsonArray stepJson;
  for (const WorkflowStepRow& step : steps) stepJson.append(step.toJson());
  QJsonObject payload{
      {u"workspace_id"_s, workspaceId}, {u"name"_s, name}, {u"steps"_s, stepJson}, {u"updated_at"_s, now()}};
  const bool hasDescription = description && !description->isEmpty();
  if (hasDescription) payload.insert(u"description"_s, *description);
  // An emptied description must clear the stored one, or the editor's "saved" is untrue.
  else if (workflowId) payload.insert(u"description"_s, QJsonValue::Null);

  QJsonValue row;
  if (workflowId) {
    auto update = m_client->from(u"workflows"_s).update(payload).eq(u"id"_s, *workflowId).select(u"*"_s);
    row = co_await backend::single(std::move(update));
  } else {
    row = co_await backend::insertOneOnce(m_client, u"workflows"_s, payload, createKey, u"*"_s);
  }
  co_return backend::parse([&] { return WorkflowRow::fromJson(row.toObject()); });
}

QCoro::Task<void> WorkflowService::deleteWorkflow(qint64 workflowId) {
  const QJsonObject values{{u"is_archived"_s, true}, {u"archived_at"_s, now()}};
  auto request = m_client->from(u"workflows"_s).update(values).eq(u"id"_s, workflowId);
  co_await backend::execute(std::move(request));
}

// --- run lifecycle ---------------------------------------------------------------------------

QCoro::Task<WorkflowExecutionRow> WorkflowService::updateExecutionStep(qint64 executionId, int stepIndex,
                                                                              bool completed) {
  QJsonObject values{{u"current_step_index"_s, stepIndex}, {u"is_completed"_s, completed}, {u"updated_at"_s, now()}};
  if (completed) values.insert(u"completed_at"_s, now());
  co_return co_await updateRun(executionId, values);
}

QCoro::Task<WorkflowExecutionRow> WorkflowService::archiveExecution(qint64 executionId) {
  const QJsonObject values{
      {u"is_completed"_s, true}, {u"is_archived"_s, true}, {u"completed_at"_s, now()}, {u"updated_at"_s, now()}};
  co_return co_await updateRun(executionId, values);
}

QCoro::Task<void> WorkflowService::unarchiveExecution(qint64 executionId) {
  const QJsonObject values{{u"is_archived"_s, false},
                           {u"is_completed"_s, false},
                           {u"completed_at"_s, QJsonValue::Null},
                           {u"updated_at"_s, now()}};
  markLocalRows(kRuns, {executionId});
  auto request = m_client->from(kRuns).update(values).eq(u"id"_s, executionId);
  co_await backend::execute(std::move(request));
}

QCoro::Task<void> WorkflowService::updateInstanceStatus(qint64 recordId, QString status) {
  RecordsGateway gateway(m_client);
  co_await gateway.setRecordStatus(recordId, std::move(status));
}

QCoro::Task<void> WorkflowService::unfinalizeInstance(qint64 recordId) {
  RecordsGateway gateway(m_client);
  co_await gateway.unfinalizeInstance(recordId);
}

QCoro::Task<void> WorkflowService::updateClientForExecution(QHash<qint64, int> clientSlots,
                                                                    QList<qint64> recordIds, qint64 executionId,
                                                                    qint64 clientId, QString clientName) {
  // Runs on a copy of this service (it holds only the client): the screen that owns it may
  // close while the reads or writes are in flight.
  WorkflowService self(*this);
  QList<qint64> slotted;
  for (qint64 id : recordIds)
    if (clientSlots.contains(id)) slotted << id;
  QHash<qint64, QStringList> values;
  RecordsGateway gateway(self.m_client);
  const QList<EntityInstanceRow> rows = co_await gateway.recordValues(slotted);
  for (const EntityInstanceRow& record : rows) values.insert(record.id, record.fieldValues);
  markLocalRows(kRecords, slotted);
  markLocalRows(kRuns, {executionId});
  for (qint64 id : slotted) {
    if (!values.contains(id)) continue;
    QStringList list = values.value(id);
    const int slot = clientSlots.value(id);
    if (slot < 0 || slot >= list.size()) continue;
    list[slot] = QString::number(clientId);
    co_await gateway.setRecordClient(id, list, clientId);
  }
  const QJsonObject run{{u"client_id"_s, clientId}, {u"client_name"_s, clientName}, {u"updated_at"_s, now()}};
  auto request = self.m_client->from(kRuns).update(run).eq(u"id"_s, executionId);
  co_await backend::execute(std::move(request));
}

QCoro::Task<void> WorkflowService::deleteExecution(qint64 executionId) {
  try {
    const QJsonObject args{{u"p_execution_id"_s, executionId}};
    // The run's records go with it; which they are is the server's to know.
    noteLocalWrites({kRecords});
    markLocalRows(kRuns, {executionId});
    auto request = m_client->rpc(u"delete_workflow_execution"_s, args);
    co_await backend::execute(std::move(request));
  } catch (const AppError& e) {
    // Already gone (another member deleted it): nothing left to delete.
    if (e.backendCode() == QLatin1String("P0002")) co_return;
    throw;
  }
}

}  // namespace brivanta
