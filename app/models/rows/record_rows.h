#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "utils/money.h"

// Backend row models of the record model: what most screens read instead of the editor
// models. fromJson takes a row as the backend returns it (snake_case) and tolerates missing
// keys; a value of the wrong JSON type throws ModelError.
namespace brivanta {

enum class RowFieldType {
  texto,
  numero,
  numerico,
  valor,
  desconto,
  taxa,
  data,
  selecao,
  relacionamento,
  booleano,
  telefone,
  email,
  endereco,
  imagem,
  cpfCnpj,
  hora,
  url,
  desconhecido,
};

QString rowFieldTypeName(RowFieldType type);
// Exact, case-sensitive match of the seventeen names; anything else is `desconhecido`.
RowFieldType rowFieldTypeFromString(const QString& text);

struct DocumentStatusRow {
  QString name;
  int order = 0;
  std::optional<QString> color;

  static DocumentStatusRow fromJson(const QJsonObject& json);
  QJsonObject toJson() const;
};

struct CustomFieldRow {
  qint64 id = 0;
  std::optional<qint64> entityId;
  QString name;
  RowFieldType type = RowFieldType::desconhecido;
  bool isRequired = false;
  bool isIdentifier = false;
  std::optional<bool> isLongText;
  std::optional<QString> selectionType;
  QStringList options;
  std::optional<qint64> referencedEntityId;

  bool isMultiple() const { return selectionType == QStringLiteral("multipla"); }

  static CustomFieldRow fromJson(const QJsonObject& json);
  QJsonObject toJson() const;
};

struct CustomEntityRow {
  qint64 id = 0;
  std::optional<QString> workspaceId;
  QString name;
  std::optional<QString> description;
  std::optional<QString> iconName;
  std::optional<QString> templateType;
  bool hasStock = false;
  bool isService = false;
  QList<qint64> fieldOrder;
  bool isDeletable = true;
  std::optional<QString> sigla;
  std::optional<qint64> nextDocumentNumber;
  std::optional<QString> systemCode;
  QList<CustomFieldRow> customFields;  // in the order the backend returned them
  QList<DocumentStatusRow> documentStatuses;

  bool isDocument() const { return templateType == QStringLiteral("documento"); }

  static CustomEntityRow fromJson(const QJsonObject& json);
  // The row's form without the embedded fields.
  QJsonObject toJson() const;
};

struct StockableItemRow {
  std::optional<qint64> instanceId;
  std::optional<money::Money> capturedPrice;
  std::optional<double> quantity;

  static StockableItemRow fromJson(const QJsonObject& json);
  QJsonObject toJson() const;
};

struct StockableRelationshipValueRow {
  std::optional<qint64> fieldId;
  QList<StockableItemRow> items;

  static StockableRelationshipValueRow fromJson(const QJsonObject& json);
  QJsonObject toJson() const;
};

struct EntityInstanceRow {
  qint64 id = 0;
  std::optional<QString> workspaceId;
  std::optional<qint64> templateId;
  std::optional<qint64> tagId;
  QStringList fieldValues;
  QList<StockableRelationshipValueRow> stockableRelationshipValues;
  std::optional<qint64> documentNumber;
  std::optional<CustomEntityRow> customEntity;  // when the read embedded `custom_entities`
  QHash<qint64, QString> fieldFeeSelections;
  std::optional<QString> unit;
  std::optional<QString> status;

  static EntityInstanceRow fromJson(const QJsonObject& json);
  QJsonObject toJson() const;
};

}  // namespace brivanta
