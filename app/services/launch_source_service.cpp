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
  const QString columns = u"id, stock_info"_s;
  const QList<QJsonObject> rows = co_await records.recordRowsByIds(std::move(ids), columns);
  for (const QJsonObject& row : rows) {
    const QJsonValue stock = row.value(u"stock_info"_s);
    if (!stock.isObject()) continue;
    try {
      const StockInfo info = StockInfo::fromJson(stock.toObject());
      costs.insert(row.value(u"id"_s).toInteger(), info.effectiveBaseCostCents());
    } catch (const std::exception& e) {
      qWarning().noquote() << u"[LaunchSourceService] custo ignorado #%1: %2"_s.arg(row.value(u"id"_s).toInteger())
                                  .arg(QString::fromUtf8(e.what()));
    }
  }
  co_return costs;
}

QCoro::Task<std::optional<QString>> LaunchSourceService::readClientName(qint64 clientRecordId) {
  RecordsGateway records(requireClient(m_client));
  const QString columns = u"field_values"_s;
  const std::optional<QJsonObject> row = co_await records.recordRow(clientRecordId, columns);
  const QJsonValue values = row ? row->value(u"field_values"_s) : QJsonValue();
  if (!values.isArray() || values.toArray().isEmpty()) co_return std::nullopt;
  const QJsonValue first = values.toArray().first();
  if (!first.isString()) co_return std::nullopt;
  co_return first.toString();
}

}  // namespace brivanta
