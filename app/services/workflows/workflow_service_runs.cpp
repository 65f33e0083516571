// Starting, syncing and duplicating runs, and carrying mapped data between their steps.
#include <QDebug>
#include <QSet>
#include <QUuid>

#include <exception>

#include <supabase/client.h>

#include "models/json_read.h"
#include "models/workflow_step_values.h"
#include "services/backend/backend_request.h"
#include "services/backend/create_once.h"
#include "services/records/records_gateway.h"
#include "services/workflows/workflow_service.h"
#include "services/workflows/workflow_service_internal.h"

namespace brivanta {

using namespace workflow_gateway;
// GCC 12 cannot keep a braced initializer list alive across co_await, so JSON built with
// braces is built in a statement of its own first.
using namespace Qt::StringLiterals;

namespace {

constexpr int kSyncAttempts = 3;

// The types whose `has_stock` decides the value slots of these types.
QList<qint64> linkedTypes(const QList<CustomEntityRow>& types) {
  QList<LayoutField> fields;
  for (const CustomEntityRow& type : types)
    for (const CustomFieldRow& f : type.customFields) fields << ValueLayout::layoutField(f);
  return ValueLayout::linkedTypesToCheck(fields).values();
}

QJsonArray idArray(const QList<qint64>& ids) {
  QJsonArray a;
  for (qint64 id : ids) a.append(id);
  return a;
}

// A sync that lost its race to another tries again under keys of its own.
QString syncAttemptKey(const QString& key, int attempt) {
  if (attempt == 0) return key;
  return QUuid::createUuidV5(QUuid::fromString(key), u"sync %1"_s.arg(attempt)).toString(QUuid::WithoutBraces);
}

// A run's list is written by clients: records of another workspace it may name are not its own.
bool inWorkspace(const QJsonObject& row, const QString& workspaceId) {
  return row.value(u"workspace_id"_s).toString() == workspaceId;
}

// The record each step of a run holds. Sync stores one record per step that has one, in step
// order, so a position in the list is not a step index once a step lacks its record: match
// the records to the steps by type, as sync does. A run without its template is read by
// position.
QList<std::optional<qint64>> recordsOfSteps(const WorkflowExecutionRow& execution,
                                            const QHash<qint64, qint64>& typeOfRecord) {
  if (!execution.workflow) {
    QList<std::optional<qint64>> byPosition;
    for (qint64 id : execution.documentInstanceIds) byPosition << id;
    return byPosition;
  }
  return matchStepRecords(execution.workflow->steps, execution.documentInstanceIds, typeOfRecord, {}).recordOfStep;
}

std::optional<qint64> recordOfStep(const QList<std::optional<qint64>>& records, int step) {
  return step >= 0 && step < records.size() ? records.at(step) : std::nullopt;
}

}  // namespace

// --- shared steps ----------------------------------------------------------------------------

QCoro::Task<qint64> WorkflowService::allocateNumber(QList<qint64> documentTypes, QString key) {
  const QJsonObject args{{u"p_template_ids"_s, idArray(documentTypes)}, {u"p_client_key"_s, key}};
  auto request = m_client->rpc(u"allocate_keyed_document_number"_s, args);
  const QJsonValue number = co_await backend::callOnce(std::move(request));
  const auto whole = wholeId(number);
  if (!whole) throw backend::invalidReply(u"Número de documento inválido recebido do servidor."_s);
  co_return *whole;
}

QCoro::Task<void> WorkflowService::sharedNumber(QList<qint64> documentTypes, RunNumbers* numbers) {
  if (documentTypes.isEmpty()) co_return;
  const QString key = backend::rowCreateKey(numbers->createKey, numbers->taken++);
  numbers->shared = co_await allocateNumber(documentTypes, key);
}

QCoro::Task<qint64> WorkflowService::documentNumber(qint64 typeId, RunNumbers* numbers) {
  if (numbers->shared && !numbers->numbered.contains(typeId)) {
    numbers->numbered.insert(typeId);
    co_return *numbers->shared;
  }
  const QString key = backend::rowCreateKey(numbers->createKey, numbers->taken++);
  const QList<qint64> type{typeId};
  co_return co_await allocateNumber(type, key);
}

QCoro::Task<WorkflowExecutionRow> WorkflowService::createRun(QJsonObject run, QJsonArray records,
                                                             QString createKey) {
  noteLocalWrites({kRuns, kRecords});
  if (createKey.isEmpty()) createKey = backend::newCreateKey();
  const QJsonObject args{{u"p_run"_s, run}, {u"p_records"_s, records}, {u"p_client_key"_s, createKey}};
  auto creation = m_client->rpc(u"create_workflow_run"_s, args);
  const QJsonValue made = co_await backend::callOnce(std::move(creation));
  const std::optional<qint64> id = wholeId(made);
  if (!id) throw backend::invalidReply(u"Resposta inválida do servidor ao iniciar o atendimento."_s);
  markLocalRows(kRuns, {*id});
  auto request = m_client->from(kRuns).select(kRunColumns).eq(u"id"_s, *id);
  const QJsonValue inserted = co_await backend::single(std::move(request));
  WorkflowExecutionRow row = backend::parse([&] { return WorkflowExecutionRow::fromJson(inserted.toObject()); });
  markLocalRows(kRecords, row.documentInstanceIds);
  co_return row;
}

// --- start -----------------------------------------------------------------------------------

QCoro::Task<WorkflowExecutionRow> WorkflowService::startWorkflowExecution(EntityInstanceRow client,
                                                                          WorkflowRow workflow, QString workspaceId,
                                                                          QString createKey) {
  // Runs on a copy of this service (it holds only the client): the screen that owns it may
  // close while the reads or writes are in flight.
  WorkflowService self(*this);
  co_return co_await self.startImpl(std::move(client), std::move(workflow), std::move(workspaceId),
                                    std::move(createKey));
}

QCoro::Task<WorkflowExecutionRow> WorkflowService::startImpl(EntityInstanceRow client, WorkflowRow workflow,
                                                                    QString workspaceId, QString createKey) {
  const QString clientName = clientDisplayName(client);

  QList<qint64> typeIds;
  for (const WorkflowStepRow& step : workflow.steps)
    if (step.documentTemplateId && !typeIds.contains(*step.documentTemplateId)) typeIds << *step.documentTemplateId;
  const StepTypes read = co_await readStepTypes(typeIds);
  const QHash<qint64, CustomEntityRow>& types = read.types;
  const QHash<qint64, bool>& hasStock = read.hasStock;

  QList<qint64> documentTypes;
  for (qint64 id : typeIds)
    if (types.contains(id) && types.value(id).isDocument()) documentTypes << id;
  // Every number is taken before the first write, each under a key derived from the run's: a
  // start pressed again, or retried after a lost answer, takes the same numbers.
  if (createKey.isEmpty()) createKey = backend::newCreateKey();
  RunNumbers numbers{createKey, std::nullopt, {}, 0};
  co_await sharedNumber(documentTypes, &numbers);
  QJsonArray rows;
  for (const WorkflowStepRow& step : workflow.steps) {
    if (!step.documentTemplateId || !types.contains(*step.documentTemplateId)) continue;
    const CustomEntityRow type = types.value(*step.documentTemplateId);
    const ValueLayout layout = stepLayout(type, hasStock);
    const QStringList values = newStepValues(layout, workflowClientSlot(type, layout, client.templateId), client.id);
    QJsonObject row{{u"workspace_id"_s, workspaceId},
                    {u"template_id"_s, type.id},
                    {u"field_values"_s, QJsonArray::fromStringList(values)},
                    {u"stockable_relationship_values"_s, QJsonArray()},
                    {u"client_instance_id"_s, client.id}};
    if (type.isDocument()) {
      const qint64 number = co_await documentNumber(type.id, &numbers);
      row.insert(u"document_number"_s, number);
    }
    rows.append(row);
  }

  const QJsonObject run{{u"workspace_id"_s, workspaceId},
                        {u"workflow_id"_s, workflow.id},
                        {u"client_id"_s, client.id},
                        {u"client_name"_s, clientName},
                        {u"document_instance_ids"_s, QJsonArray()},
                        {u"current_step_index"_s, 0},
                        {u"is_completed"_s, false},
                        {u"started_at"_s, now()}};
  co_return co_await createRun(run, rows, createKey);
}

// --- sync ------------------------------------------------------------------------------------

QCoro::Task<WorkflowExecutionRow> WorkflowService::syncExecutionSteps(WorkflowExecutionRow execution,
                                                                      QString createKey) {
  // Runs on a copy of this service (it holds only the client): the screen that owns it may
  // close while the reads or writes are in flight.
  WorkflowService self(*this);
  if (createKey.isEmpty()) createKey = backend::newCreateKey();
  co_return co_await self.syncImpl(std::move(execution), std::move(createKey));
}

QCoro::Task<WorkflowExecutionRow> WorkflowService::syncImpl(WorkflowExecutionRow execution, QString createKey) {
  for (int attempt = 0;; ++attempt) {
    if (!execution.workflow) co_return execution;
    const QList<WorkflowStepRow> steps = execution.workflow->steps;
    QList<qint64> typeIds;
    for (const WorkflowStepRow& step : steps)
      if (step.documentTemplateId && !typeIds.contains(*step.documentTemplateId)) typeIds << *step.documentTemplateId;
    qsizetype typedSteps = 0;
    for (const WorkflowStepRow& step : steps) typedSteps += step.documentTemplateId ? 1 : 0;
    // Every step that can hold a record may already hold one: nothing to ask.
    if (execution.documentInstanceIds.size() >= typedSteps) co_return execution;

    const QHash<qint64, qint64> typeOfRecord = co_await recordTypesIn(execution.documentInstanceIds, execution.workspaceId);
    const StepTypes read = co_await readStepTypes(typeIds);
    const QHash<qint64, CustomEntityRow>& types = read.types;
    const QSet<qint64> existing(types.keyBegin(), types.keyEnd());
    const StepRecordMatch match = matchStepRecords(steps, execution.documentInstanceIds, typeOfRecord, existing);
    if (match.missingSteps.isEmpty()) co_return execution;
    if (attempt >= kSyncAttempts)
      throw AppError(AppError::Kind::Backend,
                     u"O atendimento foi alterado ao mesmo tempo em outro lugar. Tente novamente."_s);

    const QHash<qint64, bool>& hasStock = read.hasStock;
    std::optional<qint64> clientTypeId;
    if (execution.clientId) {
      RecordsGateway gateway(m_client);
      const QList<qint64> ids{*execution.clientId};
      const QList<EntityInstanceRow> client = co_await gateway.recordHeads(ids);
      if (!client.isEmpty()) clientTypeId = client.first().templateId;
    }

    // The new records carry this attempt's keys, the first one the attempt's own; -n in the
    // list stands for the n-th of them.
    const QString attemptKey = syncAttemptKey(createKey, attempt);
    QJsonArray rows;
    QHash<int, qint64> placeholderOfStep;
    for (int step : match.missingSteps) {
      const CustomEntityRow type = types.value(*steps.at(step).documentTemplateId);
      const ValueLayout layout = stepLayout(type, hasStock);
      const auto slot = execution.clientId ? workflowClientSlot(type, layout, clientTypeId) : std::nullopt;
      QJsonObject row{{u"workspace_id"_s, execution.workspaceId},
                      {u"template_id"_s, type.id},
                      {u"field_values"_s, QJsonArray::fromStringList(newStepValues(layout, slot, execution.clientId))},
                      {u"stockable_relationship_values"_s, QJsonArray()},
                      {u"client_key"_s, backend::rowCreateKey(attemptKey, rows.size())}};
      if (execution.clientId) row.insert(u"client_instance_id"_s, *execution.clientId);
      // Every row names the same columns: the procedure writes those the first one names.
      row.insert(u"document_number"_s, QJsonValue());
      if (type.isDocument()) {
        // Under the record's own key: a sync sent again takes the same number.
        const QList<qint64> numberedType{type.id};
        const QString numberKey = backend::rowCreateKey(attemptKey, rows.size());
        const qint64 fresh = co_await allocateNumber(numberedType, numberKey);
        row.insert(u"document_number"_s, fresh);
      }
      rows.append(row);
      placeholderOfStep.insert(step, -rows.size());
    }

    // One server statement: the records and the run's new list together, and only over the list
    // this sync read; when another client synced first it writes nothing and the run is read again.
    noteLocalWrites({kRecords});
    markLocalRows(kRuns, {execution.id});
    const QJsonObject args{{u"p_run_id"_s, execution.id},
                           {u"p_expected"_s, idArray(execution.documentInstanceIds)},
                           {u"p_records"_s, rows},
                           {u"p_list"_s, idArray(match.recordList(placeholderOfStep))},
                           {u"p_client_key"_s, attemptKey}};
    auto stepsSync = m_client->rpc(u"sync_workflow_run_steps"_s, args);
    co_await backend::callOnce(std::move(stepsSync));
    auto request = m_client->from(kRuns).select(kRunColumns).eq(u"id"_s, execution.id);
    const QJsonValue fresh = co_await backend::single(std::move(request));
    execution = backend::parse([&] { return WorkflowExecutionRow::fromJson(fresh.toObject()); });
    markLocalRows(kRecords, execution.documentInstanceIds);
  }
}

// The type of each record that is still there, among those of the workspace when one is given.
QCoro::Task<QHash<qint64, qint64>> WorkflowService::recordTypesIn(QList<qint64> recordIds,
                                                                 std::optional<QString> workspaceId) {
  RecordsGateway gateway(m_client);
  const QList<EntityInstanceRow> heads = co_await gateway.recordHeads(std::move(recordIds));
  QHash<qint64, qint64> typeOfRecord;
  for (const EntityInstanceRow& head : heads) {
    if (workspaceId && head.workspaceId != *workspaceId) continue;
    if (head.templateId) typeOfRecord.insert(head.id, *head.templateId);
  }
  co_return typeOfRecord;
}

// --- duplicate -------------------------------------------------------------------------------

QCoro::Task<WorkflowExecutionRow> WorkflowService::duplicateExecution(qint64 executionId, QString workspaceId,
                                                                      QString createKey) {
  // Runs on a copy of this service (it holds only the client): the screen that owns it may
  // close while the reads or writes are in flight.
  WorkflowService self(*this);
  co_return co_await self.duplicateImpl(executionId, std::move(workspaceId), std::move(createKey));
}

QCoro::Task<WorkflowExecutionRow> WorkflowService::duplicateImpl(qint64 executionId, QString workspaceId,
                                                                  QString createKey) {
  auto request = m_client->from(kRuns).select(kRunColumns).eq(u"id"_s, executionId);
  const QJsonValue sourceRow = co_await backend::single(std::move(request));
  const WorkflowExecutionRow source =
      backend::parse([&] { return WorkflowExecutionRow::fromJson(sourceRow.toObject()); });

  QHash<qint64, QJsonObject> recordById;
  const QJsonArray records =
      co_await readByIds(kRecords, record_shapes::kRecordToDuplicate, source.documentInstanceIds);
  for (const QJsonValue& r : records)
    if (const auto id = wholeId(r.toObject().value(u"id"_s)); id && inWorkspace(r.toObject(), source.workspaceId))
      recordById.insert(*id, r.toObject());

  QList<QJsonObject> originals;
  QList<qint64> documentTypes;
  for (qint64 id : source.documentInstanceIds) {
    if (!recordById.contains(id)) continue;  // gone since: nothing to copy
    const QJsonObject record = recordById.value(id);
    originals << record;
    const auto type = wholeId(record.value(u"template_id"_s));
    const bool document = record.value(u"custom_entities"_s).toObject().value(u"template_type"_s).toString() ==
                          QLatin1String("documento");
    if (type && document && !documentTypes.contains(*type)) documentTypes << *type;
  }

  if (createKey.isEmpty()) createKey = backend::newCreateKey();
  RunNumbers numbers{createKey, std::nullopt, {}, 0};
  co_await sharedNumber(documentTypes, &numbers);
  QJsonArray rows;
  for (const QJsonObject& original : originals) {
    const QJsonValue type = original.value(u"template_id"_s);
    const auto fees = original.value(u"field_fee_selections"_s);
    const auto values = original.value(u"field_values"_s);
    const auto stock = original.value(u"stockable_relationship_values"_s);
    QJsonObject row{{u"workspace_id"_s, workspaceId},
                    {u"template_id"_s, type},
                    {u"field_values"_s, values.isArray() ? values : QJsonArray()},
                    {u"stockable_relationship_values"_s, stock.isArray() ? stock : QJsonArray()},
                    {u"field_fee_selections"_s, fees.isObject() ? fees : QJsonObject()},
                    {u"client_instance_id"_s, json::orNull(source.clientId)},
                    {u"is_finalized"_s, false}};
    const qint64 typeId = wholeId(type).value_or(0);
    if (documentTypes.contains(typeId)) {
      const qint64 number = co_await documentNumber(typeId, &numbers);
      row.insert(u"document_number"_s, number);
    }
    rows.append(row);
  }

  const QJsonObject run{
      {u"workspace_id"_s, workspaceId},
      {u"workflow_id"_s, json::orNull(source.workflowId)},
      {u"client_id"_s, json::orNull(source.clientId)},
      {u"client_name"_s, source.clientName ? QJsonValue(*source.clientName + u" (cópia)"_s) : QJsonValue()},
      {u"document_instance_ids"_s, QJsonArray()},
      {u"current_step_index"_s, 0},
      {u"is_completed"_s, false},
      {u"started_at"_s, now()}};
  co_return co_await createRun(run, rows, createKey);
}

// --- mapped data -----------------------------------------------------------------------------

QCoro::Task<void> WorkflowService::copyMappedDataForStep(WorkflowExecutionRow execution, int stepIndex) {
  // Runs on a copy of this service (it holds only the client): the screen that owns it may
  // close while the reads or writes are in flight.
  WorkflowService self(*this);
  co_await self.copyImpl(std::move(execution), stepIndex);
}

QCoro::Task<void> WorkflowService::copyImpl(WorkflowExecutionRow execution, int stepIndex) {
  if (stepIndex <= 0 || !execution.workflow || stepIndex >= execution.workflow->steps.size()) co_return;
  const QList<FieldMapping> mappings = execution.workflow->steps.at(stepIndex).mappings;
  if (mappings.isEmpty()) co_return;
  const QHash<qint64, qint64> typeOfRecord = co_await recordTypesIn(execution.documentInstanceIds, execution.workspaceId);
  const QList<std::optional<qint64>> records = recordsOfSteps(execution, typeOfRecord);
  const auto target = recordOfStep(records, stepIndex);
  if (!target) throw AppError(AppError::Kind::InvalidInput, u"O atendimento não tem documento para esta etapa."_s);
  // A previous step without a record (its type removed) has nothing to give.
  const auto source = recordOfStep(records, stepIndex - 1);
  if (!source) co_return;
  const qint64 sourceId = *source;
  const qint64 targetId = *target;

  QHash<qint64, QJsonObject> rows;
  const QList<qint64> both{sourceId, targetId};
  const auto columns = record_shapes::recordWithType(record_shapes::kTypeWithFieldsAndLinkedStock);
  const QJsonArray read = co_await readByIds(kRecords, columns, both);
  for (const QJsonValue& r : read)
    if (const auto id = wholeId(r.toObject().value(u"id"_s))) rows.insert(*id, r.toObject());
  const QJsonObject sourceRow = rows.value(sourceId);
  const QJsonObject targetRow = rows.value(targetId);
  if (!inWorkspace(sourceRow, execution.workspaceId) || !inWorkspace(targetRow, execution.workspaceId)) co_return;
  if (!sourceRow.value(u"custom_entities"_s).isObject() || !targetRow.value(u"custom_entities"_s).isObject()) co_return;
  const CustomEntityRow sourceType =
      backend::parse([&] { return CustomEntityRow::fromJson(sourceRow.value(u"custom_entities"_s).toObject()); });
  const CustomEntityRow targetType =
      backend::parse([&] { return CustomEntityRow::fromJson(targetRow.value(u"custom_entities"_s).toObject()); });
  QHash<qint64, bool> hasStock;
  collectLinkedStock(sourceRow.value(u"custom_entities"_s).toObject(), hasStock);
  collectLinkedStock(targetRow.value(u"custom_entities"_s).toObject(), hasStock);

  const MappedCopy copy = copyMappedValues(mappings, sourceType, sourceRow, targetType, targetRow, hasStock);
  if (!copy.changed) co_return;
  RecordsGateway gateway(m_client);
  co_await gateway.writeCopiedValues(targetId, copy.fieldValues, copy.stockableRelationshipValues,
                                     copy.fieldFeeSelections);
}

QCoro::Task<QHash<qint64, QHash<qint64, QString>>> WorkflowService::getStepDocumentValues(
    QList<WorkflowExecutionRow> executions, int stepIndex, CustomEntityRow stepType) {
  // Runs on a copy of this service (it holds only the client): the screen that owns it may
  // close while the reads or writes are in flight.
  WorkflowService self(*this);
  QHash<qint64, QHash<qint64, QString>> byRun;
  QList<qint64> allIds;
  for (const WorkflowExecutionRow& e : executions) allIds << e.documentInstanceIds;
  if (stepIndex < 0 || allIds.isEmpty()) co_return byRun;
  const QHash<qint64, qint64> typeOfRecord = co_await self.recordTypesIn(allIds, std::nullopt);
  QHash<qint64, QList<qint64>> runsOfRecord;
  QList<qint64> recordIds;
  for (const WorkflowExecutionRow& e : executions) {
    const auto record = recordOfStep(recordsOfSteps(e, typeOfRecord), stepIndex);
    if (!record) continue;
    runsOfRecord[*record] << e.id;
    if (!recordIds.contains(*record)) recordIds << *record;
  }
  const QList<CustomEntityRow> types{stepType};
  const auto recordTypeIds = linkedTypes(types);
  const QHash<qint64, bool> hasStock = co_await self.readHasStock(recordTypeIds);
  const QList<qint64> fieldIds = stepLayout(stepType, hasStock).slotFieldIds();
  RecordsGateway gateway(self.m_client);
  const QList<EntityInstanceRow> rows = co_await gateway.recordValues(recordIds);
  for (const EntityInstanceRow& record : rows) {
    QHash<qint64, QString> values;
    for (int i = 0; i < fieldIds.size() && i < record.fieldValues.size(); ++i)
      values.insert(fieldIds.at(i), record.fieldValues.at(i));
    for (qint64 run : runsOfRecord.value(record.id)) byRun.insert(run, values);
  }
  co_return byRun;
}

}  // namespace brivanta
