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

enum class SbFieldType {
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

QString sbFieldTypeName(SbFieldType type);
// Exact, case-sensitive match of the seventeen names; anything else is `desconhecido`.
SbFieldType sbFieldTypeFromString(const QString& text);

struct SbDocumentStatus {
  QString name;
  int order = 0;
  std::optional<QString> color;

  static SbDocumentStatus fromJson(const QJsonObject& json);
  QJsonObject toJson() const;
};

struct SbCustomField {
  qint64 id = 0;
  std::optional<qint64> entityId;
  QString name;
  SbFieldType type = SbFieldType::desconhecido;
  bool isRequired = false;
  bool isIdentifier = false;
  std::optional<bool> isLongText;
  std::optional<QString> selectionType;
  QStringList options;
  std::optional<qint64> referencedEntityId;

  bool isMultiple() const { return selectionType == QStringLiteral("multipla"); }

  static SbCustomField fromJson(const QJsonObject& json);
  QJsonObject toJson() const;
};

struct SbCustomEntity {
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
  QList<SbCustomField> customFields;  // in the order the backend returned them
  QList<SbDocumentStatus> documentStatuses;

  bool isDocument() const { return templateType == QStringLiteral("documento"); }

  static SbCustomEntity fromJson(const QJsonObject& json);
  // The row's form without the embedded fields.
  QJsonObject toJson() const;
};

struct SbStockableItem {
  std::optional<qint64> instanceId;
  std::optional<money::Money> capturedPrice;
  std::optional<double> quantity;

  static SbStockableItem fromJson(const QJsonObject& json);
  QJsonObject toJson() const;
};

struct SbStockableRelationshipValue {
  std::optional<qint64> fieldId;
  QList<SbStockableItem> items;

  static SbStockableRelationshipValue fromJson(const QJsonObject& json);
  QJsonObject toJson() const;
};

struct SbEntityInstance {
  qint64 id = 0;
  std::optional<QString> workspaceId;
  std::optional<qint64> templateId;
  std::optional<qint64> tagId;
  QStringList fieldValues;
  QList<SbStockableRelationshipValue> stockableRelationshipValues;
  std::optional<qint64> documentNumber;
  std::optional<SbCustomEntity> customEntity;  // when the read embedded `custom_entities`
  QHash<qint64, QString> fieldFeeSelections;
  std::optional<QString> unit;
  std::optional<QString> status;

  static SbEntityInstance fromJson(const QJsonObject& json);
  QJsonObject toJson() const;
};

}  // namespace brivanta
