#pragma once

#include <QList>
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

struct WorkspaceChange;

// The columns of a `workspaces` row that its settings show.
struct WorkspaceSettingsRow {
  QString name;  // "Workspace" when the row has none
  QString logoUrl;
  QString acquisitionCostStrategy;  // "weighted_average" when the row has none
  std::optional<QVariantMap> hourlyRateConfig;
};

// One of the user's workspaces, as the switcher grid shows it.
struct WorkspaceTile {
  QString id;
  QString name;
  QString logoUrl;
};

// The workspace row behind the settings: identity (name, logo) and the cost strategy. Only owners
// and admins may write; the backend refuses anyone else and row-level security hides a row the
// user may not change, which arrives here as an AppError too.
class WorkspaceSettingsService : public QObject {
  Q_OBJECT
 public:
  explicit WorkspaceSettingsService(supabase::Client* client, QObject* parent = nullptr);

  static const QStringList& costStrategies();

  // Exactly one row; NotFound when it is missing or hidden.
  QCoro::Task<WorkspaceSettingsRow> loadWorkspace(QString workspaceId);
  // The name now stored, or nothing when the row is not readable.
  QCoro::Task<std::optional<QString>> storedName(QString workspaceId);
  // The workspaces of the user's memberships (those it can still see), oldest membership first.
  QCoro::Task<QList<WorkspaceTile>> listUserWorkspaces(QString userId);

  QCoro::Task<void> updateName(QString workspaceId, QString name);
  // Stores a picked file as the workspace's logo (a PNG under the user's folder); gives its address.
  QCoro::Task<QString> updateLogo(QString workspaceId, QString userId, QByteArray picked);
  QCoro::Task<void> saveCostStrategy(QString workspaceId, QString strategy);

 private:
  QCoro::Task<void> updateColumns(QString workspaceId, WorkspaceChange change);

  QPointer<supabase::Client> m_client;
};

}  // namespace brivanta
