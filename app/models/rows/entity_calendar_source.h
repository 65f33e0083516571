#pragma once

#include <QColor>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace brivanta {

// One row of calendar_entity_sources: the records of one record type shown in a calendar at
// the date held in one of their fields.
struct EntityCalendarSourceRow {
  static constexpr quint32 kDefaultColor = 0xFF9334E6;

  qint64 id = 0;
  QString workspaceId;
  QString createdBy;
  qint64 templateId = 0;
  qint64 dateFieldId = 0;
  std::optional<qint64> endDateFieldId;
  std::optional<qint64> timeFieldId;
  QString displayName;
  quint32 colorValue = kDefaultColor;
  bool isVisible = true;
  std::optional<QString> recurrence;  // "annual" or nothing
  QDateTime createdAt;                // null when the row has none

  // Throws ModelError when a column holds a value of the wrong kind.
  static EntityCalendarSourceRow fromJson(const QJsonObject& json);
  // The nine columns an insert writes, nulls included.
  QJsonObject toInsertJson() const;

  QColor color() const { return QColor::fromRgba(colorValue); }
  bool isAnnual() const { return recurrence == QStringLiteral("annual"); }
  EntityCalendarSourceRow copyWith(std::optional<quint32> colorValue, std::optional<bool> isVisible = {}) const;
};

}  // namespace brivanta
