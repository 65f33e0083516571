// The calendar gateway's reads and writes for callers that keep no calendar state: the template
// applier's record-date sources and the client panel's events.
#include <QJsonArray>

#include <supabase/client.h>

#include "services/backend/backend_request.h"
#include "services/backend/create_once.h"
#include "services/backend/service_errors.h"
#include "services/calendar/calendar_service.h"
#include "services/calendar/calendar_service_internal.h"

namespace brivanta {

using namespace calendar_db;

QCoro::Task<QList<EntityCalendarSourceRow>> CalendarService::readEntitySources(supabase::Client* client,
                                                                              QString workspaceId) {
  auto request = requireClient(client)->from(kSources).select().eq(QStringLiteral("workspace_id"), workspaceId);
  const QJsonArray rows = co_await backend::rows(std::move(request));
  co_return backend::parse([&rows] {
    QList<EntityCalendarSourceRow> sources;
    for (const QJsonValue& row : rows) sources.append(EntityCalendarSourceRow::fromJson(row.toObject()));
    return sources;
  });
}

QCoro::Task<void> CalendarService::insertEntitySource(supabase::Client* client, EntityCalendarSourceRow source,
                                                      QString createKey) {
  QJsonObject row = source.toInsertJson();
  // Without a creator the backend records the signed-in user.
  if (source.createdBy.isEmpty()) row.remove(QStringLiteral("created_by"));
  supabase::Client* backendClient = requireClient(client);
  const QString returned = QStringLiteral("id");
  co_await backend::insertOneOnce(backendClient, kSources, row, createKey, returned);
}

QCoro::Task<QJsonArray> CalendarService::readLinkedEventRows(supabase::Client* client, qint64 recordId, int limit) {
  // A deleted occurrence of a series stays as a cancelled exception row: leave those out.
  auto request =
      requireClient(client)
          ->from(kEvents)
          .select(QStringLiteral("id, title, description, location, notes, start_time, end_time, is_all_day, status"))
          .eq(QStringLiteral("linked_instance_id"), recordId)
          .neq(QStringLiteral("status"), QStringLiteral("cancelled"))
          .order(QStringLiteral("start_time"), supabase::Descending)
          .limit(limit);
  co_return co_await backend::rows(std::move(request));
}

}  // namespace brivanta
