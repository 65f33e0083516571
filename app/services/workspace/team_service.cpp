/*
 * Reads and changes who belongs to a workspace and creates its invite codes, one backend request
 * per step. Role changes and removals share writeMembership, which asks for the touched rows back,
 * so an empty reply can be reported as NotFound. Roles are read leniently, with "employee" as the
 * fallback, but changeRole accepts only two values. Invites are tied to a create key, so that
 * repeating one action does not make a second invite.
 */
#include "services/workspace/team_service.h"

#include <QJsonArray>

#include <supabase/client.h>

#include "services/account/invite_code.h"
#include "services/backend/backend_request.h"
#include "services/backend/create_once.h"
#include "services/backend/service_errors.h"
#include "services/workspace/workspace_gateway.h"

namespace brivanta {

using namespace Qt::StringLiterals;

namespace {

// Updates (with `values`) or deletes one membership; gives the rows it touched, none when the
// backend hid the row from the caller or it is gone.
QCoro::Task<QJsonArray> writeMembership(QPointer<supabase::Client> guarded, QString workspaceId, QString profileId,
                                        std::optional<QJsonObject> values) {
  supabase::Client* client = requireClient(guarded);
  supabase::Query query = client->from(u"workspace_members"_s);
  // The query starts as an update or a delete, and the filters after it narrow either one to a
  // single workspace and profile pair. Dropping a filter would widen the write to other
  // memberships.
  if (values) query.update(*values);
  else query.remove();
  // Selecting the id makes the backend return the rows it wrote; without it a write that matched
  // nothing would look like one that worked.
  query.eq(u"workspace_id"_s, workspaceId).eq(u"profile_id"_s, profileId).select(u"id"_s);
  co_return co_await backend::rows(query);
}

}  // namespace

// The source of codes can be passed in, so a caller can supply fixed codes; an empty function
// falls back to generateInviteCode.
TeamService::TeamService(supabase::Client* client, QObject* parent, CodeSource codes)
    : QObject(parent), m_client(client), m_codes(codes ? std::move(codes) : CodeSource(generateInviteCode)) {}

QString TeamService::currentUserId() const {
  if (!m_client) return {};
  const auto user = m_client->auth().user();
  return user ? user->id : QString();
}

QCoro::Task<QString> TeamService::currentRole(QString workspaceId) {
  // Checked first because currentUserId gives the same empty string for a missing client as for a
  // signed-out user.
  requireClient(m_client);
  const QString userId = currentUserId();
  if (userId.isEmpty()) throw AppError::notSignedIn();
  co_return co_await memberRole(workspaceId, userId);
}

QCoro::Task<QString> TeamService::memberRole(QString workspaceId, QString profileId) {
  supabase::Client* client = requireClient(m_client);
  auto request = client->from(u"workspace_members"_s)
                     .select(u"role"_s)
                     .eq(u"workspace_id"_s, workspaceId)
                     .eq(u"profile_id"_s, profileId);
  const QJsonValue row = co_await backend::maybeSingle(std::move(request));
  const QString role = row.toObject().value(u"role"_s).toString();
  // No membership, a null role and an empty role all arrive here as an empty string. They become
  // "employee", which canManageSettings refuses, so missing data never grants management rights.
  co_return role.isEmpty() ? u"employee"_s : role;
}

QCoro::Task<QList<WorkspaceRow>> TeamService::getMemberships(QString userId) {
  supabase::Client* client = requireClient(m_client);
  // The creation time alone could tie; the workspace id then decides, which keeps the order the
  // same between reads.
  auto request = client->from(u"workspace_members"_s)
                     .select(u"workspace_id, "_s + WorkspaceGateway::embedColumns())
                     .eq(u"profile_id"_s, userId)
                     .order(u"created_at"_s, supabase::Ascending)
                     .order(u"workspace_id"_s, supabase::Ascending);
  const QJsonArray rows = co_await backend::selectAll(std::move(request), u"workspace_id"_s);
  QList<WorkspaceRow> out;
  for (const QJsonValue& row : rows) {
    // A membership whose workspace the user can no longer see is no way into it.
    if (const std::optional<WorkspaceRow> workspace = WorkspaceGateway::embedded(row.toObject())) out << *workspace;
  }
  co_return out;
}

QCoro::Task<QList<TeamMember>> TeamService::listMembers(QString workspaceId) {
  supabase::Client* client = requireClient(m_client);
  // One read: the profiles embed through their view (the membership's key names its base table).
  auto request = client->from(u"workspace_members"_s)
                     .select(u"id, role, profile_id, profiles(id, full_name, avatar_url, email)"_s)
                     .eq(u"workspace_id"_s, workspaceId);
  const QJsonArray rows = co_await backend::selectAll(std::move(request));
  QList<TeamMember> members;
  for (const QJsonValue& value : rows) {
    TeamMember m;
    m.role = value[u"role"_s].toString();
    // Taken from the membership row, not from the embedded profile, so the member can be
    // identified even when the profile is hidden.
    m.profileId = value[u"profile_id"_s].toString();
    // A profile the caller may not read embeds as null.
    const QJsonObject profile = value[u"profiles"_s].toObject();
    if (!profile.isEmpty()) {
      m.hasProfile = true;
      // Set only for a real string: a null name stays absent, while a null avatar or email becomes
      // an empty string.
      if (profile.value(u"full_name"_s).isString()) m.fullName = profile.value(u"full_name"_s).toString();
      m.avatarUrl = profile.value(u"avatar_url"_s).toString();
      m.email = profile.value(u"email"_s).toString();
    }
    members.append(m);
  }
  co_return members;
}

QCoro::Task<void> TeamService::addMember(QString workspaceId, QString profileId, QString role) {
  supabase::Client* client = requireClient(m_client);
  const QJsonObject member{{u"workspace_id"_s, workspaceId}, {u"profile_id"_s, profileId}, {u"role"_s, role}};
  auto request = client->from(u"workspace_members"_s).insert(member);
  co_await backend::execute(std::move(request));
}

QCoro::Task<void> TeamService::changeRole(QString workspaceId, QString profileId, QString role) {
  // "owner" is refused here as well, so ownership cannot be handed over through this method;
  // addMember makes no such check.
  if (role != u"admin" && role != u"employee") throw AppError(AppError::Kind::InvalidInput, u"Cargo desconhecido."_s);
  const QJsonObject values{{u"role"_s, role}};
  const QJsonArray rows = co_await writeMembership(m_client, workspaceId, profileId, values);
  if (rows.isEmpty())
    throw AppError(AppError::Kind::NotFound, u"O membro não existe mais ou você não pode alterá-lo."_s);
}

QCoro::Task<void> TeamService::removeMember(QString workspaceId, QString profileId) {
  const QJsonArray rows = co_await writeMembership(m_client, workspaceId, profileId, std::nullopt);
  if (rows.isEmpty())
    throw AppError(AppError::Kind::NotFound, u"O membro não existe mais ou você não pode removê-lo."_s);
}

// Draws a code, stores it under the create key and returns the code the backend holds. The loop
// runs at most twice: a unique violation on attempt 0 draws again, and any AppError on attempt 1
// reaches the caller.
QCoro::Task<QString> TeamService::createInvite(QString workspaceId, QString createKey) {
  // Fixed before the loop, so both attempts carry the same key and still count as one action.
  if (createKey.isEmpty()) createKey = backend::newCreateKey();
  for (int attempt = 0;; ++attempt) {
    const QString code = m_codes();
    try {
      supabase::Client* client = requireClient(m_client);
      const QJsonObject row{{u"workspace_id"_s, workspaceId}, {u"code"_s, code}};
      // The code is drawn here, not typed: a retry answers the code already stored.
      const QJsonValue stored = co_await backend::insertOneOnce(client, u"workspace_invites"_s, row, createKey,
                                                                u"code"_s, backend::OnRetry::AnswerStored);
      // Read from the reply because it can differ from `code`: if an earlier call with this key
      // stored "A" and this one drew "B", the invite that exists is "A", and that is the one to
      // show.
      const QString storedCode = stored.toObject().value(u"code"_s).toString();
      if (storedCode.isEmpty()) throw backend::invalidReply(u"Resposta inválida do servidor ao gerar o convite."_s);
      co_return storedCode;
    } catch (const AppError& error) {
      // Codes are random over 31^8: a collision is rare enough that one new draw settles it.
      if (attempt == 0 && error.backendCode() == u"23505"_s) continue;
      throw;
    }
  }
}

}  // namespace brivanta
