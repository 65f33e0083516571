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

// A record type as the designer and the record editor hold it.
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

  // A `custom_entities` row, with its `custom_fields` and `tags` when embedded. The
  // `template_type` must be one of the two names (absent reads `entidade`); anything else
  // throws ModelError.
  static CustomEntity fromRow(const QJsonObject& row);

 private:
  json::OrderedMembers toJsonMembers() const;
};

}  // namespace brivanta
