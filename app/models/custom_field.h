#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

#include "models/field_type.h"
#include "models/ids.h"

namespace brivanta {

// A field of a record type, as the designer and the record editor hold it.
struct CustomField {
  qint64 id = kUnsavedId;
  QString name;
  FieldType type = FieldType::texto;
  bool isRequired = false;
  bool isIdentifier = false;
  std::optional<bool> isLongText;
  std::optional<QString> discountType;  // kept in the JSON form only
  std::optional<QStringList> options;
  std::optional<QString> selectionType;  // "unica" or "multipla"
  std::optional<QString> referencedEntity;
  std::optional<qint64> referencedEntityId;
  QString financialType = QStringLiteral("nenhum");
  bool contributesToTotal = false;

  bool isMultiple() const { return selectionType == QStringLiteral("multipla"); }

  // camelCase form handed from the designer to the record-type save.
  QJsonObject toJson() const;
  static CustomField fromJson(const QJsonObject& json);
  // A `custom_fields` row (snake_case).
  static CustomField fromRow(const QJsonObject& row);
};

}  // namespace brivanta
