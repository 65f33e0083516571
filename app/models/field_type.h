#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace brivanta {

// The field kinds, in declaration order; the form code tests index ranges, so the order is
// part of the contract. The first seventeen are the kinds a field can be given; `numero` is a
// stored name older rows carry, and `desconhecido` stands for any other stored text. Rows read
// both as such; the editor model reads them as `texto` (see editorFieldType).
enum class FieldType {
  valor,
  texto,
  taxa,
  desconto,
  data,
  estoque,
  endereco,
  telefone,
  selecao,
  relacionamento,
  numerico,
  cpfCnpj,
  email,
  url,
  hora,
  booleano,
  imagem,
  numero,
  desconhecido,
};

// The seventeen kinds a field can be given, in declaration order.
const QList<FieldType>& allFieldTypes();
QString fieldTypeName(FieldType type);
// The kind stored under that exact name, letter case included; any other text (an absent one
// too) is `desconhecido`.
FieldType fieldTypeFromName(const QString& name);
// The kind the editor and the designer work with: `numero` and `desconhecido` become `texto`.
FieldType editorFieldType(FieldType type);
// The kind's name with its first letter in capitals, as screens show it.
QString fieldTypeDisplayName(FieldType type);

enum class TemplateType { entidade, documento };

QString templateTypeName(TemplateType type);
// Strict lookup: nothing for a text outside the two names.
std::optional<TemplateType> templateTypeFromName(const QString& name);

enum class EntityCategory { contato, catalogo, geral, documento };

QString entityCategoryName(EntityCategory category);
// "contato", "catalogo", "geral", "documento"; anything else, absent included, is `geral`.
EntityCategory entityCategoryFromName(const QString& name);

// Presentation of a category in the designer and the records hub.
struct EntityCategoryMeta {
  EntityCategory category;
  QString label;
  QString description;
  QString iconName;
  quint32 colorValue;
};

const EntityCategoryMeta& entityCategoryMeta(EntityCategory category);

// The kinds the designer's palette offers for a category, in palette order; nothing (no
// restriction) for `documento`. A new list on each call.
std::optional<QList<FieldType>> allowedFieldTypesFor(EntityCategory category);

enum class FeeType { fixo, percentual };

QString feeTypeName(FeeType type);
// Exactly "fixo" is a fixed fee; everything else, absent included, is a percentage.
FeeType feeTypeFromName(const QString& name);

}  // namespace brivanta
