#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

namespace supabase {
class Client;
}

namespace brivanta {

// The signed-in user's role in a workspace ("owner", "admin" or "employee"), from their
// `workspace_members` row. Screens use it to offer only what the backend will accept.
class WorkspaceRoleService : public QObject {
  Q_OBJECT
 public:
  explicit WorkspaceRoleService(supabase::Client* client, QObject* parent = nullptr);

  // "employee" when the row has no role; AppError when the user is signed out or the read fails.
  QCoro::Task<QString> currentRole(QString workspaceId);

  // Owners and admins manage fees and the workspace's settings.
  static bool canManageSettings(const QString& role) {
    return role == QLatin1String("owner") || role == QLatin1String("admin");
  }

 private:
  QPointer<supabase::Client> m_client;
};

}  // namespace brivanta
