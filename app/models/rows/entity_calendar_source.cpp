/*
 * Maps a row of calendar_entity_sources to a struct and back to the columns of an insert. Reading
 * is lenient about missing columns, which take defaults, whereas optional ones stay absent. Colors
 * are held as unsigned 32-bit values but travel through JSON as 64-bit integers. copyWith supplies
 * changed copies for the two display settings, color and visibility.
 */
#include "models/rows/entity_calendar_source.h"

#include "models/json_read.h"
#include "models/rows/finance_json.h"

namespace brivanta {

// A missing id, template or date field reads as 0 and does not fail.
EntityCalendarSourceRow EntityCalendarSourceRow::fromJson(const QJsonObject& json) {
  EntityCalendarSourceRow s;
  s.id = json::int64Or(json, QStringLiteral("id"), 0);
  s.workspaceId = json::stringOr(json, QStringLiteral("workspace_id"));
  s.createdBy = json::stringOr(json, QStringLiteral("created_by"));
  s.templateId = json::int64Or(json, QStringLiteral("template_id"), 0);
  s.dateFieldId = json::int64Or(json, QStringLiteral("date_field_id"), 0);
  s.endDateFieldId = json::optInt64(json, QStringLiteral("end_date_field_id"));
  s.timeFieldId = json::optInt64(json, QStringLiteral("time_field_id"));
  s.displayName = json::stringOr(json, QStringLiteral("display_name"));
  // The cast keeps the low 32 bits, so a color stored as the signed number -7129882 gives the same
  // 0xFF9334E6 as 4287837414.
  s.colorValue = quint32(json::int64Or(json, QStringLiteral("color_value"), kDefaultColor));
  s.isVisible = json::boolOr(json, QStringLiteral("is_visible"), true);
  s.recurrence = json::optString(json, QStringLiteral("recurrence"));
  const auto created = json::optTimestamp(json, QStringLiteral("created_at"));
  // Without a creation time the member stays a null QDateTime, with no conversion attempted.
  if (created) s.createdAt = created->toLocalTime();
  return s;
}

QJsonObject EntityCalendarSourceRow::toInsertJson() const {
  QJsonObject o;
  o.insert(QStringLiteral("workspace_id"), workspaceId);
  o.insert(QStringLiteral("created_by"), createdBy);
  o.insert(QStringLiteral("template_id"), templateId);
  o.insert(QStringLiteral("date_field_id"), dateFieldId);
  o.insert(QStringLiteral("end_date_field_id"), json::orNull(endDateFieldId));
  o.insert(QStringLiteral("time_field_id"), json::orNull(timeFieldId));
  o.insert(QStringLiteral("display_name"), displayName);
  // An opaque color such as 0xFF9334E6 is 4287837414, beyond a signed 32-bit int, so it is widened
  // to qint64 to stay positive.
  o.insert(QStringLiteral("color_value"), qint64(colorValue));
  o.insert(QStringLiteral("recurrence"), json::orNull(recurrence));
  return o;
}

// The optionals tell "leave it" from a real value, so passing false hides the source while nullopt
// keeps its present visibility.
EntityCalendarSourceRow EntityCalendarSourceRow::copyWith(std::optional<quint32> newColor,
                                                        std::optional<bool> newVisible) const {
  EntityCalendarSourceRow copy = *this;
  if (newColor) copy.colorValue = *newColor;
  if (newVisible) copy.isVisible = *newVisible;
  return copy;
}

}  // namespace brivanta
