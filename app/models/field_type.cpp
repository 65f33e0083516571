#include "models/field_type.h"

#include <array>

namespace brivanta {

namespace {

constexpr std::array<const char*, 19> kFieldTypeNames = {
    "valor",    "texto",   "taxa",  "desconto", "data", "estoque",  "endereco", "telefone", "selecao",      "relacionamento",
    "numerico", "cpfCnpj", "email", "url",      "hora", "booleano", "imagem",   "numero",   "desconhecido"};

// The kinds up to `imagem` are the ones a field can be given.
constexpr int kAssignableKinds = static_cast<int>(FieldType::imagem) + 1;

}  // namespace

const QList<FieldType>& allFieldTypes() {
  static const QList<FieldType> kAll = [] {
    QList<FieldType> all;
    for (int i = 0; i < kAssignableKinds; ++i) all.append(static_cast<FieldType>(i));
    return all;
  }();
  return kAll;
}

QString fieldTypeName(FieldType type) {
  return QString::fromLatin1(kFieldTypeNames.at(static_cast<std::size_t>(type)));
}

FieldType fieldTypeFromName(const QString& name) {
  for (std::size_t i = 0; i + 1 < kFieldTypeNames.size(); ++i)
    if (name == QLatin1String(kFieldTypeNames[i])) return static_cast<FieldType>(i);
  return FieldType::desconhecido;
}

FieldType editorFieldType(FieldType type) {
  return type == FieldType::numero || type == FieldType::desconhecido ? FieldType::texto : type;
}

QString fieldTypeDisplayName(FieldType type) {
  // As a person reads them, accents included: the stored codes have none.
  static const std::array<const char16_t*, 19> kDisplayNames = {
      u"Valor",    u"Texto",    u"Taxa",   u"Desconto", u"Data", u"Estoque", u"Endereço", u"Telefone", u"Seleção", u"Relacionamento",
      u"Numérico", u"CPF/CNPJ", u"E-mail", u"URL",      u"Hora", u"Sim/Não", u"Imagem",   u"Número",   u"Campo"};
  static_assert(kDisplayNames.size() == kFieldTypeNames.size());
  return QString::fromUtf16(kDisplayNames.at(static_cast<std::size_t>(type)));
}

QString templateTypeName(TemplateType type) {
  return type == TemplateType::documento ? QStringLiteral("documento") : QStringLiteral("entidade");
}

std::optional<TemplateType> templateTypeFromName(const QString& name) {
  if (name == QLatin1String("entidade")) return TemplateType::entidade;
  if (name == QLatin1String("documento")) return TemplateType::documento;
  return std::nullopt;
}

QString entityCategoryName(EntityCategory category) {
  switch (category) {
    case EntityCategory::contato:
      return QStringLiteral("contato");
    case EntityCategory::catalogo:
      return QStringLiteral("catalogo");
    case EntityCategory::geral:
      return QStringLiteral("geral");
    case EntityCategory::documento:
      return QStringLiteral("documento");
  }
  return QStringLiteral("geral");
}

EntityCategory entityCategoryFromName(const QString& name) {
  if (name == QLatin1String("contato")) return EntityCategory::contato;
  if (name == QLatin1String("catalogo")) return EntityCategory::catalogo;
  if (name == QLatin1String("documento")) return EntityCategory::documento;
  return EntityCategory::geral;
}

const EntityCategoryMeta& entityCategoryMeta(EntityCategory category) {
  static const std::array<EntityCategoryMeta, 4> kMeta = {{
      {EntityCategory::contato, QStringLiteral("Contatos"), QStringLiteral("Pessoas, clientes, fornecedores"),
       QStringLiteral("people"), 0xFF3B82F6u},
      {EntityCategory::catalogo, QStringLiteral("Catálogo"), QStringLiteral("Produtos, serviços, estoque"),
       QStringLiteral("inventory_2"), 0xFF8B5CF6u},
      {EntityCategory::geral, QStringLiteral("Registros"), QStringLiteral("Registros gerais e customizados"),
       QStringLiteral("folder"), 0xFF10B981u},
      {EntityCategory::documento, QStringLiteral("Documentos"), QStringLiteral("Orçamentos, ordens de serviço..."),
       QStringLiteral("description"), 0xFFF59E0Bu},
  }};
  return kMeta.at(static_cast<std::size_t>(category));
}

std::optional<QList<FieldType>> allowedFieldTypesFor(EntityCategory category) {
  using F = FieldType;
  switch (category) {
    case EntityCategory::contato:
      return QList<F>{F::texto,    F::telefone, F::email,    F::cpfCnpj,  F::selecao,        F::data,  F::hora,
                      F::booleano, F::url,      F::numerico, F::endereco, F::relacionamento, F::imagem};
    case EntityCategory::catalogo:
      return QList<F>{F::texto,    F::numerico, F::selecao, F::data,           F::hora,
                      F::booleano, F::url,      F::imagem,  F::relacionamento, F::estoque};
    case EntityCategory::geral:
      return QList<F>{F::texto, F::numerico, F::valor,   F::taxa,           F::desconto, F::data,
                      F::hora,  F::booleano, F::selecao, F::relacionamento, F::email,    F::telefone,
                      F::url,   F::cpfCnpj,  F::imagem,  F::endereco};
    case EntityCategory::documento:
      return std::nullopt;
  }
  return std::nullopt;
}

QString feeTypeName(FeeType type) {
  return type == FeeType::fixo ? QStringLiteral("fixo") : QStringLiteral("percentual");
}

FeeType feeTypeFromName(const QString& name) {
  return name == QLatin1String("fixo") ? FeeType::fixo : FeeType::percentual;
}

}  // namespace brivanta
