#include "services/templates/template_applier.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSet>

#include <memory>

#include <supabase/auth.h>
#include <supabase/client.h>

#include "models/json_read.h"
#include "models/rows/workflow.h"
#include "models/value_layout.h"
#include "services/backend/app_error.h"
#include "services/backend/error_text.h"
#include "services/backend/service_errors.h"
#include "services/records/records_gateway.h"
#include "services/calendar/calendar_service.h"
#include "services/workflows/workflow_service.h"
#include "services/backend/write_undo.h"
#include "services/account/team_service.h"

using namespace Qt::StringLiterals;

Q_LOGGING_CATEGORY(lcTemplateApplier, "TemplateApplier")

namespace brivanta::templates {

TemplateApplier::TemplateApplier(supabase::Client* client) : m_client(client) {}

namespace {

const QString kClientCode = u"CLIENTE_PADRAO"_s;
const QString kSampleClient = u"Cliente Exemplo"_s;

QString q(const QString& text) { return u"\""_s + text + u"\""_s; }

void log(const QString& line) { qCInfo(lcTemplateApplier).noquote() << line; }

struct AddressRow {
  const char16_t* name;
  const char16_t* type;
};
constexpr AddressRow kAddressRows[] = {
    {u"Rua / Avenida", u"texto"}, {u"Número", u"texto"}, {u"Bairro", u"texto"},     {u"Cidade", u"texto"},
    {u"Estado", u"texto"},        {u"CEP", u"telefone"}, {u"Complemento", u"texto"},
};

QJsonArray addressRows(qint64 entityId, int blocks) {
  QJsonArray rows;
  for (int b = 0; b < blocks; ++b)
    for (const AddressRow& a : kAddressRows)
      rows.append(QJsonObject{{u"entity_id"_s, entityId},
                              {u"name"_s, QString::fromUtf16(a.name)},
                              {u"type"_s, QString::fromUtf16(a.type)},
                              {u"is_required"_s, false},
                              {u"is_identifier"_s, false},
                              {u"is_long_text"_s, false},
                              {u"options"_s, QJsonArray()},
                              {u"selection_type"_s, u"unica"_s},
                              {u"financial_type"_s, u"nenhum"_s},
                              {u"contributes_to_total"_s, false}});
  return rows;
}

QStringList stepNames(const QJsonValue& steps) {
  QStringList names;
  for (const QJsonValue& s : steps.toArray()) names << s.toObject().value(u"documentTemplateName"_s).toString();
  return names;
}

QList<QJsonValue> stepIds(const QJsonValue& steps) {
  QList<QJsonValue> ids;
  for (const QJsonValue& s : steps.toArray()) ids << s.toObject().value(u"documentTemplateId"_s);
  return ids;
}

const QString kIdColumn = QStringLiteral("id");

// The id of the one row an insert wrote; an answer without it is a failure.
qint64 insertedId(const QList<QJsonObject>& rows) {
  const QJsonValue id = rows.size() == 1 ? rows.first().value(u"id"_s) : QJsonValue();
  if (!json::isWholeNumber(id)) throw AppError(AppError::Kind::Backend, u"Resposta inválida do servidor: id ausente."_s);
  return id.toInteger();
}

QList<qint64> idsOf(const QList<QJsonObject>& rows) {
  QList<qint64> ids;
  for (const QJsonObject& row : rows) ids << json::toInt64(row.value(u"id"_s));
  return ids;
}

}  // namespace

// One apply: its working tables and what it wrote, so that a failure can take it back.
struct ApplyRun {
  TemplateApplier* owner = nullptr;
  supabase::Client* client = nullptr;
  WorkspaceTemplate templ;
  QString workspaceId;
  std::optional<TemplateMergePlan> plan;

  QHash<QString, qint64> entityMap;
  QSet<QString> created;
  QHash<QString, QHash<QString, qint64>> fieldMap;
  std::optional<qint64> clientTypeId;
  std::optional<qint64> createdClientType;  // inserted deletable; locked once the structure is in

  QList<qint64> createdTypes;
  // What the run wrote, each step's inverse in the terms of the gateway that wrote it.
  WriteUndo undo;

