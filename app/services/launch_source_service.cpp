#include "services/launch_source_service.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

#include <supabase/client.h>

#include "models/stock_info.h"
#include "services/service_errors.h"
#include "utils/money.h"

namespace brivanta {

using namespace Qt::StringLiterals;

LaunchSourceService::LaunchSourceService(supabase::Client* client) : m_client(client) {}

QCoro::Task<QHash<qint64, qint64>> LaunchSourceService::readUnitCosts(QList<qint64> ids) {
  QHash<qint64, qint64> costs;
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  try {
    supabase::Client* client = requireClient(m_client);
    for (qsizetype start = 0; start < ids.size(); start += kIdsPerRead) {
      const QList<qint64> chunk = ids.mid(start, kIdsPerRead);
      const QJsonValue rows =
          co_await client->from(u"entity_instances"_s).select(u"id, stock_info"_s).in(u"id"_s, chunk).execute();
      for (const QJsonValue& v : rows.toArray()) {
        const QJsonObject row = v.toObject();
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
    }
  } catch (...) {
    // What was read stays usable; the caller decides whether to say more.
    qWarning().noquote() << u"[LaunchSourceService] leitura de custos interrompida: "_s
                         << toAppError(std::current_exception()).message();
  }
  co_return costs;
}

QCoro::Task<std::optional<QString>> LaunchSourceService::readClientName(qint64 clientRecordId) {
  QJsonValue row;
  try {
    supabase::Client* client = requireClient(m_client);
    row = co_await client->from(u"entity_instances"_s)
              .select(u"field_values"_s)
              .eq(u"id"_s, clientRecordId)
              .maybeSingle();
  } catch (...) {
    throw toAppError(std::current_exception());
  }
  const QJsonValue values = row.toObject().value(u"field_values"_s);
  if (!values.isArray() || values.toArray().isEmpty()) co_return std::nullopt;
  const QJsonValue first = values.toArray().first();
  if (!first.isString()) co_return std::nullopt;
  co_return first.toString();
}

}  // namespace brivanta
