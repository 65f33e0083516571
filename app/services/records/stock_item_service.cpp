/*
 * Turns database rows of stock records into the figures the kit views show. Both reads go the same
 * way: a RecordsGateway over the current client fetches rows, readRows() converts them with
 * StockItemFacts::fromRow(), and the caller's lambda files the results by id or in row order. A
 * row that fails to convert costs only that record, while a gateway error or a missing client ends
 * the whole read.
 */
#include "services/records/stock_item_service.h"

#include <QJsonArray>

#include <QJsonObject>
#include <algorithm>

#include <supabase/client.h>

#include "models/model_error.h"
#include "services/backend/service_errors.h"
#include "services/records/records_gateway.h"
#include "utils/money_ops.h"

namespace brivanta {

using namespace Qt::StringLiterals;

namespace {

// Only ModelError is caught, and inside the loop, so one unreadable row is skipped while other
// exceptions leave through the calling coroutine.
template <typename Add>
void readRows(const QList<EntityInstanceRow>& rows, Add add) {
  for (const EntityInstanceRow& row : rows) {
    try {
      add(StockItemFacts::fromRow(row));
    } catch (const ModelError& e) {
      qWarning().noquote() << u"[StockItemService] registro ignorado #%1: %2"_s.arg(row.id).arg(e.message());
    }
  }
}

}  // namespace

StockItemFacts StockItemFacts::fromRow(const EntityInstanceRow& row) {
  StockItemFacts f;
  f.id = row.id;
  f.fieldValues = row.fieldValues;
  // The first non-empty value names the record: {"", "Parafuso", "M8"} gives "Parafuso".
  for (const QString& v : std::as_const(f.fieldValues))
    if (!v.isEmpty()) {
      f.name = v;
      break;
    }
  if (f.name.isEmpty()) f.name = u"Registro #%1"_s.arg(f.id);
  // Without stock information the price and quantity stay 0 and the unit stays unset, even when
  // the row has a unit.
  if (row.stockInfo) {
    f.stockInfo = StockInfo::fromJson(*row.stockInfo);
    f.saleValueCents = f.stockInfo->computedSaleValueCents();
    f.stock = f.stockInfo->quantityAvailable.value_or(0);
    f.unit = row.unit;
  }
  f.templateId = row.templateId;
  if (row.customEntity) {
    f.isService = row.customEntity->isService;
    if (!row.customEntity->name.isEmpty()) f.templateName = row.customEntity->name;
  }
  return f;
}

StockItemService::StockItemService(supabase::Client* client, QObject* parent) : QObject(parent), m_client(client) {}

QCoro::Task<QHash<qint64, StockItemFacts>> StockItemService::readItems(QList<qint64> ids) {
  QHash<qint64, StockItemFacts> out;
  RecordsGateway records(requireClient(m_client));
  const QList<EntityInstanceRow> rows = co_await records.stockItems(std::move(ids));
  readRows(rows, [&out](StockItemFacts f) { out.insert(f.id, std::move(f)); });
  co_return out;
}

QCoro::Task<QList<StockItemFacts>> StockItemService::readCandidates(QString workspaceId) {
  QList<StockItemFacts> out;
  RecordsGateway records(requireClient(m_client));
  const QList<EntityInstanceRow> rows = co_await records.stockCandidates(std::move(workspaceId));
  readRows(rows, [&out](StockItemFacts f) { out.append(std::move(f)); });
  co_return out;
}

}  // namespace brivanta
