// The calendar store's writes: events and their guests, user calendars, linked record sources.
#include <QJsonArray>
#include <QTimeZone>
#include <QUuid>

#include <algorithm>

#include <supabase/client.h>

#include "models/json_read.h"
#include "models/rows/finance_json.h"
#include "services/backend/backend_request.h"
#include "services/backend/create_once.h"
#include "services/calendar/calendar_service.h"
#include "services/calendar/calendar_service_internal.h"
#include "services/backend/error_text.h"
#include "services/backend/service_errors.h"
#include "services/backend/service_guard.h"
#include "services/records/records_gateway.h"

namespace brivanta {

using namespace calendar_db;

namespace {

// Sends calendar changes to Supabase and then brings the service's in-memory lists into line with
// what was stored. A typical write sends its request, confirms the service still exists after the
// suspension, patches or rebuilds the lists and emits changed; creates and event updates resolve
// the workspace and user ids first. createEvent and updateEvent both end in finishEventWrite,
// which saves the guests apart from the event. Creates carry a key so that a repeated attempt is
// answered with the row of the first one. Editing a repeating event also moves its exceptions,
// which are tied to the series by recurrence date.
void refuseBadInterval(const std::optional<RecurrenceRuleRow>& rule) {
  // A missing rule, or one with frequency none, passes whatever its interval. With a real
  // frequency, 0 and -1 throw and 1 passes.
  if (rule && rule->frequency != RecurrenceFrequency::none && rule->interval < 1)
    throw AppError(AppError::Kind::InvalidInput, QStringLiteral("O intervalo da repetição deve ser de pelo menos 1."));
}

// A rule with frequency none counts as no rule: createEvent sends null for it and updateEvent
// leaves the stored rule as it is. Removing a repeat therefore takes clearRecurrence, not a none
// rule.
bool writesRule(const std::optional<RecurrenceRuleRow>& rule) {
  return rule && rule->frequency != RecurrenceFrequency::none;
}

// The colour is kept as an unsigned 32-bit ARGB number and widened before it goes into JSON.
// Opaque red, 0xFFFF0000, is sent as 4294901760; through a signed 32-bit int it would become
// -65536.
qint64 quintColor(const QColor& color) { return qint64(quint32(color.rgba())); }

}  // namespace

// Call it after resolveIds, which the writes await to have the ids filled in. The id is returned
// as a copy, so it stays usable across later suspensions even if the member changes.
QString CalendarService::requireWorkspace() const {
  if (!m_workspaceId) throw AppError(AppError::Kind::NotFound, QStringLiteral("Nenhum workspace encontrado."));
  return *m_workspaceId;
}

// Same contract as requireWorkspace, but a missing user is reported as not signed in.
QString CalendarService::requireUser() const {
  if (!m_userId) throw AppError::notSignedIn();
  return *m_userId;
}

// Stores a rule once per createKey and returns its id, the one column asked back. The rule comes
// in by reference, so the caller must keep it alive until the task ends; updateEvent does so by
// awaiting the call directly.
QCoro::Task<qint64> CalendarService::insertRule(const RecurrenceRuleRow& rule, const QString& workspaceId,
                                                QString createKey) {
  const auto client = requireClient(m_client);
  const auto ruleRow = rule.toInsertJson(workspaceId);
  const QJsonValue row = co_await backend::insertOneOnce(client, kRules, ruleRow, createKey, QStringLiteral("id"));
  co_return backend::parse([&] { return json::int64Or(row.toObject(), QStringLiteral("id"), 0); });
}

// Sends the whole guest list in one procedure call; an empty list is sent too, not skipped.
// Failure comes back as text and success as nullopt, so that finishEventWrite can still refresh
// the calendar before it reports the problem.
QCoro::Task<std::optional<QString>> CalendarService::syncAttendees(qint64 eventId,
                                                                           QList<CalendarAttendeeRow> guests) {
  try {
    QJsonArray list;
    for (const CalendarAttendeeRow& g : guests) list.append(g.toRpcJson());
    const QJsonObject args{{QStringLiteral("p_event_id"), eventId}, {QStringLiteral("p_attendees"), list}};
    auto request = requireClient(m_client)->rpc(QStringLiteral("replace_event_attendees"), args);
    co_await backend::execute(std::move(request));
    co_return std::nullopt;
  } catch (...) {
    // The exception is turned into text here because current_exception only works inside the
    // handler. C++ forbids co_await in a catch block, so any follow-up that suspends has to happen
    // in the caller.
    const QString text = errorText(std::current_exception());
    calendarLog(QStringLiteral("_syncAttendees: ") + text);
    co_return text;
  }
}

// Guests, rebuild, notify; a guest failure reaches the caller after the rest is done.
QCoro::Task<CalendarEventRow> CalendarService::finishEventWrite(CalendarEventRow stored,
                                                                       QList<CalendarAttendeeRow> guests) {
  // The service may be destroyed while this coroutine is suspended; the QPointer then turns null.
  // The parameters are held by value and stay valid either way.
  QPointer<CalendarService> self(this);
  const auto guestFailure = co_await syncAttendees(stored.id, guests);
  // The returned row shows the new guests only once they are saved; after a failure it keeps the
  // guests it came in with.
  if (!guestFailure) stored.attendees = guests;
  if (!self) co_return stored;
  co_await rebuild(Events);
  if (self) emit changed();
  // The error carries the stored event, so the caller can tell that the event itself was written
  // and need not be created again.
  if (guestFailure) throw GuestsNotSavedError(stored, *guestFailure);
  co_return stored;
}

// Creates the event and its rule, reads the event back, then hands the guests to finishEventWrite.
// A caller that wants to retry must pass the same createKey again: an empty one is replaced by a
// fresh key, so two calls without a key count as two separate creates.
QCoro::Task<CalendarEventRow> CalendarService::createEvent(CalendarEventRow event,
                                                                  std::optional<RecurrenceRuleRow> rule,
                                                                  QString createKey) {
  // Checked after each co_await below, before members are used again, since the service can go
  // away during any of them.
  const ServiceGuard alive(this);
  if (createKey.isEmpty()) createKey = backend::newCreateKey();
  refuseBadInterval(rule);
  co_await resolveIds();
  alive.check();
  const QString ws = requireWorkspace();
  const QString user = requireUser();
  // The event and its rule in one procedure call: both or neither, once per key.
  const QJsonObject args{
      {QStringLiteral("p_event"), event.copyWith(ws, user, std::nullopt).toInsertJson()},
      {QStringLiteral("p_rule"), writesRule(rule) ? QJsonValue(rule->toInsertJson(ws)) : QJsonValue()},
      {QStringLiteral("p_client_key"), createKey}};
  auto creation = requireClient(m_client)->rpc(QStringLiteral("create_calendar_event"), args);
  // The procedure answers with the new event's id as a bare number. The row is then read by that
  // id to get the rule and guests joined in through kEventColumns.
  const QJsonValue made = co_await backend::callOnce(std::move(creation));
  alive.check();
  auto request =
      requireClient(m_client)->from(kEvents).select(kEventColumns).eq(QStringLiteral("id"), made.toInteger());
  const QJsonValue row = co_await backend::single(std::move(request));
  alive.check();
  const CalendarEventRow stored = backend::parse([&] { return CalendarEventRow::fromJson(row.toObject()); });
  co_return co_await finishEventWrite(stored, event.attendees);
}

// The order matters: read the old series and its exceptions, write the rule, write the event, move
// the exceptions, then finish. Each step relies on what the earlier ones read or stored.
QCoro::Task<CalendarEventRow> CalendarService::updateEvent(CalendarEventRow event, bool clearRecurrence,
                                                                  std::optional<RecurrenceRuleRow> rule) {
  const ServiceGuard alive(this);
  CalendarEventRow stored;
  refuseBadInterval(clearRecurrence ? std::nullopt : rule);
  co_await resolveIds();
  alive.check();
  supabase::Client* client = requireClient(m_client);
  // The series as stored and its exceptions, so the exceptions can follow the edit.
  std::optional<CalendarEventRow> before;
  QJsonArray exceptions;
  // Only an event that already repeats and goes on repeating has exceptions to carry over. Both
  // reads must come before the rule is written: afterwards the old rule is gone, and the
  // occurrence an exception belonged to could no longer be worked out.
  if (event.recurrenceRuleId && !clearRecurrence) {
    auto seriesRead = client->from(kEvents).select(kEventColumns).eq(QStringLiteral("id"), event.id);
    const QJsonValue row = co_await backend::maybeSingle(std::move(seriesRead));
    alive.check();
    // If the row is not found, before stays empty and the exceptions are left alone.
    if (row.isObject()) before = backend::parse([&] { return CalendarEventRow::fromJson(row.toObject()); });
    auto read = client->from(kEvents)
                    .select(QStringLiteral("id, recurrence_date, status"))
                    .eq(QStringLiteral("parent_event_id"), event.id);
    exceptions = co_await backend::rows(std::move(read));
    alive.check();
  }
  // Ends up as the rule id the event should point to. With rule 7 and clearRecurrence, rule 7 is
  // deleted and this becomes empty; with rule 7 and a new repeat, rule 7 is rewritten and the id
  // stays; with no rule and a new repeat, it takes the inserted rule's id.
  std::optional<qint64> ruleId = event.recurrenceRuleId;
  if (clearRecurrence && ruleId) {
    auto removal = client->from(kRules).remove().eq(QStringLiteral("id"), *ruleId);
    co_await backend::execute(std::move(removal));
    ruleId.reset();
  } else if (writesRule(rule)) {
    if (!ruleId) {
      // The event's own workspace wins; the current one is only the fallback for an event that
      // names none.
      const QString workspaceId = event.workspaceId.isEmpty() ? requireWorkspace() : event.workspaceId;
      // Keyed by the event: the same edit sent again finds the rule the first one made and
      // writes this one's repeat to it, never leaving a second rule behind.
      const QString ruleKey = QUuid::createUuidV5(QUuid(QStringLiteral("5b0c1f0e-7a4e-4d55-9f6c-2f8a3c1d9e70")),
                                                  QStringLiteral("repeat-of-event/") + QString::number(event.id))
                                  .toString(QUuid::WithoutBraces);
      ruleId = co_await insertRule(*rule, workspaceId, ruleKey);
      alive.check();
    } else {
      auto ruleUpdate = client->from(kRules).update(rule->toUpdateJson()).eq(QStringLiteral("id"), *ruleId);
      co_await backend::execute(std::move(ruleUpdate));
    }
  }
  // The last argument is true exactly when no rule id is left, so that the copy drops its rule.
  // cancelOccurrence uses the same flag to get a copy that does not repeat.
  const CalendarEventRow toWrite = event.copyWith({}, {}, ruleId, !ruleId.has_value());
  auto request =
      client->from(kEvents).update(toWrite.toUpdateJson()).eq(QStringLiteral("id"), event.id).select(kEventColumns);
  const QJsonValue row = co_await backend::single(std::move(request));
  stored = backend::parse([&] { return CalendarEventRow::fromJson(row.toObject()); });
  // Needs the stored row, which was read back with its new rule, and has to run before
  // finishEventWrite so that the rebuild there follows the moved dates.
  if (before) co_await moveExceptions(*before, stored, exceptions);
  alive.check();
  co_return co_await finishEventWrite(stored, event.attendees);
}

// Gives each exception the recurrence date of the same occurrence in the edited series. If a daily
// series moves from 09:00 to 10:00, the exception for 12 May 09:00 is stored under 12 May 10:00.
// No member is used after the first co_await, so there is no guard here; updateEvent checks once
// this returns.
QCoro::Task<void> CalendarService::moveExceptions(CalendarEventRow before, CalendarEventRow after,
                                                          QJsonArray exceptions) {
  supabase::Client* client = requireClient(m_client);
  // An end before the start counts as length 0, so a moved cancellation never ends before it
  // begins.
  const qint64 duration = std::max<qint64>(0, after.startTime.msecsTo(after.endTime));
  for (const QJsonValue& value : exceptions) {
    const QJsonObject row = value.toObject();
    const auto date = json::parseTimestamp(row.value(QStringLiteral("recurrence_date")).toString());
    // Without a readable date the exception cannot be matched to an occurrence, so it is skipped
    // and the rest go on.
    if (!date) continue;
    const std::optional<QDateTime> moved = movedRecurrenceDate(before, after, *date);
    // An exception whose place the series no longer reaches keeps its date: should the series
    // grow back, the occurrence it hides stays hidden.
    if (!moved || *moved == *date) continue;
    QJsonObject change{{QStringLiteral("recurrence_date"), finance_json::timestampText(*moved)}};
    // A cancelled row has no times of its own: cancelOccurrence set them from the occurrence and
    // the series length, so they move along. With a one-hour series, the 10:00 cancellation gets
    // 10:00 to 11:00. Any other exception keeps the start and end it was given and changes only
    // its recurrence date.
    if (row.value(QStringLiteral("status")).toString() == QStringLiteral("cancelled")) {
      change.insert(QStringLiteral("start_time"), finance_json::timestampText(*moved));
      change.insert(QStringLiteral("end_time"), finance_json::timestampText(moved->addMSecs(duration)));
    }
    auto request =
        client->from(kEvents).update(change).eq(QStringLiteral("id"), json::toInt64(row.value(QStringLiteral("id"))));
    co_await backend::execute(std::move(request));
  }
}

// With wholeSeries, the exceptions go first, then the event, then its rule. Without it, only the
// event's own row is removed.
QCoro::Task<void> CalendarService::deleteEvent(qint64 eventId, bool wholeSeries) {
  QPointer<CalendarService> self(this);
  supabase::Client* client = requireClient(m_client);
  if (wholeSeries) {
    auto occurrencesRemoval = client->from(kEvents).remove().eq(QStringLiteral("parent_event_id"), eventId);
    co_await backend::execute(std::move(occurrencesRemoval));
  }
  // Read before the event is deleted, because that row holds the link to the rule. If the event is
  // not found there is no rule to remove, and the delete is still sent.
  auto ruleRead = client->from(kEvents).select(QStringLiteral("recurrence_rule_id")).eq(QStringLiteral("id"), eventId);
  const QJsonValue row = co_await backend::maybeSingle(std::move(ruleRead));
  const auto ruleId = backend::parse([&] {
    return row.isObject() ? json::optInt64(row.toObject(), QStringLiteral("recurrence_rule_id")) : std::nullopt;
  });
  auto request = client->from(kEvents).remove().eq(QStringLiteral("id"), eventId);
  co_await backend::execute(std::move(request));
  if (wholeSeries && ruleId) {
    auto removal = client->from(kRules).remove().eq(QStringLiteral("id"), *ruleId);
    co_await backend::execute(std::move(removal));
  }
  // The backend work is complete by now; only the refresh is skipped when the service is gone.
  if (!self) co_return;
  co_await rebuild(Events);
  if (self) emit changed();
}

// Hides one occurrence by storing a cancelled exception under its recurrence date; the series row
// itself is not touched.
QCoro::Task<void> CalendarService::cancelOccurrence(CalendarEventRow series, QDateTime occurrenceStart,
                                                   QString createKey) {
  QPointer<CalendarService> self(this);
  // An id of 0 is refused because the exception has to point to a stored series as its parent.
  if (!series.isRecurring() || series.id == 0)
    throw AppError(AppError::Kind::InvalidInput, QStringLiteral("O evento não se repete."));
  // Copied without the rule, otherwise the exception would be a repeating event itself.
  CalendarEventRow exception = series.copyWith({}, {}, {}, true);
  exception.parentEventId = series.id;
  exception.status = QStringLiteral("cancelled");
  exception.isLinked = false;
  // All-day series are matched by day in their own zone.
  const QTimeZone zone(series.timezone.toUtf8());
  // The clock time is dropped for all-day series: an occurrence dated 12 May, in a series set to
  // America/Sao_Paulo, gets 12 May 00:00 in that zone. Timed series, and all-day ones with an
  // unknown zone, use the given start unchanged.
  const QDateTime key =
      series.isAllDay && zone.isValid() ? QDateTime(occurrenceStart.date(), QTime(0, 0), zone) : occurrenceStart;
  exception.recurrenceDate = key;
  exception.startTime = key;
  exception.endTime = key.addMSecs(std::max<qint64>(0, series.startTime.msecsTo(series.endTime)));
  const auto client = requireClient(m_client);
  const auto row = exception.toInsertJson();
  co_await backend::insertOneOnce(client, kEvents, row, createKey, QStringLiteral("id"));
  if (!self) co_return;
  co_await rebuild(Events);
  if (self) emit changed();
}

// --- user calendars --------------------------------------------------------------------------

QCoro::Task<CalendarCategoryRow> CalendarService::createCategory(QString name, QColor color, QString createKey) {
  const ServiceGuard alive(this);
  CalendarCategoryRow created;
  co_await resolveIds();
  alive.check();
  const QJsonObject values{{QStringLiteral("workspace_id"), requireWorkspace()},
                           {QStringLiteral("created_by"), requireUser()},
                           {QStringLiteral("name"), name},
                           {QStringLiteral("color_value"), quintColor(color)}};
  const auto client = requireClient(m_client);
  // The full row is asked back because it goes straight into m_categories.
  const QJsonValue row = co_await backend::insertOneOnce(client, kCategories, values, createKey, QStringLiteral("*"));
  created = backend::parse([&] { return CalendarCategoryRow::fromJson(row.toObject()); });
  alive.check();
  // A retried create answers a calendar a reload may have listed already.
  const auto known = std::find_if(m_categories.begin(), m_categories.end(),
                                  [&](const CalendarCategoryRow& c) { return c.id == created.id; });
  if (known != m_categories.end()) *known = created;
  else m_categories.append(created);
  // Only the list of calendars changed, so the entries are not rebuilt.
  emit changed();
  co_return created;
}

// Recolours the entries already in memory instead of reading them again.
QCoro::Task<void> CalendarService::updateCategoryColor(CalendarCategoryRow category, QColor color) {
  const ServiceGuard alive(this);
  const QJsonObject values{{QStringLiteral("color_value"), quintColor(color)}};
  auto request = requireClient(m_client)->from(kCategories).update(values).eq(QStringLiteral("id"), category.id);
  co_await backend::execute(std::move(request));
  if (alive.gone()) co_return;  // written; nothing left to show it in
  for (CalendarCategoryRow& c : m_categories)
    if (c.id == category.id) c = c.copyWith(quint32(color.rgba()));
  for (UnifiedCalendarEvent& entry : m_unifiedEvents) {
    if (entry.source != CalendarEventSource::event) continue;
    const auto event = entry.data.value<CalendarEventRow>();
    // An event with a colour of its own keeps it. When a calendar goes from blue to green, its
    // uncoloured events turn green and one set to red stays red.
    if (event.categoryId == category.id && !event.colorValue) entry = entry.withColor(color);
  }
  // The entries were edited in place with no rebuild, so the generation is raised by hand.
  ++m_entriesGeneration;
  emit changed();
}

// The new state is the opposite of the category passed in, not of the one in m_categories, so
// callers should pass a current copy.
QCoro::Task<void> CalendarService::toggleCategoryVisibility(CalendarCategoryRow category) {
  QPointer<CalendarService> self(this);
  const CalendarCategoryRow flipped = category.copyWith({}, !category.isVisible);
  const QJsonObject values{{QStringLiteral("is_visible"), flipped.isVisible}};
  auto request = requireClient(m_client)->from(kCategories).update(values).eq(QStringLiteral("id"), category.id);
  co_await backend::execute(std::move(request));
  if (!self) co_return;
  for (CalendarCategoryRow& c : m_categories)
    if (c.id == category.id) c = flipped;
  // Neither Events nor Sources is requested, since no stored entry changed, only whether it is
  // shown.
  co_await rebuild(0);
  if (self) emit changed();
}

// An unknown id or a system calendar ends quietly: no request, no error, no signal.
QCoro::Task<void> CalendarService::deleteCategory(qint64 categoryId) {
  QPointer<CalendarService> self(this);
  const auto it = std::find_if(m_categories.cbegin(), m_categories.cend(),
                               [categoryId](const CalendarCategoryRow& c) { return c.id == categoryId; });
  if (it == m_categories.cend() || it->isSystem) co_return;
  auto request = requireClient(m_client)->from(kCategories).remove().eq(QStringLiteral("id"), categoryId);
  co_await backend::execute(std::move(request));
  if (!self) co_return;
  // Searched again by id rather than through the iterator found earlier, since the list may have
  // changed while the request was running.
  m_categories.removeIf([categoryId](const CalendarCategoryRow& c) { return c.id == categoryId; });
  // Its events lost their category in the backend and now show uncategorised.
  co_await rebuild(Events);
  if (self) emit changed();
}

// --- linked record sources -------------------------------------------------------------------

QCoro::Task<QList<CustomEntityRow>> CalendarService::getTemplatesWithDateFields() {
  const ServiceGuard alive(this);
  co_await resolveIds();
  alive.check();
  QList<CustomEntityRow> out;
  // Having no workspace gives an empty list here, whereas the creates throw through
  // requireWorkspace.
  if (!m_workspaceId) co_return out;
  try {
    supabase::Client* client = requireClient(m_client);
    RecordsGateway gateway(client);
    out = co_await gateway.recordTypesWithDateFields(*m_workspaceId);
  } catch (...) {
    calendarLog(QStringLiteral("getTemplatesWithDateFields: ") + errorText(std::current_exception()));
    // Logged and passed on unchanged, so the caller still handles the original error.
    throw;
  }
  co_return out;
}

// Needs neither workspace nor user, so no ids are resolved first. Failures are logged and
// rethrown.
QCoro::Task<QList<CustomFieldRow>> CalendarService::getTemplateFields(qint64 templateId) {
  QList<CustomFieldRow> out;
  try {
    RecordsGateway gateway(requireClient(m_client));
    out = co_await gateway.fieldsOfType(templateId);
  } catch (...) {
    calendarLog(QStringLiteral("getTemplateFields: ") + errorText(std::current_exception()));
    throw;
  }
  co_return out;
}

QCoro::Task<EntityCalendarSourceRow> CalendarService::createEntitySource(
    QColor color, qint64 dateFieldId, QString displayName, std::optional<qint64> endDateFieldId,
    std::optional<QString> recurrence, qint64 templateId, std::optional<qint64> timeFieldId,
    std::optional<QString> workspaceId, QString createKey) {
  QPointer<CalendarService> self(this);
  EntityCalendarSourceRow created;
  co_await resolveIds();
  EntityCalendarSourceRow source;
  // A non-empty workspace from the caller wins, so the source may belong to a workspace other than
  // the current one.
  source.workspaceId = workspaceId && !workspaceId->isEmpty() ? *workspaceId : requireWorkspace();
  source.createdBy = requireUser();
  source.templateId = templateId;
  source.dateFieldId = dateFieldId;
  source.endDateFieldId = endDateFieldId;
  source.timeFieldId = timeFieldId;
  source.displayName = displayName;
  source.colorValue = quint32(color.rgba());
  source.recurrence = recurrence;
  supabase::Client* backendClient = requireClient(m_client);
  const QJsonObject inserted = source.toInsertJson();
  const QString returned = QStringLiteral("*");
  const QJsonValue row = co_await backend::insertOneOnce(backendClient, kSources, inserted, createKey, returned);
  created = backend::parse([&] { return EntityCalendarSourceRow::fromJson(row.toObject()); });
  // A source made for another workspace is returned to the caller but kept out of this calendar's
  // list.
  if (!self || !m_workspaceId || created.workspaceId != *m_workspaceId) co_return created;
  // A retried create answers a source a reload may have listed already.
  const auto known = std::find_if(m_entitySources.begin(), m_entitySources.end(),
                                  [&](const EntityCalendarSourceRow& s) { return s.id == created.id; });
  if (known != m_entitySources.end()) *known = created;
  else m_entitySources.append(created);
  // The new source's entries are not in memory yet, so this rebuild asks for Sources.
  co_await rebuild(Sources);
  if (self) emit changed();
  co_return created;
}

// Each document entry carries its own copy of its source, so the colour is changed in three
// places: the source list, the entry, and the source inside the entry's data.
QCoro::Task<void> CalendarService::updateEntitySourceColor(EntityCalendarSourceRow source, QColor color) {
  const ServiceGuard alive(this);
  const QJsonObject values{{QStringLiteral("color_value"), quintColor(color)}};
  auto request = requireClient(m_client)->from(kSources).update(values).eq(QStringLiteral("id"), source.id);
  co_await backend::execute(std::move(request));
  if (alive.gone()) co_return;  // written; nothing left to show it in
  for (EntityCalendarSourceRow& s : m_entitySources)
    if (s.id == source.id) s = s.copyWith(quint32(color.rgba()));
  auto recolour = [&](QList<UnifiedCalendarEvent>& entries) {
    for (UnifiedCalendarEvent& entry : entries) {
      if (entry.source != CalendarEventSource::document) continue;
      // This map and the source taken from it are copies; the change reaches the entry only when
      // both are put back.
      QVariantMap data = entry.data.toMap();
      auto named = data.value(QStringLiteral("source")).value<EntityCalendarSourceRow>();
      if (named.id != source.id) continue;
      named.colorValue = quint32(color.rgba());
      data.insert(QStringLiteral("source"), QVariant::fromValue(named));
      entry = entry.withColor(color);
      entry.data = data;
    }
  };
  recolour(m_unifiedEvents);
  // m_sourceEntries holds its own copies of the entries and would otherwise keep the old colour.
  // The contains check stops operator[] from adding an empty list for a source that has none.
  if (m_sourceEntries.contains(source.id)) recolour(m_sourceEntries[source.id]);
  ++m_entriesGeneration;
  emit changed();
}

QCoro::Task<void> CalendarService::toggleEntitySourceVisibility(EntityCalendarSourceRow source) {
  QPointer<CalendarService> self(this);
  const EntityCalendarSourceRow flipped = source.copyWith({}, !source.isVisible);
  const QJsonObject values{{QStringLiteral("is_visible"), flipped.isVisible}};
  auto request = requireClient(m_client)->from(kSources).update(values).eq(QStringLiteral("id"), source.id);
  co_await backend::execute(std::move(request));
  if (!self) co_return;
  for (EntityCalendarSourceRow& s : m_entitySources)
    if (s.id == source.id) s = flipped;
  // Turning a source on asks for its entries; turning it off needs nothing new, so 0 is passed.
  const int rebuilt = flipped.isVisible ? Sources : 0;
  co_await rebuild(rebuilt);
  if (self) emit changed();
}

QCoro::Task<void> CalendarService::deleteEntitySource(qint64 sourceId) {
  QPointer<CalendarService> self(this);
  auto request = requireClient(m_client)->from(kSources).remove().eq(QStringLiteral("id"), sourceId);
  co_await backend::execute(std::move(request));
  if (!self) co_return;
  m_entitySources.removeIf([sourceId](const EntityCalendarSourceRow& s) { return s.id == sourceId; });
  // The entries kept under this id go together with the source, so the rebuild below has nothing
  // left of it to show.
  m_sourceEntries.remove(sourceId);
  co_await rebuild(0);
  if (self) emit changed();
}

}  // namespace brivanta