  void before(const QString& label) {
    if (owner->m_hook) owner->m_hook(label);
  }
  // The workflow gateway, counting the request about to be made through it.
  WorkflowService& workflows() {
    ++owner->m_requests;
    return workflowGateway;
  }
  WorkflowService workflowGateway{nullptr};
  // The records gateway, counting the request about to be made through it.
  RecordsGateway& records() {
    ++owner->m_requests;
    if (!gateway) gateway = std::make_unique<RecordsGateway>(client);
    return *gateway;
  }
  std::unique_ptr<RecordsGateway> gateway;

  QCoro::Task<void> checkRole();
  QCoro::Task<void> readTypes();
  QCoro::Task<void> createTypes();
  QCoro::Task<void> mergeFields();
  QCoro::Task<void> createFields();
  QCoro::Task<void> writeWorkflows();
  QCoro::Task<void> lockClientType();
  QCoro::Task<void> writeCalendarSources();

  // Takes out fields this run added, when it fails.
  void undoFieldInsert(QList<qint64> ids) {
    if (ids.isEmpty()) return;
    undo.add([client = QPointer<supabase::Client>(client), ids]() -> QCoro::Task<void> {
      RecordsGateway records(requireClient(client));
      co_await records.deleteFieldRows(kIdColumn, ids);
    });
  }

