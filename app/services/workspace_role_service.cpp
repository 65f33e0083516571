/*
 * Finds the signed-in user's role with one read of `workspace_members`, filtered by the given
 * workspace and by the user id from the client's session. Without a signed-in user no read is
 * sent.
 */
#include "services/workspace_role_service.h"

#include <QJsonObject>

#include <supabase/client.h>

#include "services/service_errors.h"

namespace brivanta {

using namespace Qt::StringLiterals;

WorkspaceRoleService::WorkspaceRoleService(supabase::Client* client, QObject* parent)
    : QObject(parent), m_client(client) {}

QCoro::Task<QString> WorkspaceRoleService::currentRole(QString workspaceId) {
  try {
    supabase::Client* client = requireClient(m_client);
    const auto user = client->auth().user();
    if (!user || user->id.isEmpty()) throw AppError::notSignedIn();
    const QJsonValue row = co_await client->from(u"workspace_members"_s)
                               .select(u"role"_s)
                               .eq(u"workspace_id"_s, workspaceId)
                               .eq(u"profile_id"_s, user->id)
                               .maybeSingle();
    // A missing membership and a null role both become an empty string here, and both fall back to
    // "employee", which canManageSettings() turns down.
    const QString role = row.toObject().value(u"role"_s).toString();
    co_return role.isEmpty() ? u"employee"_s : role;
  } catch (...) {
    throw toAppError(std::current_exception());
  }
}

}  // namespace brivanta
