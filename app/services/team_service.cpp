#include "services/team_service.h"

#include <QJsonArray>

#include <supabase/client.h>

#include "services/invite_code.h"
#include "services/service_errors.h"

namespace brivanta {

using namespace Qt::StringLiterals;

TeamService::TeamService(supabase::Client* client, QObject* parent, CodeSource codes)
    : QObject(parent), m_client(client), m_codes(codes ? std::move(codes) : CodeSource(generateInviteCode)) {}

QString TeamService::currentUserId() const {
  if (!m_client) return {};
  const auto user = m_client->auth().user();
  return user ? user->id : QString();
}

// The member rows carry their profile as `profiles`. The profile is read apart and joined here:
// its table sits behind a view, which not every backend can embed from the member rows.
QCoro::Task<QList<QJsonObject>> TeamService::fetchMembers(QString workspaceId) {
  QJsonArray rows, profiles;
  try {
    supabase::Client* client = requireClient(m_client);
    const QString members = u"workspace_members"_s, columns = u"role, profile_id"_s;
    rows = (co_await client->from(members).select(columns).eq(u"workspace_id"_s, workspaceId).execute()).toArray();
    QStringList ids;
    for (const QJsonValue& row : rows) ids << row.toObject().value(u"profile_id"_s).toString();
    const QString profileTable = u"profiles"_s, profileColumns = u"id, full_name, avatar_url"_s;
    profiles = (co_await client->from(profileTable).select(profileColumns).in(u"id"_s, ids).execute()).toArray();
  } catch (...) {
    throw toAppError(std::current_exception());
  }
  QHash<QString, QJsonObject> byId;
  for (const QJsonValue& p : profiles) byId.insert(p.toObject().value(u"id"_s).toString(), p.toObject());
  QList<QJsonObject> out;
  for (const QJsonValue& value : rows) {
    QJsonObject row = value.toObject();
    const QString id = row.take(u"profile_id"_s).toString();
    // A co-member's profile the backend does not show still names the row's user.
    row.insert(
        u"profiles"_s,
        byId.value(id, QJsonObject{{u"id"_s, id}, {u"full_name"_s, QJsonValue()}, {u"avatar_url"_s, QJsonValue()}}));
    out << row;
  }
  co_return out;
}

QCoro::Task<QString> TeamService::createInvite(QString workspaceId) {
  for (int attempt = 0;; ++attempt) {
    const QString code = m_codes();
    try {
      supabase::Client* client = requireClient(m_client);
      const QJsonObject row{{u"workspace_id"_s, workspaceId}, {u"code"_s, code}};
      co_await client->from(u"workspace_invites"_s).insert(row).execute();
      co_return code;
    } catch (...) {
      const AppError error = toAppError(std::current_exception());
      // Codes are random over 31^8: a collision is rare enough that one new draw settles it.
      if (attempt == 0 && error.backendCode() == u"23505"_s) continue;
      throw error;
    }
  }
}

QCoro::Task<void> TeamService::removeMember(QString workspaceId, QString profileId) {
  try {
    supabase::Client* client = requireClient(m_client);
    co_await client->from(u"workspace_members"_s)
        .remove()
        .eq(u"workspace_id"_s, workspaceId)
        .eq(u"profile_id"_s, profileId)
        .execute();
  } catch (...) {
    throw toAppError(std::current_exception());
  }
}

}  // namespace brivanta
