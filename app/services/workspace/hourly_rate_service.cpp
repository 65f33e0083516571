/*
 * Reads and writes the workspace's hourly-rate configuration as a loose map, and holds the list of
 * its keys with their default values. Reading and saving do not apply those defaults: a caller
 * that needs a full set has to combine readConfig with keys() and defaultValue() itself.
 */
#include "services/workspace/hourly_rate_service.h"

#include <QJsonArray>
#include <QJsonObject>

#include <supabase/client.h>

#include "services/backend/service_errors.h"
#include "services/workspace/workspace_gateway.h"

namespace brivanta {

using namespace Qt::StringLiterals;

HourlyRateService::HourlyRateService(supabase::Client* client, QObject* parent) : QObject(parent), m_client(client) {}

const QStringList& HourlyRateService::keys() {
  static const QStringList k{u"salary"_s, u"hours_per_day"_s, u"days_per_month"_s, u"fixed_costs"_s, u"margin"_s};
  return k;
}

// A key outside keys() gives 0 rather than an error, so a key added there needs its own line here.
double HourlyRateService::defaultValue(const QString& key) {
  if (key == u"salary") return 3000;
  if (key == u"hours_per_day") return 8;
  if (key == u"days_per_month") return 22;
  if (key == u"fixed_costs") return 1500;
  if (key == u"margin") return 20;
  return 0;
}

QCoro::Task<std::optional<QVariantMap>> HourlyRateService::readConfig(QString workspaceId) {
  WorkspaceGateway workspaces(m_client);
  const std::optional<WorkspaceRow> row = co_await workspaces.findWorkspace(workspaceId);
  // A workspace that was not found and one without a configuration give the same empty answer;
  // callers cannot tell them apart.
  if (!row || !row->hourlyRateConfig) co_return std::nullopt;
  co_return row->hourlyRateConfig->toVariantMap();
}

QCoro::Task<void> HourlyRateService::saveConfig(QString workspaceId, QVariantMap config) {
  WorkspaceChange change;
  // Only this field of the change is set, and the map goes in as given, with no check of its keys
  // or values.
  change.hourlyRateConfig = QJsonObject::fromVariantMap(config);
  // Row-level security hides a workspace the user may not change: no row is no success.
  WorkspaceGateway workspaces(m_client);
  const bool done = co_await workspaces.updateWorkspace(workspaceId, change);
  if (!done)
    throw AppError(AppError::Kind::NotFound, u"O workspace não existe mais ou você não pode alterá-lo."_s);
}

}  // namespace brivanta
