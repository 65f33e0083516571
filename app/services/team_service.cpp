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

QCoro::Task<QList<QJsonObject>> TeamService::fetchMembers(QString workspaceId) {
  QJsonArray rows;
  try {
    supabase::Client* client = requireClient(m_client);
    rows = (co_await client->from(u"workspace_members"_s)
                .select(u"role, profiles(id, full_name, avatar_url)"_s)
                .eq(u"workspace_id"_s, workspaceId)
                .execute())
               .toArray();
  } catch (...) {
    throw toAppError(std::current_exception());
  }
  QList<QJsonObject> out;
  for (const QJsonValue& row : rows) out << row.toObject();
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
