/*
 * Reads and writes the calendar's rows: events, their recurrence rules, their guests and their
 * categories. An event is read together with the rule and guests embedded in its JSON, but it is
 * written without them, holding only the rule's id, so those rows are written through their own
 * methods. Times become local when read and go back through finance_json::timestampText. Insert
 * rows and update rows differ on purpose in how they treat absent values.
 */
#include "models/rows/calendar.h"

#include <QJsonArray>

#include "models/json_read.h"
#include "models/model_error.h"
#include "models/rows/finance_json.h"

namespace brivanta {

namespace {

QJsonValue timestampOrNull(const std::optional<QDateTime>& t) {
  // An explicit null, for columns that must be written even when there is no time.
  return t ? QJsonValue(finance_json::timestampText(*t)) : QJsonValue();
}

std::optional<quint32> optColor(const QJsonObject& json, const QString& key) {
  const auto v = json::optInt64(json, key);
  // Read as 64 bits because an opaque colour such as 0xFF000000 (4278190080) does not fit a signed
  // 32-bit integer. The cast keeps the low 32 bits.
  return v ? std::optional<quint32>(quint32(*v)) : std::nullopt;
}

// Widened to qint64 so that a colour with its top bit set stays positive in the JSON.
QJsonValue colorOrNull(const std::optional<quint32>& c) { return c ? QJsonValue(qint64(*c)) : QJsonValue(); }

}  // namespace

std::optional<QDateTime> optCalendarTimestamp(const QJsonObject& json, const QString& key) {
  const auto t = json::optTimestamp(json, key);
  // The instant stays the same; only its representation moves to the local time zone.
  return t ? std::optional<QDateTime>(t->toLocalTime()) : std::nullopt;
}

QDateTime calendarTimestamp(const QJsonObject& json, const QString& key) {
  const auto t = optCalendarTimestamp(json, key);
  // This is what makes a time mandatory: callers that can do without one use optCalendarTimestamp.
  if (!t) throw ModelError(QStringLiteral("%1 sem data e hora").arg(key));
  return *t;
}

// --- rules ----------------------------------------------------------------------------------

RecurrenceFrequency RecurrenceFrequencyColumn::fromDb(const std::optional<QString>& text) {
  // Lower-cased first, so "WEEKLY" as written by dbValue and "weekly" read alike. Missing and
  // unknown texts both end as none.
  const QString t = text.value_or(QString()).toLower();
  if (t == QLatin1String("daily")) return RecurrenceFrequency::daily;
  if (t == QLatin1String("weekly")) return RecurrenceFrequency::weekly;
  if (t == QLatin1String("monthly")) return RecurrenceFrequency::monthly;
  if (t == QLatin1String("yearly")) return RecurrenceFrequency::yearly;
  return RecurrenceFrequency::none;
}

std::optional<QString> RecurrenceFrequencyColumn::dbValue(RecurrenceFrequency frequency) {
  // Listing each frequency without a default lets the compiler warn when a new one is added and
  // not handled. none has no text and leaves the switch to return nothing.
  switch (frequency) {
    case RecurrenceFrequency::daily:
      return QStringLiteral("DAILY");
    case RecurrenceFrequency::weekly:
      return QStringLiteral("WEEKLY");
    case RecurrenceFrequency::monthly:
      return QStringLiteral("MONTHLY");
    case RecurrenceFrequency::yearly:
      return QStringLiteral("YEARLY");
    case RecurrenceFrequency::none:
      break;
  }
  return std::nullopt;
}

RecurrenceRuleRow RecurrenceRuleRow::fromJson(const QJsonObject& json) {
  RecurrenceRuleRow r;
  r.frequency = RecurrenceFrequencyColumn::fromDb(json::optString(json, QStringLiteral("frequency")));
  r.interval = int(json::int64Or(json, QStringLiteral("interval"), 1));
  // A missing or non-array by_days leaves the list empty, and entries that are not numbers are
  // skipped without failing the rule.
  const QJsonValue days = json.value(QStringLiteral("by_days"));
  if (days.isArray())
    for (const QJsonValue& d : days.toArray())
      if (d.isDouble()) r.byDays.append(int(json::toInt64(d)));
  const auto count = json::optInt64(json, QStringLiteral("count"));
  if (count) r.count = int(*count);
  r.until = optCalendarTimestamp(json, QStringLiteral("until"));
  return r;
}

namespace {
QJsonValue byDaysJson(const QList<int>& days) {
  // No days is stored as null, not as an empty array; fromJson reads either one back as an empty
  // list.
  if (days.isEmpty()) return QJsonValue();
  QJsonArray a;
  for (int d : days) a.append(d);
  return a;
}
}  // namespace

QJsonObject RecurrenceRuleRow::toInsertJson(const QString& workspaceId) const {
  QJsonObject o;
  o.insert(QStringLiteral("workspace_id"), workspaceId);
  o.insert(QStringLiteral("frequency"), json::orNull(RecurrenceFrequencyColumn::dbValue(frequency)));
  o.insert(QStringLiteral("interval"), interval);
  o.insert(QStringLiteral("by_days"), byDaysJson(byDays));
  // A new row has no earlier end to clear, so an absent count or until is simply left out.
  if (count) o.insert(QStringLiteral("count"), *count);
  if (until) o.insert(QStringLiteral("until"), finance_json::timestampText(*until));
  return o;
}

QJsonObject RecurrenceRuleRow::toUpdateJson() const {
  QJsonObject o;
  o.insert(QStringLiteral("frequency"), json::orNull(RecurrenceFrequencyColumn::dbValue(frequency)));
  o.insert(QStringLiteral("interval"), interval);
  o.insert(QStringLiteral("by_days"), byDaysJson(byDays));
  // Unlike the insert, count and until are always in the row: if the user removes the end of a
  // recurrence, leaving the key out would keep the stored value. The workspace is not rewritten.
  o.insert(QStringLiteral("count"), json::orNull(count));
  o.insert(QStringLiteral("until"), timestampOrNull(until));
  return o;
}

// --- guests ---------------------------------------------------------------------------------

CalendarAttendeeRow CalendarAttendeeRow::fromJson(const QJsonObject& json) {
  // Neither id is kept in the row, yet both are checked: a text id marks the guest as malformed
  // and throws, while an absent one is accepted.
  for (const char* key : {"id", "event_id"}) {
    const QJsonValue v = json.value(QLatin1String(key));
    if (!json::isAbsent(v) && !v.isDouble()) throw ModelError(QStringLiteral("%1 não é um número").arg(key));
  }
  CalendarAttendeeRow a;
  a.profileId = json::optString(json, QStringLiteral("profile_id"));
  a.name = json::optString(json, QStringLiteral("name"));
  a.email = json::optString(json, QStringLiteral("email"));
  a.status = json::stringOr(json, QStringLiteral("status"), QStringLiteral("pending"));
  return a;
}

QJsonObject CalendarAttendeeRow::toInsertJson(qint64 eventId) const {
  // Builds on the RPC form, so a column added there reaches the table insert as well; only the
  // event's id is extra.
  QJsonObject o = toRpcJson();
  o.insert(QStringLiteral("event_id"), eventId);
  return o;
}

QJsonObject CalendarAttendeeRow::toRpcJson() const {
  QJsonObject o;
  // Profile, name and email are written only when present, while the status always goes along.
  if (profileId) o.insert(QStringLiteral("profile_id"), *profileId);
  if (name) o.insert(QStringLiteral("name"), *name);
  if (email) o.insert(QStringLiteral("email"), *email);
  o.insert(QStringLiteral("status"), status);
  return o;
}

// --- events ---------------------------------------------------------------------------------

CalendarEventRow CalendarEventRow::fromJson(const QJsonObject& json) {
  CalendarEventRow e;
  e.id = json::int64Or(json, QStringLiteral("id"), 0);
  e.workspaceId = json::stringOr(json, QStringLiteral("workspace_id"));
  e.createdBy = json::stringOr(json, QStringLiteral("created_by"));
  e.categoryId = json::optInt64(json, QStringLiteral("category_id"));
  e.title = json::stringOr(json, QStringLiteral("title"));
  e.description = json::optString(json, QStringLiteral("description"));
  e.location = json::optString(json, QStringLiteral("location"));
  e.notes = json::optString(json, QStringLiteral("notes"));
  e.colorValue = optColor(json, QStringLiteral("color_value"));
  // Start and end are the times an event cannot lack: calendarTimestamp throws when one is
  // missing, and no event is returned. An absent recurrence_date further down is accepted.
  e.startTime = calendarTimestamp(json, QStringLiteral("start_time"));
  e.endTime = calendarTimestamp(json, QStringLiteral("end_time"));
  e.isAllDay = json::boolOr(json, QStringLiteral("is_all_day"), false);
  e.timezone = json::stringOr(json, QStringLiteral("timezone"), QStringLiteral("America/Sao_Paulo"));
  e.recurrenceRuleId = json::optInt64(json, QStringLiteral("recurrence_rule_id"));
  const QJsonValue rule = json.value(QStringLiteral("calendar_recurrence_rules"));
  // The embedded rule is optional, but an error while reading it is not caught here and fails the
  // whole event, unlike an error in a guest.
  if (rule.isObject()) e.recurrenceRule = RecurrenceRuleRow::fromJson(rule.toObject());
  e.parentEventId = json::optInt64(json, QStringLiteral("parent_event_id"));
  e.recurrenceDate = optCalendarTimestamp(json, QStringLiteral("recurrence_date"));
  e.linkedInstanceId = json::optInt64(json, QStringLiteral("linked_instance_id"));
  e.linkedSourceId = json::optInt64(json, QStringLiteral("linked_source_id"));
  e.isLinked = json::boolOr(json, QStringLiteral("is_linked"), false);
  e.status = json::stringOr(json, QStringLiteral("status"), QStringLiteral("confirmed"));
  e.version = int(json::int64Or(json, QStringLiteral("version"), 1));
  const QJsonValue guests = json.value(QStringLiteral("calendar_event_attendees"));
  if (guests.isArray()) {
    for (const QJsonValue& g : guests.toArray()) {
      // Entries that are not objects are passed over, and only ModelError is caught below, so
      // other exceptions still leave the method.
      if (!g.isObject()) continue;
      try {
        e.attendees.append(CalendarAttendeeRow::fromJson(g.toObject()));
      } catch (const ModelError&) {
        // One unreadable guest does not hide the others.
      }
    }
  }
  return e;
}

QJsonObject CalendarEventRow::toInsertJson() const {
  QJsonObject o;
  // The id, the version, the embedded rule and the guests are not in this row. A new rule must be
  // stored first so that recurrenceRuleId is already set here. Absent optional columns are written
  // as null, which lets toUpdateJson reuse the row to clear them.
  o.insert(QStringLiteral("workspace_id"), workspaceId);
  o.insert(QStringLiteral("created_by"), createdBy);
  o.insert(QStringLiteral("category_id"), json::orNull(categoryId));
  o.insert(QStringLiteral("title"), title);
  o.insert(QStringLiteral("description"), json::orNull(description));
  o.insert(QStringLiteral("location"), json::orNull(location));
  o.insert(QStringLiteral("notes"), json::orNull(notes));
  o.insert(QStringLiteral("color_value"), colorOrNull(colorValue));
  o.insert(QStringLiteral("start_time"), finance_json::timestampText(startTime));
  o.insert(QStringLiteral("end_time"), finance_json::timestampText(endTime));
  o.insert(QStringLiteral("is_all_day"), isAllDay);
  o.insert(QStringLiteral("timezone"), timezone);
  o.insert(QStringLiteral("recurrence_rule_id"), json::orNull(recurrenceRuleId));
  o.insert(QStringLiteral("parent_event_id"), json::orNull(parentEventId));
  o.insert(QStringLiteral("recurrence_date"), timestampOrNull(recurrenceDate));
  o.insert(QStringLiteral("linked_instance_id"), json::orNull(linkedInstanceId));
  o.insert(QStringLiteral("linked_source_id"), json::orNull(linkedSourceId));
  o.insert(QStringLiteral("is_linked"), isLinked);
  o.insert(QStringLiteral("status"), status);
  return o;
}

QJsonObject CalendarEventRow::toUpdateJson() const {
  QJsonObject o = toInsertJson();
  // The stored version goes up by one with each update: an event read at version 3 writes 4. The
  // object itself keeps 3, so it has to be read again before a further save, or that save writes 4
  // once more.
  o.insert(QStringLiteral("version"), version + 1);
  return o;
}

CalendarEventRow CalendarEventRow::copyWith(std::optional<QString> newWorkspaceId, std::optional<QString> newCreatedBy,
                                          std::optional<qint64> newRuleId, bool clearRecurrenceRuleId) const {
  CalendarEventRow copy = *this;
  if (newWorkspaceId) copy.workspaceId = *newWorkspaceId;
  if (newCreatedBy) copy.createdBy = *newCreatedBy;
  // An absent argument means "keep", so it cannot also mean "remove"; that is why clearing has its
  // own flag. The flag is applied last and wins over a new id. The embedded recurrenceRule is
  // copied unchanged in both cases.
  if (newRuleId) copy.recurrenceRuleId = newRuleId;
  if (clearRecurrenceRuleId) copy.recurrenceRuleId.reset();
  return copy;
}

QColor CalendarEventRow::effectiveColor(const std::optional<QColor>& categoryColor) const {
  // The event's own colour comes first, then its category's, then the default. The test is for
  // presence, not value, so a stored 0 still counts as a colour. fromRgba keeps the alpha byte.
  if (colorValue) return QColor::fromRgba(*colorValue);
  if (categoryColor) return *categoryColor;
  return QColor::fromRgba(kDefaultColor);
}

// --- categories -----------------------------------------------------------------------------

CalendarCategoryRow CalendarCategoryRow::fromJson(const QJsonObject& json) {
  CalendarCategoryRow c;
  c.id = json::int64Or(json, QStringLiteral("id"), 0);
  c.workspaceId = json::stringOr(json, QStringLiteral("workspace_id"));
  c.createdBy = json::stringOr(json, QStringLiteral("created_by"));
  c.name = json::stringOr(json, QStringLiteral("name"));
  c.colorValue = quint32(json::int64Or(json, QStringLiteral("color_value"), kDefaultColor));
  c.isSystem = json::boolOr(json, QStringLiteral("is_system"), false);
  c.isVisible = json::boolOr(json, QStringLiteral("is_visible"), true);
  // A category without a creation time is still readable: the field is left as an invalid
  // QDateTime, so check isValid before using it.
  c.createdAt = optCalendarTimestamp(json, QStringLiteral("created_at")).value_or(QDateTime());
  return c;
}

CalendarCategoryRow CalendarCategoryRow::copyWith(std::optional<quint32> newColor, std::optional<bool> newVisible) const {
  // Only the colour and the visibility can change this way; the rest, the id included, is carried
  // over.
  CalendarCategoryRow copy = *this;
  if (newColor) copy.colorValue = *newColor;
  if (newVisible) copy.isVisible = *newVisible;
  return copy;
}

}  // namespace brivanta
