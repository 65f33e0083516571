// Finalising documents and writing their stock items off.
#include <QDateTime>
#include <QDebug>

#include <supabase/client.h>

#include "models/entity_instance.h"
#include "models/json_read.h"
#include "services/backend/backend_request.h"
#include "services/backend/create_key.h"
#include "services/backend/create_once.h"
#include "utils/money_ops.h"
#include "services/records/records_gateway.h"
#include "services/records/records_gateway_internal.h"

namespace brivanta {

using namespace gateway;
// GCC 12 cannot keep a braced initializer list alive across co_await ("array used as
// initializer"), so JSON built with braces is built in a statement of its own first.
using namespace Qt::StringLiterals;

QCoro::Task<void> RecordsGateway::finalizeInstance(qint64 recordId) {
  const QJsonObject values{{u"is_finalized"_s, true}, {u"finalized_at"_s, toIsoUtc(QDateTime::currentDateTimeUtc())}};
  auto request = m_client->from(u"entity_instances"_s).update(values).eq(u"id"_s, recordId).select(u"id"_s);
  const QJsonValue updated = co_await backend::execute(std::move(request));
  requireWritten(updated, u"O documento não existe mais ou você não tem acesso a ele."_s);
  markRecordsWritten({recordId});
}

QCoro::Task<void> RecordsGateway::recordStockMovement(RecordStockMovement m) {
  const QJsonObject args{{u"p_instance_id"_s, m.recordId},
                         {u"p_kind"_s, m.entry ? u"entrada"_s : u"saida"_s},
                         {u"p_quantity"_s, m.quantity},
                         {u"p_unit_cost"_s, m.unitCost ? money::centsToJson(*m.unitCost) : QJsonValue()},
                         {u"p_note"_s, m.note.trimmed().isEmpty() ? QJsonValue() : QJsonValue(m.note.trimmed())},
                         {u"p_expense_account_id"_s, json::orNull(m.expenseAccountId)},
                         {u"p_client_key"_s, m.createKey.isEmpty() ? backend::newCreateKey() : m.createKey}};
  // Marked first: the change feed may bring the row's echo before the answer comes.
  markRecordsWritten({m.recordId});
  // The procedure answers a repeated key with what its first call did and moves nothing.
  auto request = m_client->rpc(u"record_stock_movement"_s, args);
  co_await backend::callOnce(std::move(request));
}

QCoro::Task<StockWriteOff> RecordsGateway::writeOffStockItems(
    QList<StockableRelationshipValue> stockableRelationshipValues) {
  // The items with a positive quantity, each id once, in the order first met.
  QList<qint64> order;
  QJsonArray items;
  for (const StockableRelationshipValue& value : stockableRelationshipValues) {
    for (const RelatedItemWithValue& item : value.items) {
      if (!item.instanceId || !item.quantity || !(*item.quantity > 0)) continue;
      const qint64 instanceId = *item.instanceId;
      if (!order.contains(instanceId)) order << instanceId;
      items.append(QJsonObject{{u"instanceId"_s, instanceId}, {u"quantity"_s, *item.quantity}});
    }
  }

  StockWriteOff outcome;
  if (items.isEmpty()) co_return outcome;
  try {
    const QJsonObject args{{u"p_items"_s, items}};
    // The items' quantities change: their echoes, which may come before the answer, are this
    // client's.
    markRecordsWritten(order);
    auto request = m_client->rpc(u"write_off_stock"_s, args);
    const QJsonValue answer = co_await backend::execute(std::move(request));
    for (const QJsonValue& entryValue : answer.toArray()) {
      const QJsonObject entry = entryValue.toObject();
      const qint64 instanceId = json::toInt64(entry.value(u"instanceId"_s));
      if (!entry.value(u"found"_s).toBool() || entry.contains(u"error"_s)) {
        outcome.failedInstanceIds << instanceId;
        continue;
      }
      outcome.results << StockWriteOffResult{instanceId, entry.value(u"itemName"_s).toString(),
                                             entry.value(u"requested"_s).toDouble(),
                                             entry.value(u"writtenOff"_s).toDouble()};
      order.removeOne(instanceId);
    }
    // Whatever the answer did not cover was not written off either.
    for (qint64 id : order)
      if (!outcome.failedInstanceIds.contains(id)) outcome.failedInstanceIds << id;
  } catch (const std::exception& error) {
    // One transaction: when it fails, no item was written off.
    logFailure(u"Erro ao baixar estoque: "_s, error);
    outcome.results.clear();
    outcome.failedInstanceIds = order;
  }
  co_return outcome;
}

}  // namespace brivanta
