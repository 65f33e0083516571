/*
 * Reads which workspaces a profile belongs to with a query on workspace_members that embeds each
 * workspace, then drops the rows without an embedded object. A backend error is rethrown as
 * AppError.
 */
#include "services/membership_service.h"

#include <QJsonArray>

#include <supabase/client.h>

#include "services/app_error.h"

namespace brivanta {

using namespace Qt::StringLiterals;

MembershipService::MembershipService(supabase::Client* client, QObject* parent) : QObject(parent), m_client(client) {}

QCoro::Task<QList<QJsonObject>> MembershipService::getMemberships(QString userId) {
  // The QPointer turns null once the client is destroyed, so it is checked before use.
  if (!m_client) throw AppError(AppError::Kind::Network, u"Não foi possível conectar ao servidor."_s);
  QJsonArray rows;
  try {
    rows = co_await m_client->from(u"workspace_members"_s)
               .select(u"workspace_id, workspaces(id, name, logo_url)"_s)
               .eq(u"profile_id"_s, userId)
               .order(u"created_at"_s, supabase::Ascending)
               .order(u"workspace_id"_s, supabase::Ascending)
               .selectAll(u"workspace_id"_s);
  } catch (const supabase::BackendError& e) {
    throw AppError::fromBackend(e);
  }
  // Filtering keeps the query order, so the first entry returned is the oldest membership that
  // still has a workspace.
  QList<QJsonObject> out;
  for (const QJsonValue& row : rows) {
    // A membership whose workspace the user can no longer see is no way into it.
    if (row.toObject().value(u"workspaces"_s).isObject()) out << row.toObject();
  }
  co_return out;
}

}  // namespace brivanta
