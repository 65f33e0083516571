/*
 * Serves the reads behind the record pickers and relationship fields, turning gateway rows into
 * the smaller structs those widgets show. Link labels and each workspace's client type pass
 * through a process-wide cache, which empties itself when a record is saved here or the records
 * table changes remotely. A link label is built in steps: the record, then its type, then, for a
 * document, the client's name found through the workspace's client type. The other reads go to the
 * gateway on every call.
 */
#include "services/records/relations_service.h"

#include <QDebug>
#include <QWidget>

#include <algorithm>

#include <supabase/client.h>

#include "models/json_read.h"
#include "models/model_error.h"
#include "models/record_label.h"
#include "models/relation_labels.h"
#include "services/backend/backend_request.h"
#include "services/backend/service_errors.h"
#include "services/backend/service_guard.h"
#include "services/records/records_gateway.h"

using namespace Qt::StringLiterals;

namespace brivanta {

// --- cache ---------------------------------------------------------------------------------

RelationReadCache& RelationReadCache::instance() {
  // Never deleted, so its destructor can't run at exit after things it depends on, such as the
  // event bus, are gone.
  static RelationReadCache* cache = new RelationReadCache;
  return *cache;
}

RelationReadCache::RelationReadCache() {
  // Remote changes to other tables leave the cache as it is; only entity_instances counts here.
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

QCoro::Task<CustomEntity> RelationsService::readPickerType(qint64 typeId) {
  const std::optional<CustomEntityRow> found = co_await m_gateway->recordTypeHeader(typeId);
  if (!found) throw AppError(AppError::Kind::NotFound, u"Tipo de registro não encontrado."_s);
  // Only the values of the type's header are set below; the entity's other members keep their
  // defaults.
  CustomEntity entity;
  entity.id = found->id;
  entity.name = found->name;
  // A missing template type becomes an empty string, which matches neither known name and so ends
  // in the same Backend error as an unknown one.
  const QString templateType = found->templateType.value_or(QString());
  if (templateType == u"documento"_s) entity.templateType = TemplateType::documento;
  else if (templateType == u"entidade"_s) entity.templateType = TemplateType::entidade;
  else throw AppError(AppError::Kind::Backend, u"Tipo de template desconhecido: %1"_s.arg(templateType));
  entity.sigla = found->sigla;
  co_return entity;
}

QCoro::Task<QList<PickerField>> RelationsService::readPickerFields(qint64 typeId) {
  QList<PickerField> fields;
  const QList<CustomFieldRow> rows = co_await m_gateway->fieldsOfType(typeId);
  for (const CustomFieldRow& row : rows)
    fields << PickerField{row.id, row.name, fieldTypeName(row.type), row.referencedEntityId, row.selectionType};
  std::sort(fields.begin(), fields.end(), [](const PickerField& a, const PickerField& b) { return a.id < b.id; });
  co_return fields;
}

QCoro::Task<QHash<qint64, bool>> RelationsService::readStockFlags(QList<qint64> typeIds) {
  if (typeIds.isEmpty()) co_return QHash<qint64, bool>{};
  co_return co_await m_gateway->getStockFlags(typeIds);
}

namespace {

// Values are trimmed but blank ones stay in the list, since a value's position is its slot. The
// label is left empty, for the caller to set where it has one.
PickableRecord pickableRecord(const EntityInstanceRow& row) {
  PickableRecord r;
  r.id = row.id;
  for (const QString& value : row.fieldValues) r.values << value.trimmed();
  if (row.stockInfo) {
    // Unreadable stock figures must not fail the whole list: the message goes to stockError,
    // stockInfo stays empty and the record is still listed.
    try {
      r.stockInfo = StockInfo::fromJson(*row.stockInfo);
    } catch (const std::exception& error) {
      r.stockError = QString::fromUtf8(error.what());
    }
  }
  return r;
}

}  // namespace

QCoro::Task<QList<PickableRecord>> RelationsService::readRecordsOfType(qint64 typeId) {
  const QList<LabelledRecord> rows = co_await m_gateway->fetchInstancesForTemplate(typeId);
  QList<PickableRecord> records;
  records.reserve(rows.size());
  for (const LabelledRecord& labelled : rows) {
    PickableRecord r = pickableRecord(labelled.row);
    r.label = labelled.label;
    records << r;
  }
  co_return records;
}

QCoro::Task<QList<PickableRecord>> RelationsService::readRecordValues(QList<qint64> ids) {
  const QList<EntityInstanceRow> rows = co_await m_gateway->recordValues(std::move(ids));
  QList<PickableRecord> records;
  // These rows come without labels, so label stays empty here, unlike in readRecordsOfType.
  for (const EntityInstanceRow& row : rows) records << pickableRecord(row);
  co_return records;
}

QCoro::Task<std::optional<qint64>> RelationsService::clientTypeOf(const QString& workspaceId) {
  RelationReadCache& cache = RelationReadCache::instance();
  // The condition asks only whether the workspace is cached. The value inside may itself be none,
  // meaning the workspace is known to have no client type.
  if (const auto known = cache.clientType(workspaceId)) co_return *known;
  const QString code = kClientSystemCode;
  const std::optional<CustomEntityRow> row = co_await m_gateway->getTemplateBySystemCode(workspaceId, code);
  std::optional<qint64> id;
  if (row) id = row->id;
  // None is stored as well, so a workspace without a client type is not looked up again until the
  // cache is cleared.
  cache.setClientType(workspaceId, id);
  co_return id;
}

// Appends the client's name to the document's base label. Each gap on the way gives the base label
// alone: no workspace, no client type, no matching slot, no client id, or a blank name.
QCoro::Task<QString> RelationsService::documentLabelOf(EntityInstanceRow record, CustomEntityRow type) {
  const QString base = relations::documentBaseLabel(record, type);
  const QString workspaceId = record.workspaceId.value_or(QString());
  if (workspaceId.isEmpty()) co_return base;
  const ServiceGuard alive(this);
  try {
    const std::optional<qint64> clientType = co_await clientTypeOf(workspaceId);
    if (!clientType) co_return base;
    alive.check();
    // The slot comes from the type's fields but indexes the record's stored values, which may be
    // fewer. With 3 stored values only slots 0 to 2 are read; a slot of 3 gives the base label.
    const auto slot = relations::clientSlot(type.customFields, *clientType, relations::stockableFieldIdsOf(record));
    if (!slot || *slot < 0 || *slot >= record.fieldValues.size()) co_return base;
    const auto clientId = clientIdOf(QJsonValue(record.fieldValues.at(*slot)));
    if (!clientId) co_return base;
    const QList<qint64> ids{*clientId};
    const QList<EntityInstanceRow> client = co_await m_gateway->recordValues(ids);
    // The client's first field value serves as its name. A client that was not found and one
    // without values both end up as an empty name, caught by the test below.
    const QStringList values = client.isEmpty() ? QStringList() : client.first().fieldValues;
    const QString name = values.isEmpty() ? QString() : values.first().trimmed();
    if (name.isEmpty()) co_return base;
    co_return base + u" — "_s + name;
  } catch (const std::exception& error) {
    // The client's name only completes the document's label; the document is still listed.
    qWarning().noquote() << u"[SearchableRelationshipField] cliente do documento indisponível: "_s
                         << QString::fromUtf8(error.what());
    co_return base;
  }
}

// Cached labels return at once. Otherwise the record and its type are read, and the type decides
// between a document label and one made from the record's own values.
QCoro::Task<QString> RelationsService::readLinkLabel(qint64 recordId) {
  RelationReadCache& cache = RelationReadCache::instance();
  if (const auto known = cache.label(recordId)) co_return *known;
  QString label;
  const ServiceGuard alive(this);
  const QList<qint64> ids{recordId};
  const QList<EntityInstanceRow> found = co_await m_gateway->fetchInstancesByIds(ids);
  if (found.isEmpty()) {
    label = u"#"_s + QString::number(recordId);
  } else {
    // m_gateway is used again below, after a suspension, so the service is checked first. The
    // branch for a missing record needs only the cache, which outlives the service.
    alive.check();
    const EntityInstanceRow record = found.first();
    std::optional<CustomEntityRow> type;
    if (record.templateId) {
      type = co_await m_gateway->recordTypeWithFields(*record.templateId);
      alive.check();
    }
    if (type && type->isDocument()) {
      label = co_await documentLabelOf(record, *type);
    } else {
      // Also reached when the record has no type id or its type was not found, so such a record
      // still gets a label.
      QStringList values;
      for (const QString& value : record.fieldValues) values << value.trimmed();
      label = relations::simpleLabel(values, recordId, u"Registro #"_s);
    }
  }
  // The "#" label of a missing record is stored too: record 42 stays "#42" without another read
  // until the cache is cleared or the label dropped.
  cache.setLabel(recordId, label);
  co_return label;
}

QCoro::Task<QList<StockItemRecord>> RelationsService::readStockItems(QList<qint64> ids) {
  const QList<EntityInstanceRow> rows = co_await m_gateway->stockItems(std::move(ids));
  QList<StockItemRecord> out;
  for (const EntityInstanceRow& row : rows) {
    StockItemRecord r;
    r.id = row.id;
    for (const QString& value : row.fieldValues) r.fieldValues << value.trimmed();
    // Passed on as raw JSON, unlike in pickableRecord, so malformed figures raise no error here.
    r.stockInfo = row.stockInfo;
    r.unit = row.unit;
    // A row that came without its type counts as not being a service.
    r.isService = row.customEntity && row.customEntity->isService;
    out << r;
  }
  co_return out;
}

}  // namespace brivanta
