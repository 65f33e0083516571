#include "services/records/relations_service.h"

#include <QDebug>
#include <QWidget>

#include <algorithm>

#include <supabase/client.h>

#include "models/json_read.h"
#include "models/model_error.h"
#include "models/record_label.h"
#include "models/relation_labels.h"
#include "services/app_services.h"
#include "services/backend/backend_request.h"
#include "services/backend/service_errors.h"
#include "services/backend/service_guard.h"
#include "services/records/records_gateway.h"
#include "services/records/records_gateway_shapes.h"

using namespace Qt::StringLiterals;

namespace brivanta {

// --- cache ---------------------------------------------------------------------------------

RelationReadCache& RelationReadCache::instance() {
  static RelationReadCache* cache = new RelationReadCache;
  return *cache;
}

RelationReadCache::RelationReadCache() {
  AppEventBus::instance().on<RemoteDataChangedEvent>(this, [this](const RemoteDataChangedEvent& e) {
    if (e.table == u"entity_instances"_s) clear();
  });
  AppEventBus::instance().on<InstanceSavedEvent>(this, [this](const InstanceSavedEvent&) { clear(); });
}

std::optional<QString> RelationReadCache::label(qint64 recordId) const {
  const auto it = m_labels.constFind(recordId);
  if (it == m_labels.constEnd()) return std::nullopt;
  return *it;
}

std::optional<std::optional<qint64>> RelationReadCache::clientType(const QString& workspaceId) const {
  const auto it = m_clientTypes.constFind(workspaceId);
  if (it == m_clientTypes.constEnd()) return std::nullopt;
  return *it;
}

void RelationReadCache::clear() {
  m_labels.clear();
  m_clientTypes.clear();
}

// --- service -------------------------------------------------------------------------------

RelationsService::RelationsService(supabase::Client* client, QObject* parent)
    : QObject(parent), m_client(client), m_gateway(new RecordsGateway(client, this)) {}

RelationsService* RelationsService::of(QWidget* widget) {
  AppServices* services = AppServices::of(widget);
  if (!services || !services->backend()) return nullptr;
  if (auto* existing = services->findChild<RelationsService*>(QString(), Qt::FindDirectChildrenOnly)) return existing;
  return new RelationsService(services->backend(), services);
}

QCoro::Task<CustomEntity> RelationsService::readPickerType(qint64 typeId) {
  const QString columns = u"id, name, template_type, sigla"_s;
  const std::optional<QJsonObject> found = co_await m_gateway->recordTypeRow(typeId, columns);
  if (!found) throw AppError(AppError::Kind::NotFound, u"Tipo de registro não encontrado."_s);
  const QJsonObject row = *found;
  CustomEntity entity;
  entity.id = json::toInt64(row.value(u"id"_s));
  entity.name = row.value(u"name"_s).toString();
  const QString templateType = row.value(u"template_type"_s).toString();
  if (templateType == u"documento"_s) entity.templateType = TemplateType::documento;
  else if (templateType == u"entidade"_s) entity.templateType = TemplateType::entidade;
  else throw AppError(AppError::Kind::Backend, u"Tipo de template desconhecido: %1"_s.arg(templateType));
  entity.sigla = json::optString(row, u"sigla"_s);
  co_return entity;
}

QCoro::Task<QList<PickerField>> RelationsService::readPickerFields(qint64 typeId) {
  QList<PickerField> fields;
  const QString columns = u"id, name, type, referenced_entity_id, selection_type"_s;
  const QList<QJsonObject> rows = co_await m_gateway->fieldRowsOfType(typeId, columns);
  backend::parse([&] {
    for (const QJsonObject& row : rows) {
      PickerField f;
      f.id = json::toInt64(row.value(u"id"_s));
      f.name = row.value(u"name"_s).toString();
      f.type = row.value(u"type"_s).toString();
      f.referencedEntityId = json::optInt64(row, u"referenced_entity_id"_s);
      f.selectionType = json::optString(row, u"selection_type"_s);
      fields << f;
    }
  });
  std::sort(fields.begin(), fields.end(), [](const PickerField& a, const PickerField& b) { return a.id < b.id; });
  co_return fields;
}

QCoro::Task<QHash<qint64, bool>> RelationsService::readStockFlags(QList<qint64> typeIds) {
  if (typeIds.isEmpty()) co_return QHash<qint64, bool>{};
  co_return co_await m_gateway->getStockFlags(typeIds);
}

namespace {

PickableRecord pickableRecord(const QJsonObject& row) {
  PickableRecord r;
  r.id = json::toInt64(row.value(u"id"_s));
  for (const QJsonValue& v : row.value(u"field_values"_s).toArray()) r.values << relations::entryText(v);
  const QJsonValue stock = row.value(u"stock_info"_s);
  if (stock.isObject()) {
    try {
      r.stockInfo = StockInfo::fromJson(stock.toObject());
    } catch (const std::exception& error) {
      r.stockError = QString::fromUtf8(error.what());
    }
  }
  return r;
}

QList<PickableRecord> pickableRecords(const QList<QJsonObject>& rows) {
  QList<PickableRecord> records;
  records.reserve(rows.size());
  for (const QJsonObject& row : rows) records << pickableRecord(row);
  return records;
}

}  // namespace

QCoro::Task<QList<PickableRecord>> RelationsService::readRecordsOfType(qint64 typeId) {
  const QList<LabelledRecord> rows = co_await m_gateway->fetchInstancesForTemplate(typeId);
  QList<PickableRecord> records;
  records.reserve(rows.size());
  for (const LabelledRecord& labelled : rows) {
    PickableRecord r;
    r.id = labelled.row.id;
    for (const QString& value : labelled.row.fieldValues) r.values << value.trimmed();
    r.label = labelled.label;
    if (labelled.row.stockInfo) {
      try {
        r.stockInfo = StockInfo::fromJson(*labelled.row.stockInfo);
      } catch (const std::exception& error) {
        r.stockError = QString::fromUtf8(error.what());
      }
    }
    records << r;
  }
  co_return records;
}

QCoro::Task<QList<QJsonObject>> RelationsService::readRecordsByIds(QList<qint64> ids, QString columns) {
  co_return co_await m_gateway->recordRowsByIds(std::move(ids), std::move(columns));
}

QCoro::Task<QList<PickableRecord>> RelationsService::readRecordValues(QList<qint64> ids) {
  const QList<QJsonObject> rows = co_await readRecordsByIds(std::move(ids), u"id, field_values"_s);
  co_return pickableRecords(rows);
}

QCoro::Task<std::optional<qint64>> RelationsService::clientTypeOf(const QString& workspaceId) {
  RelationReadCache& cache = RelationReadCache::instance();
  if (const auto known = cache.clientType(workspaceId)) co_return *known;
  const QString code = kClientSystemCode;
  const std::optional<CustomEntityRow> row = co_await m_gateway->getTemplateBySystemCode(workspaceId, code);
  std::optional<qint64> id;
  if (row) id = row->id;
  cache.setClientType(workspaceId, id);
  co_return id;
}

QCoro::Task<QString> RelationsService::documentLabelOf(const QJsonObject& record, const QJsonObject& type) {
  const QString base = relations::documentBaseLabel(record, type);
  const QString workspaceId = record.value(u"workspace_id"_s).toString();
  if (workspaceId.isEmpty()) co_return base;
  const ServiceGuard alive(this);
  try {
    const std::optional<qint64> clientType = co_await clientTypeOf(workspaceId);
    if (!clientType) co_return base;
    alive.check();
    const QJsonValue fields = type.value(u"custom_fields"_s);
    if (!fields.isArray()) co_return base;
    const auto slot = relations::clientSlot(fields.toArray(), *clientType, relations::stockableFieldIdsOf(record));
    if (!slot) co_return base;
    const auto clientId = clientIdAtSlot(record, *slot);
    if (!clientId) co_return base;
    const QString columns = u"field_values"_s;
    const std::optional<QJsonObject> client = co_await m_gateway->recordRow(*clientId, columns);
    const QJsonArray values = client ? client->value(u"field_values"_s).toArray() : QJsonArray();
    const QString name = values.isEmpty() ? QString() : relations::entryText(values.at(0));
    if (name.isEmpty()) co_return base;
    co_return base + u" — "_s + name;
  } catch (const std::exception& error) {
    // The client's name only completes the document's label; the document is still listed.
    qWarning().noquote() << u"[SearchableRelationshipField] cliente do documento indisponível: "_s
                         << QString::fromUtf8(error.what());
    co_return base;
  }
}

QCoro::Task<QString> RelationsService::readLinkLabel(qint64 recordId) {
  RelationReadCache& cache = RelationReadCache::instance();
  if (const auto known = cache.label(recordId)) co_return *known;
  QString label;
  const ServiceGuard alive(this);
  const QString recordColumns =
      u"id, field_values, document_number, template_id, workspace_id, stockable_relationship_values"_s;
  const std::optional<QJsonObject> found = co_await m_gateway->recordRow(recordId, recordColumns);
  if (!found) {
    label = u"#"_s + QString::number(recordId);
  } else {
    alive.check();
    const QJsonObject record = *found;
    const std::optional<qint64> templateId =
        backend::parse([&] { return json::optInt64(record, u"template_id"_s); });
    std::optional<QJsonObject> type;
    if (templateId) {
      type = co_await m_gateway->recordTypeRow(*templateId, record_shapes::kLabelTypeFields);
      alive.check();
    }
    if (type && type->value(u"template_type"_s).toString() == u"documento"_s)
      label = co_await documentLabelOf(record, *type);
    else label = relations::simpleLabel(record.value(u"field_values"_s).toArray(), recordId, u"Registro #"_s);
  }
  cache.setLabel(recordId, label);
  co_return label;
}

QCoro::Task<QList<StockItemRecord>> RelationsService::readStockItems(QList<qint64> ids) {
  const QList<QJsonObject> rows = co_await readRecordsByIds(std::move(ids), record_shapes::kStockItemOfRelation);
  QList<StockItemRecord> out;
  for (const QJsonObject& row : rows) {
    StockItemRecord r;
    r.id = json::toInt64(row.value(u"id"_s));
    for (const QJsonValue& v : row.value(u"field_values"_s).toArray()) r.fieldValues << relations::entryText(v);
    const QJsonValue stock = row.value(u"stock_info"_s);
    if (stock.isObject()) {
      r.stockInfo = stock.toObject();
      const QJsonValue unit = stock.toObject().value(u"unit"_s);
      if (unit.isString()) r.unit = unit.toString();
    }
    r.isService = row.value(u"custom_entities"_s).toObject().value(u"is_service"_s).toBool(false);
    out << r;
  }
  co_return out;
}

}  // namespace brivanta
