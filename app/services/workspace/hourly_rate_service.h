#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <QCoroTask>

#include <optional>

namespace supabase {
class Client;
}

namespace brivanta {

// The workspace's hourly-rate configuration (`workspaces.hourly_rate_config`): salary,
// hours_per_day, days_per_month, fixed_costs and margin. Only owners and admins may write it;
// the backend refuses anyone else and that refusal reaches the caller as AppError.
class HourlyRateService : public QObject {
  Q_OBJECT
 public:
  explicit HourlyRateService(supabase::Client* client, QObject* parent = nullptr);

  // The keys in the order they are stored, and the value each takes when absent.
  static const QStringList& keys();
  static double defaultValue(const QString& key);

  // Nothing when the workspace has no configuration.
  QCoro::Task<std::optional<QVariantMap>> readConfig(QString workspaceId);
  QCoro::Task<void> saveConfig(QString workspaceId, QVariantMap config);

 private:
  QPointer<supabase::Client> m_client;
};

}  // namespace brivanta
