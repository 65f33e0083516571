#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

#include "models/field_type.h"
#include "models/ids.h"

namespace brivanta {

struct CustomFieldRow;

// The editor model of a field: a field of a record type as the designer and the record editor
// hold it. Its stored row is read by CustomFieldRow (the row codec) and turned into this by
// fromRow; the designer hands it to the record-type save in its camelCase JSON form.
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
  // The editor's reading of a stored field: kinds it does not offer (`numero`, unknown names)
  // become `texto`; `discountType` is not a column and stays unset.
  static CustomField fromRow(const CustomFieldRow& row);
};

}  // namespace brivanta
