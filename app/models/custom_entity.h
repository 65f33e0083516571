#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

#include "models/custom_field.h"
#include "models/field_type.h"
#include "models/ids.h"
#include "models/json_read.h"
#include "models/tag.h"

namespace brivanta {

// Entries of `field_order` that stand for blocks rather than fields.
inline constexpr qint64 kStockBlockOrderId = -1;
inline constexpr qint64 kAddressBlockOrderId = -2;

// The system code of the workspace's client record type.
inline const QString kClientSystemCode = QStringLiteral("CLIENTE_PADRAO");

struct CustomEntityRow;

// The editor model of a record type: the designer and the record editor hold it. Its stored
// row is read by CustomEntityRow (the row codec, models/rows/record_rows.h) and turned into
// this by fromRow; services that only read a type use the row itself.
struct CustomEntity {
  qint64 id = kUnsavedId;
  QString name;
  TemplateType templateType = TemplateType::entidade;
  std::optional<QString> systemCode;
  QList<CustomField> fields;
  bool hasStock = false;
  bool isService = false;
  QList<qint64> fieldOrder;
  QList<Tag> tags;
  bool isDeletable = true;
  std::optional<QString> sigla;
  int nextDocumentNumber = 1;
  QString iconName = QStringLiteral("category_outlined");
  std::optional<QString> description;

  bool isDocument() const { return templateType == TemplateType::documento; }
  bool isClientType() const { return systemCode == kClientSystemCode; }
  const CustomField* fieldById(qint64 fieldId) const;

  QJsonObject toJson() const;
  // The same map as compact JSON text with its keys in their fixed order, for readers that
  // rely on it (a QJsonObject sorts its keys).
  QByteArray toJsonText() const;

  // The editor's reading of a stored type, with its fields and tags when the read embedded
  // them. The `template_type` must be one of the two names (absent reads `entidade`);
  // anything else throws ModelError.
  static CustomEntity fromRow(const CustomEntityRow& row);

 private:
  json::OrderedMembers toJsonMembers() const;
};

}  // namespace brivanta
