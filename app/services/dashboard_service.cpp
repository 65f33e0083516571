/*
 * Gathers what the dashboard shows by handing each question to the service that owns the data:
 * records, finance or calendar. The object keeps only the client; gateways are made for each call
 * and live in its coroutine until the answer arrives. Lookups by a list of ids or types return an
 * empty result at once when the list is empty. Adding a quick event is the one write.
 */
#include "services/dashboard_service.h"


#include <supabase/client.h>

#include "models/json_read.h"
#include "models/record_label.h"
#include "services/backend/backend_request.h"
#include "services/backend/create_once.h"
#include "services/backend/service_errors.h"
#include "services/calendar/calendar_service.h"
#include "services/finance/finance_service.h"
#include "services/records/records_gateway.h"

namespace brivanta {

using namespace Qt::StringLiterals;

namespace {

// UTC ISO-8601 with milliseconds and "Z": the backend's timestamps compare as instants.
QString instantText(const QDateTime& t) { return t.toUTC().toString(Qt::ISODateWithMs); }

}  // namespace

DashboardService::DashboardService(supabase::Client* client) : m_client(client) {}

// The gateway is a local of this coroutine, so the read has to be awaited here; handing its task
// on unawaited would let the gateway be destroyed first.
QCoro::Task<QList<CustomEntityRow>> DashboardService::recordTypes(QString workspaceId) {
  RecordsGateway records(requireClient(m_client));
  co_return co_await records.recordTypesWithFields(std::move(workspaceId));
}

QCoro::Task<QList<EntityInstanceRow>> DashboardService::newestOfTypes(QString workspaceId, QList<qint64> typeIds,
                                                                     int count) {
  if (typeIds.isEmpty()) co_return QList<EntityInstanceRow>{};
  RecordsGateway records(requireClient(m_client));
  co_return co_await records.newestRecordsOfTypes(std::move(workspaceId), std::move(typeIds), count);
}

// Maps record id to label. Records without a number, or not returned by the read, have no key, so
// callers must allow for a missing id.
QCoro::Task<QHash<qint64, QString>> DashboardService::documentLabels(QList<qint64> recordIds) {
  QHash<qint64, QString> out;
  if (recordIds.isEmpty()) co_return out;
  RecordsGateway records(requireClient(m_client));
  const QList<EntityInstanceRow> documents = co_await records.documentsWithNumbers(std::move(recordIds));
  for (const EntityInstanceRow& d : documents) {
    if (!d.documentNumber) continue;
    // A document that came without its type gets an empty one, so its label is built from an empty
    // sigla and name instead of the document being dropped.
    const CustomEntityRow type = d.customEntity.value_or(CustomEntityRow());
    out.insert(d.id, documentLabel(documentPrefix(type.sigla.value_or(QString()), type.name), *d.documentNumber));
  }
  co_return out;
}

// The result is keyed by record id rather than kept in the order asked; an id the read does not
// return is simply missing.
QCoro::Task<QHash<qint64, QStringList>> DashboardService::fieldValues(QList<qint64> recordIds) {
  QHash<qint64, QStringList> out;
  if (recordIds.isEmpty()) co_return out;
  RecordsGateway records(requireClient(m_client));
  const QList<EntityInstanceRow> rows = co_await records.recordValues(std::move(recordIds));
  for (const EntityInstanceRow& r : rows) out.insert(r.id, r.fieldValues);
  co_return out;
}

QCoro::Task<std::pair<qint64, qint64>> DashboardService::dayBalance(QString workspaceId, QDate day) {
  FinanceService finance(requireClient(m_client));
  co_return co_await finance.paidTotalsOn(workspaceId, day);
}

QCoro::Task<QList<CalendarEventRow>> DashboardService::eventsFor(QString workspaceId, calendar::DateWindow window) {
  co_return co_await CalendarService::readEventsFor(m_client, workspaceId, window);
}

QCoro::Task<QList<EntityCalendarSourceRow>> DashboardService::calendarSources(QString workspaceId) {
  co_return co_await CalendarService::readEntitySources(m_client, workspaceId);
}

QCoro::Task<QList<SourceRecordDates>> DashboardService::sourceDates(QString workspaceId, qint64 templateId,
                                                                   QList<int> dateSlots) {
  // Only the date slots travel, whatever the size of the records.
  RecordsGateway records(requireClient(m_client));
  // The slots are positions in a record's values, not field ids, so the caller must have worked
  // out the type's layout beforehand.
  co_return co_await records.recordSlotTexts(std::move(workspaceId), templateId, std::move(dateSlots));
}

QCoro::Task<QList<EntityInstanceRow>> DashboardService::recordsOfType(QString workspaceId, qint64 templateId) {
  RecordsGateway records(requireClient(m_client));
  co_return co_await records.recordsOfTypeNewestFirst(std::move(workspaceId), templateId);
}

// The key comes from the caller instead of being made here, so a repeated attempt at the same
// event can carry the same key.
QCoro::Task<void> DashboardService::insertQuickEvent(QString workspaceId, QString title, QDateTime start,
                                                     QDateTime end, bool allDay, QString createKey) {
  supabase::Client* client = requireClient(m_client);
  const auto user = client->auth().user();
  // Both times go through instantText, all-day events included: 09:00 at UTC-3 is sent as 12:00
  // with "Z", and local midnight as 03:00. Reading them back as days needs the conversion to local
  // time.
  QJsonObject row{{u"workspace_id"_s, workspaceId},
                  {u"title"_s, title},
                  {u"start_time"_s, instantText(start)},
                  {u"end_time"_s, instantText(end)},
                  {u"is_all_day"_s, allDay},
                  {u"is_linked"_s, false},
};
  // Signed out, the column keeps its default rather than a null it refuses.
  if (user) row.insert(u"created_by"_s, user->id);
  // insertOnce takes a list of rows, so the single event is wrapped in an array.
  QJsonArray rows;
  rows.append(row);
  co_await backend::insertOnce(client, u"calendar_events"_s, rows, createKey, u"id"_s, false);
}

}  // namespace brivanta
