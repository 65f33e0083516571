#pragma once

#include <QColor>
#include <QJsonObject>
#include <QString>

#include "models/ids.h"

namespace brivanta {

// A coloured label offered for the records of one record type.
struct Tag {
  qint64 id = kUnsavedId;
  QString name;
  QString iconName = QStringLiteral("label_outline");
  quint32 colorValue = 0xFF2196F3u;

  QColor color() const { return QColor::fromRgba(colorValue); }

  // Identity is the id alone: a renamed or recoloured tag is still the same tag.
  friend bool operator==(const Tag& a, const Tag& b) { return a.id == b.id; }

  QJsonObject toJson() const;
  static Tag fromJson(const QJsonObject& json);
  // A `tags` row (snake_case).
  static Tag fromRow(const QJsonObject& row);
};

}  // namespace brivanta
