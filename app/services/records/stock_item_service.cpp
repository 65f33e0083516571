#include "services/records/stock_item_service.h"

#include <QJsonArray>

#include <QJsonObject>
#include <algorithm>

#include <supabase/client.h>

#include "models/model_error.h"
#include "services/backend/service_errors.h"
#include "services/records/records_gateway.h"
#include "services/records/records_gateway_shapes.h"
#include "utils/money_ops.h"

namespace brivanta {

using namespace Qt::StringLiterals;

namespace {

template <typename Add>
void readRows(const QList<QJsonObject>& rows, Add add) {
  for (const QJsonObject& v : rows) {
    try {
      add(StockItemFacts::fromRow(v));
    } catch (const ModelError& e) {
      qWarning().noquote() << u"[StockItemService] registro ignorado #%1: %2"_s
                                  .arg(v.value(u"id"_s).toInteger())
                                  .arg(e.message());
    }
  }
}

}  // namespace

StockItemFacts StockItemFacts::fromRow(const QJsonObject& row) {
  StockItemFacts f;
  f.id = row.value(u"id"_s).toInteger();
  for (const QJsonValue& v : row.value(u"field_values"_s).toArray()) f.fieldValues.append(v.toString());
  for (const QString& v : std::as_const(f.fieldValues))
    if (!v.isEmpty()) {
      f.name = v;
      break;
    }
  if (f.name.isEmpty()) f.name = u"Registro #%1"_s.arg(f.id);
  const QJsonValue stock = row.value(u"stock_info"_s);
  if (stock.isObject()) {
    f.stockInfo = StockInfo::fromJson(stock.toObject());
    f.saleValueCents = f.stockInfo->computedSaleValueCents();
    f.stock = f.stockInfo->quantityAvailable.value_or(0);
    const QJsonValue unit = stock.toObject().value(u"unit"_s);
    if (unit.isString()) f.unit = unit.toString();
  }
  const QJsonValue templateId = row.value(u"template_id"_s);
  if (templateId.isDouble()) f.templateId = templateId.toInteger();
  const QJsonObject type = row.value(u"custom_entities"_s).toObject();
  f.isService = type.value(u"is_service"_s).toBool(false);
  if (type.value(u"name"_s).isString()) f.templateName = type.value(u"name"_s).toString();
  return f;
}

StockItemService::StockItemService(supabase::Client* client, QObject* parent) : QObject(parent), m_client(client) {}

QCoro::Task<QHash<qint64, StockItemFacts>> StockItemService::readItems(QList<qint64> ids) {
  QHash<qint64, StockItemFacts> out;
  RecordsGateway records(requireClient(m_client));
  const QList<QJsonObject> rows = co_await records.recordRowsByIds(std::move(ids), record_shapes::kStockItem);
  readRows(rows, [&out](StockItemFacts f) { out.insert(f.id, std::move(f)); });
  co_return out;
}

QCoro::Task<QList<StockItemFacts>> StockItemService::readCandidates(QString workspaceId) {
  QList<StockItemFacts> out;
  RecordsGateway records(requireClient(m_client));
  RowsRead read(record_shapes::kStockCandidate);
  read.where(u"workspace_id"_s, workspaceId).whereNotNull(u"stock_info"_s).everyRow();
  const QList<QJsonObject> rows = co_await records.recordRows(std::move(read));
  readRows(rows, [&out](StockItemFacts f) { out.append(std::move(f)); });
  co_return out;
}

}  // namespace brivanta
