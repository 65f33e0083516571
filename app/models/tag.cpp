/*
 * Converts tags to and from JSON in two key styles: toJson and fromJson share camelCase keys,
 * while fromRow reads snake_case rows with the same defaults.
 */
#include "models/tag.h"

#include "models/json_read.h"

namespace brivanta {

QJsonObject Tag::toJson() const {
  QJsonObject o;
  // The unsaved marker goes out as null, so it can't be taken for a real id.
  o.insert(QStringLiteral("id"), isUnsavedId(id) ? QJsonValue() : QJsonValue(id));
  o.insert(QStringLiteral("name"), name);
  o.insert(QStringLiteral("iconName"), iconName);
  // Widened to 64 bits because an opaque colour such as 0xFF2196F3 (4280391411) doesn't fit a
  // signed 32-bit integer.
  o.insert(QStringLiteral("colorValue"), static_cast<qint64>(colorValue));
  return o;
}

Tag Tag::fromJson(const QJsonObject& o) {
  Tag t;
  t.id = json::int64Or(o, QStringLiteral("id"), kUnsavedId);
  t.name = json::stringOr(o, QStringLiteral("name"));
  t.iconName = json::stringOr(o, QStringLiteral("iconName"), QStringLiteral("label_outline"));
  t.colorValue = static_cast<quint32>(json::int64Or(o, QStringLiteral("colorValue"), 0xFF2196F3));
  return t;
}

Tag Tag::fromRow(const QJsonObject& row) {
  Tag t;
  t.id = json::int64Or(row, QStringLiteral("id"), kUnsavedId);
  t.name = json::stringOr(row, QStringLiteral("name"));
  t.iconName = json::stringOr(row, QStringLiteral("icon_name"), QStringLiteral("label_outline"));
  t.colorValue = static_cast<quint32>(json::int64Or(row, QStringLiteral("color_value"), 0xFF2196F3));
  return t;
}

}  // namespace brivanta
