/*
 * Lists a workspace's members, changes or removes a membership, and creates invite codes.
 * changeRole and removeMember share writeMembership, which returns the rows it touched; each of
 * them turns an empty answer into its own NotFound message. createInvite does not look a code up
 * first but lets the insert fail when the code is taken.
 */
#include "services/workspace_team_service.h"

#include <QJsonArray>
#include <QJsonObject>

#include <supabase/client.h>

#include "services/invite_code.h"
#include "services/service_errors.h"

namespace brivanta {

using namespace Qt::StringLiterals;

WorkspaceTeamService::WorkspaceTeamService(supabase::Client* client, QObject* parent)
    : QObject(parent), m_client(client) {}

QCoro::Task<QList<TeamMember>> WorkspaceTeamService::listMembers(QString workspaceId) {
  QJsonArray rows;
  try {
    supabase::Client* client = requireClient(m_client);
    // One read: the profiles embed through their view (the membership's key names its base table).
    rows = co_await client->from(u"workspace_members"_s)
               .select(u"id, role, profile_id, profiles(id, full_name, avatar_url)"_s)
               .eq(u"workspace_id"_s, workspaceId)
               .selectAll();
  } catch (...) {
    throw toAppError(std::current_exception());
  }
  QList<TeamMember> members;
  for (const QJsonValue& value : rows) {
    TeamMember m;
    m.role = value[u"role"_s].toString();
    // A profile the caller may not read embeds as null.
    const QJsonObject profile = value[u"profiles"_s].toObject();
    // A member whose profile is not readable stays in the list with the role alone; profileId is
    // filled from the embedded profile, so it is empty then.
    if (!profile.isEmpty()) {
      m.hasProfile = true;
      m.profileId = profile.value(u"id"_s).toString();
      // A null name leaves fullName unset, which keeps it distinct from an empty one.
      if (profile.value(u"full_name"_s).isString()) m.fullName = profile.value(u"full_name"_s).toString();
      m.avatarUrl = profile.value(u"avatar_url"_s).toString();
    }
    members.append(m);
  }
  co_return members;
}

namespace {

// Updates (with `values`) or deletes one membership; gives the rows it touched, none when the
// backend hid the row from the caller or it is gone.
QCoro::Task<QJsonArray> writeMembership(QPointer<supabase::Client> guarded, QString workspaceId, QString profileId,
                                        std::optional<QJsonObject> values) {
  try {
    supabase::Client* client = requireClient(guarded);
    supabase::Query query = client->from(u"workspace_members"_s);
    // The presence of values picks the operation: changeRole passes the new role, removeMember
    // passes nullopt.
    if (values) query.update(*values);
    else query.remove();
    // Both filters are needed. The workspace alone would match its other members too, and the
    // profile alone would match that person's memberships elsewhere.
    query.eq(u"workspace_id"_s, workspaceId).eq(u"profile_id"_s, profileId).select(u"id"_s);
    co_return (co_await query.execute()).toArray();
  } catch (...) {
    throw toAppError(std::current_exception());
  }
}

}  // namespace

QCoro::Task<void> WorkspaceTeamService::changeRole(QString workspaceId, QString profileId, QString role) {
  // "owner" is refused as well, so ownership cannot be handed over through this method.
  if (role != u"admin" && role != u"employee") throw AppError(AppError::Kind::InvalidInput, u"Cargo desconhecido."_s);
  const QJsonObject values{{u"role"_s, role}};
  const QJsonArray rows = co_await writeMembership(m_client, workspaceId, profileId, values);
  if (rows.isEmpty())
    throw AppError(AppError::Kind::NotFound, u"O membro não existe mais ou você não pode alterá-lo."_s);
}

QCoro::Task<void> WorkspaceTeamService::removeMember(QString workspaceId, QString profileId) {
  const QJsonArray rows = co_await writeMembership(m_client, workspaceId, profileId, std::nullopt);
  if (rows.isEmpty())
    throw AppError(AppError::Kind::NotFound, u"O membro não existe mais ou você não pode removê-lo."_s);
}

QCoro::Task<QString> WorkspaceTeamService::createInvite(QString workspaceId) {
  // The loop has no end condition because each pass returns, throws or, on the first pass only,
  // goes round again; it runs at most twice.
  for (int attempt = 0;; ++attempt) {
    const QString code = generateInviteCode();
    try {
      supabase::Client* client = requireClient(m_client);
      const QJsonObject values{{u"workspace_id"_s, workspaceId}, {u"code"_s, code}};
      co_await client->from(u"workspace_invites"_s).insert(values).execute();
      co_return code;
    } catch (const supabase::BackendError& e) {
      // 23505 is PostgreSQL's unique_violation. On attempt 0 it falls out of the handler and the
      // loop draws a new code; on attempt 1, or with another code, the error goes to the caller.
      // The catch-all below does not see what is thrown here, as handlers of one try block do not
      // catch from each other.
      if (e.code() != u"23505" || attempt > 0) throw AppError::fromBackend(e);
    } catch (...) {
      throw toAppError(std::current_exception());
    }
  }
}

}  // namespace brivanta
