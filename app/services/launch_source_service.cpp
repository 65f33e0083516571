/*
 * Gathers what a financial launch needs from records: unit costs for a list of stock ids, and one
 * stored value used as a client's name. Both methods build a short-lived RecordsGateway from the
 * client and await one read each, so a failed read leaves through the returned task. Nothing is
 * cached between calls.
 */
#include "services/launch_source_service.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

#include <supabase/client.h>

#include "models/stock_info.h"
#include "services/backend/service_errors.h"
#include "services/records/records_gateway.h"
#include "utils/money.h"

namespace brivanta {

using namespace Qt::StringLiterals;

LaunchSourceService::LaunchSourceService(supabase::Client* client) : m_client(client) {}

QCoro::Task<QHash<qint64, qint64>> LaunchSourceService::readUnitCosts(QList<qint64> ids) {
  QHash<qint64, qint64> costs;
  // Costs that cannot be read are unknown, not zero: a failed read reaches the dialog, which says so.
  RecordsGateway records(requireClient(m_client));
  const QList<EntityInstanceRow> rows = co_await records.stockItems(std::move(ids));
  for (const EntityInstanceRow& row : rows) {
    if (!row.stockInfo) continue;
    // A record that cannot be parsed loses only its own entry: with ids 5, 6 and 7 and a bad 6,
    // the result holds 5 and 7. Callers must take a missing id as unknown, not as 0.
    try {
      const StockInfo info = StockInfo::fromJson(*row.stockInfo);
      costs.insert(row.id, info.effectiveBaseCostCents());
    } catch (const std::exception& e) {
      qWarning().noquote() << u"[LaunchSourceService] custo ignorado #%1: %2"_s.arg(row.id).arg(QString::fromUtf8(e.what()));
    }
  }
  co_return costs;
}

QCoro::Task<std::optional<QString>> LaunchSourceService::readClientName(qint64 clientRecordId) {
  RecordsGateway records(requireClient(m_client));
  const QList<qint64> ids{clientRecordId};
  const QList<EntityInstanceRow> rows = co_await records.recordValues(ids);
  // Both lists are tested because first() on an empty list is invalid.
  if (rows.isEmpty() || rows.first().fieldValues.isEmpty()) co_return std::nullopt;
  co_return rows.first().fieldValues.first();
}

}  // namespace brivanta
