/*
 * Keeps a workspace's hourly rate settings as one JSON object in the `hourly_rate_config` column
 * of its row. Reading and saving handle that object whole, while the known keys and their defaults
 * are served separately and are not merged into what is read.
 */
#include "services/hourly_rate_service.h"

#include <QJsonArray>
#include <QJsonObject>

#include <supabase/client.h>

#include "services/service_errors.h"

namespace brivanta {

using namespace Qt::StringLiterals;

HourlyRateService::HourlyRateService(supabase::Client* client, QObject* parent) : QObject(parent), m_client(client) {}

const QStringList& HourlyRateService::keys() {
  // Built once, on the first call, so the returned reference stays valid for callers.
  static const QStringList k{u"salary"_s, u"hours_per_day"_s, u"days_per_month"_s, u"fixed_costs"_s, u"margin"_s};
  return k;
}

// An unknown key gives 0, so a key added to keys() needs its own line here too.
double HourlyRateService::defaultValue(const QString& key) {
  if (key == u"salary") return 3000;
  if (key == u"hours_per_day") return 8;
  if (key == u"days_per_month") return 22;
  if (key == u"fixed_costs") return 1500;
  if (key == u"margin") return 20;
  return 0;
}

QCoro::Task<std::optional<QVariantMap>> HourlyRateService::readConfig(QString workspaceId) {
  try {
    supabase::Client* client = requireClient(m_client);
    const QJsonValue row =
        co_await client->from(u"workspaces"_s).select(u"hourly_rate_config"_s).eq(u"id"_s, workspaceId).maybeSingle();
    const QJsonValue config = row.toObject().value(u"hourly_rate_config"_s);
    // No row, a null column and a value that is not an object all end here as nullopt; a stored
    // empty object gives an empty map instead.
    if (!config.isObject()) co_return std::nullopt;
    co_return config.toObject().toVariantMap();
  } catch (...) {
    throw toAppError(std::current_exception());
  }
}

// Replaces the whole column: a key missing from `config` is gone after the save.
QCoro::Task<void> HourlyRateService::saveConfig(QString workspaceId, QVariantMap config) {
  QJsonArray rows;
  try {
    supabase::Client* client = requireClient(m_client);
    const QJsonObject values{{u"hourly_rate_config"_s, QJsonObject::fromVariantMap(config)}};
    // Selecting the id makes the update return the rows it changed, which the check below counts
    // on.
    rows = (co_await client->from(u"workspaces"_s).update(values).eq(u"id"_s, workspaceId).select(u"id"_s).execute())
               .toArray();
  } catch (...) {
    throw toAppError(std::current_exception());
  }
  // Row-level security hides a workspace the user may not change: no row is no success.
  if (rows.isEmpty())
    throw AppError(AppError::Kind::NotFound, u"O workspace não existe mais ou você não pode alterá-lo."_s);
}

}  // namespace brivanta
