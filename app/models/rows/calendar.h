#pragma once

#include <QColor>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

#include "models/rows/entity_calendar_source.h"

namespace brivanta {

// Timestamps of the calendar rows: read as local date-times; a null or unreadable one throws
// ModelError, so the row is skipped rather than given an invented time.
QDateTime calendarTimestamp(const QJsonObject& json, const QString& key);
std::optional<QDateTime> optCalendarTimestamp(const QJsonObject& json, const QString& key);

enum class RecurrenceFrequency { none, daily, weekly, monthly, yearly };

struct RecurrenceFrequencyColumn {
  // Case-insensitive; anything unknown (or null) is none.
  static RecurrenceFrequency fromDb(const std::optional<QString>& text);
  // "DAILY" ... "YEARLY"; nothing for none.
  static std::optional<QString> dbValue(RecurrenceFrequency frequency);
};

// How the recurrence editor ends a series; not stored itself.
enum class RecurrenceEndType { none, until, count };

// One row of calendar_recurrence_rules (its id and workspace are not kept).
struct RecurrenceRuleRow {
  RecurrenceFrequency frequency = RecurrenceFrequency::none;
  int interval = 1;
  QList<int> byDays;  // 0 = Sunday ... 6 = Saturday
  std::optional<int> count;
  std::optional<QDateTime> until;

  static RecurrenceRuleRow fromJson(const QJsonObject& json);
  // Whether it may be written: a frequency and an interval of at least 1.
  bool isWritable() const { return frequency != RecurrenceFrequency::none && interval >= 1; }
  QJsonObject toInsertJson(const QString& workspaceId) const;
  // All five rule columns, nulls included.
  QJsonObject toUpdateJson() const;
};

// One row of calendar_event_attendees.
struct CalendarAttendeeRow {
  std::optional<QString> profileId;
  std::optional<QString> name;
  std::optional<QString> email;
  QString status = QStringLiteral("pending");

  static CalendarAttendeeRow fromJson(const QJsonObject& json);
  QJsonObject toInsertJson(qint64 eventId) const;
  // The element replace_event_attendees takes (no event id).
  QJsonObject toRpcJson() const;
};

// One row of calendar_events, with its embedded rule and guests when read with them.
struct CalendarEventRow {
  static constexpr quint32 kDefaultColor = 0xFF1A73E8;

  qint64 id = 0;
  QString workspaceId;
  QString createdBy;
  std::optional<qint64> categoryId;
  QString title;
  std::optional<QString> description;
  std::optional<QString> location;
  std::optional<QString> notes;
  std::optional<quint32> colorValue;
  QDateTime startTime;
  QDateTime endTime;
  bool isAllDay = false;
  QString timezone = QStringLiteral("America/Sao_Paulo");
  std::optional<qint64> recurrenceRuleId;
  std::optional<RecurrenceRuleRow> recurrenceRule;
  std::optional<qint64> parentEventId;
  std::optional<QDateTime> recurrenceDate;
  std::optional<qint64> linkedInstanceId;
  std::optional<qint64> linkedSourceId;
  bool isLinked = false;
  QString status = QStringLiteral("confirmed");
  int version = 1;
  QList<CalendarAttendeeRow> attendees;

  // Throws ModelError for a mistyped column or a missing start or end.
  static CalendarEventRow fromJson(const QJsonObject& json);
  // The nineteen written columns, nulls included.
  QJsonObject toInsertJson() const;
  // The insert columns plus version + 1.
  QJsonObject toUpdateJson() const;

  CalendarEventRow copyWith(std::optional<QString> workspaceId, std::optional<QString> createdBy = {},
                           std::optional<qint64> recurrenceRuleId = {}, bool clearRecurrenceRuleId = false) const;

  bool isRecurring() const { return recurrenceRuleId.has_value(); }
  // A cancelled occurrence of a series ("only this one" deleted).
  bool isCancelledException() const {
    return parentEventId.has_value() && recurrenceDate.has_value() && status == QStringLiteral("cancelled");
  }
  QColor effectiveColor(const std::optional<QColor>& categoryColor) const;
};

// One row of calendar_categories: a user calendar.
struct CalendarCategoryRow {
  static constexpr quint32 kDefaultColor = 0xFF1A73E8;

  qint64 id = 0;
  QString workspaceId;
  QString createdBy;
  QString name;
  quint32 colorValue = kDefaultColor;
  bool isSystem = false;
  bool isVisible = true;
  QDateTime createdAt;  // null when the row has none

  static CalendarCategoryRow fromJson(const QJsonObject& json);
  QColor color() const { return QColor::fromRgba(colorValue); }
  CalendarCategoryRow copyWith(std::optional<quint32> colorValue, std::optional<bool> isVisible = {}) const;
};

enum class CalendarEventSource { event, transaction, document };

// One entry of the merged list the calendar views draw; never written back.
struct UnifiedCalendarEvent {
  QString title;
  QString subtitle;
  QDateTime startTime;
  QDateTime endTime;
  QColor color;
  bool isAllDay = false;
  CalendarEventSource source = CalendarEventSource::event;
  // CalendarEventRow, TransactionRow, or a QVariantMap describing a record date.
  QVariant data;
  std::optional<bool> isPaid;

  UnifiedCalendarEvent withColor(const QColor& newColor) const {
    UnifiedCalendarEvent copy = *this;
    copy.color = newColor;
    return copy;
  }
};

}  // namespace brivanta
