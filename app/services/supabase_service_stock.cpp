// Finalising documents and writing their stock items off.
#include <QDateTime>
#include <QDebug>

#include <supabase/client.h>

#include "models/entity_instance.h"
#include "models/json_read.h"
#include "services/supabase_service.h"
#include "services/supabase_service_internal.h"

namespace brivanta {

using namespace gateway;

// Sets the flag and the time in one update, so neither is stored without the other. It does not
// touch stock, which writeOffStockItems handles in a separate call.
QCoro::Task<void> SupabaseService::finalizeInstance(qint64 recordId) {
  const QJsonValue updated =
      co_await m_client->from(QStringLiteral("entity_instances"))
          .update(QJsonObject{{QStringLiteral("is_finalized"), true},
                              {QStringLiteral("finalized_at"), toIsoUtc(QDateTime::currentDateTimeUtc())}})
          .eq(QStringLiteral("id"), recordId)
          .select(QStringLiteral("id"))
          .execute();
  requireWritten(updated, QStringLiteral("O documento não existe mais ou você não tem acesso a ele."));
}

// Reports a failed request through failedInstanceIds instead of throwing, so callers must check
// that list to learn whether stock was written off.
QCoro::Task<StockWriteOff> SupabaseService::writeOffStockItems(QJsonArray stockableRelationshipValues) {
  // The items with a positive quantity, each id once, in the order first met.
  QList<qint64> order;
  QJsonArray items;
  for (const QJsonValue& value : stockableRelationshipValues) {
    for (const QJsonValue& itemValue : value.toObject().value(QStringLiteral("items")).toArray()) {
      const QJsonObject item = itemValue.toObject();
      const QJsonValue id = item.value(QStringLiteral("instanceId"));
      const QJsonValue quantity = item.value(QStringLiteral("quantity"));
      // Skipped items appear nowhere in the outcome. An id must be a JSON number, so the string
      // "12" is dropped, and the negated comparison rejects NaN as well as zero and negative
      // quantities.
      if (!id.isDouble() || !quantity.isDouble() || !(quantity.toDouble() > 0)) continue;
      const qint64 instanceId = json::toInt64(id);
      // Only order is deduplicated. Two lines for id 5 with quantities 2 and 3 are both sent,
      // while order holds 5 once.
      if (!order.contains(instanceId)) order << instanceId;
      items.append(QJsonObject{{QStringLiteral("instanceId"), instanceId},
                               {QStringLiteral("quantity"), quantity.toDouble()}});
    }
  }

  StockWriteOff outcome;
  if (items.isEmpty()) co_return outcome;
  try {
    const QJsonValue answer =
        co_await m_client
            ->rpc(QStringLiteral("records_write_off_stock"), QJsonObject{{QStringLiteral("p_items"), items}})
            .execute();
    for (const QJsonValue& entryValue : answer.toArray()) {
      const QJsonObject entry = entryValue.toObject();
      const qint64 instanceId = json::toInt64(entry.value(QStringLiteral("instanceId")));
      if (!entry.value(QStringLiteral("found")).toBool() || entry.contains(QStringLiteral("error"))) {
        outcome.failedInstanceIds << instanceId;
        continue;
      }
      outcome.results << StockWriteOffResult{instanceId, entry.value(QStringLiteral("itemName")).toString(),
                                             entry.value(QStringLiteral("requested")).toDouble(),
                                             entry.value(QStringLiteral("writtenOff")).toDouble()};
      // What stays in order was not confirmed. With order [5, 8, 9], a success for 5 and an error
      // for 8 leave [8, 9]; 8 is already listed as failed, so the loop below adds just 9.
      order.removeOne(instanceId);
    }
    // Whatever the answer did not cover was not written off either.
    for (qint64 id : order)
      if (!outcome.failedInstanceIds.contains(id)) outcome.failedInstanceIds << id;
  } catch (const std::exception& error) {
    // One transaction: when it fails, no item was written off.
    logFailure(QStringLiteral("Erro ao baixar estoque: "), error);
    outcome.results.clear();
    // When the request itself fails, no id has been taken out of order yet, so it still names each
    // requested item.
    outcome.failedInstanceIds = order;
  }
  co_return outcome;
}

}  // namespace brivanta
