#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace brivanta {

// One row of financial_categories. `type` is "income" (for entrada transactions) or "expense".
struct SbCategory {
  qint64 id = 0;
  QString workspaceId;
  QString name;
  QString type;
  QString color = QStringLiteral("#9E9E9E");
  QString icon = QStringLiteral("category");
  QDateTime createdAt;
  QDateTime updatedAt;

  // Every key but color and icon is required.
  static SbCategory fromJson(const QJsonObject& json);
  QJsonObject toInsertJson() const;
  SbCategory copyWith(const QString& newName, const QString& newColor,
                      const std::optional<QString>& newIcon = std::nullopt) const;

  bool operator==(const SbCategory& other) const { return id == other.id; }
};

// One row of financial_subcategories, under the category `categoryId`.
struct SbSubcategory {
  qint64 id = 0;
  QString workspaceId;
  qint64 categoryId = 0;
  QString name;
  QDateTime createdAt;
  QDateTime updatedAt;

  // Every key is required.
  static SbSubcategory fromJson(const QJsonObject& json);
  QJsonObject toInsertJson() const;
  SbSubcategory copyWith(const QString& newName) const;

  bool operator==(const SbSubcategory& other) const { return id == other.id; }
};

inline size_t qHash(const SbCategory& c, size_t seed = 0) { return ::qHash(c.id, seed); }
inline size_t qHash(const SbSubcategory& c, size_t seed = 0) { return ::qHash(c.id, seed); }

}  // namespace brivanta
