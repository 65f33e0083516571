#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace brivanta {

// One row of financial_categories. `type` is "income" (for entrada transactions) or "expense".
struct CategoryRow {
  qint64 id = 0;
  QString workspaceId;
  QString name;
  QString type;
  QString color = QStringLiteral("#9E9E9E");
  QString icon = QStringLiteral("category");
  QDateTime createdAt;
  QDateTime updatedAt;

  // Every key but color and icon is required.
  static CategoryRow fromJson(const QJsonObject& json);
  QJsonObject toInsertJson() const;
  CategoryRow copyWith(const QString& newName, const QString& newColor,
                      const std::optional<QString>& newIcon = std::nullopt) const;

  bool operator==(const CategoryRow& other) const { return id == other.id; }
};

// One row of financial_subcategories, under the category `categoryId`.
struct SubcategoryRow {
  qint64 id = 0;
  QString workspaceId;
  qint64 categoryId = 0;
  QString name;
  QDateTime createdAt;
  QDateTime updatedAt;

  // Every key is required.
  static SubcategoryRow fromJson(const QJsonObject& json);
  QJsonObject toInsertJson() const;
  SubcategoryRow copyWith(const QString& newName) const;

  bool operator==(const SubcategoryRow& other) const { return id == other.id; }
};

inline size_t qHash(const CategoryRow& c, size_t seed = 0) { return ::qHash(c.id, seed); }
inline size_t qHash(const SubcategoryRow& c, size_t seed = 0) { return ::qHash(c.id, seed); }

}  // namespace brivanta
