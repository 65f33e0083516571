#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "models/field_type.h"
#include "models/stock_info.h"
#include "models/tag.h"
#include "utils/money.h"

// The row codec of the record tables: `custom_entities`, `custom_fields` and `entity_instances`
// as the backend returns them (snake_case). These are the only readers of those rows; the
// editor models (CustomEntity, CustomField, EntityInstance in models/) are built from them by
// one conversion each (their fromRow), and most screens and services read the rows directly.
// fromJson tolerates missing keys; a value of the wrong JSON type throws ModelError.
namespace brivanta {

struct DocumentStatusRow {
  QString name;
  int order = 0;
  std::optional<QString> color;

  static DocumentStatusRow fromJson(const QJsonObject& json);
  // A stored `document_statuses`: its map entries in stored order; anything else reads as none.
  static QList<DocumentStatusRow> listFromJson(const QJsonValue& json);
  QJsonObject toJson() const;
};

struct CustomFieldRow {
  qint64 id = 0;
  std::optional<qint64> entityId;
  QString name;
  FieldType type = FieldType::desconhecido;
  bool isRequired = false;
  bool isIdentifier = false;
  std::optional<bool> isLongText;
  std::optional<QString> selectionType;
  QStringList options;
  // Whether the row held a list under "options": null and [] are stored apart, and a save
  // from the designer writes back what it read.
  bool hasOptions = false;
  std::optional<qint64> referencedEntityId;
  std::optional<QString> referencedEntity;
  QString financialType = QStringLiteral("nenhum");
  bool contributesToTotal = false;

  bool isMultiple() const { return selectionType == QStringLiteral("multipla"); }

  static CustomFieldRow fromJson(const QJsonObject& json);
  QJsonObject toJson() const;
};

struct CustomEntityRow {
  CustomEntityRow() = default;
  // The row fromJson reads, so that code holding the backend's JSON hands it on where a typed
  // row is asked for. Throws as fromJson does.
  CustomEntityRow(const QJsonObject& json);  // NOLINT(google-explicit-constructor)

  qint64 id = 0;
  std::optional<QString> workspaceId;
  QString name;
  std::optional<QString> description;
  std::optional<QString> iconName;
  std::optional<QString> templateType;
  bool hasStock = false;
  bool isService = false;
  // Field ids and block markers. Older writers stored ids as text ("12"), read as numbers.
  QList<qint64> fieldOrder;
  bool isDeletable = true;
  std::optional<QString> sigla;
  std::optional<qint64> nextDocumentNumber;
  std::optional<QString> systemCode;
  std::optional<QString> entityCategory;  // a kind of type ("contato", "estoque", …); none on documents
  QList<CustomFieldRow> customFields;  // in the order the backend returned them
  QList<DocumentStatusRow> documentStatuses;
  QList<Tag> tags;  // when the read embedded `tags`

  bool isDocument() const { return templateType == QStringLiteral("documento"); }

  static CustomEntityRow fromJson(const QJsonObject& json);
  // The row's form without the embedded fields and tags.
  QJsonObject toJson() const;
};

struct EntityInstanceRow {
  qint64 id = 0;
  std::optional<QString> workspaceId;
  std::optional<qint64> templateId;
  std::optional<qint64> tagId;
  QStringList fieldValues;
  QList<StockableRelationshipValue> stockableRelationshipValues;
  std::optional<qint64> documentNumber;
  std::optional<CustomEntityRow> customEntity;  // when the read embedded `custom_entities`
  QHash<qint64, QString> fieldFeeSelections;
  std::optional<QString> unit;
  std::optional<QString> status;
  // The `stock_info` column as stored. StockInfo::fromJson reads its figures, strictly: most
  // readers of a record need only its unit, and older writers left text where numbers go.
  std::optional<QJsonObject> stockInfo;
  std::optional<QDateTime> createdAt;  // local time; nothing when absent or unreadable
  bool isFinalized = false;
  std::optional<QDateTime> finalizedAt;
  QString updatedAt;  // verbatim: a save tells the server what it saw

  static EntityInstanceRow fromJson(const QJsonObject& json);
  QJsonObject toJson() const;
};

// A record as a type's list and the link pickers show it: its row and its label (its document
// label, else its first value, else "#" and its id; then " — " and its client).
struct LabelledRecord {
  EntityInstanceRow row;
  QString label;
};

}  // namespace brivanta
