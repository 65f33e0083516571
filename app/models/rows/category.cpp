/*
 * Maps the category and subcategory rows of the finances between their JSON columns and plain
 * structs. Reading is strict: a required column that is missing or mistyped throws before a row is
 * returned, so callers get a complete row or none. Inserts send the editable columns with their
 * parent ids and leave out the row's id and timestamps. Edits go through copyWith, which returns a
 * changed copy and leaves the original as it was.
 */
#include "models/rows/category.h"

#include "models/json_read.h"
#include "models/rows/finance_json.h"

namespace brivanta {

// The id must be a JSON number; the text "12" is refused by requireInt64. Without color and icon
// the row still loads, with the same gray and "category" icon that a new CategoryRow starts with.
CategoryRow CategoryRow::fromJson(const QJsonObject& json) {
  CategoryRow c;
  c.id = finance_json::requireInt64(json, QStringLiteral("id"));
  c.workspaceId = json::requireString(json, QStringLiteral("workspace_id"));
  c.name = json::requireString(json, QStringLiteral("name"));
  c.type = json::requireString(json, QStringLiteral("type"));
  c.color = json::stringOr(json, QStringLiteral("color"), QStringLiteral("#9E9E9E"));
  c.icon = json::stringOr(json, QStringLiteral("icon"), QStringLiteral("category"));
  c.createdAt = json::requireTimestamp(json, QStringLiteral("created_at"));
  c.updatedAt = json::requireTimestamp(json, QStringLiteral("updated_at"));
  return c;
}

QJsonObject CategoryRow::toInsertJson() const {
  return QJsonObject{{QStringLiteral("workspace_id"), workspaceId},
                     {QStringLiteral("name"), name},
                     {QStringLiteral("type"), type},
                     {QStringLiteral("color"), color},
                     {QStringLiteral("icon"), icon}};
}

// An absent newIcon keeps the present icon, while name and color are replaced whatever they hold.
// Id and timestamps carry over, and since equality compares ids, the copy still equals the
// original.
CategoryRow CategoryRow::copyWith(const QString& newName, const QString& newColor,
                                const std::optional<QString>& newIcon) const {
  CategoryRow c = *this;
  c.name = newName;
  c.color = newColor;
  if (newIcon) c.icon = *newIcon;
  return c;
}

SubcategoryRow SubcategoryRow::fromJson(const QJsonObject& json) {
  SubcategoryRow s;
  s.id = finance_json::requireInt64(json, QStringLiteral("id"));
  s.workspaceId = json::requireString(json, QStringLiteral("workspace_id"));
  s.categoryId = finance_json::requireInt64(json, QStringLiteral("category_id"));
  s.name = json::requireString(json, QStringLiteral("name"));
  s.createdAt = json::requireTimestamp(json, QStringLiteral("created_at"));
  s.updatedAt = json::requireTimestamp(json, QStringLiteral("updated_at"));
  return s;
}

QJsonObject SubcategoryRow::toInsertJson() const {
  return QJsonObject{{QStringLiteral("workspace_id"), workspaceId},
                     {QStringLiteral("category_id"), categoryId},
                     {QStringLiteral("name"), name}};
}

// The categoryId stays, so this renames a subcategory without moving it to another category.
SubcategoryRow SubcategoryRow::copyWith(const QString& newName) const {
  SubcategoryRow s = *this;
  s.name = newName;
  return s;
}

}  // namespace brivanta