  QJsonObject fieldRow(const TemplateEntityDef& entity, const TemplateFieldDef& field, qint64 entityId, bool merged);
  QJsonArray stepsJson(const TemplateWorkflowDef& workflow);
  std::optional<qint64> fieldId(const QString& entity, const std::optional<QString>& field) const {
    if (!field) return std::nullopt;
    const auto fields = fieldMap.constFind(entity);
    if (fields == fieldMap.constEnd()) return std::nullopt;
    const auto id = fields->constFind(*field);
    if (id == fields->constEnd()) return std::nullopt;
    return *id;
  }
};

QCoro::Task<void> ApplyRun::checkRole() {
  // The backend lets every member write these tables: the role is checked here.
  TeamService roles(client);
  ++owner->m_requests;
  const QString role = co_await roles.currentRole(workspaceId);
  if (!TeamService::canManageSettings(role))
    throw AppError(AppError::Kind::InvalidInput, u"Apenas donos e administradores podem adicionar páginas de templates."_s);
}

QCoro::Task<void> ApplyRun::readTypes() {
  RowsRead read(u"id, name, system_code"_s);
  read.where(u"workspace_id"_s, workspaceId).orderBy(u"id"_s, false);
  const QList<QJsonObject> rows = co_await records().recordTypeRows(std::move(read));
  for (const QJsonObject& row : rows) {
    const qint64 id = json::toInt64(row.value(u"id"_s));
    entityMap.insert(row.value(u"name"_s).toString(), id);
    if (!clientTypeId && row.value(u"system_code"_s).toString() == kClientCode) clientTypeId = id;
  }
  if (plan)
    for (const auto& [name, decision] : plan->decisions())
      if ((decision.resolution == ConflictResolution::merge || decision.resolution == ConflictResolution::skip) &&
          decision.existing)
        entityMap.insert(name, decision.existing->id);
}

QCoro::Task<void> ApplyRun::createTypes() {
  for (const TemplateEntityDef& entity : templ.entities) {
    if (entity.isClientEntity && clientTypeId && !entityMap.contains(entity.name)) {
      entityMap.insert(entity.name, *clientTypeId);
      log(u"Client entity "_s + q(entity.name) + u" aliased to existing CLIENTE_PADRAO (id="_s +
          QString::number(*clientTypeId) + u") — not duplicated."_s);
      continue;
    }
    if (entityMap.contains(entity.name)) {
      log(u"Entity "_s + q(entity.name) + u" already exists — skipping."_s);
      continue;
    }
    const bool isClient = entity.isClientEntity;
    QJsonObject row{{u"workspace_id"_s, workspaceId},
                    {u"name"_s, entity.name},
                    {u"description"_s, entity.description},
                    {u"icon_name"_s, entity.iconName},
                    {u"template_type"_s, entity.templateType},
                    {u"has_stock"_s, entity.hasStock},
                    {u"is_service"_s, entity.isService},
                    {u"entity_category"_s, entity.entityCategory},
                    // The client type is locked only once its fields are in: the delete
                    // guard would refuse to take back a locked one after a failure.
                    {u"is_deletable"_s, true}};
    if (entity.sigla) row.insert(u"sigla"_s, *entity.sigla);
    if (isClient) row.insert(u"system_code"_s, kClientCode);
    before(u"entity:"_s + entity.name);
    const QList<QJsonObject> inserted = co_await records().insertRecordTypeRows(row, kIdColumn);
    const qint64 id = insertedId(inserted);
    createdTypes.append(id);
    undo.add([client = QPointer<supabase::Client>(client), id]() -> QCoro::Task<void> {
      const QList<qint64> ids{id};
      RecordsGateway records(requireClient(client));
      co_await records.deleteRecordTypeRows(ids);
    });
    entityMap.insert(entity.name, id);
    created.insert(entity.name);
    if (isClient) {
      createdClientType = id;
      clientTypeId = id;
    }
    log(u"Created entity "_s + q(entity.name) + u" (id="_s + QString::number(id) + u")"_s);
  }
}

QJsonObject ApplyRun::fieldRow(const TemplateEntityDef& entity, const TemplateFieldDef& field, qint64 entityId,
                               bool merged) {
  QJsonObject row{{u"entity_id"_s, entityId},
                  {u"name"_s, field.name},
                  {u"type"_s, field.fieldType},
                  {u"is_required"_s, field.isRequired},
                  {u"is_identifier"_s, merged ? false : field.isIdentifier},
                  {u"is_long_text"_s, field.isLongText},
                  {u"options"_s, QJsonArray::fromStringList(field.options)},
                  {u"selection_type"_s, field.selectionType},
                  {u"financial_type"_s, field.financialType},
                  {u"contributes_to_total"_s, field.contributesToTotal}};
  if (field.referencedEntity) {
    const auto target = entityMap.constFind(*field.referencedEntity);
    if (target == entityMap.constEnd()) {
      log(u"Warning: referencedEntity "_s + q(*field.referencedEntity) + u" not found for field "_s + q(field.name) +
          u" — skipped."_s);
      row.insert(u"referenced_entity_id"_s, QJsonValue::Null);
    } else {
      row.insert(u"referenced_entity_id"_s, *target);
    }
  }
  Q_UNUSED(entity);
  return row;
}

QCoro::Task<void> ApplyRun::mergeFields() {
  if (!plan) co_return;
  for (const TemplateEntityDef& entity : templ.entities) {
    const EntityMergeDecision* decision = plan->decisionFor(entity.name);
    if (!decision || decision->resolution != ConflictResolution::merge || !decision->existing) continue;
    const ExistingEntity& existing = *decision->existing;
    QHash<QString, qint64>& fields = fieldMap[entity.name];
    QList<TemplateFieldDef> toCreate;
    bool addAddress = false;
    for (const TemplateFieldDef& field : entity.fields) {
      const auto d = decision->fieldDecisions.constFind(field.name);
      if (d == decision->fieldDecisions.constEnd() || d->action == FieldAction::skip) continue;
      if (d->action == FieldAction::mapExisting && d->existingFieldId) {
        fields.insert(field.name, *d->existingFieldId);
        continue;
      }
      const FieldRule rule = fieldRuleFor(field, existing);
      if (rule.rule == 1) {
        log(u"Merge "_s + q(entity.name) + u": stock block skipped (structural)."_s);
      } else if (field.fieldType == u"endereco"_s) {
        if (rule.rule == 4) addAddress = true;
      } else if (rule.rule == 3) {
        log(u"Merge "_s + q(entity.name) + u": field "_s + q(field.name) + u" ("_s + field.fieldType +
            u") not allowed in catalogo entity — skipped."_s);
      } else {
        toCreate.append(field);
      }
    }
    QList<qint64> newIds;
    if (!toCreate.isEmpty()) {
      QJsonArray rows;
      for (const TemplateFieldDef& field : toCreate) rows.append(fieldRow(entity, field, existing.id, true));
      before(u"merge:"_s + entity.name);
      const QList<QJsonObject> inserted = co_await records().insertFieldRows(rows, kIdColumn);
      const QList<qint64> ids = idsOf(inserted);
      undoFieldInsert(ids);
      if (ids.size() != toCreate.size())
        throw AppError(AppError::Kind::Backend, u"O servidor não devolveu os campos criados."_s);
      for (int i = 0; i < ids.size(); ++i) fields.insert(toCreate.at(i).name, ids.at(i));
      newIds = ids;
    }
    if (addAddress) {
      before(u"address:"_s + entity.name);
      // Ids asked back so that a failed run can take the block out again.
      const QJsonArray address = addressRows(existing.id, 1);
      const QList<QJsonObject> inserted = co_await records().insertFieldRows(address, kIdColumn);
      undoFieldInsert(idsOf(inserted));
      newIds.append(-2);
    }
    if (!newIds.isEmpty()) {
      const QString orderColumn = u"field_order"_s;
      const std::optional<QJsonObject> current = co_await records().recordTypeRow(existing.id, orderColumn);
      if (!current) throw AppError(AppError::Kind::NotFound, u"Tipo de registro não encontrado."_s);
      const QJsonArray order = current->value(u"field_order"_s).toArray();
      undo.add([client = QPointer<supabase::Client>(client), id = existing.id, order]() -> QCoro::Task<void> {
        const QJsonObject columns{{u"field_order"_s, order}};
        RecordsGateway records(requireClient(client));
        co_await records.updateRecordTypeRow(id, columns);
      });
      QJsonArray next = order;
      for (qint64 id : newIds) next.append(id);
      before(u"order:"_s + entity.name);
      const QJsonObject columns{{u"field_order"_s, next}};
      co_await records().updateRecordTypeRow(existing.id, columns);
    }
    log(u"Merged "_s + QString::number(toCreate.size()) + u" new field(s) into existing entity "_s + q(existing.name) +
        u" (id="_s + QString::number(existing.id) + u") for template entity "_s + q(entity.name) + u"."_s);
  }
}

QCoro::Task<void> ApplyRun::createFields() {
  // The new types' fields go before any new type does: a field may point at another new type,
  // and the backend keeps a type that a field points at.
  if (!createdTypes.isEmpty())
    undo.add([client = QPointer<supabase::Client>(client), types = createdTypes]() -> QCoro::Task<void> {
      const QString typeColumn = u"entity_id"_s;
      RecordsGateway records(requireClient(client));
      co_await records.deleteFieldRows(typeColumn, types);
    });
  for (const TemplateEntityDef& entity : templ.entities) {
    if (!created.contains(entity.name) || entity.fields.isEmpty()) continue;
    const qint64 entityId = entityMap.value(entity.name);
    QList<TemplateFieldDef> simple;
    int addressBlocks = 0;
    for (const TemplateFieldDef& field : entity.fields) {
      if (field.fieldType == u"endereco"_s) ++addressBlocks;
      else if (field.fieldType != u"estoque"_s) simple.append(field);
    }
    QList<qint64> ids;
    if (!simple.isEmpty()) {
      QJsonArray rows;
      for (const TemplateFieldDef& field : simple) rows.append(fieldRow(entity, field, entityId, false));
      before(u"fields:"_s + entity.name);
      const QList<QJsonObject> inserted = co_await records().insertFieldRows(rows, kIdColumn);
      ids = idsOf(inserted);
      if (ids.size() != simple.size())
        throw AppError(AppError::Kind::Backend, u"O servidor não devolveu os campos criados."_s);
      QHash<QString, qint64>& fields = fieldMap[entity.name];
      for (int i = 0; i < ids.size(); ++i) fields.insert(simple.at(i).name, ids.at(i));
    }
    if (addressBlocks > 0) {
      before(u"address:"_s + entity.name);
      const QJsonArray address = addressRows(entityId, addressBlocks);
      const QString nothing;
      co_await records().insertFieldRows(address, nothing);
    }
    QJsonArray order;
    int next = 0;
    for (const TemplateFieldDef& field : entity.fields) {
      if (field.fieldType == u"estoque"_s) order.append(-1);
      else if (field.fieldType == u"endereco"_s) order.append(-2);
      else order.append(ids.at(next++));
    }
    before(u"order:"_s + entity.name);
    const QJsonObject columns{{u"field_order"_s, order}};
    co_await records().updateRecordTypeRow(entityId, columns);
    QString line = u"Created "_s + QString::number(simple.size()) + u" fields + "_s;
    if (addressBlocks > 0) line += QString::number(7 * addressBlocks) + u" address sub-fields"_s;
    log(line + u" for entity "_s + q(entity.name));
  }
}

QJsonArray ApplyRun::stepsJson(const TemplateWorkflowDef& workflow) {
  QJsonArray steps;
  for (const TemplateWorkflowStepDef& step : workflow.steps) {
    const auto type = entityMap.constFind(step.documentEntityName);
    if (type == entityMap.constEnd()) {
      log(u"Warning: workflow step entity "_s + q(step.documentEntityName) + u" not found — step skipped."_s);
      continue;
    }
    QJsonArray mappings;
    for (const TemplateFieldMappingDef& m : step.mappings) {
      QJsonObject mapping{
          {u"sourceFieldId"_s, json::orNull(fieldId(m.sourceEntityName, m.sourceFieldName))},
          {u"sourceFieldName"_s, m.sourceFieldName},
          {u"targetFieldId"_s, json::orNull(fieldId(step.documentEntityName, m.targetFieldName))},
          {u"targetFieldName"_s, m.targetFieldName},
      };
      if (!m.optionMap.isEmpty()) {
        QJsonObject map;
        for (auto it = m.optionMap.begin(); it != m.optionMap.end(); ++it) map.insert(it.key(), it.value());
        mapping.insert(u"optionMapJson"_s, QString::fromUtf8(QJsonDocument(map).toJson(QJsonDocument::Compact)));
      }
      mappings.append(mapping);
    }
    steps.append(QJsonObject{{u"documentTemplateId"_s, *type},
                             {u"documentTemplateName"_s, step.documentEntityName},
                             {u"mappings"_s, mappings}});
  }
  return steps;
}

QCoro::Task<void> ApplyRun::writeWorkflows() {
  if (templ.workflows.isEmpty()) co_return;
  const QList<QJsonObject> rows = co_await workflows().workflowRows(workspaceId);
  QHash<QString, QJsonObject> byName;
  for (const QJsonObject& row : rows) {
    const QJsonValue name = row.value(u"name"_s);
    if (name.isString()) byName.insert(name.toString().trimmed().toLower(), row);
  }
  for (const TemplateWorkflowDef& workflow : templ.workflows) {
    const QJsonArray steps = stepsJson(workflow);
    if (steps.isEmpty()) continue;
    const QString key = workflow.name.trimmed().toLower();
    const bool nameTaken = byName.contains(key);
    // The same flow may sit under the name a collision gave it in an earlier run ("Venda (2)"):
    // look there too, or every run would add another copy.
    std::optional<QJsonObject> same;
    for (int n = 1; !same; ++n) {
      const QString candidate = n == 1 ? key : (workflow.name + u" ("_s + QString::number(n) + u")"_s).trimmed().toLower();
      const auto row = byName.constFind(candidate);
      if (row == byName.constEnd()) break;
      if (stepNames(row->value(u"steps"_s)) == stepNames(steps)) same = *row;
    }
    if (same) {
      if (stepIds(same->value(u"steps"_s)) == stepIds(steps)) {
        log(u"Workflow "_s + q(workflow.name) + u" already exists and is up to date — skipping."_s);
        continue;
      }
      const qint64 id = json::toInt64(same->value(u"id"_s));
      before(u"workflow:"_s + workflow.name);
      co_await workflows().replaceWorkflowSteps(id, same->value(u"steps"_s), steps, workflow.description, undo);
      log(u"Workflow "_s + q(workflow.name) + u" referenced stale/deleted entities — healed."_s);
      continue;
    }
    QString name = workflow.name;
    for (int n = 2; byName.contains(name.trimmed().toLower()); ++n)
      name = workflow.name + u" ("_s + QString::number(n) + u")"_s;
    before(u"workflow:"_s + workflow.name);
    const QJsonObject inserted = co_await workflows().insertTemplateWorkflow(workspaceId, name, workflow.description, steps);
    byName.insert(name.trimmed().toLower(), inserted);
    if (!nameTaken) log(u"Created workflow "_s + q(workflow.name));
    else
      log(u"Workflow name "_s + q(workflow.name) + u" collided with an unrelated flow — created as "_s + q(name) +
          u" instead."_s);
  }
}

QCoro::Task<void> ApplyRun::lockClientType() {
  if (!createdClientType) co_return;
  before(u"lock"_s);
  const QJsonObject columns{{u"is_deletable"_s, false}};
  co_await records().updateRecordTypeRow(*createdClientType, columns);
}

QCoro::Task<void> ApplyRun::writeCalendarSources() {
  if (templ.calendarSources.isEmpty()) co_return;
  QSet<QString> keys;
  try {
    ++owner->m_requests;
    const QList<EntityCalendarSourceRow> stored = co_await CalendarService::readEntitySources(client, workspaceId);
    for (const EntityCalendarSourceRow& source : stored)
      keys.insert(QString::number(source.templateId) + u"|"_s + QString::number(source.dateFieldId));
  } catch (...) {
    // Calendar sources are extras written after the structure is in: a failure here leaves the
    // template applied, and the sources can be added by hand on the calendar screen.
    log(u"Calendar dedup check failed (ignored): "_s + errorText(std::current_exception()));
  }
  const auto user = client->auth().user();
  for (const TemplateCalendarSourceDef& source : templ.calendarSources) {
    try {
      const auto type = entityMap.constFind(source.entityName);
      if (type == entityMap.constEnd()) {
        log(u"Calendar source: entity "_s + q(source.entityName) + u" not found — skipped."_s);
        continue;
      }
      const std::optional<qint64> dateField = fieldId(source.entityName, source.dateFieldName);
      if (!dateField) {
        log(u"Calendar source: date field "_s + q(source.dateFieldName) + u" not found in "_s + q(source.entityName) +
            u" — skipped."_s);
        continue;
      }
      const QString key = QString::number(*type) + u"|"_s + QString::number(*dateField);
      if (keys.contains(key)) {
        log(u"Calendar source "_s + q(source.displayName) + u" already exists — skipped."_s);
        continue;
      }
      EntityCalendarSourceRow row;
      row.workspaceId = workspaceId;
      if (user) row.createdBy = user->id;
      row.templateId = *type;
      row.dateFieldId = *dateField;
      row.endDateFieldId = fieldId(source.entityName, source.endDateFieldName);
      row.timeFieldId = fieldId(source.entityName, source.timeFieldName);
      row.displayName = source.displayName;
      row.colorValue = quint32(source.colorValue.value_or(kDefaultCalendarColor));
      row.recurrence = source.recurrence;
      ++owner->m_requests;
      co_await CalendarService::insertEntitySource(client, row);
      // One template listing the same source twice gets it once.
      keys.insert(key);
      log(u"Created calendar source "_s + q(source.displayName) + u" for "_s + q(source.entityName));
    } catch (...) {
      // Optional, as above: one source failing does not take back the applied template.
      log(u"Calendar source "_s + q(source.displayName) + u" failed (skipped): "_s +
          errorText(std::current_exception()));
    }
  }
}

QCoro::Task<void> TemplateApplier::apply(WorkspaceTemplate templ, QString workspaceId,
                                         std::optional<TemplateMergePlan> mergePlan) {
  if (templ.isBlank()) co_return;
  m_requests = 0;
  supabase::Client* client = requireClient(m_client);
  ApplyRun run;
  run.owner = this;
  run.client = client;
  run.workflowGateway = WorkflowService(client);
  run.templ = templ;
  run.workspaceId = workspaceId;
  run.plan = std::move(mergePlan);
  log(u"Applying template "_s + q(templ.id) + u" to workspace "_s + workspaceId);
  std::exception_ptr failure;
  try {
    co_await run.checkRole();
    co_await run.readTypes();
    co_await run.createTypes();
    co_await run.mergeFields();
    co_await run.createFields();
    co_await run.writeWorkflows();
    co_await run.lockClientType();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    const AppError error = toAppError(failure);
    log(u"Template "_s + q(templ.id) + u" failed, taking back what this run wrote: "_s + error.message());
    std::exception_ptr undoFailure;
    try {
      co_await run.undo.run();
    } catch (...) {
      undoFailure = std::current_exception();
    }
    if (undoFailure) log(u"Rollback incomplete: "_s + errorText(undoFailure));
    throw error;
  }
  co_await run.writeCalendarSources();
  co_await createSampleData(templ, workspaceId, run.entityMap);
  log(u"Template "_s + q(templ.id) + u" applied successfully."_s);
}

QCoro::Task<QList<CustomFieldRow>> TemplateApplier::fetchSimpleFields(qint64 entityId) {
  RecordsGateway gateway(requireClient(m_client));
  ++m_requests;
  RowsRead read(u"id, name, type, is_identifier, selection_type, referenced_entity_id"_s);
  read.where(u"entity_id"_s, entityId).orderBy(u"id"_s, false);
  const QList<QJsonObject> rows = co_await gateway.fieldRows(std::move(read));
  QList<CustomFieldRow> fields;
  for (const QJsonObject& row : rows) fields << CustomFieldRow::fromJson(row);
  const QSet<qint64> linked = ValueLayout::linkedTypesToCheck(fields);
  QHash<qint64, bool> hasStock;
  if (!linked.isEmpty()) {
    const QList<qint64> ids(linked.begin(), linked.end());
    ++m_requests;
    hasStock = co_await gateway.readHasStock(ids);
  }
  const ValueLayout layout = ValueLayout::build(fields, hasStock);
  QList<CustomFieldRow> slotFields;
  for (const CustomFieldRow& field : fields)
    if (layout.slotOf(field.id)) slotFields << field;
  co_return slotFields;
}

namespace {

// The slot that carries a sample record's name: the identifier's, else the first.
std::optional<int> nameSlot(const QList<CustomFieldRow>& slotFields) {
  for (int i = 0; i < slotFields.size(); ++i)
    if (slotFields.at(i).isIdentifier) return i;
  if (slotFields.isEmpty()) return std::nullopt;
  return 0;
}

// The records gateway of one sample run, counting each request for the catalogue's budget. The
// gateway and the count live in the run's frame, which awaits every step it hands this to.
class CountedGateway {
 public:
  CountedGateway(RecordsGateway& gateway, int& requests) : m_gateway(&gateway), m_requests(&requests) {}
  RecordsGateway& operator()() const {
    ++*m_requests;
    return *m_gateway;
  }

 private:
  RecordsGateway* m_gateway;
  int* m_requests;
};

QJsonObject sampleRecord(const QString& workspaceId, qint64 typeId, const QStringList& values) {
  return {{u"workspace_id"_s, workspaceId},
          {u"template_id"_s, typeId},
          {u"field_values"_s, QJsonArray::fromStringList(values)},
          {u"stockable_relationship_values"_s, QJsonArray()}};
}

struct SampleClient {
  qint64 id = 0;
  QStringList values;
};

// The workspace's sample client, created unless an earlier run left one.
QCoro::Task<SampleClient> sampleClient(CountedGateway records, QList<CustomFieldRow> clientSlots, qint64 clientType,
                                       QString workspaceId, QString templateId) {
  const std::optional<int> slot = nameSlot(clientSlots);
  if (slot) {
    // The slot the sample name is written to, checked on the server: no row limit to miss it.
    const QString path = u"field_values->>"_s + QString::number(*slot);
    RowsRead read(u"id, field_values"_s);
    read.where(u"template_id"_s, clientType).where(path, kSampleClient).orderBy(u"id"_s, true).first(1);
    const QList<QJsonObject> found = co_await records().recordRows(std::move(read));
    if (!found.isEmpty()) {
      const QJsonObject row = found.first();
      SampleClient existing;
      existing.id = json::toInt64(row.value(u"id"_s));
      for (const QJsonValue& v : row.value(u"field_values"_s).toArray()) existing.values << jsonValueText(v);
      co_return existing;
    }
  }
  SampleClient created;
  created.values = QStringList(clientSlots.size(), QString());
  if (slot) created.values[*slot] = kSampleClient;
  const QList<QJsonObject> inserted =
      co_await records().insertRecordRows(sampleRecord(workspaceId, clientType, created.values), kIdColumn);
  created.id = insertedId(inserted);
  log(u"Created sample client for "_s + q(templateId));
  co_return created;
}

// One sample item in each catalogue type that has no record yet, by type name.
QCoro::Task<QList<QPair<QString, qint64>>> sampleCatalogItems(TemplateApplier* applier, CountedGateway records,
                                                              WorkspaceTemplate templ, QString workspaceId,
                                                              QHash<QString, qint64> entityMap) {
  QList<QPair<QString, qint64>> sampleItems;
  for (const TemplateEntityDef& entity : templ.entities) {
    if (entity.entityCategory != u"catalogo"_s || !entityMap.contains(entity.name)) continue;
    const qint64 typeId = entityMap.value(entity.name);
    RowsRead anyRead(u"id"_s);
    anyRead.where(u"template_id"_s, typeId).first(1);
    const QList<QJsonObject> any = co_await records().recordRows(std::move(anyRead));
    if (!any.isEmpty()) continue;
    const QList<CustomFieldRow> slotFields = co_await applier->fetchSimpleFields(typeId);
    QStringList values(slotFields.size(), QString());
    if (const std::optional<int> s = nameSlot(slotFields)) values[*s] = entity.name + u" (exemplo)"_s;
    const QList<QJsonObject> inserted =
        co_await records().insertRecordRows(sampleRecord(workspaceId, typeId, values), kIdColumn);
    sampleItems.append({entity.name, insertedId(inserted)});
    log(u"Created sample catalog item for "_s + q(entity.name));
  }
  co_return sampleItems;
}

// Puts one sample item into the first multiple relation of the run's first document whose
// target type has one.
QCoro::Task<void> linkSampleItem(CountedGateway records, qint64 documentType, qint64 document,
                                 QList<QPair<QString, qint64>> sampleItems, QHash<QString, qint64> entityMap) {
  RowsRead fieldsRead(u"id, type, selection_type, referenced_entity_id"_s);
  fieldsRead.where(u"entity_id"_s, documentType);
  const QList<QJsonObject> fieldRows = co_await records().fieldRows(std::move(fieldsRead));
  for (const QJsonObject& field : fieldRows) {
    if (field.value(u"type"_s).toString() != u"relacionamento"_s ||
        field.value(u"selection_type"_s).toString() != u"multipla"_s)
      continue;
    const std::optional<qint64> target = wholeId(field.value(u"referenced_entity_id"_s));
    std::optional<qint64> item;
    for (const auto& [name, id] : sampleItems)
      if (target && entityMap.value(name) == *target) {
        item = id;
        break;
      }
    if (!item) continue;
    const QJsonArray stockable{QJsonObject{
        {u"fieldId"_s, json::toInt64(field.value(u"id"_s))},
        {u"items"_s, QJsonArray{QJsonObject{
                         {u"instanceId"_s, *item}, {u"quantity"_s, 1}, {u"capturedPrice"_s, 0}}}}}};
    const QJsonObject columns{{u"stockable_relationship_values"_s, stockable}};
    co_await records().updateRecordRow(document, columns);
    co_return;
  }
}

}  // namespace

QCoro::Task<void> TemplateApplier::createSampleData(WorkspaceTemplate templ, QString workspaceId,
                                                     QHash<QString, qint64> entityMap) {
  try {
    supabase::Client* client = requireClient(m_client);
    RecordsGateway gateway(client);
    const CountedGateway records(gateway, m_requests);
    RowsRead clientRead(u"id"_s);
    clientRead.where(u"workspace_id"_s, workspaceId).where(u"system_code"_s, kClientCode);
    const std::optional<QJsonObject> clientRow = co_await records().recordTypeRowWhere(std::move(clientRead));
    if (!clientRow) co_return;
    const qint64 clientType = json::toInt64(clientRow->value(u"id"_s));

    const QList<CustomFieldRow> clientSlots = co_await fetchSimpleFields(clientType);
    const SampleClient sample = co_await sampleClient(records, clientSlots, clientType, workspaceId, templ.id);
    const QList<QPair<QString, qint64>> sampleItems =
        co_await sampleCatalogItems(this, records, templ, workspaceId, entityMap);

    if (templ.workflows.isEmpty()) co_return;
    QStringList names;
    for (const TemplateWorkflowStepDef& step : templ.workflows.first().steps) names << step.documentEntityName;
    WorkflowService workflows(client);
    ++m_requests;
    const QList<QJsonObject> workflowRows = co_await workflows.workflowRows(workspaceId);
    QJsonObject workflowRow;
    for (const QJsonObject& row : workflowRows)
      if (stepNames(row.value(u"steps"_s)) == names) {
        workflowRow = row;
        break;
      }
    if (workflowRow.isEmpty()) co_return;
    const qint64 workflowId = json::toInt64(workflowRow.value(u"id"_s));
    ++m_requests;
    if (co_await workflows.hasExecutions(workflowId)) co_return;

    const WorkflowRow workflow = WorkflowRow::fromJson(workflowRow);
    EntityInstanceRow sampleClient;
    sampleClient.id = sample.id;
    sampleClient.templateId = clientType;
    sampleClient.workspaceId = workspaceId;
    sampleClient.fieldValues = sample.values;
    ++m_requests;
    const WorkflowExecutionRow execution = co_await workflows.startWorkflowExecution(sampleClient, workflow, workspaceId);
    log(u"Created sample atendimento (execution "_s + QString::number(execution.id) + u") for template "_s + q(templ.id));

    if (execution.documentInstanceIds.isEmpty() || sampleItems.isEmpty() || workflow.steps.isEmpty()) co_return;
    const std::optional<qint64> firstType = workflow.steps.first().documentTemplateId;
    if (!firstType) co_return;
    co_await linkSampleItem(records, *firstType, execution.documentInstanceIds.first(), sampleItems, entityMap);
  } catch (...) {
    // Sample records only illustrate the new pages; the template itself is applied.
    log(u"Sample data creation failed (skipped): "_s + errorText(std::current_exception()));
  }
}

}  // namespace brivanta::templates
